/*
 * Fills a dialog from the template catalogue and writes each change straight back to it; a
 * description edited in Memo1 is stored by Save alone. showEvent calls FormShow, which picks the
 * category in DbName and lists its templates, so IsLabels and DbName must be set before the dialog
 * is shown. The row in ListBox1 and the entry in CategoryCB together name the template that Save,
 * Delete and the moves work on, and without either of them they return at once.
 */
#include "reports/orgreps.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/widgets/formsettings.h"
#include "reports/formparts.h"
#include "reports/model/templatecatalogue.h"

TOrgReportsForm::TOrgReportsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrgReportsForm"));
    setWindowTitle(QStringLiteral("Organize Reports"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    CategoryLbl = new QLabel(QStringLiteral("Report Category :"));
    ListLbl = new QLabel(QStringLiteral("Existing Report :"));
    DescLbl = new QLabel(QStringLiteral("Report Description :"));
    CategoryCB = new QComboBox;
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    SaveBtn = NamedButton(QStringLiteral("SaveBtn"), QStringLiteral("Save"));
    CloseBtn = NamedButton(QStringLiteral("CloseBtn"), QStringLiteral("Close"));
    DeleteBtn = NamedButton(QStringLiteral("DeleteBtn"), QStringLiteral("Delete"));
    MoveUpBtn = NamedButton(QStringLiteral("MoveUpBtn"), QStringLiteral("Move Up"));
    MoveDownBtn = NamedButton(QStringLiteral("MoveDownBtn"), QStringLiteral("Move Down"));

    auto *left = new QVBoxLayout;
    left->addWidget(CategoryLbl);
    left->addWidget(CategoryCB);
    left->addWidget(ListLbl);
    left->addWidget(ListBox1, 2);
    left->addWidget(DescLbl);
    left->addWidget(Memo1, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(SaveBtn);
    left->addLayout(saveRow);
    LayOutWithButtonColumn(this, left, {CloseBtn}, {DeleteBtn, MoveUpBtn, MoveDownBtn});
    setFixedSize(500, 480);

    // activated and itemClicked are sent for the user's own choices only, so the filling done in
    // FormShow and FillList does not run these handlers.
    connect(CategoryCB, &QComboBox::activated, this, [this] { CategoryCBChange(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
}

void TOrgReportsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimized window
    // is restored; filling the form again then would throw away the text being edited in Memo1.
    if (!event->spontaneous())
        FormShow();
}

QString TOrgReportsForm::Category() const { return CategoryCB->currentIndex() >= 0 ? CategoryCB->currentText() : QString(); }

void TOrgReportsForm::FormShow()
{
    if (IsLabels) {
        setWindowTitle(QStringLiteral("Organize Labels"));
        CategoryLbl->setText(QStringLiteral("Labels Category :"));
        ListLbl->setText(QStringLiteral("Existing Labels :"));
        DescLbl->setText(QStringLiteral("Labels Description :"));
    }
    SetFormFont(this, DM->FontLarge);
    CategoryCB->clear();
    CategoryCB->addItems(TTemplateCatalogue{IsLabels}.Categories());
    // A DbName that is not among the categories gives -1: nothing is chosen and FillList leaves
    // the list empty.
    CategoryCB->setCurrentIndex(CategoryCB->findText(DbName, Qt::MatchExactly));
    Memo1->clear();
    FillList();
    // setCurrentRow in FillList sends no itemClicked, so the description of the first template is
    // fetched here by hand.
    if (ListBox1->count() > 0)
        ListBox1Click();
}

void TOrgReportsForm::FillList()
{
    ListBox1->clear();
    if (CategoryCB->currentIndex() >= 0)
        ListBox1->addItems(TTemplateCatalogue{IsLabels}.Names(Category()));
    ListBox1->setCurrentRow(ListBox1->count() > 0 ? 0 : -1);
}

void TOrgReportsForm::CategoryCBChange()
{
    Memo1->clear();
    FillList();
}

void TOrgReportsForm::ListBox1Click()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item || CategoryCB->currentIndex() < 0)
        return;
    Memo1->setPlainText(TTemplateCatalogue{IsLabels}.Desc(Category(), item->text()));
}

void TOrgReportsForm::SaveBtnClick()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item || CategoryCB->currentIndex() < 0)
        return;
    const TTemplateCatalogue catalogue{IsLabels};
    TCatalogueEntries entries = Catalogues().ReadCategory(catalogue.File(), Category());
    // A line break is CR and LF, each of which becomes a blank, as descriptions saved here always
    // were (the designers' own save makes one blank of it).
    QString desc = Memo1->toPlainText();
    // The order matters: CR LF is first made a single LF, so that the pair ends as two blanks and
    // not three. An "a", CR, LF, "b" and an "a", LF, "b" both become "a  b", while a CR standing
    // alone becomes one blank.
    desc.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    desc.replace(QLatin1Char('\n'), QLatin1String("  "));
    desc.replace(QLatin1Char('\r'), QLatin1Char(' '));
    for (auto &entry : entries)
        if (entry.first == item->text())
            entry.second = desc;
    Catalogues().ReplaceCategory(catalogue.File(), Category(), entries);
}

void TOrgReportsForm::DeleteBtnClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || CategoryCB->currentIndex() < 0)
        return;
    const QString question = IsLabels ? QStringLiteral("Are you sure you want to DELETE the selected labels?")
                                      : QStringLiteral("Are you sure you want to DELETE the selected report?");
    if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes)
        return;
    const QString name = ListBox1->item(row)->text();
    TTemplateCatalogue{IsLabels}.Delete(Category(), name);
    // takeItem hands the item over to the caller, so it has to be deleted here. The selection is
    // then cleared, and a second click on Delete does nothing until another row is chosen.
    delete ListBox1->takeItem(row);
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
}

void TOrgReportsForm::MoveUpBtnClick() { Move(-1); }
void TOrgReportsForm::MoveDownBtnClick() { Move(1); }

void TOrgReportsForm::Move(int by)
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row + by < 0 || row + by >= ListBox1->count() || CategoryCB->currentIndex() < 0)
        return;
    const QString name = ListBox1->item(row)->text();
    // The catalogue is changed first; when it refuses the move the list keeps its order, so the
    // two stay in step.
    if (!Catalogues().MoveEntry(TTemplateCatalogue{IsLabels}.File(), Category(), name, by))
        return;
    // The item is out of the list before insertItem runs, so row + by is right in both directions:
    // in A B C, moving A (row 0) by 1 leaves B C and inserts at 1, giving B A C.
    ListBox1->insertItem(row + by, ListBox1->takeItem(row));
    ListBox1->setCurrentRow(row + by);
}
