#pragma once
// "Add Records from Internet": finds catalogue records for a list of numbers on the sites of the
// lookup configuration, or reads them from a MARC text file (IsMarc), lists them, and adds the
// checked ones to the table of new items through the field mapping and the import rules. The
// window opens from the import tab of the window of new items, which reloads its page afterwards.
//
// A search lets the window's events run (waits, downloads on a worker thread, the record loop),
// so "Abort Search" and "Close" are answered between steps; the buttons that would start a second
// search or change the lists meanwhile are off.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "items/model/lookupconfig.h"
#include "items/model/lookupsettings.h"
#include "items/model/lookuptimings.h"
#include "items/model/script.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TRadioGroup;
class TLookupDownload;
class TUnicodeWebBrowser;

namespace lookup {
struct FoundRecord;
}

class THtmlSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit THtmlSearchForm(QWidget *parent = nullptr);
    ~THtmlSearchForm() override;

    // MARC mode; set by the opener before the window is shown.
    bool IsMarc = false;

    // Taken when the window is shown.
    QString ScriptDir;
    QStringList SearchSitesLst;
    QStringList FieldLabels;
    QStringList ScriptVariables;
    QStringList DataFields;
    QString ResultFile;
    qint64 ResultFileSize = 0;
    QString aLink;
    bool IsTimeout = false;
    bool ListSortDesc = false;
    QStringList FavoritesLst;
    TScript AScript;
    // The waits and bounds of the downloads (DefaultLookupTimings() when made).
    LookupTimings Timings;
    // The installation's lookup settings (service host and keys, "^1", the gateway's host).
    LookupSettings Settings;

    // ---- controls, by the names the handlers use ----
    QPushButton *WebHelpBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QTabWidget *PageControl1 = nullptr;  // "Search by ISBN, UPC, LCCN, ..." and the title search page
    QComboBox *SearchTypeCB = nullptr;   // "step 1: Select Search Type"
    QListWidget *SiteList = nullptr;     // "Search Site:"
    QGroupBox *NumbersPanel = nullptr;   // "step 2: Enter, Scan, Load numbers (one per line)"
    QPlainTextEdit *NumbersMemo = nullptr;
    QPushButton *LoadNumbersBtn = nullptr; // "Load From File"
    QPushButton *ClearNumbersBtn = nullptr;
    QGroupBox *SourcePanel = nullptr;    // "step 2: Select Source File"
    QLineEdit *SourceFileEd = nullptr;
    QPushButton *SelectFileBtn = nullptr;
    QPushButton *WebSearchBtn = nullptr;
    QPushButton *ProcessFileBtn = nullptr;
    QPushButton *AbortBtn = nullptr;     // "Abort Search" ("Abort" in MARC mode)
    QTabWidget *DetailTabs = nullptr;    // "Details", "Field Mapping", "Import Rules"
    QPlainTextEdit *DetailsMemo = nullptr;
    QLabel *CoverImage = nullptr;
    QPlainTextEdit *MappingMemo = nullptr;
    QPushButton *LoadMappingBtn = nullptr;
    QPushButton *SaveMappingBtn = nullptr;
    TRadioGroup *ImportIfRG = nullptr;   // "Import Item if :"
    QPlainTextEdit *RulesMemo = nullptr;
    QPushButton *LoadRulesBtn = nullptr;
    QPushButton *SaveRulesBtn = nullptr;
    QTabWidget *ResultTabs = nullptr;    // "Found Items", "Not Found Items"
    QTreeWidget *FoundList = nullptr;
    QPlainTextEdit *NotFoundMemo = nullptr;
    QPushButton *AddCheckedBtn = nullptr; // "Add Checked Items"
    QPushButton *ClearResultsBtn = nullptr;
    QTextBrowser *SearchPageView = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QTimer *Timer1 = nullptr;            // the download's stall time-out
    QTimer *Timer2 = nullptr;            // the wait before a request

    // The full path of the MARC file chosen with "Select File".
    QString SourceFilePath;
    // The attempt counter of the running download and the abort request.
    int Timer1Tag = 0;
    int AbortTag = 0;
    // The found list's sort column (-1: unsorted).
    int FoundListTag = -1;

    // ---- handlers ----
    void FormShow();
    void SearchTypeChanged();
    void SiteClick(QListWidgetItem *item);
    void WebSearchClick();
    void ProcessFileClick();
    void SelectFileClick();
    void AbortClick();
    void LoadNumbersClick();
    void FoundListClick(QTreeWidgetItem *item);
    void FoundListColumnClick(int column);
    void OpenLinkClick();
    void ClearResultsClick();
    void AddCheckedItemsClick();
    void LoadMappingClick();
    void SaveMappingClick();
    void LoadRulesClick();
    void SaveRulesClick();
    void WebHelpClick();
    // The menus of the mapping and rules memos ("Scrypt Fields", "Database Fields", "Operators").
    QMenu *MemoMenu(QPlainTextEdit *memo, bool isMapping);

    // Whether a search or MARC run is going on.
    bool IsSearching() const { return searching_; }
    // The captions of the found list's columns ("Site" first).
    QStringList FoundColumns() const;
    // The rows of the found list as the mapping reads them.
    lookup::FoundRecord FoundRecordOf(QTreeWidgetItem *item) const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    void done(int result) override;

private:
    void BuildLayout();
    void ApplyMode();
    void RebuildSites();
    void UpdateSearchEnabled();
    QStringList CheckedSites() const;
    void BeginBusy();
    void EndBusy(const QString &status);
    // One search of one site for one value (steps C.3 to C.9).
    void SearchOne(const QString &site, const QString &searchType, const QString &value);
    // The attempts of one download into the result file; true when a page arrived.
    bool Download(const QString &url, bool gatewayWait);
    void Wait(int ms);
    // The record loop over the result file, recording each run's outcome.
    void RunScript(const QString &sourceName, const QString &value);
    void RecordOutcome(const QString &sourceName, const QString &value);
    void RecordNotFound(const QString &sourceName, const QString &value);
    void RebuildColumns();
    // The title-search tab: the configured web start page, else (or when it fails) the local one.
    void ShowSearchPage();
    void ShowCover(const QString &isbn);
    bool AddRow(const lookup::FoundRecord &record, int key);
    void SetStatus(int panel, const QString &text);

    std::unique_ptr<LookupConfig> config_;
    std::unique_ptr<LookupSites> sites_;
    std::unique_ptr<TLookupDownload> download_;
    std::unique_ptr<TUnicodeWebBrowser> searchPage_;
    bool shown_ = false;
    bool searching_ = false;
    bool closePending_ = false;
    int coverRequest_ = 0;
    int detailTab_ = 0;
};

// The window while its opener shows it.
extern THtmlSearchForm *HtmlSearchForm;
