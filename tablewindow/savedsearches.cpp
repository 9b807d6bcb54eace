/*
 * Lists the catalogue's saved searches in two boxes and carries a chosen one into the advanced
 * search's memo. Both boxes get the same entries, each with its category's index as data; that
 * index leads back to the category name and is passed on to MemoTag and ShowSearch. Without
 * ShowSearch the load box stops at the memo, while the view box goes on to a new query. Saving and
 * organizing end by filling both boxes anew, which drops their choices.
 */
#include "tablewindow/savedsearches.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/files/catalogues.h"
#include "core/datamodule/datamod.h"
#include "core/widgets/filterforms.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/tablewindow.h"

void TSavedSearches::Create()
{
    TAdvancedSearch *advanced = Advanced();
    // The controls share the memo's parent, so the advanced search must have created its memo
    // before this runs; otherwise the window owns them. They are created in either case, because
    // the fill and clear methods use them unchecked.
    QWidget *owner = advanced && advanced->FilterSQLMemo ? advanced->FilterSQLMemo->parentWidget() : &W;
    LoadFilterCB = new QComboBox(owner);
    LoadFilterCB->setObjectName(QStringLiteral("LoadFilterCB"));
    LoadFilterCB->setMinimumWidth(160);
    FSaveBtn = new QPushButton(QStringLiteral("Save"), owner);
    FSaveBtn->setObjectName(QStringLiteral("FSaveBtn"));
    FSaveBtn->setAutoDefault(false);
    FOrganizeBtn = new QPushButton(QStringLiteral("Organize"), owner);
    FOrganizeBtn->setObjectName(QStringLiteral("FOrganizeBtn"));
    FOrganizeBtn->setAutoDefault(false);
    if (advanced && advanced->SavedSearchRow && W.ToolTab(QLatin1String(tabkeys::AdvancedSearch))) {
        QHBoxLayout *row = advanced->SavedSearchRow;
        row->addWidget(new QLabel(QStringLiteral("Load Search :"), owner));
        row->addWidget(LoadFilterCB, 1);
        row->addWidget(FSaveBtn);
        row->addWidget(FOrganizeBtn);
    } else {
        // Outside a layout they would lie over the owner's other contents.
        for (QWidget *w : std::initializer_list<QWidget *>{LoadFilterCB, FSaveBtn, FOrganizeBtn})
            w->hide();
    }

    View1CB = new QComboBox(&W);
    View1CB->setObjectName(QStringLiteral("View1CB"));
    View1CB->setMinimumWidth(160);
    ViewClearBtn = new QPushButton(QStringLiteral("Clear"), &W);
    ViewClearBtn->setObjectName(QStringLiteral("ViewClearBtn"));
    ViewClearBtn->setAutoDefault(false);
    if (QBoxLayout *nav = W.Place(TPlace::NavLeft)) {
        nav->addWidget(new QLabel(QStringLiteral("View :"), &W));
        nav->addWidget(View1CB);
        nav->addWidget(ViewClearBtn);
    }

    // QComboBox::activated answers only to the user, so refilling a list or clearing its choice in
    // code loads no search.
    connect(LoadFilterCB, &QComboBox::activated, this, &TSavedSearches::LoadFilterCBClick);
    connect(View1CB, &QComboBox::activated, this, &TSavedSearches::View1CBClick);
    connect(FSaveBtn, &QPushButton::clicked, this, &TSavedSearches::FSaveBtnClick);
    connect(FOrganizeBtn, &QPushButton::clicked, this, &TSavedSearches::FOrganizeBtnClick);
    connect(ViewClearBtn, &QPushButton::clicked, this, [this] {
        if (TAdvancedSearch *advanced = Advanced())
            advanced->FClearBtnClick();
    });
}

void TSavedSearches::Show() { FillFilterLists(); }

TAdvancedSearch *TSavedSearches::Advanced() const { return W.Module<TAdvancedSearch>(); }

QString TSavedSearches::Category() const { return W.Settings.CategoryName(); }

QStringList TSavedSearches::ListedCategories() const
{
    return Categories.isEmpty() ? QStringList{Category()} : Categories;
}

QString TSavedSearches::ChosenCategory(const QComboBox *list) const
{
    // Without this test an empty choice would pass for category 0, because an invalid QVariant
    // converts to 0.
    if (list->currentIndex() < 0)
        return {};
    return ListedCategories().value(list->currentData().toInt());
}

void TSavedSearches::FillFilterLists()
{
    for (QComboBox *list : {LoadFilterCB, View1CB})
        list->clear();
    const QStringList categories = ListedCategories();
    for (int c = 0; c < categories.size(); ++c) {
        QStringList names;
        Catalogues().GetFilterNames(&names, categories.at(c));
        // With the categories "INVENTORY" and "INVENTORY+ITEMS", a search saved under the second
        // carries 1 in both boxes.
        for (QComboBox *list : {LoadFilterCB, View1CB})
            for (const QString &name : names)
                list->addItem(name, c);
    }
    // A combo box selects its first entry when an empty list is filled, which would look like a
    // search in use.
    for (QComboBox *list : {LoadFilterCB, View1CB})
        list->setCurrentIndex(-1);
}

void TSavedSearches::ClearLoadChoice() { LoadFilterCB->setCurrentIndex(-1); }

void TSavedSearches::ClearViewChoice() { View1CB->setCurrentIndex(-1); }

bool TSavedSearches::TakeSearch(QComboBox *list)
{
    TAdvancedSearch *advanced = Advanced();
    if (!advanced)
        return false;
    if (list->currentIndex() < 0) {
        advanced->FClearBtnClick();
        return false;
    }
    QString text;
    // The category goes along with the name, since two categories may each hold a search of the
    // same name.
    Catalogues().LoadFilter(text, ChosenCategory(list), list->currentText());
    advanced->FilterSQLMemo->setPlainText(text);
    advanced->MemoTag = list->currentData().toInt();
    return true;
}

void TSavedSearches::LoadFilterCBClick()
{
    if (TakeSearch(LoadFilterCB) && ShowSearch)
        ShowSearch(LoadFilterCB->currentData().toInt(), false);
}

void TSavedSearches::View1CBClick()
{
    if (!TakeSearch(View1CB))
        return;
    // The memo now holds the view's search, so a name left in the load box would no longer match
    // it.
    ClearLoadChoice();
    if (ShowSearch)
        ShowSearch(View1CB->currentData().toInt(), true);
    else
        W.RefreshWithNewQuery(); // the page numbers stay
}

QString TSavedSearches::OneLine(const QString &text)
{
    QString line = text;
    // The pair goes first so that it leaves one blank: "a\r\nb" becomes "a b", where replacing
    // each character alone would give two blanks.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void TSavedSearches::FSaveBtnClick()
{
    TAdvancedSearch *advanced = Advanced();
    if (!advanced || advanced->FilterSQLMemo->toPlainText().isEmpty())
        return;
    TSaveFilterForm form(&W);
    form.DbName = Category();
    if (form.exec() != QDialog::Accepted || form.FilterName.isEmpty())
        return;
    // The search goes under the window's own category even when Categories lists several.
    Catalogues().SaveFilter(OneLine(advanced->FilterSQLMemo->toPlainText()), Category(), form.FilterName);
    FillFilterLists();
}

void TSavedSearches::FOrganizeBtnClick()
{
    TOrgFilterForm form(&W);
    form.DbName = OrganizeCategory.isEmpty() ? Category() : OrganizeCategory;
    form.FontLarge = DM->FontLarge;
    form.exec();
    // Filled whatever the dialog returned, since searches may have changed before it was closed.
    FillFilterLists();
}
