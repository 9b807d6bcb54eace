/*
 * Packs a folder into a zip and unpacks a zip into a new folder. Packing only queues entries
 * during the walk; zip_close then reads, compresses and writes them. Unpacking goes through the
 * entries twice, checking all names before anything is created and extracting afterwards. Each
 * direction removes its own partial result on failure, and takes libzip's error text before
 * discarding the archive that holds it.
 */
#include "core/files/zipfolder.h"

#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/files/ownerfiles.h"

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The error object owns its text, so the text is copied before zip_error_fini releases it.
QString ZipErrorText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return text;
}

// A name that stays inside the folder it is unpacked into.
bool IsSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() > 1 && name[1] == QLatin1Char(':'))
        return false; // a drive letter
    // Backslashes count as separators because unpacking turns them into "/". "a\..\b" is refused
    // for its middle part, while "a..b" passes.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

bool ZipFolder(const QString &folder, const QString &zipPath, const QStringList &skipNames, QString *error)
{
    const QDir root(folder);
    if (!root.exists()) {
        SetError(error, QStringLiteral("Folder not found: ") + folder);
        return false;
    }
    // ZIP_EXCL refuses an existing file, so the old zip has to go first.
    QFile::remove(zipPath);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!zip) {
        SetError(error, ZipErrorText(code));
        return false;
    }
    bool ok = true;
    // The zip may lie inside the folder being packed; the walk uses this path to pass over it.
    const QString zipAbsolute = QFileInfo(zipPath).absoluteFilePath();
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Only the last part of the path is compared, so "LOG.TXT" in skipNames also leaves out
        // "sub/log.txt".
        if (skipNames.contains(info.fileName(), Qt::CaseInsensitive) || info.absoluteFilePath() == zipAbsolute)
            continue;
        const QByteArray name = root.relativeFilePath(info.absoluteFilePath()).toUtf8();
        if (info.isDir()) {
            ok = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8) >= 0;
            continue;
        }
        // A length of -1 takes the file up to its end.
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(info.absoluteFilePath()).constData(), 0, -1);
        if (!source) {
            ok = false;
            break;
        }
        // Once added, the source belongs to the archive; when adding fails it is still ours and
        // must be freed.
        const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (!ok) {
        SetError(error, QString::fromUtf8(zip_strerror(zip)));
        zip_discard(zip);
        QFile::remove(zipPath);
        return false;
    }
    // Errors in reading the queued files show up here. A failed close leaves the archive open, so
    // it still has to be discarded.
    if (zip_close(zip) < 0) {
        SetError(error, QString::fromUtf8(zip_strerror(zip)));
        zip_discard(zip);
        QFile::remove(zipPath);
        return false;
    }
    return true;
}

bool UnzipToNewFolder(const QString &zipPath, const QString &folder, const QStringList &skipNames, QString *error)
{
    if (QFileInfo::exists(folder)) {
        SetError(error, QStringLiteral("Folder already exists: ") + folder);
        return false;
    }
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        SetError(error, ZipErrorText(code));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry without a readable name becomes an empty string, which IsSafeEntryName refuses.
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        if (!IsSafeEntryName(name)) {
            SetError(error, QStringLiteral("Unsafe name in zip: ") + name);
            zip_discard(zip);
            return false;
        }
    }
    QDir root(folder);
    bool ok = MakeFolder(folder);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name =
            QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS)).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = root.filePath(name);
        // A name ending in "/" stands for a folder and has no data to extract.
        if (name.endsWith(QLatin1Char('/'))) {
            ok = MakeFolder(target);
            continue;
        }
        if (skipNames.contains(QFileInfo(name).fileName(), Qt::CaseInsensitive))
            continue;
        // A zip may list "view/style.css" without an entry for "view/", so the parent is made
        // here.
        ok = MakeFolder(QFileInfo(target).absolutePath());
        zip_file_t *in = ok ? zip_fopen_index(zip, zip_uint64_t(i), 0) : nullptr;
        QFile out(target);
        if (!in || !out.open(QIODevice::WriteOnly)) {
            if (in)
                zip_fclose(in);
            ok = false;
            break;
        }
        char buf[65536];
        zip_int64_t n;
        // n ends at 0 when the entry was read whole, and below 0 after a read error or a short
        // write.
        while ((n = zip_fread(in, buf, sizeof buf)) > 0)
            if (out.write(buf, n) != n) {
                n = -1;
                break;
            }
        if (zip_fclose(in) != 0 || n < 0)
            ok = false;
        if (!out.flush())
            ok = false;
        out.close();
        ShareWithGroupIfShared(target);
    }
    if (!ok) {
        SetError(error, QString::fromUtf8(zip_strerror(zip)));
        zip_discard(zip);
        // The folder did not exist at the start, so everything in it was made by this call.
        root.removeRecursively();
        return false;
    }
    // Nothing was changed in the archive, so discarding it is enough to close it.
    zip_discard(zip);
    return true;
}
