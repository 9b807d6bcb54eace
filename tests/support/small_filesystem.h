#pragma once
// A small file system of a test's own, to fill to the last byte: a tmpfs mounted on a folder in a
// mount namespace that only the processes the test starts through it see, and that goes when the
// test does (nothing is left mounted on the machine). Making the namespace needs the rights to
// (root, as in CI); elsewhere Unavailable() says why and the test skips with it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class SmallFileSystem {
public:
    SmallFileSystem(const QString &folder, int megabytes);
    ~SmallFileSystem(); // the namespace's last process ends, and the mount with it
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // "" when the file system is mounted, else why it is not.
    QString Unavailable() const { return unavailable_; }
    // Starts program inside the namespace; the process is the program's own (its id, its exit),
    // with the environment process was given.
    void Start(QProcess &process, const QString &program, const QStringList &arguments) const;
    // Runs program inside the namespace to its end; its exit code, -1 when it did not end normally.
    int Run(const QString &program, const QStringList &arguments) const;
    // Fills the file system to its last byte; whether nothing is left free.
    bool Fill() const;
    // Gives back what Fill took.
    void Empty() const;
    qint64 FreeBytes() const;

private:
    QStringList Enter() const;

    QString folder_, unavailable_;
    mutable QProcess holder_;
};

} // namespace testsupport
