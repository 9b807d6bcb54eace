#pragma once
// Makes a file that the test process cannot rewrite, also when the tests run as root (whom file
// permissions do not stop): read-only permissions first, and where they do not hold, the file
// system's immutable flag. The guard takes it back, so that the temporary folder can be removed.
#include <QFile>
#include <QProcess>
#include <QString>

namespace testsupport {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path) : path_(path)
    {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (!Writable())
            return;
        immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    }
    ~ReadOnlyFile()
    {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Whether the file can still be rewritten (then the test cannot show what it means to).
    bool Writable() const
    {
        QFile f(path_);
        return f.open(QIODevice::WriteOnly | QIODevice::Append);
    }

private:
    QString path_;
    bool immutable_ = false;
};

} // namespace testsupport
