/*
 * Builds the quick search's controls and hands their state to the window's query. The Search and
 * Clear buttons and Enter go to the first page and have the window refresh with a new query;
 * AddConditions copies the field, text and date choice into the search conditions and writes no
 * SQL itself. Without a Search tab the controls still exist but stay hidden, so the other methods
 * can use them unchecked.
 */
#include "tablewindow/searchpanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/widgets/datepicker.h"
#include "tablewindow/model/tablequery.h"
#include "tablewindow/tablewindow.h"

void TSearchPanel::Create()
{
    QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Search));
    QWidget *owner = tab ? tab->parentWidget() : &W;

    FieldFindCB = new QComboBox(owner);
    FieldFindCB->setObjectName(QStringLiteral("FieldFindCB"));
    FieldFindCB->setMaxVisibleItems(16);
    FieldFindCB->setMinimumWidth(160);
    FindCB = new QComboBox(owner);
    FindCB->setObjectName(QStringLiteral("FindCB"));
    FindCB->setEditable(true);
    // Enter would otherwise make the box insert the text by itself; FindBtnClick alone adds
    // entries, leaving out repeats.
    FindCB->setInsertPolicy(QComboBox::NoInsert);
    FindCB->setMinimumWidth(220);
    DateLabel = new QLabel(W.Settings.DateFilterLabel, owner);
    RadioGroup3 = new QComboBox(owner);
    RadioGroup3->setObjectName(QStringLiteral("RadioGroup3"));
    // AddConditions goes by the position in this list, so a change of order here needs the same
    // change in its switch.
    RadioGroup3->addItems({QStringLiteral("ALL"), QStringLiteral("Less Than"), QStringLiteral("Equal To"),
                           QStringLiteral("Greater Than")});
    DatePicker1 = new TDatePicker(owner);
    DatePicker1->setObjectName(QStringLiteral("DatePicker1"));
    DatePicker1->SetReadOnly(true);
    DatePicker1->SetStartBlank(true);
    FindBtn = new QPushButton(QStringLiteral("Search"), owner);
    FindBtn->setObjectName(QStringLiteral("FindBtn"));
    FindBtn->setAutoDefault(false);
    BitBtn19 = new QPushButton(QStringLiteral("Clear"), owner);
    BitBtn19->setObjectName(QStringLiteral("BitBtn19"));
    BitBtn19->setAutoDefault(false);

    if (tab) {
        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("Field to Search:"), owner), 0, 0);
        grid->addWidget(FieldFindCB, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Text to Find:"), owner), 0, 1);
        grid->addWidget(FindCB, 1, 1);
        grid->addWidget(DateLabel, 0, 2);
        grid->addWidget(RadioGroup3, 1, 2);
        grid->addWidget(DatePicker1, 1, 3);
        grid->addWidget(FindBtn, 1, 4);
        grid->addWidget(BitBtn19, 1, 5);
        grid->setColumnStretch(6, 1);
        tab->addLayout(grid);
        tab->addStretch();
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{FieldFindCB, FindCB, DateLabel, RadioGroup3, DatePicker1,
                                                           FindBtn, BitBtn19})
            w->hide();
    }
    // A window without a date column has no date filter.
    const bool dated = !W.Settings.DateFilterField.isEmpty();
    // The tab is tested too, or a dated window without one would show again what was just hidden.
    for (QWidget *w : std::initializer_list<QWidget *>{DateLabel, RadioGroup3, DatePicker1})
        w->setVisible(dated && tab);

    connect(FindBtn, &QPushButton::clicked, this, &TSearchPanel::FindBtnClick);
    connect(BitBtn19, &QPushButton::clicked, this, &TSearchPanel::BitBtn19Click);
    // Enter in "Text to Find:" searches.
    connect(FindCB->lineEdit(), &QLineEdit::returnPressed, this, &TSearchPanel::FindBtnClick);
}

void TSearchPanel::Show()
{
    // Fields are filled anew and the first is chosen, or none when the settings list none. FindCB
    // is left alone, so texts searched for earlier remain on offer.
    FieldFindCB->clear();
    FieldFindCB->addItems(W.Settings.QuickSearchFields);
    FieldFindCB->setCurrentIndex(FieldFindCB->count() > 0 ? 0 : -1);
    RadioGroup3->setCurrentIndex(0);
    DatePicker1->ClearDate();
}

void TSearchPanel::FindBtnClick()
{
    const QString text = FindCB->currentText();
    // The comparison takes whole texts and minds case: after "Bolt", a search for "bolt" adds a
    // second entry, while "Bolt" again adds nothing.
    if (!text.isEmpty() && FindCB->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        FindCB->insertItem(0, text);
        FindCB->setCurrentIndex(0);
    }
    // The page is reset before the query runs, since the new result may have fewer pages than the
    // one on screen.
    W.GoToFirstPage();
    W.RefreshWithNewQuery();
}

void TSearchPanel::BitBtn19Click()
{
    RadioGroup3->setCurrentIndex(0);
    // Only the choice and the typed text go; the list keeps its earlier entries, and the chosen
    // field stays as well.
    FindCB->setCurrentIndex(-1);
    FindCB->setEditText(QString());
    DatePicker1->ClearDate();
    W.GoToFirstPage();
    W.RefreshWithNewQuery();
}

// Takes the quick search out of play without running a query, which is left to the caller. Either
// the text is dropped and the field stays, or the field is dropped and the text stays, in which
// case AddConditions sends an empty QuickField. The date box keeps its date, but the date choice
// returns to "ALL".
void TSearchPanel::ResetForAdvancedSearch()
{
    RadioGroup3->setCurrentIndex(0);
    if (W.Settings.AdvancedSearchKeepsQuickField) {
        FindCB->setCurrentIndex(-1);
        FindCB->setEditText(QString());
    } else {
        FieldFindCB->setCurrentIndex(-1);
    }
}

void TSearchPanel::AddConditions(TSearchConditions &c)
{
    c.QuickField = FieldFindCB->currentIndex() >= 0 ? FieldFindCB->currentText() : QString();
    c.QuickText = FindCB->currentText();
    switch (RadioGroup3->currentIndex()) {
    case 1: c.DateOp = TDateFilter::LessThan; break;
    case 2: c.DateOp = TDateFilter::EqualTo; break;
    case 3: c.DateOp = TDateFilter::GreaterThan; break;
    // Takes in "ALL" at 0 as well as no choice at -1.
    default: c.DateOp = TDateFilter::All; break;
    }
    // A blank date box compares as the stored files' date zero (the builder writes 12/30/1899).
    c.Date = DatePicker1->IsBlank() ? QDate() : DatePicker1->TheDate();
}

// Drops the search text so that the next query is built without it. The field and the date choice
// stay, and no new query is started from here.
void TSearchPanel::QueryFailed()
{
    FindCB->setCurrentIndex(-1);
    FindCB->setEditText(QString());
}
