#pragma once
// TScript runs one extraction script over one input file (a downloaded page or a converted MARC
// file) and hands the values it found to the caller, one record per run. Scripts are data files
// of the script folder; the pages are anything a web site sends, so every run ends within a step
// limit and a value cap, and a script reads and writes nothing but its input and output files.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "items/model/scriptinput.h"
#include "items/model/scriptlimits.h"

class TScript {
public:
    TScript();
    ~TScript();
    TScript(const TScript &) = delete;
    TScript &operator=(const TScript &) = delete;

    // Stop text of `find`; outlives runs.
    QByteArray FindUntil;
    // The input line being worked on and the 1-based position in it (0: see `find`).
    QByteArray CurrentLine;
    int CurrentNdx = 0;
    // Input lines read since the input was opened.
    int LineNdx = 0;
    // The bookmark; LineNdx0 0 means none.
    int CurrentNdx0 = 0;
    int LineNdx0 = 0;
    // Percent escapes of copied values are decoded (switched on at the start of every run).
    bool HexToDec = false;
    // After a run: the value of the private variable named exactly "defurl".
    QByteArray DefUrl;
    // Set by the caller: the script, the input and the output file (empty: no output).
    QString ScriptFile;
    QString InputFile;
    QString OutputFile;
    // Opening the output appends to an existing file instead of emptying it.
    bool OutputMode = false;
    // Declared names, public ones first, and their values (the page's bytes).
    QStringList VariableNames;
    QList<QByteArray> VariableValues;
    int PublicVarCount = 0;

    // Steps one run may take, and the size no value or input line may pass, before the run ends
    // as an error ends it (tests lower them).
    qint64 StepLimit = lookup::kDefaultStepLimit;
    qint64 ValueLimit = lookup::kMaxValueBytes;

    // Re-reads the declared names from ScriptFile, all with empty values.
    void GetVariables();
    // One run; always false (callers ignore it).
    bool Process();
    // A public variable, or a private one other than "defurl", holds a value.
    bool ItemFound() const;
    // No input is open: the last run ended without `break`, or nothing has run yet.
    bool IsFinished() const;
    void SetBookmark();
    void GotoBookmark();
    void ClearBookmark();
    // For callers that keep one output file open across many runs.
    void OpenOutputFile();
    void CloseOutputFile();
    // Closes the input so that the next run starts over in InputFile (the record loop calls it
    // before it starts and when it is aborted).
    void CloseInput();

    // How the last run ended, for callers that report it and for tests.
    enum class RunEnd { NotRun, Ended, Break, Error, StepLimit, SizeLimit };
    RunEnd LastRunEnd() const { return lastRunEnd_; }

private:
    struct Run;

    // The run's lines (steps 2 to 8 of the language) and what they do.
    void RunLines();
    void RunLine(const QByteArray &line);
    void StartWhile(const QByteArray &line);
    void EndLoop();
    bool Condition(const QByteArray &text);
    QByteArray Operand(const QByteArray &text);
    void Assignment(const QByteArray &line);
    QByteArray Command(const QByteArray &text);
    QByteArray Argument(const QByteArray &arg) const;
    QList<QByteArray> Arguments(const QByteArray &args, int count) const;

    // Variables by name, without regard to letter case; -1 when undeclared.
    int VariableIndex(const QByteArray &name) const;
    QByteArray VariableValue(const QByteArray &name) const;
    void StoreValue(int index, const QByteArray &value);

    // The input position.
    bool InputEnd() const;
    bool InputExhausted() const;
    void ReadNextLine();
    void PrimeFirstLine();
    void RewindInput();
    QByteArray Find(const QByteArray &text);
    QByteArray CopyUntil(const QByteArray &text);
    QByteArray CopyCount(const QByteArray &count);
    QByteArray CopyUntilNewLine(bool trim);
    void SkipBy(const QByteArray &count);
    void GoEnd();
    QByteArray Eof() const;
    void GotoBookmarkInRun();
    void WriteOutput(const QByteArray &bytes);

    // Step accounting of the run.
    void Charge(qint64 steps);
    void ChargeBytes(qint64 bytes);
    // Runs f as a small run of its own (the public bookmark call outside a run).
    void Guarded(const std::function<void()> &f);

    lookup::ScriptLineReader fInput;
    QFile fOutput;
    bool FIsInputFileOpen = false;

    lookup::ScriptLineReader script_;
    // The names are the script's own and are looked up at every step: hashed plainly, without the
    // seeded hash of Qt's containers, which costs more than the step it serves.
    struct NameHash {
        size_t operator()(const QByteArray &name) const noexcept
        {
            return std::hash<std::string_view>{}(std::string_view(name.constData(), size_t(name.size())));
        }
    };
    std::unordered_map<QByteArray, int, NameHash> nameIndex_; // lower-case name -> first declaration
    qint64 totalValueBytes_ = 0;
    qint64 steps_ = 0;
    qint64 bytesCharged_ = 0;
    Run *run_ = nullptr;
    RunEnd lastRunEnd_ = RunEnd::NotRun;
};

// The record loop of the lookup windows and the MARC conversion: runs the script once per record
// until the input is read (IsFinished) or onRecord, called after every run, answers false (an
// abort). It closes any input left open before it starts and when it is aborted, so that the next
// loop starts in its own input file.
void RunRecordLoop(TScript &script, const std::function<bool()> &onRecord);
