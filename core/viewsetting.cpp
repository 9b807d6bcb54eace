/*
 * Keeps each setting as one UTF-8 line in a file of its own; userDir is joined bare, so it must
 * end with a separator.
 */
#include "core/viewsetting.h"

#include <QFile>
#include <QSaveFile>

void SaveViewSetting(const QString &key, const QString &value, const QString &userDir)
{
    QSaveFile f(userDir + key + ".view");
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(value.toUtf8() + "\n");
    f.commit();
}

QString LoadViewSetting(const QString &key, const QString &userDir)
{
    QFile f(userDir + key + ".view");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray line = f.readLine();
    // Strips CRLF as well: "dark\r\n" gives "dark".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
