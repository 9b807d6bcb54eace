#pragma once
// What the database layer asked of the engine on this thread, counted for benchmarks that ask
// where an action's time goes: statements prepared and run, rows fetched, transactions started
// and ended, every call into the engine (through a server each is a round trip, fetches aside,
// which come in batches) and the time spent inside those calls. Each thread counts its own, so
// a worker's reads never land in the figures of the main thread.
#include <QByteArray>
#include <QtGlobal>
#include <vector>

#include "core/db/serverwatch.h"

namespace dbprobe {

struct Counts {
    quint64 prepares = 0, runs = 0, fetches = 0, transactions = 0, ends = 0, calls = 0;
    qint64 engineNs = 0;
    // Of engineNs, the time spent starting transactions and ending them (commit or rollback).
    qint64 beginNs = 0, endNs = 0;
    // The statements run: executed or opened as a cursor.
    quint64 Statements() const { return runs; }
    Counts operator-(const Counts &before) const;
    Counts &operator+=(const Counts &more);
};

// This thread's counts since it started.
const Counts &ThisThread();

// One call into the engine, counted and timed while it lives; kind names the counter it adds to
// besides the calls.
class EngineCall {
public:
    enum Kind { Prepare, Run, Fetch, Begin, End, Other };
    explicit EngineCall(Kind kind);
    ~EngineCall();
    EngineCall(const EngineCall &) = delete;
    EngineCall &operator=(const EngineCall &) = delete;

private:
    Kind kind_;
    qint64 start_;
    serverwatch::Call watched_; // a call through a server that stops answering is ended
};

// A wait of this thread for a transaction another thread is starting for it, timed while it
// lives: it adds to the time spent starting transactions (and in the engine), not to the calls or
// the transactions this thread started.
class StartWait {
public:
    StartWait();
    ~StartWait();
    StartWait(const StartWait &) = delete;
    StartWait &operator=(const StartWait &) = delete;

private:
    qint64 start_;
};

// Marks a stretch of an action by name ("scan", "write") while it lives: its wall time and the
// counts above add up under that name on this thread, so a benchmark can split an action's time
// between the engine and the program's own work. A mark inside another takes its stretch out of
// the outer one. name must outlive the program (a literal).
class Phase {
public:
    explicit Phase(const char *name);
    ~Phase();
    Phase(const Phase &) = delete;
    Phase &operator=(const Phase &) = delete;

private:
    void Pause();
    void Resume();
    const char *name_;
    Phase *outer_;
    qint64 start_;
    Counts at_;
};

struct PhaseTotal {
    const char *name = nullptr;
    qint64 wallNs = 0;
    Counts counts;
};
// The totals of this thread's phases in the order first met, and forgetting them.
const std::vector<PhaseTotal> &PhaseTotals();
void ResetPhaseTotals();

// The texts of the statements this thread runs, kept while recording is on (a benchmark lists
// what an action asks); turning it on forgets what was kept. The layer notes each statement as it
// runs it.
void RecordStatements(bool on);
const std::vector<QByteArray> &RecordedStatements();
void NoteStatement(const QByteArray &sql);

} // namespace dbprobe
