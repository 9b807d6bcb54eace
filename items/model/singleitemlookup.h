#pragma once
// The single-item web lookup: one number (ISBN, UPC, LCCN, ASIN) looked up on one site of the
// lookup configuration fills the fields of the record being entered. Three windows carry it (the
// Quick Add tabs of the new-items and inventory windows and the item editor's "Auto Catalog" tab);
// the procedure is this one, and a window gives only its status line and busy signs, the fields
// the mapping fills and what follows a found record (SingleItemLookupHost).
//
// A search lets the window's events run (the waits, the download on a worker thread, the record
// loop), so the window answers throughout and Stop() ends a search at once: the transfer is
// interrupted, a wait ends and the record loop takes no further run.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "items/model/lookupsettings.h"
#include "items/model/lookuptimings.h"
#include "items/model/script.h"

class LookupConfig;
class LookupSites;
class QTimer;
class TLookupDownload;

// What a window gives the lookup.
class SingleItemLookupHost {
public:
    virtual ~SingleItemLookupHost() = default;
    // The one-text status line.
    virtual void SetLookupStatus(const QString &text) = 0;
    // A search starts (true) or ends: the busy animation, the cursor, "Stop" on the start button.
    virtual void SetLookupBusy(bool busy) = 0;
    // Empties the fields before a search (the Quick Add tabs); the editor keeps its values.
    virtual void ClearLookupFields() {}
    // The names a mapping line may target, and the text of one of them.
    virtual QStringList LookupFieldNames() const = 0;
    virtual QString LookupFieldText(const QString &name) const = 0;
    virtual void SetLookupFieldText(const QString &name, const QString &text) = 0;
    // Runs after a found record was mapped.
    virtual void LookupFollowUp(const TScript &script) = 0;
};

class TSingleItemLookup : public QObject {
    Q_OBJECT
public:
    // A search makes this many download attempts at most.
    static constexpr int kAttempts = 3;

    explicit TSingleItemLookup(SingleItemLookupHost &host, QObject *parent = nullptr);
    ~TSingleItemLookup() override;

    // Reads the sites file of the web lookups and its field mapping (settings folder first, else
    // the script folder); missing files leave the lists empty. Folders end with "/".
    void Setup(const QString &scriptDir, const QString &settingsDir);
    bool IsSetUp() const { return config_ != nullptr; }
    // Setup from the open database's script and settings folders, once: true when this call read
    // them (the window then fills its site list from Sites and its label from SearchBy).
    bool SetupOnce();

    // The caption of the number's label for a search type ("ISBN :", "UPC :", ...).
    static QString SearchLabel(const QString &searchType);
    // Chooses a site: SearchBy becomes the first non-empty of its "$0" to "$9"; returns its label.
    QString SelectSite(const QString &site);

    QString SelectedSite() const { return selectedSite_; }

    // Looks number up on the chosen site (the first when none is chosen) and maps a found record
    // onto the host's fields; true when a record was found and mapped.
    bool Search(const QString &number);
    // Ends a running search at once; nothing is mapped.
    void Stop();
    // The start button: Search, or Stop while a search runs.
    void SearchOrStop(const QString &number);
    bool IsRunning() const { return running_; }

    // The record of the last search as the mapping reads it: the script's variables by name.
    QString ScriptValue(const QString &name) const;

    QString ScriptDir;
    QStringList Sites;
    QStringList MapLst;
    QString SearchBy;
    QString ResultFile;
    qint64 ResultFileSize = 0;
    bool IsTimeout = false;
    // The record's page: the site's "def_url", else the unsigned request address, else the
    // script's "defurl".
    QString aLink;
    // Attempts of the running download.
    int Timer3Tag = 0;
    TScript AScript;
    // The waits and bounds of the downloads (DefaultLookupTimings() when made).
    LookupTimings Timings;
    LookupSettings Settings;
    QTimer *Timer3 = nullptr;    // the stall time-out, restarted by every transfer event
    QTimer *WaitTimer = nullptr; // the wait before each request

private:
    bool Run(const QString &number);
    void ApplyMapping(const QString &site);

    SingleItemLookupHost &host_;
    std::unique_ptr<LookupConfig> config_;
    std::unique_ptr<LookupSites> sites_;
    std::unique_ptr<TLookupDownload> download_;
    QString selectedSite_;
    bool running_ = false;
    bool stop_ = false;
    bool searched_ = false;
};
