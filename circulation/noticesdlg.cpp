/*
 * Builds the notice dialog, fills it when it is first shown and turns the edited text into one
 * notice for each checked borrower. The opener has to set the public fields before showing it,
 * because FormShow chooses the caption, the template and the rows from them. Print sets up a
 * ReportSystem whose callback leads through RvSystem1Print to CheckedNotices and on to
 * PrintNoticePages. The memo text and the check marks are the state between these steps and are
 * read when the pages are written, not when Print is clicked.
 */
#include "circulation/noticesdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "circulation/noticeprint.h"
#include "circulation/model/noticetemplate.h"
#include "core/db/clientdataset.h"
#include "core/values/names.h"
#include "core/widgets/formsettings.h"
#include "print/reportsystem.h"

namespace {
// This column also carries the check box, so check states are set and read here.
constexpr int kIdColumn = 0;
constexpr int kNameColumn = 1;
} // namespace

TNoticesDlg::TNoticesDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName("TNoticesDlg");
    setWindowTitle("Print Notices");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setHeaderLabels({"ID", "Name"});
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnWidth(kIdColumn, 90);
    ListView1->header()->setStretchLastSection(true);

    BitBtn1 = new QPushButton("Print", this);
    BitBtn1->setObjectName("BitBtn1");
    // Enter presses Print unless another control takes the key.
    BitBtn1->setDefault(true);
    Button1 = new QPushButton("Select All", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Unselect All", this);
    Button2->setObjectName("Button2");
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setObjectName("CloseBtn");

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(new QLabel("Notice Text:", this));
    textColumn->addWidget(Memo1, 1);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel("Overdue Borrowers:", this));
    listColumn->addWidget(ListView1, 1);
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(Button1);
    listButtons->addWidget(Button2);
    listButtons->addStretch();
    listColumn->addLayout(listButtons);
    auto *columns = new QHBoxLayout;
    columns->addLayout(textColumn, 3);
    columns->addLayout(listColumn, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(CloseBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(760, 460);

    connect(BitBtn1, &QPushButton::clicked, this, &TNoticesDlg::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TNoticesDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TNoticesDlg::Button2Click);
    // Close ends the dialog as rejected, while Print ends it as accepted.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Together with shown_ the test keeps FormShow from running again, which would overwrite
// the edited text and reset the check marks.
void TNoticesDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TNoticesDlg::FormShow()
{
    if (DM)
        SetFormFont(this, DM->FontLarge);

    const NoticeDialogChoice choice = ChooseNoticeDialog(false, IsFine, IsReservation, LoanMode);
    setWindowTitle(choice.Caption);
    QStringList lines;
    // Without a template file, or when it cannot be read, the memo is left as it is and the user
    // can still type a text.
    if (choice.File && ReadNoticeTemplate(choice.File, lines))
        Memo1->setPlainText(lines.join('\n'));

    ListView1->clear();
    const DataSetNoticeRecords records(ADataSet);
    const int idColumn = records.ColumnIndex(names::BorIdno);
    const int nameColumn = records.ColumnIndex(NoticeColumns::Current().BorrowerName);
    // Holds the borrowers already listed. One with three overdue records gets a single line, with
    // the name from the first of them, and so a single notice.
    QSet<QString> listed;
    const auto addRow = [&](int row) {
        const QString id = records.Text(row, idColumn);
        // Records without a borrower id are left out, since the id is what a notice is expanded
        // for.
        if (id.isEmpty() || listed.contains(id))
            return;
        listed.insert(id);
        auto *item = new QTreeWidgetItem(ListView1, {id, records.Text(row, nameColumn)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kIdColumn, Qt::Checked);
    };
    // Without SendAll only the dataset's current record counts; when there is none the list stays
    // empty.
    if (SendAll) {
        for (int row = 0; row < records.Count(); ++row)
            addRow(row);
    } else if (records.Current() >= 0) {
        addRow(records.Current());
    }
}

// Expands the memo's present text, so edits made in the dialog reach every notice. Empty lines
// survive the split and remain as spacing.
QList<QStringList> TNoticesDlg::CheckedNotices() const
{
    const QString text = Memo1->toPlainText();
    const QStringList lines = text.split('\n');
    const DataSetNoticeRecords records(ADataSet);
    QList<QStringList> notices;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(i);
        if (item->checkState(kIdColumn) != Qt::Checked)
            continue;
        // A new context for each borrower, so nothing carries over from the one before. The id and
        // name then come from the list line, which ties the notice to the checked borrower and not
        // to the dataset's current record. The context is given the address of the local records,
        // so it must not be kept beyond this method.
        NoticeContext context = DialogNoticeContext(NoticeKind::PrintedNotice, *this, &records);
        context.BorrowerId = item->text(kIdColumn);
        context.BorrowerName = item->text(kNameColumn);
        notices << ExpandNotice(lines, context);
    }
    return notices;
}

bool TNoticesDlg::RvSystem1Print(ReportCursor &cursor, ReportSystem &system)
{
    // The step function passes the page number on to the print system; a false answer stops the
    // printout and becomes the result here.
    return PrintNoticePages(cursor, CheckedNotices(), [&system](int page) { return system.Step(page); });
}

void TNoticesDlg::BitBtn1Click()
{
    // With no borrower checked there is nothing to print: no output dialog, no blank page.
    bool any = false;
    for (int i = 0; i < ListView1->topLevelItemCount() && !any; ++i)
        any = ListView1->topLevelItem(i)->checkState(kIdColumn) == Qt::Checked;
    if (any) {
        // The callback holds system by reference and this dialog by pointer, so it must not run
        // after this block has ended. The margins are set before Execute so that the pages are
        // laid out with them.
        ReportSystem system;
        system.Settings.Setup = NoticePageSetup(system.Settings.Setup);
        system.OnPrint = [this, &system](ReportCursor &cursor) { return RvSystem1Print(cursor, system); };
        system.Execute(this);
    }
    // The dialog closes in every case, also when no borrower was checked, and the result of
    // Execute is not looked at.
    accept();
}

void TNoticesDlg::Button1Click() { SetAllChecked(true); }

void TNoticesDlg::Button2Click() { SetAllChecked(false); }

void TNoticesDlg::SetAllChecked(bool checked)
{
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(kIdColumn, checked ? Qt::Checked : Qt::Unchecked);
}
