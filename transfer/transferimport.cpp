// "Start Importing" of the transfer window: the mapped import into a staging table or the loan
// import into LOAN, each run by the move run under "Transfer Items - Status".
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "core/db/connectionfault.h"
#include "core/values/clock.h"
#include "core/files/dbasetable.h"
#include "core/datamodule/fieldlists.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"
#include "core/widgets/application.h"
#include "tablewindow/moverun.h"
#include "transfer/importresume.h"
#include "transfer/loanimport.h"
#include "transfer/mappedimport.h"
#include "transfer/sourcerecords.h"
#include "transfer/targetconnection.h"
#include "transfer/transferform.h"
#include "transfer/transferstatus.h"

namespace {

QString Summary(int processed, int errors)
{
    return QStringLiteral("%1 records copied; %2 errors.").arg(processed).arg(errors);
}

// Values of the source that could not be read (damaged memos), beside "loanerr.txt"; also where
// a stopped import is told.
const QString kValueLog = QStringLiteral("importerr.txt");
// Where a stopped mapped import goes on (transfer/importresume.h).
const QString kResumeFile = QStringLiteral("importresume.ini");

} // namespace

bool TTransferForm::ImportRecordCount(int *count)
{
    const QString text = RecNumEd->text();
    *count = -1;
    if (text.isEmpty())
        return true;
    bool ok = false;
    *count = text.trimmed().toInt(&ok);
    if (!ok)
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return ok;
}

TSourceRecords TTransferForm::ImportRecords()
{
    bool isNumber = false;
    int startNumber = StartFromEd->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        startNumber = 0;
    const int current = CurrRecCB->isChecked() ? CurrentSourceRecord() : -1;
    return TSourceRecords(*Table2, SourceFilter(), TSourceRecords::FirstRecord(*Table2, SourceFilter(), current, startNumber),
                          SourceRecordTotal() - startNumber);
}

void TTransferForm::BeginImport()
{
    importing_ = true;
    Button8->hide();
    Button10->show();
    setCursor(Qt::WaitCursor);
}

void TTransferForm::ShowStatusWindow(int shownTotal)
{
    StatusForm = new TMoveStatusForm(this, TransferStatusTexts());
    StatusForm->FStatusWinClosed = [this](TMoveStatusForm *form) { StatusWindowClosed(form); };
    // The pages, not the window: the status window is the window's child and would be disabled
    // with it, "Abort" included.
    PageControl1->setEnabled(false);
    Button3->setEnabled(false);
    StatusForm->show();
    StatusForm->L1->setText(QString::number(shownTotal));
}

void TTransferForm::StatusWindowClosed(TMoveStatusForm *)
{
    StatusForm = nullptr;
    PageControl1->setEnabled(true);
    Button3->setEnabled(true);
}

void TTransferForm::closeEvent(QCloseEvent *event)
{
    if (StatusForm) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

TMoveRunResult TTransferForm::RunImport(TMoveRowSource &rows, TRowMover &mover, int count, int shownTotal, QString *error)
{
    TMoveRun run(SQLConnection1);
    run.BatchRows = ImportBatchRows;
    run.BatchMs = ImportBatchMs;
    run.Status = StatusForm;
    run.RowLimit = count;
    run.RowDone = ImportRowDone;
    run.KeepDoneOnError = true;
    // In UTC: the start is compared with the clock after every record.
    const QDateTime start = Clock::Now().toUTC();
    run.ShowProgress = [&](const TMoveProgress &p, bool last) {
        if (StatusForm)
            // Only records left behind: one moved without a damaged value is counted in the
            // status bar and listed in importerr.txt.
            UpdateTransferStatus(*StatusForm, p.Processed, p.Total, start, p.NotMoved, last, shownTotal);
    };
    try {
        return run.Run(rows, mover);
    } catch (const TImportStop &e) {
        *error = e.Message();
    } catch (const DbError &e) {
        *error = TargetErrorText(e);
    } catch (const DbaseError &e) {
        *error = e.Message();
    }
    return run.Result();
}

void TTransferForm::EndImport(int processed, int errors, const QString &target, const QString &note, const QString &error)
{
    importing_ = false;
    if (endAfterImport_)
        // After the caller's own end steps (the log closed, the error shown).
        QTimer::singleShot(0, this, [this] { EndProgramQuietly([this] { return this; }); });
    if (StatusForm)
        StatusForm->MoveFinished();
    unsetCursor();
    StatusBar1->showMessage(Summary(processed, errors) + note);
    Button8->show();
    Button10->hide();
    QString shown = error;
    try {
        ClientDataSet2.Close();
        ClientDataSet2.Open(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(target));
    } catch (const DbError &e) {
        // A run that ended on a lost server fails here again: one message says it.
        if (shown.isEmpty())
            shown = TargetErrorText(e);
        else
            LogDbError(e);
    }
    if (!shown.isEmpty())
        ShowError(shown);
}

void TTransferForm::Button8Click()
{
    if (StatusForm || !Table2 || LibDbSelectedEd->text().isEmpty())
        return;
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to start Import?"), MbYes | MbNo) != MbYes)
        return;
    if (!TargetReachable())
        return;
    const QString target = LibDbSelectedEd->text();
    if (target == QLatin1String("LOAN")) {
        ImportLoans();
        return;
    }
    const QStringList targetFields = TargetFields();
    const QStringList mapping = MappingLines();
    if (IsLibraryNewTable && targetFields.size() > 2) {
        const QString titleField = IndexOfName(targetFields, QStringLiteral("TITLE")) >= 0 ? QStringLiteral("TITLE")
                                                                                            : targetFields[2].toUpper();
        const bool used = std::any_of(mapping.begin(), mapping.end(),
                                      [&](const QString &line) { return line.contains(titleField); });
        if (!mapping.isEmpty() && !used) {
            ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! You have to use ") + titleField +
                                              QStringLiteral(" field in the mapping."));
            return;
        }
    }
    int count = -1;
    if (!ImportRecordCount(&count) || count == 0)
        return;
    // A stopped run of this same import: its records are in, so it goes on after them if the
    // user wants (a start from the import scope would add them again).
    const QString resumeFile = AExeDir + kResumeFile;
    const QString source = Table2->FilePath();
    // The file as this run reads it (an import that stops is kept with it).
    const TSourceFileStamp stamp = SourceFileStampOf(source);
    std::optional<TImportResumePoint> resume = ReadImportResume(resumeFile);
    if (resume && (!resume->SameImport(source, target, mapping) || resume->NextRecord >= Table2->RecordCount() ||
                   resume->Left == 0))
        resume.reset();
    // A file replaced or packed since the stop has other records at the stop's number: said, and
    // not gone on from.
    if (const QString why = resume ? resume->WhyNotTheSameFile(stamp) : QString(); !why.isEmpty()) {
        ShowMessage(MsgKind::Warning, resume->RefusalText(why), MbOK);
        resume.reset();
    }
    if (resume && ShowMessage(MsgKind::Confirmation, resume->Question(), MbYes | MbNo) != MbYes)
        resume.reset();
    if (resume)
        count = resume->Left;

    BeginImport();
    TMoveRunResult result;
    QString error;
    int unreadable = 0;
    int lastRecord = -1;
    try {
        TSourceRecords records = resume ? TSourceRecords(*Table2, SourceFilter(), resume->NextRecord,
                                                         SourceRecordTotal() - resume->NextRecord)
                                        : ImportRecords();
        TMappedImportSettings settings;
        settings.Target = target;
        settings.Mapping = mapping;
        settings.Labels = ProFieldLst;
        settings.IsLibraryNewTable = IsLibraryNewTable;
        settings.CopySymbol = MultiCopySymbolEd->text();
        settings.RemoveCopyNumbers = MultiCopyCB->isChecked();
        settings.ValueLogPath = AExeDir + kValueLog;
        TMappedImport mover(SQLConnection1, *Table2, records, settings);
        ShowStatusWindow(records.Count());
        result = RunImport(records, mover, count, -1, &error);
        unreadable = mover.UnreadableValues();
        lastRecord = records.Record();
    } catch (const DbError &e) {
        error = TargetErrorText(e);
    } catch (const DbaseError &e) {
        error = e.Message();
    }
    if (result.Aborted && lastRecord >= 0) {
        // Stopped after its last committed batch: said in the log, and kept for the next start.
        TImportResumePoint stop{source,
                                target,
                                mapping,
                                lastRecord + 1,
                                (resume ? resume->Arrived : 0) + result.Moved(),
                                count < 0 ? -1 : std::max(0, count - result.Processed),
                                stamp};
        try {
            TImportLog log(AExeDir + kValueLog);
            log.Line(stop.LogLine());
        } catch (const TImportStop &e) {
            if (error.isEmpty())
                error = e.Message();
        }
        if (!WriteImportResume(resumeFile, stop) && error.isEmpty())
            error = QStringLiteral("Cannot write file \"%1\".").arg(resumeFile);
    } else if (error.isEmpty()) {
        ForgetImportResume(resumeFile);
    }
    EndImport(result.Processed, result.NotMoved + unreadable, target,
              // The file's name, not its path: a long program folder would be cut off in the status bar.
              unreadable > 0 ? QStringLiteral(" Values that could not be read are listed in ") + kValueLog +
                                   QStringLiteral(" in the program folder.")
                             : QString(),
              error);
}

bool TTransferForm::TargetReachable()
{
    try {
        return RunOnTarget([this] { SQLConnection1.QueryValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
    } catch (const TConnectionFileMissing &) {
        return false; // reported by the connection's before-connect step
    } catch (const DbError &e) {
        ShowError(TargetErrorText(e));
        return false;
    }
}

void TTransferForm::ImportLoans()
{
    int count = -1;
    if (!ImportRecordCount(&count) || count == 0)
        return;
    BeginImport();
    TMoveRunResult result;
    QString error;
    std::unique_ptr<TImportLog> log;
    try {
        log = std::make_unique<TImportLog>(AExeDir + QStringLiteral("loanerr.txt"));
        QStringList tables;
        for (int i = 0; i < LibDbCB->count(); ++i)
            tables << LibDbCB->itemText(i);
        if (!TLoanImport::MainTablesReady(SQLConnection1, tables)) {
            ShowMessage(MsgKind::Warning,
                        QStringLiteral("WARNING! You have to import items and borrowers first and move them to the main tables."));
            result.NotMoved = 1;
        } else {
            TSourceRecords records = ImportRecords();
            TLoanImportSettings settings{tables, MultiCopySymbolEd->text(), MultiCopyCB->isChecked()};
            TLoanImport mover(SQLConnection1, *Table2, records, settings, *log);
            const int shownTotal = count >= 0 ? count : records.Count();
            ShowStatusWindow(shownTotal);
            result = RunImport(records, mover, count, shownTotal, &error);
        }
    } catch (const TImportStop &e) {
        error = e.Message();
    } catch (const DbError &e) {
        error = TargetErrorText(e);
    }
    MultiCopyCB->setChecked(false);
    if (log)
        log->Close();
    EndImport(result.Processed, result.NotMoved, QStringLiteral("LOAN"), QString(), error);
}

void TTransferForm::StopRequested()
{
    if (importing_) {
        endAfterImport_ = true;
        if (StatusForm)
            StatusForm->BitBtn1Click();
        return;
    }
    EndProgramQuietly([this] { return this; });
}

void TTransferForm::Button10Click()
{
    if (StatusForm)
        StatusForm->BitBtn1Click();
}
