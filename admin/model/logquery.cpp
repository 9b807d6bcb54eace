/*
 * Turns the search panel's values into the SQL for the log and works out the deletion cut-off.
 * LogQuery gathers the date comparison and the filled boxes into one set of conditions, and
 * BuildWhere makes the WHERE part from them. That part is kept on its own as well as inside the
 * full text, so a count can use the same conditions.
 */
#include "admin/model/logquery.h"

#include <utility>

#include "core/values/names.h"

TBuiltQuery LogQuery(const TLogSearch &search)
{
    TSearchConditions conditions;
    conditions.DateField = QStringLiteral("DATE_ADDED");
    conditions.DateOp = search.DateOp;
    conditions.Date = search.Date;
    const std::pair<const char *, const QString *> boxes[] = {{"IPADDRESS", &search.IpAddress},
                                                              {"PCNAME", &search.PcName},
                                                              {"OPERATION", &search.Operation},
                                                              {"TABLE_NAME", &search.TableName},
                                                              {"NOTES", &search.Notes}};
    // An empty box adds no condition, so it doesn't restrict the result.
    for (const auto &[column, text] : boxes)
        if (!text->isEmpty())
            conditions.Extra << ContainsCondition(QLatin1String(column), *text);

    TBuiltQuery q;
    q.Where = BuildWhere(conditions, {});
    q.OrderBy = QStringLiteral(" ORDER BY DATE_ADDED DESC, ID DESC");
    q.Text = QStringLiteral("SELECT * FROM ") + QLatin1String(names::Log) + q.Where + q.OrderBy;
    return q;
}

// For example, 31 August gives 28 February, or the 29th in a leap year.
QDate LogCutOffDate(const QDate &today)
{
    // QDate moves to the last day of a shorter month by itself.
    return today.addMonths(-6);
}
