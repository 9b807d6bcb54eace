// "Add Checked Items" of the lookup window: the checked rows that the import rules let in become
// rows of the table of new items through the field mapping, each written on its own; and the
// mapping and rules memos with their menus and files.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/net/coverimage.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/files/textfile.h"
#include "core/widgets/application.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/radiogroup.h"
#include "items/htmlsearchform.h"
#include "items/model/fieldmapping.h"

namespace {

// Copies checked rows of the found list into DM's shared TmpClientDataSet and keeps the two memos
// that steer the copy. AddCheckedItemsClick asks for confirmation, opens the dataset if needed,
// and hands a checked row that ImportAllowed accepts to AddRow, which appends, fills and applies
// one record before the next begins. The memos are read as text at the moment of use, so edits
// count without being saved. MemoMenu inserts tokens into a memo, and the load and save handlers
// share one helper each.
QStringList MemoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    // Splitting empty text would give a list with one empty line, and the isEmpty() test on the
    // mapping would then miss an empty memo.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Runs f on a worker thread while the window's events run (a cover download may take seconds).
void RunResponsive(const std::function<void()> &f)
{
    // The caller stays in this function until f is done, while its events are handled. f runs on
    // another thread and so must not touch widgets. The signal is connected before setFuture so
    // that the end of a quick job is not missed, and the loop is skipped if the job is already
    // over.
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(BlockingWorkThreads(), f));
    if (!watcher.isFinished())
        loop.exec();
}

// The text a file name gets when "Save" forces an extension.
QString WithExtension(const QString &file, const QString &extension)
{
    const QFileInfo info(file);
    // Cuts the last suffix and its dot: "rules.txt" has 9 characters and a suffix of 3, so left(5)
    // gives "rules" and ".rul" is added. "a.b.txt" becomes "a.b.rul".
    const QString base = info.suffix().isEmpty() ? file : file.left(file.size() - info.suffix().size() - 1);
    return base + extension;
}

} // namespace

void THtmlSearchForm::AddCheckedItemsClick()
{
    if (!DM || FieldLabels.isEmpty() || FoundList->topLevelItemCount() == 0 || searching_)
        return;
    // This list serves the check here; AddRow reads the memo again for each row.
    const QStringList mapping = MemoLines(MappingMemo);
    if (mapping.isEmpty() || !lookup::MappingNamesColumns(mapping)) {
        ShowError(QStringLiteral(
            "ERROR! Field Mapping is missing. Aborting the import function.\r\rIMPORTANT!\rClick on Field Mapping tab "
            "and use Load function to load the field mapping from a file or create a new mapping. You can also click "
            "on \"Web Help\" button and read topic about Field Mapping."));
        return;
    }
    if (ShowMessage(MsgKind::Confirmation,
                    QStringLiteral("Are you sure you want to import the listed items into the database?\r\rIMPORTANT!\r"
                                   "The listed items will be imported to your database according to your field "
                                   "mapping configuration. To verfiy your field mapping click \"No\", and then click "
                                   "\"Field Mapping\" tab. You can also click on \"Web Help\" button and read topic "
                                   "about Field Mapping."),
                    MbYes | MbNo) != MbYes)
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The loop below handles events, and so does the cover download, so an enabled window could
    // take clicks that change check marks or start a second import halfway through.
    setEnabled(false);
    ClientDataSet &tmp = DM->TmpClientDataSet;
    int added = 0, failed = 0, key = 0;
    try {
        // AddRow needs an active dataset with the table's columns, for which one row is enough. A
        // dataset that is already open is used as it is.
        if (!tmp.Active())
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM INVENTORY_NEW ROWS 1"));
        SetStatus(0, QStringLiteral("Importing items ..."));
        tmp.First();
        const QStringList rules = MemoLines(RulesMemo);
        // An index of -1 becomes 0 and one above 2 becomes 2, so the cast gets a value from 0 to
        // 2.
        const auto choice = lookup::RuleChoice(qBound(0, ImportIfRG->ItemIndex(), 2));
        // An unknown column or an empty dataset gives an empty string instead of an error.
        const lookup::TableValue tableValue = [&tmp](const QString &column) {
            const int i = tmp.FieldIndex(column);
            return (i < 0 || tmp.IsEmpty()) ? QString() : tmp.Fields(i).AsString();
        };
        for (int i = 0; i < FoundList->topLevelItemCount(); ++i) {
            QCoreApplication::processEvents();
            // Shows the records added so far, not the row's position: at the third row, after one
            // success and one failure, it reads "Record #1".
            SetStatus(1, QStringLiteral("Record #") + QString::number(added));
            QTreeWidgetItem *item = FoundList->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            const lookup::FoundRecord record = FoundRecordOf(item);
            if (!lookup::ImportAllowed(rules, choice, record, tableValue))
                continue;
            // The key rises before the call and also for rows that fail, so attempted rows get the
            // distinct provisional IDs -1, -2, -3 and none gets 0.
            if (AddRow(record, ++key))
                ++added;
            else
                ++failed;
        }
    } catch (const std::exception &e) {
        // An error that gets here ends the loop, but rows already applied stay, and their number
        // is still shown and logged below.
        ShowError(QString::fromUtf8(e.what()));
    }
    SetStatus(0, QStringLiteral("Import completed."));
    SetStatus(1, QStringLiteral("Imported ") + QString::number(added) + QStringLiteral(" records."));
    // The log has its own try block so that a failing entry cannot skip the lines that enable the
    // window and restore the cursor.
    try {
        DM->AddToLog(QStringLiteral("Auto Catalog Import"), QString(), QString::number(added) + QStringLiteral(" records imported."));
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Returns true when the record was applied without errors. On failure the pending change is
// dropped, so the next row does not carry it along.
bool THtmlSearchForm::AddRow(const lookup::FoundRecord &record, int key)
{
    ClientDataSet &tmp = DM->TmpClientDataSet;
    try {
        tmp.Append();
        for (const QString &line : MemoLines(MappingMemo)) {
            const lookup::MappingLine m = lookup::ParseMappingLine(line, FieldLabels);
            if (!m.Valid)
                continue;
            try {
                Field field = tmp.FieldByName(m.Target);
                const bool isText = field.Kind() == FieldKind::Text;
                // Lines apply in memo order and each starts from the field's present text, so two
                // append lines with the same target build on each other.
                const QString text =
                    lookup::MappedColumnText(field.AsString(), lookup::MappingValue(m.Expression, record), m.Append,
                                             field.Kind() == FieldKind::Memo, isText ? field.Size() : 0);
                field.SetAsString(text);
            } catch (const std::exception &) {
                // A line that fails is skipped; the others still apply.
            }
        }
        // The cover step follows the mapping because the ISBN is taken first from the mapped
        // field, then from the record's isbn020, then from isbn13.
        if (DM->CoverImgMode == 1) {
            QString isbn;
            if (!DM->LibIsbnField.isEmpty() && tmp.FieldIndex(DM->LibIsbnField) >= 0)
                isbn = tmp.FieldByName(DM->LibIsbnField).AsString();
            if (isbn.isEmpty())
                isbn = record.Value(QStringLiteral("isbn020"));
            if (isbn.isEmpty())
                isbn = record.Value(QStringLiteral("isbn13"));
            // A value from a page names a cover file only when it has no folder parts.
            if (IsSafeIsbnText(isbn)) {
                const QString cover = CoverImgDir + isbn + QStringLiteral(".jpg");
                // A cover already on disk is not fetched again.
                if (!QFileInfo(cover).isFile()) {
                    CoverImageSettings settings = CoverImageSettingsOf(*DM);
                    settings.coverImgMode = 1;
                    // The worker gets its own copies of the settings and the ISBN. It swallows its
                    // errors, so a failed download costs the picture and not the record.
                    RunResponsive([settings, isbn] {
                        try {
                            GetCoverPageImgLink(settings, isbn);
                        } catch (...) {
                        }
                    });
                }
                // The file is looked for again after the attempt, so the picture field is set just
                // when a cover exists.
                if (!DM->ItemPictureField.isEmpty() && tmp.FieldIndex(DM->ItemPictureField) >= 0 &&
                    QFileInfo(cover).isFile())
                    tmp.FieldByName(DM->ItemPictureField).SetAsString(cover);
            }
        }
        // A provisional key: the table's insert trigger gives the stored one.
        tmp.FieldByName(QStringLiteral("ID")).SetAsInteger(-key);
        tmp.Post();
        // The result is the number of errors, so 0 means that the record went through.
        if (tmp.ApplyUpdates(-1) == 0)
            return true;
        tmp.CancelUpdates();
        return false;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        // An error can come before Post, with the record still being edited, or after it, when the
        // state is Browse and there is no edit to cancel.
        if (tmp.GetState() != ClientDataSet::State::Browse && tmp.Active())
            tmp.Cancel();
        tmp.CancelUpdates();
        return false;
    }
}

// The form owns the menu, and the actions keep the memo's pointer, so the memo must live as long
// as the menu.
QMenu *THtmlSearchForm::MemoMenu(QPlainTextEdit *memo, bool isMapping)
{
    auto *menu = new QMenu(this);
    const auto paste = [memo](const QString &text) {
        memo->insertPlainText(text);
        memo->setFocus();
    };
    const auto strip = [](QString caption) { return caption.startsWith('&') ? caption.mid(1) : caption; };
    QMenu *scriptFields = menu->addMenu(QStringLiteral("Scrypt Fields"));
    for (const QString &caption : FoundColumns()) {
        const QString name = strip(caption);
        // Script fields go in square brackets and database columns in braces: the caption "&Title"
        // is inserted as [Title], a column Title as {Title}.
        scriptFields->addAction(name, this, [paste, name] { paste('[' + name + ']'); });
    }
    QMenu *dbFields = menu->addMenu(QStringLiteral("Database Fields"));
    for (const QString &column : FieldLabels)
        dbFields->addAction(column, this, [paste, column] { paste('{' + column + '}'); });
    QMenu *operators = menu->addMenu(QStringLiteral("Operators"));
    if (isMapping) {
        const QList<QPair<QString, QString>> items = {{QStringLiteral("Assign To: =>"), QStringLiteral("=>")},
                                                      {QStringLiteral("Append To: +>"), QStringLiteral("+>")},
                                                      {QStringLiteral("New Line: [$]"), QStringLiteral("[$]")},
                                                      {QStringLiteral("Source Name: [^]"), QStringLiteral("[^]")}};
        // The init-capture "text = text" is there because a structured binding cannot be captured
        // directly before C++20.
        for (const auto &[caption, text] : items)
            operators->addAction(caption, this, [paste, text = text] { paste(text); });
    } else {
        for (const char *op : {"<", "<=", "=", "<>", ">=", ">", "@"})
            operators->addAction(QString::fromLatin1(op));
    }
    return menu;
}

namespace {

// "Load" and "Save" of the mapping and rules tabs: any file the user picks, starting in the
// settings folder; "Save" forces the extension. Only the memo's lines are read and written.
void LoadMemo(QWidget *parent, QPlainTextEdit *memo, const QString &caption, const QString &filter)
{
    const QString file = GetOpenFileName(parent, caption, DbDir, filter);
    // A cancelled dialog leaves the memo as it was; a chosen file replaces its whole text and
    // clears its undo history.
    if (!file.isEmpty())
        memo->setPlainText(ReadTextLines(file).join('\n'));
}

void SaveMemo(QWidget *parent, const QPlainTextEdit *memo, const QString &caption, const QString &filter,
              const QString &extension)
{
    const QString file = GetSaveFileName(parent, caption, DbDir, filter, extension.mid(1));
    if (!file.isEmpty())
        WriteTextLines(WithExtension(file, extension), MemoLines(memo));
}

} // namespace

void THtmlSearchForm::LoadMappingClick()
{
    LoadMemo(this, MappingMemo, QStringLiteral("Load Field Mapping From File"), QStringLiteral("Field Mapping|*.map"));
}

// The extension is given with its dot: WithExtension appends it unchanged, while SaveMemo strips
// the dot for the dialog, so ".map" becomes "map".
void THtmlSearchForm::SaveMappingClick()
{
    SaveMemo(this, MappingMemo, QStringLiteral("Save Field Mapping to a File"), QStringLiteral("Field Mapping|*.map"),
             QStringLiteral(".map"));
}

// Loading does not check the lines; they are first interpreted when an import reads the memo.
void THtmlSearchForm::LoadRulesClick()
{
    LoadMemo(this, RulesMemo, QStringLiteral("Load Rules From File"), QStringLiteral("Rules|*.rul"));
}

void THtmlSearchForm::SaveRulesClick()
{
    SaveMemo(this, RulesMemo, QStringLiteral("Save Rules to a File"), QStringLiteral("Rules|*.rul"),
             QStringLiteral(".rul"));
}
