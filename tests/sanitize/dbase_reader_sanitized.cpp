// The dBase reader's damaged-file loop built with the address and undefined behaviour
// sanitizers: the reader's own sources are compiled into this program with them, so that a read
// past the end or an overflow that happens to land in mapped memory is caught, not just a crash.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "support/dbase_mutations.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(testsupport::FastTempDirTemplate());
    if (!dir.isValid())
        return 2;
    const QString folder = dir.path() + '/';
    const QStringList fixtures = testsupport::WriteDbaseFixtures(folder);
    QDir().mkpath(folder + "work");
    const int copies = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const auto tally = testsupport::ReadDamagedCopies(fixtures, folder + "work/", copies, 20240517u);
    std::printf("%d copies: %d read to the end, %d failed cleanly (%s)\n", copies, tally.ReadToEnd, tally.FailedCleanly,
                qPrintable(tally.FirstFault));
    return tally.ReadToEnd + tally.FailedCleanly == copies ? 0 : 1;
}
