/*
 * Builds the input boxes for a service entry and moves a ServiceEntry in and out of them. Each
 * captioned row records its label with a standard column name, and the label's buddy leads to the
 * box, so ShowColumnNames can later swap the captions for the table's current column names and
 * limit the boxes to their columns. SetPickLists empties the drop-down texts, so it has to run
 * before SetEntry, while Entry reads back whatever the boxes hold. The certificate page is a
 * separate widget that only lays out its controls.
 */
#include "circulation/serviceboxes.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "circulation/maintinfoform.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"

namespace {

QLineEdit *Edit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The fixed height stops the memo from taking the spare vertical space of the form.
QPlainTextEdit *Memo(QWidget *parent, const QString &name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setFixedHeight(56);
    return m;
}

// Editable, so that a value outside the pick list can be typed and an old one can still be shown.
QComboBox *Combo(QWidget *parent, const QString &name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    return c;
}

} // namespace

TServiceBoxes::TServiceBoxes(bool maintenance, const QString &prefix, QWidget *parent) : QWidget(parent)
{
    setObjectName(prefix + QStringLiteral("Boxes"));
    form_ = new QFormLayout(this);
    // Rows appear in the order of the calls. The caption given here stands until ShowColumnNames
    // replaces it; the column is the standard name, not the one the table may use now.
    const auto row = [this](const QString &caption, const char *column, QWidget *box) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(box);
        form_->addRow(label, box);
        labels_ << qMakePair(label, QString::fromLatin1(column));
    };
    // The type box exists only in the maintenance variant, so the other methods test the pointer
    // before using it.
    if (maintenance) {
        type = Combo(this, QStringLiteral("MainTypeCB"));
        type->setInsertPolicy(QComboBox::InsertAlphabetically);
        row(QStringLiteral("Maintenance Type:"), "MAINT_TYPE", type);
    }
    // The check box carries its own caption, so it has no entry in labels_ and ShowColumnNames
    // sets its text separately.
    failed = new QCheckBox(QStringLiteral("Failed"), this);
    failed->setObjectName(prefix + QStringLiteral("FailedCB"));
    form_->addRow(failed);
    row(QStringLiteral("Result :"), "RESULT", whyFailed = Edit(this, prefix + QStringLiteral("WhyFailedEdit")));
    row(QStringLiteral("User1 :"), "USER1", status = Combo(this, prefix + QStringLiteral("StatusCB")));
    row(QStringLiteral("Note 1:"), "NOTE1", note1 = Edit(this, prefix + QStringLiteral("Note1Edit")));
    row(QStringLiteral("Cost:"), "COST", cost = Edit(this, prefix + QStringLiteral("CostEdit")));
    AcceptAmount(cost);
    row(QStringLiteral("Note 2:"), "NOTE2", note2 = Edit(this, prefix + QStringLiteral("Note2Edit")));
    row(QStringLiteral("Summary:"), "SUMMARY", summary = Memo(this, prefix + QStringLiteral("SummaryMemo")));
    // Index, column and name run in step: i = 0 gives column TEXT1, caption "Text1 :" and a name
    // ending in "Text1Edit". Entry and SetEntry use the same six indexes.
    for (int i = 0; i < 6; ++i) {
        static const char *const columns[] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6"};
        row(QStringLiteral("Text%1 :").arg(i + 1), columns[i],
            text[i] = Edit(this, prefix + QStringLiteral("Text%1Edit").arg(i + 1)));
    }
    date1 = new TDatePicker(this);
    date1->setObjectName(prefix + QStringLiteral("Date1DP"));
    // Starts blank, so an untouched picker is read by Entry as no date.
    date1->ClearDate();
    row(QStringLiteral("Date1 :"), "DATE1", date1);
    row(QStringLiteral("Number1 :"), "NUMBER1", number1 = Edit(this, prefix + QStringLiteral("Number1Edit")));
    AcceptAmount(number1);
    row(QStringLiteral("Memo1 :"), "MEMO1", memo1 = Memo(this, prefix + QStringLiteral("Memo1Memo")));
}

// For a label that stands outside this form. Call it before ShowColumnNames, and keep the label
// alive as long as that may run, since only the pointer is stored. Without a buddy the label is
// renamed but no box is limited.
void TServiceBoxes::AddColumnLabel(QLabel *label, const QString &column) { labels_ << qMakePair(label, column); }

// A column counts only if the table really has it. If RESULT is now named OUTCOME, its label reads
// "OUTCOME :"; if the table lacks that column, or the connection is closed, the label is just " :"
// and its box is not limited.
void TServiceBoxes::ShowColumnNames()
{
    const QStringList columns = DM->SQLConnection1.Connected() ? DM->SQLConnection1.TableColumns(names::MainCal)
                                                                : QStringList();
    const auto name = [&](const QString &standard) {
        const QString current = DM->GetFldName(names::MainCal, standard);
        return columns.contains(current) ? current : QString();
    };
    failed->setText(name(QStringLiteral("FAILED")));
    for (const auto &[label, column] : labels_) {
        label->setText(name(column) + QStringLiteral(" :"));
        // The box under the label takes no more than its column holds (numbers and dates have no
        // length and stay as they are).
        if (label->buddy() && !name(column).isEmpty())
            LimitToColumn(label->buddy(), DM->SQLConnection1, QLatin1String(names::MainCal), name(column));
    }
}

void TServiceBoxes::SetPickLists(const QStringList &types, const QStringList &statuses)
{
    if (type) {
        type->clear();
        type->addItems(types);
        // The insert policy orders only entries the user types, so the added list is sorted here.
        // Statuses keep the order they were given in.
        type->model()->sort(0);
        // Adding items to an empty box selects the first; without this reset an untouched box
        // would be read as that value.
        type->setCurrentIndex(-1);
    }
    status->clear();
    status->addItems(statuses);
    status->setCurrentIndex(-1);
}

// Cost and number are returned as typed, without conversion. Without a type box, maintType keeps
// its initial value.
ServiceEntry TServiceBoxes::Entry() const
{
    ServiceEntry e;
    e.failed = failed->isChecked();
    e.result = whyFailed->text();
    if (type)
        e.maintType = type->currentText();
    e.status = status->currentText();
    e.note1 = note1->text();
    e.cost = cost->text();
    e.note2 = note2->text();
    e.summary = summary->toPlainText();
    for (int i = 0; i < 6; ++i)
        e.text[i] = text[i]->text();
    e.date1 = date1->IsBlank() ? QDate() : date1->TheDate();
    e.number1 = number1->text();
    e.memo1 = memo1->toPlainText();
    return e;
}

// The counterpart of Entry: a field added to one has to be added to the other, or it is lost
// between loading and saving.
void TServiceBoxes::SetEntry(const ServiceEntry &e)
{
    failed->setChecked(e.failed);
    whyFailed->setText(e.result);
    if (type)
        type->setEditText(e.maintType);
    // Sets the text instead of searching the list, so a status that is no longer offered still
    // shows and is returned by Entry unchanged.
    status->setEditText(e.status);
    note1->setText(e.note1);
    cost->setText(e.cost);
    note2->setText(e.note2);
    summary->setPlainText(e.summary);
    for (int i = 0; i < 6; ++i)
        text[i]->setText(e.text[i]);
    // An invalid date must clear the picker, or the date of the entry shown before would remain.
    if (e.date1.isValid())
        date1->SetDate(e.date1);
    else
        date1->ClearDate();
    number1->setText(e.number1);
    memo1->setPlainText(e.memo1);
}

TCertificateBoxes::TCertificateBoxes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CertPage"));
    auto *form = new QFormLayout(this);
    Link1Img = new QLabel(this);
    Link1Img->setObjectName(QStringLiteral("Link1Img"));
    // The fixed square keeps the page from shifting with the size of the picture.
    Link1Img->setFixedSize(96, 96);
    Link1FileLbl = new QLabel(this);
    Link1FileLbl->setObjectName(QStringLiteral("Link1FileLbl"));
    Link1Btn = new QPushButton(QStringLiteral("Select Certificate File"), this);
    Link1Btn->setObjectName(QStringLiteral("Link1Btn"));
    CertNoEdit = Edit(this, QStringLiteral("CaliCertNoEdit"));
    auto *picture = new QVBoxLayout;
    picture->addWidget(Link1Img);
    picture->addWidget(Link1FileLbl);
    // Left alignment keeps the button at its own width instead of stretching it across the column.
    picture->addWidget(Link1Btn, 0, Qt::AlignLeft);
    form->addRow(new QLabel(QStringLiteral("CALIBRATION CERTIFICATE :"), this), picture);
    CertNoLabel = new QLabel(QStringLiteral("Calibration Certificate No :"), this);
    // With its box as buddy, this label can be handed to AddColumnLabel and then gets both the
    // column's name and its length limit.
    CertNoLabel->setBuddy(CertNoEdit);
    form->addRow(CertNoLabel, CertNoEdit);
}
