/*
 * Keeps each remembered value in a small UTF-8 file of its own, replaced as a whole on saving.
 */
#include "core/files/viewsetting.h"

#include <QFile>
#include <QSaveFile>

#include "core/files/folders.h"
#include "core/files/textfile.h"

void SaveViewSetting(const QString &key, const QString &value, const QString &userDir)
{
    // The folder and key are joined as they stand, so userDir must end with "/".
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
    // "a\r\nb" gives "a".
    return DecodeTextFile(f.readAll()).section('\n', 0, 0).remove('\r');
}

void SaveViewSetting(const QString &key, const QString &value) { SaveViewSetting(key, value, UserDir); }

QString LoadViewSetting(const QString &key) { return LoadViewSetting(key, UserDir); }
