#include "core/db/attachmentholders.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/db/sharedreads.h"
#include "core/db/statementcache.h"

namespace {

struct Registry {
    std::mutex Mutex;
    std::vector<AttachmentHolder *> Holders;
    int Holds = 0;
};

Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

void RegisterAttachmentHolder(AttachmentHolder *holder)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Mutex);
    r.Holders.push_back(holder);
    if (r.Holds > 0)
        holder->LetGo();
}

void UnregisterAttachmentHolder(AttachmentHolder *holder)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Mutex);
    r.Holders.erase(std::remove(r.Holders.begin(), r.Holders.end(), holder), r.Holders.end());
}

LetGoOfAttachments::LetGoOfAttachments()
{
    EndSharedReads();
    ReleaseCachedStatements();
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Mutex);
    if (r.Holds++ == 0)
        for (AttachmentHolder *h : r.Holders)
            h->LetGo();
}

LetGoOfAttachments::~LetGoOfAttachments()
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Mutex);
    if (--r.Holds == 0)
        for (AttachmentHolder *h : r.Holders)
            h->Resume();
}
