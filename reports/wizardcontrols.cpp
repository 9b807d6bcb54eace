/*
 * Builds the two wizard controls and wires up their behaviour, so a wizard only fills them and
 * reads them back. In the field panel the buttons copy names from the full list to the included
 * one, and an edit there ends in changed(); the full list never loses a name. In the character
 * choice, the radio buttons and the one-character box keep each other in step through their
 * signals.
 */
#include "reports/wizardcontrols.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "reports/formparts.h"

QLineEdit *OneCharEdit(const QString &objectName, const QString &text)
{
    auto *e = new QLineEdit(text);
    e->setObjectName(objectName);
    e->setMaxLength(1);
    e->setFixedWidth(30);
    return e;
}

TFieldListsPanel::TFieldListsPanel(QWidget *parent) : QWidget(parent)
{
    auto *lists = new QHBoxLayout(this);
    lists->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("All Fields:")));
    AllFieldsLB = new QListWidget;
    AllFieldsLB->setObjectName(QStringLiteral("AllFieldsLB"));
    left->addWidget(AllFieldsLB);
    auto *middle = new QVBoxLayout;
    IncludeBtn = NamedButton(QStringLiteral("IncludeBtn"), QStringLiteral(">"));
    IncludeAllBtn = NamedButton(QStringLiteral("IncludeAllBtn"), QStringLiteral(">>"));
    ExcludeBtn = NamedButton(QStringLiteral("ExcludeBtn"), QStringLiteral("<"));
    ExcludeAllBtn = NamedButton(QStringLiteral("ExcludeAllBtn"), QStringLiteral("<<"));
    UpBtn = NamedButton(QStringLiteral("UpBtn"), QStringLiteral("Move Up"));
    DownBtn = NamedButton(QStringLiteral("DownBtn"), QStringLiteral("Move Down"));
    middle->addStretch();
    for (QPushButton *b : {IncludeBtn, IncludeAllBtn, ExcludeBtn, ExcludeAllBtn, UpBtn, DownBtn})
        middle->addWidget(b);
    middle->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Fields Included:")));
    IncludedLB = new QListWidget;
    IncludedLB->setObjectName(QStringLiteral("IncludedLB"));
    right->addWidget(IncludedLB);
    // The three columns were filled without a parent. Adding them to the panel's own layout makes
    // the panel the parent of their widgets, which then go with it.
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right);

    connect(IncludeBtn, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = AllFieldsLB->currentItem();
        if (!item)
            return;
        const QString name = item->text();
        // A name already included is not added twice; it only becomes the current row of the
        // included list.
        if (IncludedLB->findItems(name, Qt::MatchExactly).isEmpty())
            IncludedLB->addItem(name);
        IncludedLB->setCurrentItem(IncludedLB->findItems(name, Qt::MatchExactly).value(0));
        // Moving on lets repeated clicks include one field after another. With three fields and
        // the first selected, three clicks take them all; a fourth stays on the last and adds
        // nothing.
        if (AllFieldsLB->currentRow() + 1 < AllFieldsLB->count())
            AllFieldsLB->setCurrentRow(AllFieldsLB->currentRow() + 1);
        emit changed();
    });
    connect(IncludeAllBtn, &QPushButton::clicked, this, [this] {
        // The included list is rebuilt in the order of the full list, so an order made with the
        // move buttons is lost.
        IncludedLB->clear();
        for (int i = 0; i < AllFieldsLB->count(); ++i)
            IncludedLB->addItem(AllFieldsLB->item(i)->text());
        emit changed();
    });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] {
        const int row = IncludedLB->currentRow();
        if (row < 0)
            return;
        // takeItem() hands the item to the caller, so it has to be deleted here.
        delete IncludedLB->takeItem(row);
        // The row that moves up is selected next. Removing row 2 of three gives min(2, 1) = 1, the
        // new last row; removing the only row gives -1, no selection.
        IncludedLB->setCurrentRow(std::min(row, IncludedLB->count() - 1));
        emit changed();
    });
    connect(ExcludeAllBtn, &QPushButton::clicked, this, [this] {
        IncludedLB->clear();
        emit changed();
    });
    connect(UpBtn, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { Move(1); });
}

void TFieldListsPanel::Move(int by)
{
    const int row = IncludedLB->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= IncludedLB->count())
        return;
    // The row is taken out before the insert, so the target counts in the shortened list. For A,
    // B, C with row 0 moved by 1, A goes into B, C at 1, giving B, A, C.
    IncludedLB->insertItem(to, IncludedLB->takeItem(row));
    IncludedLB->setCurrentRow(to);
    emit changed();
}

void TFieldListsPanel::SetAllFields(const QStringList &names)
{
    AllFieldsLB->clear();
    AllFieldsLB->addItems(names);
    if (AllFieldsLB->count() > 0)
        AllFieldsLB->setCurrentRow(0);
}

QStringList TFieldListsPanel::Included() const
{
    QStringList names;
    for (int i = 0; i < IncludedLB->count(); ++i)
        names << IncludedLB->item(i)->text();
    return names;
}

void TFieldListsPanel::SetIncluded(const QStringList &names)
{
    IncludedLB->clear();
    IncludedLB->addItems(names);
    // Filling the list from code signals too, so a handler of changed() must not call this method
    // unconditionally.
    emit changed();
}

void TFieldListsPanel::SetButtonsEnabled(bool enabled)
{
    for (QPushButton *b : {IncludeBtn, IncludeAllBtn, ExcludeBtn, ExcludeAllBtn, UpBtn, DownBtn})
        b->setEnabled(enabled);
}

TCharChoice::TCharChoice(const QString &title, const QString &first, const QString &second,
                         const QString &otherName, QObject *parent)
    : QObject(parent)
{
    Box = new QGroupBox(title);
    First = new QRadioButton(first);
    Second = new QRadioButton(second);
    Other = new QRadioButton(QStringLiteral("Other:"));
    OtherEd = OneCharEdit(otherName);
    First->setChecked(true);
    auto *l = new QHBoxLayout(Box);
    for (QWidget *w : std::initializer_list<QWidget *>{First, Second, Other, OtherEd})
        l->addWidget(w);
    l->addStretch();
    // textEdited comes from the user's typing only, so clear() and setText() do not switch the
    // choice.
    connect(OtherEd, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!text.isEmpty())
            Other->setChecked(true);
    });
    for (QRadioButton *b : {First, Second})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // A switch between the two toggles both buttons; only the one going on empties the
            // box.
            if (on)
                OtherEd->clear();
        });
}

int TCharChoice::Choice() const { return First->isChecked() ? 0 : Second->isChecked() ? 1 : 2; }

void TCharChoice::SetChoice(int choice, const QString &other)
{
    (choice == 0 ? First : choice == 1 ? Second : Other)->setChecked(true);
    // Set after the button is checked; the box keeps only the first character of a longer text.
    if (choice == 2)
        OtherEd->setText(other);
}

// Can be empty while Choice() is 2, as "Other:" can be picked without typing.
QString TCharChoice::OtherText() const { return OtherEd->text(); }
