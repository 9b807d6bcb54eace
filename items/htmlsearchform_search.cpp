// The searches of the lookup window: the web search over the checked sites and the numbers, the
// downloads with their waits, time-outs and attempts, the MARC file's processing, and the record
// loop that lists what the scripts found.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "core/values/messages.h"
#include "items/model/lookupdownload.h"
#include "core/widgets/filedialogs.h"
#include "items/htmlsearchform.h"
#include "items/model/awssign.h"
#include "items/model/lookupaddress.h"
#include "items/model/marcfile.h"

// Feeds search results to AScript by two routes that meet in RunScript: WebSearchClick fetches a
// page for each checked site and number, and ProcessFileClick converts a MARC file; both leave
// their input in ResultFile. BeginBusy and EndBusy bracket a run, so a path that calls the first
// must reach the second, or the cursor, buttons and tabs stay in the busy state. AbortClick just
// raises a request, which the steps test after the points where events can run.
void THtmlSearchForm::BeginBusy()
{
    searching_ = true;
    closePending_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AbortTag = 0;
    download_->ClearAbort();
    AbortBtn->setEnabled(true);
    for (QPushButton *b : {WebSearchBtn, ProcessFileBtn, AddCheckedBtn, ClearResultsBtn, ClearNumbersBtn,
                           LoadNumbersBtn, SelectFileBtn})
        b->setEnabled(false);
    // The tab bar moves off a tab that is disabled: the shown tab comes back afterwards.
    detailTab_ = DetailTabs->currentIndex();
    for (int i = 0; i < DetailTabs->count(); ++i)
        DetailTabs->setTabEnabled(i, false);
}

void THtmlSearchForm::EndBusy(const QString &status)
{
    QApplication::restoreOverrideCursor();
    searching_ = false;
    SetStatus(0, status);
    AddCheckedBtn->setEnabled(FoundList->topLevelItemCount() > 0);
    AbortBtn->setEnabled(false);
    // The process and search buttons are not in this list because they depend on more than the end
    // of the run.
    for (QPushButton *b : {ClearResultsBtn, ClearNumbersBtn, LoadNumbersBtn, SelectFileBtn})
        b->setEnabled(true);
    ProcessFileBtn->setEnabled(!SourceFileEd->text().isEmpty());
    UpdateSearchEnabled();
    for (int i = 0; i < DetailTabs->count(); ++i)
        DetailTabs->setTabEnabled(i, true);
    DetailTabs->setCurrentIndex(detailTab_);
    // With no rows found and some text in the not-found memo, a web search ends on tab 1; a MARC
    // run ends on tab 0.
    const bool onlyNotFound = !IsMarc && FoundList->topLevelItemCount() == 0 && !NotFoundMemo->toPlainText().isEmpty();
    ResultTabs->setCurrentIndex(onlyNotFound ? 1 : 0);
    if (closePending_) {
        closePending_ = false;
        // The zero timer puts the close off until the handler that called EndBusy has returned to
        // the event loop.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

// Asks for the stop and returns; the running step ends the search itself. AbortTag stays set until
// the next BeginBusy.
void THtmlSearchForm::AbortClick()
{
    AbortTag = 1;
    // A wait before a request ends too: nothing follows it once an abort is asked for.
    download_->Abort();
}

void THtmlSearchForm::WebSearchClick()
{
    if (searching_ || !sites_)
        return;
    BeginBusy();
    const QString type = SearchTypeCB->currentText();
    QStringList values;
    if (!NumbersMemo->toPlainText().isEmpty()) {
        // The numbers are read once, so later edits do not affect this run. One trailing empty
        // line is dropped: "123\n456\n" gives two values, while a blank line in the middle stays a
        // value.
        values = NumbersMemo->toPlainText().split('\n');
        if (values.last().isEmpty())
            values.removeLast();
    }
    // Whatever is thrown in here, control must still come to EndBusy.
    try {
        for (const QString &site : CheckedSites()) {
            if (values.isEmpty()) {
                ShowMessage(MsgKind::Information, QStringLiteral("No items to search!\rClick on Search Items tab and "
                                                                 "enter the items to search for."));
                continue;
            }
            for (const QString &value : values) {
                if (AbortTag)
                    break;
                try {
                    SearchOne(site, type, value);
                } catch (const std::exception &) {
                    // An error of one search ends that search only.
                }
                // The pause also follows a failed search, as its error has been caught above.
                Wait(Timings.PauseMs);
            }
            // The break in the inner loop leaves that loop alone, so the abort is tested again
            // before the next site.
            if (AbortTag)
                break;
        }
    } catch (...) {
    }
    EndBusy(QStringLiteral("DONE."));
}

void THtmlSearchForm::SearchOne(const QString &site, const QString &searchType, const QString &value)
{
    const QString searchValue = SearchValueFor(searchType, value, false);
    const QString request =
        BuildRequestAddress(sites_->AddressTemplate(site, searchType), searchValue, Settings.MarkerValue);
    QCoreApplication::processEvents();
    if (AbortTag)
        return;
    const QString scriptName = sites_->ScriptName(site, searchType);
    const QString defUrlTemplate = sites_->DefUrlTemplate(site);
    const QString defUrl =
        defUrlTemplate.isEmpty() ? QString() : BuildRequestAddress(defUrlTemplate, searchValue, Settings.MarkerValue);
    // The signed address carries the account's key: it is fetched, never shown or kept.
    const QString download =
        IsProductServiceAddress(request, Settings.ServiceHost) ? SignAwsUrl(request, Settings) : request;
    // The link kept for the user is the site's own address if it has one, else the unsigned
    // request.
    aLink = defUrl.isEmpty() ? request : defUrl;
    SetStatus(0, site + QStringLiteral(" - Obtaining Information ..."));
    const bool arrived = Download(download, IsZ3950GatewayAddress(download, Settings.Z3950GatewayHost));
    // This test must precede the next one: Download also returns false after an abort, and the
    // value would otherwise be listed as not found.
    if (AbortTag)
        return;
    // The script has not run for this value: its values are still the previous value's.
    if (!arrived) {
        RecordNotFound(site, value);
        return;
    }
    // AScript is shared by the searches, so it is pointed at this site's script and the new page
    // before its variables are read.
    AScript.ScriptFile = config_->ScriptFilePath(scriptName);
    AScript.InputFile = ResultFile;
    SetStatus(0, QStringLiteral("Processing ..."));
    AScript.GetVariables();
    RunScript(site, value);
}

void THtmlSearchForm::Wait(int ms) { download_->Wait(ms); }

bool THtmlSearchForm::Download(const QString &url, bool gatewayWait)
{
    download_->Timings = Timings;
    const bool arrived = download_->Fetch(url, ResultFile, gatewayWait);
    Timer1Tag = download_->Tag;
    IsTimeout = download_->IsTimeout;
    ResultFileSize = download_->ResultFileSize;
    // A page that arrives after an abort request counts as not arrived.
    return arrived && !AbortTag;
}

void THtmlSearchForm::RunScript(const QString &sourceName, const QString &value)
{
    RunRecordLoop(AScript, [&] {
        // A record without its own address leaves aLink as it was.
        if (!AScript.DefUrl.isEmpty())
            aLink = QString::fromUtf8(AScript.DefUrl);
        QCoreApplication::processEvents();
        if (AbortTag)
            return false;
        // Comes after the abort test, so the record at hand is not listed once an abort is asked
        // for; returning false ends the loop.
        RecordOutcome(sourceName, value);
        return true;
    });
}

void THtmlSearchForm::SelectFileClick()
{
    const QString file = GetOpenFileName(this, QStringLiteral("Select Marc File for import"), SourceFilePath);
    if (file.isEmpty())
        return;
    SourceFilePath = file;
    SourceFileEd->setText(QFileInfo(file).fileName());
    // The check just warns: the chosen path is already kept and shown.
    if (!lookup::IsMarcTextFile(file))
        ShowError(QStringLiteral("Invalid MARC TEXT FILE. Click HELP button to read about the format of the file."));
}

void THtmlSearchForm::ProcessFileClick()
{
    if (searching_ || !sites_)
        return;
    const QStringList checked = CheckedSites();
    if (checked.isEmpty()) {
        ShowMessage(MsgKind::Warning,
                    QStringLiteral("Warning! You have to select a Search Site so that a corresponding script can be used."));
        return;
    }
    // The edit shows the chosen file's name; a path typed there is taken as it stands.
    const QString source = (SourceFilePath.isEmpty() || QFileInfo(SourceFilePath).fileName() != SourceFileEd->text())
                               ? SourceFileEd->text()
                               : SourceFilePath;
    BeginBusy();
    const QString copy = ScriptDir + QStringLiteral("marc_source.tmp");
    try {
        const QString input = lookup::PadMarcFile(source, copy);
        SetStatus(0, QStringLiteral("Converting ..."));
        // The callback keeps the window responsive during the conversion and returns false to stop
        // it after an abort.
        lookup::ConvertMarcFile(AScript, config_->ConvertScriptPath(), input, config_->MarcTempPath(), [this] {
            QCoreApplication::processEvents();
            return !AbortTag;
        });
        if (!AbortTag) {
            QString scriptName;
            // Each pass overwrites the name, so with several sites checked the last one's script
            // is used.
            for (const QString &site : checked)
                scriptName = sites_->ScriptName(site, SearchTypeCB->currentText());
            // QFile::copy does not overwrite, so without this removal an earlier run's result
            // would stay and be processed again.
            QFile::remove(ResultFile);
            QFile::copy(config_->MarcTempPath(), ResultFile);
            SetStatus(0, QStringLiteral("Obtaining Information ..."));
            AScript.ScriptFile = config_->ScriptFilePath(scriptName);
            AScript.InputFile = ResultFile;
            AScript.GetVariables();
            // A file has no search number, so the value is empty.
            RunScript(source, QString());
        }
    } catch (const std::exception &) {
        // Errors of the processing end it silently, as for a web search.
    }
    // Reached after errors and aborts too; if the copy was not made, the call merely returns
    // false.
    QFile::remove(copy);
    EndBusy(QStringLiteral("Processing completed - ") + QString::number(FoundList->topLevelItemCount()) +
            QStringLiteral(" items found."));
}
