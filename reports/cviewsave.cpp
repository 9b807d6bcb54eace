/*
 * Lets the user pick or type a view name while managing the views already stored. Showing the
 * window fills the list from the catalogue, and a click on an entry copies its name and SQL into
 * the edit and the memo. Deleting and moving write to the catalogue at once, so Cancel does not
 * take them back. Save writes nothing here: it only closes the dialog with OK, and the name is
 * then read through ViewName().
 */
#include "reports/cviewsave.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/files/catalogues.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "reports/formparts.h"

namespace {

const QString kViews = QString::fromLatin1(names::CustomViewsSection);

} // namespace

TSaveCustomViewForm::TSaveCustomViewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SaveCustomViewForm"));
    setWindowTitle(QStringLiteral("Save Custom View"));

    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    SaveBtn = NamedButton(QStringLiteral("SaveBtn"), QStringLiteral("Save"));
    CancelBtn = NamedButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    DeleteBtn = NamedButton(QStringLiteral("DeleteBtn"), QStringLiteral("Delete"));
    MoveUpBtn = NamedButton(QStringLiteral("MoveUpBtn"), QStringLiteral("Move Up"));
    MoveDownBtn = NamedButton(QStringLiteral("MoveDownBtn"), QStringLiteral("Move Down"));

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Save Custom View As :")));
    left->addWidget(Edit1);
    left->addWidget(new QLabel(QStringLiteral("Existing Custom Views :")));
    left->addWidget(ListBox1);
    left->addWidget(new QLabel(QStringLiteral("View Definition :")));
    left->addWidget(Memo1);
    LayOutWithButtonColumn(this, left, {SaveBtn, CancelBtn}, {DeleteBtn, MoveUpBtn, MoveDownBtn});
    setFixedSize(520, 420);

    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
}

// The typed text is converted at each call, so the result can differ from what the edit shows.
QString TSaveCustomViewForm::ViewName() const { return CatalogueKeyName(Edit1->text()); }

void TSaveCustomViewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window; refilling the list then would lose the selection.
    if (!event->spontaneous())
        FormShow();
}

void TSaveCustomViewForm::FormShow()
{
    FillList();
    Edit1->setFocus();
}

void TSaveCustomViewForm::FillList()
{
    QStringList names;
    Catalogues().GetCustomViewNames(&names, kViews);
    ListBox1->clear();
    ListBox1->addItems(names);
}

void TSaveCustomViewForm::ListBox1Click()
{
    // Reached by mouse clicks only, as itemClicked is the connected signal; selecting a row from
    // code, as Move() does, leaves the edit and memo alone.
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    QString sql;
    Catalogues().LoadCustomView(sql, item->text(), kViews);
    Edit1->setText(item->text());
    Memo1->setPlainText(sql);
}

void TSaveCustomViewForm::DeleteBtnClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to DELETE the selected View?"),
                    MbYes | MbNo) != MbYes)
        return;
    Catalogues().DeleteCustomView(ListBox1->item(row)->text(), kViews);
    // takeItem() hands ownership of the item to the caller, hence the delete. The name has to be
    // read before this, while the item still exists.
    delete ListBox1->takeItem(row);
}

void TSaveCustomViewForm::MoveUpBtnClick() { Move(-1); }
void TSaveCustomViewForm::MoveDownBtnClick() { Move(1); }

void TSaveCustomViewForm::Move(int by)
{
    const int row = ListBox1->currentRow();
    // Stops at both ends and without a selection (row -1). With three views, row 0 moved by -1
    // gives -1 and row 2 moved by 1 gives 3, the count, so both are refused.
    if (row < 0 || row + by < 0 || row + by >= ListBox1->count())
        return;
    const QString name = ListBox1->item(row)->text();
    if (!Catalogues().MoveEntry(TCatalogueFile::CustomViews, kViews, name, by))
        return;
    // The refill drops the selection, so the moved view is looked up again by name; repeated
    // clicks then keep moving the same view.
    FillList();
    const QList<QListWidgetItem *> moved = ListBox1->findItems(name, Qt::MatchExactly);
    if (!moved.isEmpty())
        ListBox1->setCurrentItem(moved.first());
}
