#include "circulation/model/deskqueries.h"

#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

namespace deskqueries {

namespace {

// The current ITEMS name of a standard column, or "" when the copies lack it.
QString ItemsName(const char *standard) { return DM->GetFldName(names::Items, QLatin1String(standard)); }

void AddColumn(QString &sql, const QString &name)
{
    if (!name.isEmpty())
        sql += QStringLiteral(", A.") + name;
}

} // namespace

QString ItemSelect(bool withCertificate)
{
    QString sql = QStringLiteral("SELECT A.ID, A.IDNO, A.") + DM->ItemLoanedField + QStringLiteral(", A.")
                  + DM->ItemBarcodeField;
    if (DM->IsMainCaliSystem) {
        for (const char *c : {"MAINT_CAL", "CAL_NEXT", "MAINT_NEXT", "FAILED"})
            AddColumn(sql, ItemsName(c));
        if (withCertificate)
            for (const char *c : {"CERTIFICATELINK", "CERTIFICATENO"})
                AddColumn(sql, ItemsName(c));
    }
    if (DM->UseBaskets)
        sql += QStringLiteral(", A.KIT_ID, A.KIT_ID_LOAN");
    return sql + QStringLiteral(", B.* FROM ") + names::Items + QStringLiteral(" A JOIN ") + names::Inventory
           + QStringLiteral(" B ON A.IDNO=B.IDNO");
}

DeskQuery ItemByBarcode(const QString &code, bool withCertificate)
{
    return {ItemSelect(withCertificate) + QStringLiteral(" WHERE A.") + DM->ItemBarcodeField + QStringLiteral("=?"),
            {code}};
}

DeskQuery ItemById(const QString &id, bool withCertificate)
{
    return {ItemSelect(withCertificate) + QStringLiteral(" WHERE A.ID=?"), {id}};
}

DeskQuery KitMembers(const QString &kitId, int page, bool withCertificate, const QString &memberId)
{
    const QString loaned = QStringLiteral("A.") + DM->ItemLoanedField;
    DeskQuery q{ItemSelect(withCertificate) + QStringLiteral(" WHERE A.KIT_ID=?"), {kitId}};
    if (page == 0)
        q.sql += QStringLiteral(" AND (") + loaned + QStringLiteral("<>'Y' OR ") + loaned + QStringLiteral(" IS NULL)");
    else if (page == 1 || page == 2)
        q.sql += QStringLiteral(" AND ") + loaned + QStringLiteral("='Y'");
    if (!memberId.isEmpty()) {
        q.sql += QStringLiteral(" AND A.ID=?");
        q.params << memberId;
    }
    return q;
}

DeskQuery BorrowerByBarcode(const QString &code)
{
    return {QStringLiteral("SELECT * FROM ") + names::Borrowers + QStringLiteral(" WHERE ") + DM->PatronBarcodeField
                + QStringLiteral("=?"),
            {code}};
}

DeskQuery BorrowerByKey(const QString &key)
{
    return {QStringLiteral("SELECT * FROM ") + names::Borrowers + QStringLiteral(" WHERE BOR_IDNO=?"), {key}};
}

DeskQuery KitByBarcode(const QString &code)
{
    return {QStringLiteral("SELECT * FROM ") + names::Kits + QStringLiteral(" WHERE KIT_BARCODE=?"), {code}};
}

DeskQuery AvailableCopies(const QString &idno)
{
    const QString loaned = DM->ItemLoanedField;
    return {QStringLiteral("SELECT COUNT(*) FROM ") + names::Items + QStringLiteral(" WHERE (IDNO=?) AND (") + loaned
                + QStringLiteral("<>'Y' OR ") + loaned + QStringLiteral(" IS NULL)"),
            {idno}};
}

DeskQuery CopiesOf(const QString &idno)
{
    QString sql = QStringLiteral("SELECT ") + DM->ItemLoanedField + QStringLiteral(", ") + DM->ItemBarcodeField
                  + QStringLiteral(", ID, IDNO");
    if (DM->UseBaskets)
        sql += QStringLiteral(", KIT_ID");
    // Sorted after the record's few copies are found: ordered by the key alone, the engine would
    // walk the whole key index of ITEMS to keep that order.
    return {sql + QStringLiteral(" FROM ") + names::Items + QStringLiteral(" WHERE IDNO=? ORDER BY ID+0"), {idno}};
}

DeskQuery OpenLoanOf(const QString &borrower, const QString &copy)
{
    return {QStringLiteral("SELECT ITEM_ID FROM ") + names::Loan + QStringLiteral(" WHERE BOR_IDNO=? AND ITEM_ID=? AND ")
                + DM->LoanReturnDateField + QStringLiteral(" IS NULL"),
            {borrower, copy}};
}

DeskQuery SetLoanedFlag(const QString &copy, const QString &kitId, const QString &value)
{
    if (!kitId.isEmpty())
        return {QStringLiteral("UPDATE ") + names::Kits + QStringLiteral(" SET LOANED=? WHERE KIT_ID=?"), {value, kitId}};
    return {QStringLiteral("UPDATE ") + names::Items + QStringLiteral(" SET ") + DM->ItemLoanedField
                + QStringLiteral("=? WHERE ID=?"),
            {value, copy}};
}

QStringList ItemSearchFields()
{
    QStringList fields;
    if (!DM->LibTitleField.isEmpty())
        fields << DM->LibTitleField;
    // The names as the staging table gives them: its columns carry the record's names.
    for (const char *c : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"}) {
        const QString name = DM->GetFldName(names::InventoryNew, QLatin1String(c));
        if (!name.isEmpty() && IndexOfName(DM->LibFieldList, name) >= 0 && !fields.contains(name))
            fields << name;
    }
    return fields;
}

QStringList BorrowerSearchFields()
{
    QStringList fields;
    for (const QString &name : {DM->PatronNameField, DM->PatronBarcodeField})
        if (!name.isEmpty())
            fields << name;
    for (const char *c : {"PHONE", "EMAIL", "ZIP", "ADDRESS1"}) {
        const QString name = DM->GetFldName(names::Borrowers, QLatin1String(c));
        if (!name.isEmpty() && !fields.contains(name))
            fields << name;
    }
    return fields;
}

DeskQuery ItemSearch(const QString &field, const QString &text)
{
    if (!ItemSearchFields().contains(field))
        return {};
    const QString title = DM->LibTitleField;
    const QString category = DM->GetFldName(names::Inventory, QStringLiteral("CATEGORY"));
    QString sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM ") + names::Items
                  + QStringLiteral(" B WHERE A.IDNO=B.IDNO) AS \"ITEMS\", A.IDNO, A.") + title;
    if (!category.isEmpty())
        sql += QStringLiteral(", A.") + category;
    sql += QStringLiteral(" FROM ") + names::Inventory + QStringLiteral(" A WHERE ")
           + UpperLike(QStringLiteral("A.") + field, BoundText()) + QStringLiteral(" ORDER BY A.") + title;
    if (DM->PageSize > 0)
        sql += QStringLiteral(" ROWS ") + QString::number(DM->IOLookupPageSize);
    return {sql, {ContainsPattern(text)}};
}

DeskQuery BorrowerSearch(const QString &field, const QString &text)
{
    const QStringList fields = BorrowerSearchFields();
    if (!fields.contains(field))
        return {};
    QString sql = QStringLiteral("SELECT BOR_IDNO");
    for (const QString &f : fields)
        sql += QStringLiteral(", ") + f;
    sql += QStringLiteral(" FROM ") + names::Borrowers + QStringLiteral(" WHERE ") + UpperLike(field, BoundText());
    if (DM->PageSize > 0)
        sql += QStringLiteral(" ROWS ") + QString::number(DM->IOLookupPageSize);
    return {sql, {ContainsPattern(text)}};
}

CodePrefix PrefixOf(const QString &code, const QString &borrowerPrefix, const QString &itemPrefix)
{
    if (code.isEmpty() || borrowerPrefix.isEmpty())
        return CodePrefix::None;
    if (code.length() > borrowerPrefix.length() && code.startsWith(borrowerPrefix, Qt::CaseSensitive))
        return CodePrefix::Borrower;
    if (code.length() > itemPrefix.length() && code.startsWith(itemPrefix, Qt::CaseSensitive))
        return CodePrefix::Item;
    return CodePrefix::None;
}

} // namespace deskqueries
