/*
 * Runs single-row and zero-row reads through whichever DM query routine the caller passes, and
 * shortens titles.
 */
#include "tablewindow/rowaccess.h"

#include "core/datamodule/datamod.h"
#include "tablewindow/tablesettings.h"

QString SelectRowSql(const TTableSettings &settings)
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(settings.TableName, settings.KeyField);
}

void ReadRowByKey(TExecQuery exec, const TTableSettings &settings, const QString &key)
{
    (DM->*exec)(SelectRowSql(settings), {key});
}

void ReadNoRow(TExecQuery exec, const TTableSettings &settings)
{
    (DM->*exec)(QStringLiteral("SELECT * FROM %1 ROWS 0").arg(settings.TableName), {});
}

QString CutTitle(const QString &title)
{
    // The dots count towards the limit: 251 characters become 247 plus three, while exactly 250
    // pass unchanged.
    constexpr int kMaxTitle = 250;
    return title.size() > kMaxTitle ? title.left(kMaxTitle - 3) + QStringLiteral("...") : title;
}
