#pragma once
// The bounds of one script run. Scripts walk through pages downloaded from anywhere, so a run
// must end in bounded time and memory whatever the page holds; these limits, and the exception
// that ends a run silently, are shared by the interpreter's parts.
#include <QByteArray>
#include <QtGlobal>

namespace lookup {

// No value, copied text or input line may grow past this (the default of TScript::ValueLimit).
inline constexpr qint64 kMaxValueBytes = 16 * 1024 * 1024;
// All variables of a script together may hold this many caps: many variables each near the cap
// would otherwise add up.
inline constexpr qint64 kTotalValueCaps = 4;
// Steps of one run: one per script line handled, per input line read and per kilobyte that a
// command scans, copies or writes.
inline constexpr qint64 kDefaultStepLimit = 10'000'000;

// Thrown inside a run to end it at once; the run's caller catches it and keeps what was found.
struct ScriptStop {
    enum Reason { Error, StepLimit, SizeLimit };
    Reason reason;
};

[[noreturn]] inline void StopScript(ScriptStop::Reason reason) { throw ScriptStop{reason}; }

// Ends the run when a value of that many bytes would pass the cap.
inline void CheckValueSize(qint64 bytes, qint64 cap)
{
    if (bytes > cap)
        StopScript(ScriptStop::SizeLimit);
}

// A value built piece by piece that ends the run rather than grow past the cap.
class ValueBuilder {
public:
    explicit ValueBuilder(qint64 cap) : cap_(cap) {}
    void Append(const QByteArray &bytes)
    {
        CheckValueSize(qint64(buf_.size()) + bytes.size(), cap_);
        buf_ += bytes;
    }
    void Append(const char *bytes, qsizetype size)
    {
        CheckValueSize(qint64(buf_.size()) + size, cap_);
        buf_.append(bytes, size);
    }
    void Append(char c)
    {
        CheckValueSize(qint64(buf_.size()) + 1, cap_);
        buf_ += c;
    }
    qsizetype Size() const { return buf_.size(); }
    QByteArray Take() { return std::move(buf_); }

private:
    qint64 cap_;
    QByteArray buf_;
};

} // namespace lookup
