/*
 * Collects one run's parameters and figures in two JSON objects and turns them into a line of
 * compact JSON. The constructor settles the output file and takes the first load reading.
 * Parameter and Figure then fill the objects, where a repeated name replaces its earlier value,
 * and Write joins them with the machine's data.
 */
#include "bench/results.h"

#include "bench_revision.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace benchresults {
namespace {

// The 1, 5 and 15 minute load averages, empty when /proc/loadavg cannot be read.
QJsonArray LoadAverages()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    QJsonArray loads;
    if (!f.open(QIODevice::ReadOnly))
        return loads;
    const QList<QByteArray> v = f.readAll().simplified().split(' ');
    for (int i = 0; i < 3 && i < v.size(); ++i)
        loads.append(v.at(i).toDouble());
    return loads;
}

} // namespace

Results::Results(const char *bench, int &argc, char **argv)
    : bench_(QString::fromLatin1(bench)), started_(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
{
    // Only the first "--results" with a value after it is taken; as the last argument it stays in
    // argv.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--results") != 0 || i + 1 >= argc)
            continue;
        file_ = QString::fromLocal8Bit(argv[i + 1]);
        // Shifts the rest down by two, including the null that ends argv: with argc 4, argv[3]
        // moves to 1, the null at 4 moves to 2, and argc becomes 2.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    if (file_.isEmpty())
        file_ = qEnvironmentVariable("VESTAREL_BENCH_RESULTS");
    loadAtStart_ = LoadAverages();
}

void Results::Parameter(const QString &name, const QJsonValue &value) { parameters_.insert(name, value); }

void Results::Figure(const QString &name, double value) { figures_.insert(name, value); }

bool Results::Write()
{
    QJsonObject run{
        {"bench", bench_},
        {"date", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"started", started_}, // the same on every line of one run of the bench
        {"commit", QStringLiteral(VESTAREL_BENCH_REVISION)},
        {"cores", int(sysconf(_SC_NPROCESSORS_ONLN))},
        {"load_start", loadAtStart_},
        {"load_end", LoadAverages()},
        {"parameters", parameters_},
        {"figures", figures_},
    };
    // The run object already holds its copies, so the reset for the next case happens even without
    // a file or when the write fails.
    figures_ = {};
    loadAtStart_ = LoadAverages();
    if (file_.isEmpty())
        return true;
    QFile f(file_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) ||
        f.write(QJsonDocument(run).toJson(QJsonDocument::Compact) + '\n') < 0) {
        std::fprintf(stderr, "cannot write the results to %s: %s\n", qPrintable(file_), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

} // namespace benchresults
