#pragma once
// The figures of one benchmark run in a form a program reads: one JSON object a line, appended to
// the file given by "--results FILE" or the environment's VESTAREL_BENCH_RESULTS, with the bench's
// name, its parameters and figures, the date, the commit it was built from and the machine's
// cores and load. tools/perf-plots draws docs/performance.md's plots from such files; the
// printed text stays what a person reads.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace benchresults {

class Results {
public:
    // Takes "--results FILE" out of the arguments, before the application and the bench read
    // them; without it the environment's VESTAREL_BENCH_RESULTS names the file, else nothing is
    // written. The load average is read now, as the run's start.
    Results(const char *bench, int &argc, char **argv);

    // What the run was asked (copies, rounds, sessions, the engine ...).
    void Parameter(const QString &name, const QJsonValue &value);
    // A figure, its unit in its name ("checkout_p99_ms", "searches_per_s").
    void Figure(const QString &name, double value);

    // Appends the run's line, with the load average now as the run's end; the figures start
    // afresh and the parameters stay, so that a bench that measures several cases writes a line
    // for each, changing only what differs. False, said on standard error, when the file cannot
    // be written; true without a file.
    bool Write();

    const QString &File() const { return file_; }

private:
    QString bench_, file_, started_;
    QJsonObject parameters_, figures_;
    QJsonArray loadAtStart_;
};

} // namespace benchresults
