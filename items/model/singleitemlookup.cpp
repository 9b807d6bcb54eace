/*
 * Looks up one item by its number at a web site and fills the host's fields with what was found.
 * Search guards against a second search and keeps the busy state; Run does the work in order:
 * build the address, fetch the page into ResultFile, run the site's script over it, and pass the
 * values through the field mapping. Setup has to come first, since Run gives up without sites.
 * Stop only raises a flag and aborts the download; Run tests the flag after the download and after
 * the script, and leaves the mapping out when it is set.
 */
#include "items/model/singleitemlookup.h"

#include <QCoreApplication>
#include <QFile>

#include "core/values/cp1252.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "items/model/awssign.h"
#include "items/model/fieldmapping.h"
#include "items/model/lookupaddress.h"
#include "items/model/lookupconfig.h"
#include "items/model/lookupdownload.h"

TSingleItemLookup::TSingleItemLookup(SingleItemLookupHost &host, QObject *parent)
    : QObject(parent), host_(host), download_(std::make_unique<TLookupDownload>())
{
    Timings = DefaultLookupTimings();
    Timings.Attempts = kAttempts;
    Settings = ReadLookupSettings();
    // A redirect is not followed: it ends the attempt as a failed one.
    download_->SetFollowRedirects(false);
    download_->OnStatus = [this](const QString &text) { host_.SetLookupStatus(text); };
    Timer3 = download_->StallTimer;
    WaitTimer = download_->WaitTimer;
}

// Stop uses download_, so it comes before the reset. The result file is removed only if this
// object started a search.
TSingleItemLookup::~TSingleItemLookup()
{
    Stop();
    download_.reset();
    if (searched_)
        QFile::remove(ResultFile);
}

void TSingleItemLookup::Setup(const QString &scriptDir, const QString &settingsDir)
{
    config_ = std::make_unique<LookupConfig>(scriptDir, settingsDir);
    ScriptDir = config_->ScriptDir();
    ResultFile = config_->ResultFilePath();
    sites_ = std::make_unique<LookupSites>(config_->SitesFilePath(LookupKind::Web));
    Sites = sites_->Sites();
    MapLst = config_->ReadFieldMapping(LookupKind::Web);
    // The old choice is dropped first, so that with an empty site list no site or search type of
    // an earlier setup remains.
    selectedSite_.clear();
    SearchBy.clear();
    if (!Sites.isEmpty())
        SelectSite(Sites.first());
}

// True only for the call that did the setup; later calls leave the sites and the selection alone.
bool TSingleItemLookup::SetupOnce()
{
    if (IsSetUp())
        return false;
    Setup(DM ? DM->GetScriptDir() : QString(), DbDir);
    return true;
}

void TSingleItemLookup::SearchOrStop(const QString &number)
{
    if (running_)
        Stop();
    else
        Search(number);
}

QString TSingleItemLookup::SearchLabel(const QString &searchType)
{
    if (searchType == QLatin1String("isbnBook"))
        return QStringLiteral("ISBN :");
    if (searchType == QLatin1String("upcMusic") || searchType == QLatin1String("upcMovie"))
        return QStringLiteral("UPC :");
    if (searchType == QLatin1String("lccnItem"))
        return QStringLiteral("LCCN :");
    if (searchType == QLatin1String("asinItem"))
        return QStringLiteral("ASIN :");
    return QStringLiteral("ISBN, LCCN, UPC, ... :");
}

// Choosing a site sets SearchBy to that site's first search type, so a type chosen before is lost.
// The label returned belongs to the new type.
QString TSingleItemLookup::SelectSite(const QString &site)
{
    selectedSite_ = site;
    SearchBy = sites_ ? sites_->FirstSearchType(site) : QString();
    return SearchLabel(SearchBy);
}

// The name must match the declaration in letter case, unlike names inside a script. An undeclared
// name and an empty value both give an empty string.
QString TSingleItemLookup::ScriptValue(const QString &name) const
{
    const qsizetype i = AScript.VariableNames.indexOf(name);
    return i >= 0 ? FromCp1252(AScript.VariableValues.value(i)) : QString();
}

// The search is still running when this returns: running_ is cleared by Search, once Run has come
// back.
void TSingleItemLookup::Stop()
{
    if (!running_)
        return;
    stop_ = true;
    download_->Abort();
}

bool TSingleItemLookup::Search(const QString &number)
{
    if (running_)
        return false;
    // Tested before the fields are cleared, so an empty number leaves the host's fields as they
    // were.
    if (number.isEmpty()) {
        ShowError(QStringLiteral("You have to enter an ISBN number!"));
        return false;
    }
    host_.ClearLookupFields();
    running_ = true;
    searched_ = true;
    // Both the flag and the download's abort state are reset here, or an earlier Stop would end
    // this search too.
    stop_ = false;
    download_->ClearAbort();
    host_.SetLookupBusy(true);
    IsTimeout = false;
    bool found = false;
    try {
        found = Run(number);
    } catch (const std::exception &) {
        // An error ends the search silently.
    }
    // Reached after a caught error as well, so the host does not stay busy and the next search can
    // start.
    running_ = false;
    host_.SetLookupBusy(false);
    return found;
}

bool TSingleItemLookup::Run(const QString &number)
{
    if (!sites_ || Sites.isEmpty())
        return false;
    const QString site = Sites.contains(selectedSite_) ? selectedSite_ : Sites.first();
    const QString value = SearchValueFor(SearchBy, number, true);
    const QString request = BuildRequestAddress(sites_->AddressTemplate(site, SearchBy), value, Settings.MarkerValue);
    const QString scriptName = sites_->ScriptName(site, SearchBy);
    const QString defUrlTemplate = sites_->DefUrlTemplate(site);
    // The signed address carries the account's key: it is fetched, never shown or kept.
    const QString download =
        IsProductServiceAddress(request, Settings.ServiceHost) ? SignAwsUrl(request, Settings) : request;
    // Built from the unsigned request or the site's own template, so the key stays out of it. A
    // script that sets DefUrl replaces this link later.
    aLink = defUrlTemplate.isEmpty() ? request : BuildRequestAddress(defUrlTemplate, value, Settings.MarkerValue);
    host_.SetLookupStatus(site + QStringLiteral(" - Obtaining Information ..."));
    download_->Timings = Timings;
    const bool arrived =
        download_->Fetch(download, ResultFile, IsZ3950GatewayAddress(download, Settings.Z3950GatewayHost));
    // Copied before the tests below, so these members also describe a download that failed or was
    // stopped.
    Timer3Tag = download_->Tag;
    IsTimeout = download_->IsTimeout;
    ResultFileSize = download_->ResultFileSize;
    // Tested before arrived, so that a stopped search clears the status instead of reporting a
    // missing item.
    if (stop_) {
        host_.SetLookupStatus(QString());
        return false;
    }
    if (!arrived) {
        host_.SetLookupStatus(QStringLiteral("Item not found!"));
        return false;
    }
    AScript.ScriptFile = config_->ScriptFilePath(scriptName);
    AScript.InputFile = ResultFile;
    host_.SetLookupStatus(QStringLiteral("Processing ..."));
    // Also empties the values, so nothing from an earlier search can pass for a find in this one.
    AScript.GetVariables();
    // Only the last run's values count; the interpreter ends a run that would loop without end.
    RunRecordLoop(AScript, [this] {
        if (!AScript.DefUrl.isEmpty())
            aLink = QString::fromUtf8(AScript.DefUrl);
        // Lets a waiting Stop call in between two records; the flag it sets then makes this
        // callback answer false, which ends the loop.
        QCoreApplication::processEvents();
        return !stop_;
    });
    if (stop_) {
        host_.SetLookupStatus(QString());
        return false;
    }
    // A title is required: a record with other values but an empty title245 counts as not found
    // and leaves the fields cleared.
    if (!AScript.ItemFound() || ScriptValue(QStringLiteral("title245")).isEmpty()) {
        host_.SetLookupStatus(QStringLiteral("Item not found!"));
        return false;
    }
    host_.SetLookupStatus(QString());
    ApplyMapping(site);
    // Comes after the mapping, so the host's follow-up starts from fields that are already filled.
    host_.LookupFollowUp(AScript);
    return true;
}

// Captions and values are paired by index and cover private variables too, so a mapping line can
// draw on them.
void TSingleItemLookup::ApplyMapping(const QString &site)
{
    lookup::FoundRecord record;
    record.SourceName = site;
    for (int i = 0; i < AScript.VariableNames.size(); ++i) {
        record.Captions << AScript.VariableNames.at(i);
        record.Values << FromCp1252(AScript.VariableValues.value(i));
    }
    const QStringList targets = host_.LookupFieldNames();
    // Lines apply in order, and each reads its target's present text anew, so a later line for the
    // same target works on what an earlier one stored.
    for (const QString &line : std::as_const(MapLst)) {
        try {
            const lookup::MappingLine m = lookup::ParseMappingLine(line, targets);
            if (!m.Valid)
                continue;
            // Line breaks stay and nothing is cut: the fields take the text as it came.
            const QString text = lookup::MappedColumnText(host_.LookupFieldText(m.Target),
                                                          lookup::MappingValue(m.Expression, record), m.Append,
                                                          true, 0);
            host_.SetLookupFieldText(m.Target, text);
        } catch (const std::exception &) {
            // A line that fails is skipped; the others still apply.
        }
    }
}
