/*
 * Shows the current value of the key generators in a window and sets those of empty tables to
 * typed numbers. kRows fixes the tables and their order, and the constructor turns each entry into
 * a Row with its caption, edit and locked label. The first show reads the generators and locks the
 * rows whose table has records or whose generator cannot be read. Update collects the numbers of
 * the rows still open, passes them to SetEmptyTableGenerators, which tests each table again, and
 * then reads the values back into the window.
 */
#include "admin/resetidform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/db/transaction.h"
#include "core/widgets/formsettings.h"

namespace {

// The base is kept apart from the table because the two can differ: INVENTORY_NEW has the base
// INV_NEW, so its generator is INV_NEW_GEN.
struct RowSpec {
    const char *table;
    const char *base;
    const char *caption;
};

// The order of reading and of updating.
const RowSpec kRows[] = {
    {"INVENTORY", "INVENTORY", "INVENTORY \"IDNO\" Field :"},
    {"INVENTORY_NEW", "INV_NEW", "INVENTORY_NEW \"ID\" Field :"},
    {"INVENTORY_LOST", "INV_LOST", "INVENTORY_LOST \"ID\" Field :"},
    {"MAIN_CAL", "MAIN_CAL", "MAIN_CAL \"MAIN_CAL_ID\" Field :"},
    {"ITEMS", "ITEMS", "ITEMS \"ID\" Field :"},
    {"BORROWERS", "BORROWERS", "BORROWERS \"BOR_IDNO\" Field :"},
    {"BORROWERS_NEW", "BORROWERS_NEW", "BORROWERS_NEW \"ID\" Field :"},
    {"BORROWERS_OLD", "BORROWERS_OLD", "BORROWERS_OLD \"ID\" Field :"},
    {"LOAN", "LOAN", "LOAN \"ID\" Field :"},
    {"FINES", "FINES", "FINES \"ID\" Field :"},
    {"RESERVE", "RESERVE", "RESERVE \"ID\" Field :"},
    // Its own name, so that the user sees which of the two loan tables is reset.
    {"OLD_LOANS", "OLD_LOANS", "OLD_LOANS \"ID\" Field :"},
    {"KITS", "KITS", "KITS \"KIT_ID\" Field :"},
};

// A step of 0 makes GEN_ID return the current value without advancing it, and RDB$DATABASE holds a
// single row, so the answer is one number.
QString ValueQuery(const QString &base)
{
    return QStringLiteral("SELECT GEN_ID(%1_GEN, 0) FROM RDB$DATABASE").arg(base);
}

// ROWS 1 ends the read at the first record, so a large table costs no more than a small one. The
// table name goes into the SQL text as it is, so pass fixed names such as those of kRows.
bool TableHasRows(DbConnection &connection, const QString &table)
{
    return !connection.QueryRows(QStringLiteral("SELECT * FROM %1 ROWS 1").arg(table)).isEmpty();
}

} // namespace

QStringList SetEmptyTableGenerators(DbConnection &connection, const QList<TGeneratorValue> &values,
                                    const std::function<void()> &beforeCommit)
{
    QStringList filled;
    TransactionScope scope(connection);
    for (const TGeneratorValue &v : values) {
        // Another workstation may have added rows since the window read the table.
        if (TableHasRows(connection, v.Table)) {
            filled << v.Table;
            continue;
        }
        // The value set is the last key counted as used: after 100, a GEN_ID call with a step of 1
        // returns 101.
        connection.Execute(QStringLiteral("SET GENERATOR %1 TO %2").arg(v.Generator).arg(v.Value));
    }
    // Calling an empty std::function throws, and empty is the default here, hence the test.
    if (beforeCommit)
        beforeCommit();
    scope.Commit();
    return filled;
}

TResetIdForm::TResetIdForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResetIdForm"));
    setWindowTitle(QStringLiteral("Reset Auto-incrementing IDs"));
    SetFormFont(this, DM->FontLarge);

    auto *grid = new QGridLayout();
    int line = 0;
    for (const RowSpec &spec : kRows) {
        Row row;
        row.Table = QLatin1String(spec.table);
        row.Base = QLatin1String(spec.base);
        row.Caption = new QLabel(QString::fromUtf8(spec.caption), this);
        row.Edit = new QLineEdit(this);
        row.Edit->setObjectName(row.Table + QStringLiteral("Edit"));
        row.Edit->setFixedWidth(140);
        row.Locked = new QLabel(this);
        row.Locked->setObjectName(row.Table + QStringLiteral("Label"));
        row.Locked->hide();
        // These two rows depend on settings of the data module. A hidden row stays in Rows, but
        // reading and updating both skip it through Shown.
        if (row.Table == QLatin1String("MAIN_CAL"))
            row.Shown = DM->IsMainCaliSystem;
        else if (row.Table == QLatin1String("KITS"))
            row.Shown = DM->UseBaskets;
        grid->addWidget(row.Caption, line, 0, Qt::AlignRight);
        grid->addWidget(row.Edit, line, 1);
        // Edit and locked label share one cell; Lock swaps which of them is visible.
        grid->addWidget(row.Locked, line, 1);
        if (!row.Shown) {
            row.Caption->hide();
            row.Edit->hide();
        }
        Rows.append(row);
        ++line;
    }

    Note1 = new QLabel(QStringLiteral("It is rarely necessary to use this function. You cannot reset IDs for those tables "
                                      "that already have some records. Only IDs for empty tables can be reset. It is best "
                                      "to reset IDs before you start to enter any data."),
                       this);
    Note2 = new QLabel(QStringLiteral("IMPORTANT: ITEMS \"ID\" field is used to create automatic item barcodes. "
                                      "BORROWERS \"BOR_IDNO\" field is used to create automatic borrower barcodes."),
                       this);
    for (QLabel *note : {Note1, Note2}) {
        note->setWordWrap(true);
        note->setFixedWidth(360);
    }
    Note1->setObjectName(QStringLiteral("Note1"));
    Note2->setObjectName(QStringLiteral("Note2"));

    UpdateBtn = new QPushButton(QStringLiteral("Update"), this);
    UpdateBtn->setObjectName(QStringLiteral("UpdateBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(UpdateBtn, &QPushButton::clicked, this, &TResetIdForm::UpdateBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *side = new QVBoxLayout();
    side->addWidget(Note1);
    side->addSpacing(12);
    side->addWidget(Note2);
    side->addStretch();
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(UpdateBtn);
    buttons->addWidget(CloseBtn);
    side->addLayout(buttons);

    auto *top = new QHBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(16);
    top->addLayout(side);
}

TResetIdForm::~TResetIdForm() = default;

void TResetIdForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The generators are read at the first show only, so hiding and showing the window again keeps
    // numbers typed but not yet saved.
    if (!shownOnce_) {
        shownOnce_ = true;
        ShowGenerators();
    }
}

TResetIdForm::Row *TResetIdForm::RowOf(const QString &table)
{
    for (Row &row : Rows)
        if (row.Table == table)
            return &row;
    return nullptr;
}

void TResetIdForm::ShowGenerators()
{
    for (Row &row : Rows)
        if (row.Shown)
            ShowGenerator(row);
    // The labels of locked rows take their places now, not at the next pass of the event loop.
    layout()->activate();
}

// An empty string is the sign of failure for the callers. A generator standing at zero returns
// "0", which is not empty, so it is not mistaken for an error.
QString TResetIdForm::ReadGenerator(const Row &row)
{
    // A generator that cannot be read (missing from an older database) locks its row only.
    try {
        const QList<QVariantList> rows = DM->TmpSQLConnection.QueryRows(ValueQuery(row.Base));
        if (rows.isEmpty())
            return QString();
        return rows.first().value(0).toString();
    } catch (const DbError &) {
        return QString();
    }
}

void TResetIdForm::ShowGenerator(Row &row)
{
    const QString value = ReadGenerator(row);
    if (value.isEmpty()) {
        row.Edit->setText(QStringLiteral("error"));
        Lock(row);
        return;
    }
    // The text must be set before Lock, which copies it into the label that replaces the edit.
    row.Edit->setText(value);
    if (TableHasRows(DM->TmpSQLConnection, row.Table))
        Lock(row);
}

// Locking is one-way: nothing here shows the edit again. The hidden edit is also the mark by which
// UpdateBtnClick passes over the row.
void TResetIdForm::Lock(Row &row)
{
    row.Locked->setText(row.Edit->text());
    row.Edit->hide();
    row.Locked->show();
}

void TResetIdForm::UpdateBtnClick()
{
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to Update IDs?"), MbYes | MbNo) != MbYes)
        return;
    // Every value is read before anything is written, so that the update is one piece.
    QList<TGeneratorValue> values;
    for (const Row &row : Rows) {
        // isHidden tells whether the edit itself was hidden, by Lock or by the constructor,
        // whatever the state of the window around it.
        if (!row.Shown || row.Edit->isHidden())
            continue;
        bool ok = false;
        const qint64 value = row.Edit->text().trimmed().toLongLong(&ok);
        // Text that is not a whole number, or is negative, leaves its row out without a message: "
        // 500 " is taken as 500, while "12a", "-1" and an empty edit are skipped.
        if (!ok || value < 0)
            continue;
        values.append({row.Table, row.Base + QStringLiteral("_GEN"), value});
    }
    const QStringList filled = SetEmptyTableGenerators(DM->TmpSQLConnection, values, BeforeCommit);
    int count = 0;
    // Only rows that were set and could be read back are counted. With three values of which one
    // table has filled meanwhile, the message reports 2. RowOf finds each row because the table
    // names were taken from Rows above.
    for (const TGeneratorValue &v : values) {
        Row *row = RowOf(v.Table);
        if (filled.contains(v.Table)) {
            Lock(*row);
            continue;
        }
        const QString value = ReadGenerator(*row);
        if (value.isEmpty()) {
            row->Edit->setText(QStringLiteral("error"));
            Lock(*row);
            continue;
        }
        // The stored value replaces the typed text, so "007" becomes "7".
        row->Edit->setText(value);
        ++count;
    }
    if (count > 0)
        ShowMessage(MsgKind::Information, QString::number(count) + QStringLiteral(" IDs updated."));
    else
        ShowMessage(MsgKind::Information, QStringLiteral("No IDs could be updated!"));
}
