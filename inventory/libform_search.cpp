// The inventory window's search, saved searches, default sort, replace and designer calls at its
// two levels: the base's modules with the level deciding their columns, tables, categories and
// queries. At each copy a record column is written "B." and a copy column "A." (IDNO is the
// record's); a search keeps the level it was saved at; a copy column is replaced in ITEMS by ID
// and a record column in INVENTORY by IDNO, each record once however many of its copies are shown.
#include <QCheckBox>

#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/values/sqltext.h"
#include "core/widgets/designercall.h"
#include "inventory/libform.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/defaultsort.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"

namespace {

// The saved searches' categories in list order: their index is the memo's Tag.
constexpr int kEachCopyCategory = 1;

} // namespace

void TLibForm::ConnectLevelModules()
{
    if (auto *saved = Module<TSavedSearches>()) {
        saved->Categories = {QLatin1String(names::Inventory), QLatin1String(names::InventoryItems)};
        saved->OrganizeCategory = QLatin1String(names::Inventory);
        saved->ShowSearch = [this](int category, bool) { ShowSavedSearch(category); };
    }
    if (auto *advanced = Module<TAdvancedSearch>())
        advanced->ClearsFindText = true;
    if (auto *sort = Module<TDefaultSort>()) {
        sort->SecondDataSet = [this]() -> ClientDataSet * { return EachCopy() ? &DM->ClientDataSet4 : nullptr; };
        sort->ReloadsAfterOk = true;
    }
    if (auto *replace = Module<TReplaceModule>()) {
        replace->ExcludedFields = {QLatin1String(names::Idno), QLatin1String(names::Id), QStringLiteral("KIT_ID"),
                                   QStringLiteral("KIT_ID_LOAN")};
        replace->TargetOf = [this](const QString &field) {
            if (IsCopyColumn(field))
                return TReplaceTarget{QLatin1String(names::Items), QLatin1String(names::Id)};
            return TReplaceTarget{QLatin1String(names::Inventory), QLatin1String(names::Idno)};
        };
        // At each copy a statement over the whole search would need the join; the rows shown are
        // walked instead.
        replace->WholeSearchAllowed = [this] { return !EachCopy(); };
        replace->OtherFieldsOf = [this](const QString &field) {
            if (!EachCopy())
                return Settings.FieldList;
            return IsCopyColumn(field) ? DM->LibCopiesFieldList : DM->LibFieldList;
        };
    }
    if (auto *reports = Module<TReportListsModule>())
        reports->AdjustCall = [this](TDesignerCall &call) { AdjustDesignerCall(call); };
}

bool TLibForm::IsCopyColumn(const QString &field) const
{
    return EachCopy() && !field.isEmpty() && !DM->LibFieldList.contains(field, Qt::CaseInsensitive) &&
           DM->LibCopiesFieldList.contains(field, Qt::CaseInsensitive);
}

FieldKind TLibForm::ColumnKind(const QString &field) const
{
    const FieldKind kind = TTableWindow::ColumnKind(field);
    if (kind != FieldKind::Unknown)
        return kind;
    // A copy column the grid does not show: the copies of the current record know it.
    for (const ClientDataSet *ds : {static_cast<const ClientDataSet *>(&DM->ClientDataSet4), &viewCopies_}) {
        if (!ds->Active())
            continue;
        if (const int i = ds->FieldIndex(field); i >= 0)
            return ds->Def(i).kind;
    }
    return FieldKind::Unknown;
}

void TLibForm::ShowSavedSearch(int category)
{
    const bool eachCopy = category == kEachCopyCategory;
    if (EachCopy() == eachCopy)
        RefreshWithNewQuery();
    else
        ItemsWithCopiesCB->setChecked(eachCopy); // the switch loads the level's page
}

void TLibForm::AdjustDesignerCall(TDesignerCall &call) const
{
    // Only the sort columns: the first one's value of the current row is not handed over.
    call.Sort = TDesignerSort::FieldsOnly;
    if (EachCopy()) {
        // The record's columns first, the copy's after them (a copy's IDNO is its record's).
        QString from = call.Query;
        RemoveSelectFromSQL(from);
        call.Query = QStringLiteral("SELECT B.*, A.* ") + from.trimmed();
        call.KeepQuery = true;
    }
}
