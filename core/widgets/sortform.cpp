/*
 * Edits a list of sort fields. Each entry of SFieldList is a line of name, "=" and type, with "~"
 * at the end for descending; FormShow splits it into the three columns of ListView1, and
 * BitBtn1Click joins the rows again in their order on screen. The buttons between work on the rows
 * alone, so Cancel leaves the caller's list as it was. The opener must set the datasets, the
 * options and SFieldList before the first showing, when FormShow reads them.
 */
#include "core/widgets/sortform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/clientdataset.h"

TSortForm::TSortForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("SortForm");
    setWindowTitle("Default Sort Options");

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setHeaderLabels({"Sort Field", "Type", "Desc"});
    ListView1->setColumnWidth(0, 300);
    ListView1->setColumnWidth(1, 100);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setStyleSheet("QTreeView::item { border: 1px solid #d0d0d0; }");
    ListView1->setMinimumWidth(440);

    CheckBox1 = new QCheckBox("Descending", this);
    CheckBox1->setObjectName("CheckBox1");
    BitBtn4 = new QPushButton("Move Up", this);
    BitBtn4->setObjectName("BitBtn4");
    BitBtn5 = new QPushButton("Move Down", this);
    BitBtn5->setObjectName("BitBtn5");
    BitBtn6 = new QPushButton("Delete", this);
    BitBtn6->setObjectName("BitBtn6");

    CheckBox2 = new QCheckBox("Show Only Grid Fields", this);
    CheckBox2->setObjectName("CheckBox2");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMaxVisibleItems(20);
    BitBtn3 = new QPushButton("Add to Sort Fields", this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");

    auto *side = new QVBoxLayout;
    side->addWidget(CheckBox1);
    side->addWidget(BitBtn4);
    side->addWidget(BitBtn5);
    side->addWidget(BitBtn6);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(ListView1, 1);
    top->addLayout(side);

    auto *pick = new QHBoxLayout;
    pick->addWidget(new QLabel("Select Field :", this));
    pick->addWidget(ComboBox1, 1);
    pick->addWidget(BitBtn3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(CheckBox2);
    main->addLayout(pick);
    main->addLayout(buttons);
    // The dialog is held at its layout's size hint, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The check boxes are connected by clicked, which setChecked does not raise. So ListView1Click
    // can load the Descending box from a row without CheckBox1Click writing back.
    connect(CheckBox2, &QCheckBox::clicked, this, &TSortForm::CheckBox2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TSortForm::BitBtn3Click);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TSortForm::ListView1Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TSortForm::CheckBox1Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TSortForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TSortForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TSortForm::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TSortForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSortForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first showing loads the list; loading again would throw away the rows edited so
    // far.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The word goes into the Type column and from there into the stored line. A kind outside these
// three groups gives an empty type.
QString TSortForm::SortTypeOf(ClientDataSet *ds, int fieldIndex)
{
    const FieldKind kind = ds->Def(fieldIndex).kind;
    if (kind == FieldKind::Text)
        return "Text";
    if (kind == FieldKind::Date)
        return "Date";
    if (IsNumericKind(kind))
        return "Numeric";
    return {};
}

void TSortForm::FormShow()
{
    CheckBox2->setVisible(GridCDS != nullptr && ShowGridFieldsBox);
    ListView1->clear();
    if (SFieldList) {
        for (const QString &line : *SFieldList) {
            // Split at the first "=": "Title=Text~" gives "Title", "Text" and "Y". A line without
            // "=" is taken whole as the name, with no type and ascending.
            const qsizetype eq = line.indexOf('=');
            const QString name = eq < 0 ? line : line.left(eq);
            QString type = eq < 0 ? QString() : line.mid(eq + 1);
            QString desc;
            if (type.endsWith('~')) {
                type.chop(1);
                desc = "Y";
            }
            // The tree given as parent owns the new row and appends it.
            new QTreeWidgetItem(ListView1, {name, type, desc});
        }
    }
    // setChecked raises no clicked, so the handler is called directly to fill the field box.
    CheckBox2->setChecked(false);
    CheckBox2Click();
}

// Adds to ComboBox1 without clearing it, so that the columns of two datasets can follow each
// other; CheckBox2Click clears it first. A null dataset adds nothing.
void TSortForm::OfferColumns(ClientDataSet *ds)
{
    if (!ds)
        return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        // Memo and binary columns cannot be sorted by the database.
        const FieldKind k = ds->Def(i).kind;
        if (k == FieldKind::Memo || k == FieldKind::Blob)
            continue;
        ComboBox1->addItem(ds->Def(i).name);
    }
}

void TSortForm::CheckBox2Click()
{
    ComboBox1->clear();
    if (CheckBox2->isChecked() && GridCDS) {
        OfferColumns(GridCDS);
        return;
    }
    // For copies the columns of CDS2 come after those of CDS, and a name found in both is listed
    // twice.
    OfferColumns(CDS);
    if (IsCopies && CDS2)
        OfferColumns(CDS2);
}

void TSortForm::BitBtn3Click()
{
    if (ComboBox1->count() == 0 || ComboBox1->currentIndex() < 0)
        return;
    const QString name = ComboBox1->currentText();
    // A field may stand in the list once; a second add is ignored.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        if (ListView1->topLevelItem(i)->text(0) == name)
            return;
    }
    ClientDataSet *ds = nullptr;
    int index = -1;
    // The field box holds names only, so the dataset is looked up again for the type. For copies
    // CDS2 is asked first, so a name found in both datasets takes its type from CDS2.
    if (IsCopies && CDS2 && CDS2->FieldIndex(name) >= 0) {
        ds = CDS2;
        index = CDS2->FieldIndex(name);
    } else if (CDS && CDS->FieldIndex(name) >= 0) {
        ds = CDS;
        index = CDS->FieldIndex(name);
    } else if (GridCDS && GridCDS->FieldIndex(name) >= 0) {
        ds = GridCDS;
        index = GridCDS->FieldIndex(name);
    }
    if (!ds)
        return;
    new QTreeWidgetItem(ListView1, {name, SortTypeOf(ds, index), QString()});
}

void TSortForm::ListView1Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    // Qt keeps the current row and the selected row apart, so a current row that is not selected
    // counts as no choice, here and in the methods below.
    if (item && item->isSelected())
        CheckBox1->setChecked(item->text(2) == "Y");
}

void TSortForm::CheckBox1Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    // FormShow, ListView1Click and BitBtn1Click rely on the same mark: "Y" for descending, empty
    // for ascending.
    if (item && item->isSelected())
        item->setText(2, CheckBox1->isChecked() ? "Y" : QString());
}

void TSortForm::MoveSelected(int step)
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = ListView1->indexOfTopLevelItem(item);
    const int to = row + step;
    // A move past either end is ignored: with three rows, row 0 up gives -1 and row 2 down gives
    // 3.
    if (to < 0 || to >= ListView1->topLevelItemCount())
        return;
    // Taking a row out does not delete it. The target index also holds after the removal: in A, B,
    // C, moving B down takes it out, leaving A, C, and inserts it at 2, giving A, C, B.
    ListView1->takeTopLevelItem(row);
    ListView1->insertTopLevelItem(to, item);
    // The row is selected again after its removal, so repeated clicks keep moving the same one.
    ListView1->setCurrentItem(item);
    item->setSelected(true);
    ListView1->setFocus();
}

void TSortForm::BitBtn4Click()
{
    MoveSelected(-1);
}

void TSortForm::BitBtn5Click()
{
    MoveSelected(1);
}

void TSortForm::BitBtn6Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = ListView1->indexOfTopLevelItem(item);
    // The tree gives up ownership of a row it hands out, so it is deleted here.
    delete ListView1->takeTopLevelItem(row);
    const int count = ListView1->topLevelItemCount();
    if (count == 0)
        return;
    // The row that moved up into the gap is selected, or the new last one: deleting row 2 of 3
    // leaves 2 rows, and min(2, 1) picks row 1. Repeated clicks can thus delete one row after
    // another.
    QTreeWidgetItem *next = ListView1->topLevelItem(std::min(row, count - 1));
    ListView1->setCurrentItem(next);
    next->setSelected(true);
}

void TSortForm::BitBtn1Click()
{
    // The caller's list is rewritten in place, and with no rows left it ends up empty. Without a
    // list, OK only closes the dialog.
    if (SFieldList) {
        SFieldList->clear();
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = ListView1->topLevelItem(i);
            // The "=" is written even when the type is empty, so that FormShow finds the name and
            // the "~" mark again: "Title", "Text" and "Y" become "Title=Text~".
            QString line = item->text(0) + "=" + item->text(1);
            if (item->text(2) == "Y")
                line += "~";
            SFieldList->append(line);
        }
    }
    accept();
}
