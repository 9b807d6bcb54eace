#pragma once
// An action that needs a database to itself (a restore, a delete, emptying it) first has every
// attachment this program keeps open let go: the data module's connections and the worker
// threads' (the main window's figures, a table window's count). While a LetGoOfAttachments lives,
// the holders attach nothing again; afterwards each attaches again with its next work.
#include <QtGlobal>

class AttachmentHolder {
public:
    virtual ~AttachmentHolder() = default;
    // Closes the attachments it keeps and attaches nothing until Resume; returns once they are
    // closed. Work asked for meanwhile waits, it is not lost.
    virtual void LetGo() = 0;
    virtual void Resume() = 0;
};

// A holder is known from its registration to its unregistration (a holder registered during a
// hold lets go at once).
void RegisterAttachmentHolder(AttachmentHolder *holder);
void UnregisterAttachmentHolder(AttachmentHolder *holder);

// Holds may nest; the holders resume when the outermost one ends.
class LetGoOfAttachments {
public:
    LetGoOfAttachments();
    ~LetGoOfAttachments();
    LetGoOfAttachments(const LetGoOfAttachments &) = delete;
    LetGoOfAttachments &operator=(const LetGoOfAttachments &) = delete;
};
