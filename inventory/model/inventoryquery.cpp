/*
 * Builds the text of the inventory window's query and touches no database: the inputs are column
 * lists, choices and a sort, the output is SQL. BuildInventoryQuery draws the others together: it
 * adds the service conditions to the search, takes the select list and FROM, picks the tie-break
 * key and hands all to BuildTableQuery. EachCopy decides the shape throughout, so the aliases A
 * and B written into columns and conditions must stay those that InventoryFrom declares.
 */
#include "inventory/model/inventoryquery.h"

#include "core/values/names.h"

namespace {

bool Holds(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

// " AND" the date x in the same week or month (unit) and year as the date day.
QString SamePeriod(const QString &x, const char *unit, const QString &day)
{
    // The year is compared too, or May of last year would pass for this May.
    return QStringLiteral(" AND EXTRACT(%2 FROM %1)=EXTRACT(%2 FROM %3) AND EXTRACT(YEAR FROM %1)=EXTRACT(YEAR FROM %3)")
        .arg(x, QLatin1String(unit), day);
}

} // namespace

// A caption's position is the value of its TServiceChoice enumerator, so both lists must change
// together.
QStringList ServiceChoiceCaptions()
{
    return {QStringLiteral("ALL"),          QStringLiteral("Scheduled"),  QStringLiteral("Not Scheduled"),
            QStringLiteral("Missed"),       QStringLiteral("This Week"),  QStringLiteral("Next Week"),
            QStringLiteral("This month"),   QStringLiteral("Next Month"), QStringLiteral("in Less Than"),
            QStringLiteral("in More Than"), QStringLiteral("Next Day")};
}

QString ServiceCondition(TServiceChoice choice, const QString &x, int days)
{
    // Out-of-range counts are clamped: 400 becomes 365 and -5 becomes 0. With 0, "in Less Than"
    // matches nothing, as no date is both today or later and before today.
    const QString n = QString::number(qBound(0, days, 365));
    // Keeps days already gone out of the current week and month; those dates belong to Missed.
    const QString notPast = x + QStringLiteral(">=CURRENT_DATE");
    switch (choice) {
    case TServiceChoice::All: return {};
    case TServiceChoice::Scheduled: return x + QStringLiteral(" IS NOT NULL");
    case TServiceChoice::NotScheduled: return x + QStringLiteral(" IS NULL");
    case TServiceChoice::Missed: return x + QStringLiteral("<CURRENT_DATE");
    case TServiceChoice::ThisWeek: return notPast + SamePeriod(x, "WEEK", QStringLiteral("CURRENT_DATE"));
    case TServiceChoice::NextWeek:
        // WEEKDAY counts from Sunday as 0. On a Wednesday (3) the bounds are today+4, the coming
        // Sunday, and today+11, which is excluded: Sunday to Saturday.
        return notPast + QStringLiteral(" AND %1>=DATEADD(DAY,-(EXTRACT(WEEKDAY FROM CURRENT_DATE))+7,CURRENT_DATE) "
                                        "AND %1<DATEADD(DAY,-(EXTRACT(WEEKDAY FROM CURRENT_DATE))+14,CURRENT_DATE)")
                             .arg(x);
    case TServiceChoice::ThisMonth: return notPast + SamePeriod(x, "MONTH", QStringLiteral("CURRENT_DATE"));
    case TServiceChoice::NextMonth:
        // The shifted date supplies both month and year, so in December this asks for January of
        // the following year.
        return notPast + SamePeriod(x, "MONTH", QStringLiteral("DATEADD(MONTH,1,CURRENT_DATE)"));
    case TServiceChoice::InLessThan:
        return notPast + QStringLiteral(" AND %1<DATEADD(DAY,%2,CURRENT_DATE)").arg(x, n);
    case TServiceChoice::InMoreThan: return x + QStringLiteral(">DATEADD(DAY,%1,CURRENT_DATE)").arg(n);
    case TServiceChoice::NextDay: return x + QStringLiteral("=DATEADD(DAY,1,CURRENT_DATE)");
    }
    return {};
}

QString InventoryColumn(const TInventoryQuery &q, const QString &field)
{
    if (!q.EachCopy)
        return ColumnsOf(q.LibFields)(field);
    // The record's list is asked first, so a name both tables have resolves to B.
    if (const QString record = ColumnsOf(q.LibFields)(field); !record.isEmpty())
        return QStringLiteral("B.") + record;
    if (const QString copy = ColumnsOf(q.CopyFields)(field); !copy.isEmpty())
        return QStringLiteral("A.") + copy;
    return {};
}

QString InventorySelectList(const TInventoryQuery &q)
{
    QStringList names, parts;
    // A name listed twice, or one the fixed part holds already, is selected once.
    auto add = [&](const QString &field, const QStringList &table, const QString &prefix) {
        const QString column = ColumnsOf(table)(field);
        if (column.isEmpty() || Holds(names, field))
            return;
        // The first add of a name wins, so the order of the calls below decides which table
        // supplies it: IDNO among ExtraGridFields2 is skipped because B.IDNO is already selected.
        names << field;
        parts << prefix + column;
    };
    if (!q.EachCopy) {
        add(QLatin1String(names::Idno), q.LibFields, {});
        for (const QString &f : q.ExtraGridFields)
            add(f, q.LibFields, {});
        return parts.join(QStringLiteral(", "));
    }
    const QString a = QStringLiteral("A."), b = QStringLiteral("B.");
    add(QLatin1String(names::Id), q.CopyFields, a);
    add(QLatin1String(names::Idno), q.LibFields, b);
    for (const QString &f : q.MaintenanceColumns + q.CalibrationColumns)
        add(f, q.CopyFields, a);
    for (const QString &f : q.ExtraGridFields)
        add(f, q.LibFields, b);
    for (const QString &f : q.ExtraGridFields2)
        add(f, q.CopyFields, a);
    return parts.join(QStringLiteral(", "));
}

QString InventoryFrom(const TInventoryQuery &q)
{
    if (!q.EachCopy)
        return QStringLiteral(" FROM ") + QLatin1String(names::Inventory);
    return QStringLiteral(" FROM %1 A JOIN %2 B ON A.IDNO=B.IDNO")
        .arg(QLatin1String(names::Items), QLatin1String(names::Inventory));
}

QStringList ServiceConditions(const TInventoryQuery &q)
{
    QStringList conditions;
    if (!q.EachCopy)
        return conditions;
    for (const TServiceSearch &s : {q.Maintenance, q.Calibration}) {
        if (!s.Shown || s.Choice == TServiceChoice::All)
            continue;
        // A date column found in neither table adds no condition, so that search does not narrow
        // the rows.
        if (const QString x = InventoryColumn(q, s.Column); !x.isEmpty())
            conditions << ServiceCondition(s.Choice, x, s.Days);
    }
    return conditions;
}

TBuiltQuery BuildInventoryQuery(const TInventoryQuery &q, TSearchConditions search, const TSortState &sort)
{
    // The search was passed by value; the caller's own conditions do not grow with each build.
    search.Extra << ServiceConditions(q);
    TQueryInput in;
    in.SelectList = InventorySelectList(q);
    in.From = InventoryFrom(q);
    in.Search = search;
    in.Sort = sort;
    in.TitleField = q.TitleField;
    in.KeyField = QLatin1String(names::Idno);
    if (q.EachCopy) {
        // Without a chosen sort column the title counts as the sorted one. A name in both tables
        // counts as a record column, in step with InventoryColumn.
        const QString sorted = sort.SortColumnField.isEmpty() ? q.TitleField : sort.SortColumnField;
        if (!Holds(q.LibFields, sorted))
            in.KeyField = QLatin1String(names::Id);
    }
    in.Column = [&q](const QString &field) { return InventoryColumn(q, field); };
    return BuildTableQuery(in);
}

void TranslateGridEntries(QStringList &list, const QStringList &columns,
                          const std::function<QString(const QString &)> &standardName)
{
    QStringList out;
    for (const QString &entry : list) {
        // A name that is a current column stays as it is, even if it is also a standard name.
        // Duplicates that translation produces are kept here and dropped by InventorySelectList.
        if (Holds(columns, entry)) {
            out << entry;
            continue;
        }
        const QString current = standardName(entry);
        if (!current.isEmpty())
            out << current;
    }
    list = out;
}
