#pragma once
// What the fuzz targets share: a Qt application the readers may need, a scratch folder kept for
// the whole run (in memory where /dev/shm exists, so that the files the readers open cost no
// disk), and the split of one input into the several files a reader takes together.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzsupport {

// The application object and the scratch folder, made on the first input.
inline QString ScratchDir()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    static QTemporaryDir *dir = new QTemporaryDir(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vestarel-fuzz-XXXXXX") : QDir::tempPath() + QStringLiteral("/vestarel-fuzz-XXXXXX"));
    (void)app;
    if (!dir->isValid())
        abort();
    return dir->path() + u'/';
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        abort();
}

// The parts of an input, split at each line "=====" (with its line end); the dictionaries
// carry the separator so that mutations move it.
inline QList<QByteArray> Parts(const uint8_t *data, size_t size, int most)
{
    const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QByteArray separator = "\n=====\n";
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() + 1 < most) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(all.mid(from, at - from));
        from = at + separator.size();
    }
    parts.append(all.mid(from));
    while (parts.size() < most)
        parts.append(QByteArray());
    return parts;
}

} // namespace fuzzsupport
