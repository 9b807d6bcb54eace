/*
 * Interprets a small line-based script that cuts values out of a text input and stores them in
 * declared variables. Process reads the declarations, then RunLines takes lines from the script or
 * a replayed loop body and passes them to RunLine, which handles blocks and hands the rest to
 * Command or Assignment. Commands share one input position: CurrentLine, the 1-based CurrentNdx
 * and the line number LineNdx. That position outlives a run ended by `break`, so RunRecordLoop can
 * call Process again for the next record. Work is charged against a step limit and values against
 * a size limit; exceeding either throws ScriptStop, which Process or Guarded catches.
 */
#include "items/model/script.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <new>
#include <optional>

#include "core/values/clock.h"
#include "core/values/dates.h"
#include "items/model/scriptvalues.h"

using lookup::ScriptStop;
using lookup::StopScript;

namespace {

// A while body runs at most this many times (the first pass and 9,999 repeats).
constexpr int kMaxWhilePasses = 10000;

// Plain ASCII ranges keep the answer independent of the locale. A variable name therefore ends at
// "_", a blank or a byte of a multi-byte UTF-8 character.
bool IsAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The text between the first "(" and the last ")" of a line; none when there is no such pair.
std::optional<QByteArray> ParenText(const QByteArray &line)
{
    // Taking the outermost pair lets commands with their own parentheses stand inside:
    // "if($length(#a)>3)" gives "$length(#a)>3". An empty pair "()" gives an empty text, not none.
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close <= open)
        return std::nullopt;
    return line.mid(open + 1, close - open - 1);
}

bool IsFile(const QString &path)
{
    // A folder does not count as a file, and an empty path is refused before the file system is
    // asked.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The locale's long time format without its time-zone field: a time of day has no zone.
QByteArray LongTimeText(const QTime &time)
{
    // The blanks before the zone field go with it: "h:mm:ss AP t" becomes "h:mm:ss AP".
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return QLocale().toString(time, format.trimmed()).toUtf8();
}

// The commands a script can call. A new one needs its name in Commands() to be reachable and a
// case in the switch of TScript::Command to have an effect.
enum class Cmd {
    Find, FindUntil, LastFound, CopyUntil, CopyCount, CopyUntilNewLn, CopyUntilNewLn1,
    SkipToNewLine, SkipBy, GoTop, GoEnd, Eof, SetBookmark, GotoBookmark, ClearBookmark,
    Substr, Length, FindStr, StrUntil, StrFromUntil, StrFromUntil2, DelString, StrDelMarc,
    StrDelHtml, ReplaceSpecial, ReplaceStr, ReplaceAllStr, AddString, AddNum, SubtractNum,
    UpperCase, LowerCase, LTrim, RTrim, AssignHex, HexToDec, Date, Time, NewLine, Exit, Break,
    OpenOutFile, WriteStrOutFile, WriteLnOutFile, CloseOutFile,
};

// Looked up at every step that calls a command: a plain hash of the name (see nameIndex_).
const std::unordered_map<std::string_view, Cmd> &Commands()
{
    // The keys must be lower case, because Command lowers the name before it looks it up. As views
    // of string literals they stay valid for the whole program.
    static const std::unordered_map<std::string_view, Cmd> table = {
        {"find", Cmd::Find}, {"finduntil", Cmd::FindUntil}, {"lastfound", Cmd::LastFound},
        {"copyuntil", Cmd::CopyUntil}, {"copycount", Cmd::CopyCount},
        {"copyuntilnewln", Cmd::CopyUntilNewLn}, {"copyuntilnewln1", Cmd::CopyUntilNewLn1},
        {"skiptonewline", Cmd::SkipToNewLine}, {"skipby", Cmd::SkipBy}, {"gotop", Cmd::GoTop},
        {"goend", Cmd::GoEnd}, {"eof", Cmd::Eof}, {"setbookmark", Cmd::SetBookmark},
        {"gotobookmark", Cmd::GotoBookmark}, {"clearbookmark", Cmd::ClearBookmark},
        {"substr", Cmd::Substr}, {"length", Cmd::Length}, {"findstr", Cmd::FindStr},
        {"struntil", Cmd::StrUntil}, {"strfromuntil", Cmd::StrFromUntil},
        {"strfromuntil2", Cmd::StrFromUntil2}, {"delstring", Cmd::DelString},
        {"strdelmarc", Cmd::StrDelMarc}, {"strdelhtml", Cmd::StrDelHtml},
        {"replacespecial", Cmd::ReplaceSpecial}, {"replacestr", Cmd::ReplaceStr},
        {"replaceallstr", Cmd::ReplaceAllStr}, {"addstring", Cmd::AddString},
        {"addnum", Cmd::AddNum}, {"subtractnum", Cmd::SubtractNum}, {"uppercase", Cmd::UpperCase},
        {"lowercase", Cmd::LowerCase}, {"ltrim", Cmd::LTrim}, {"rtrim", Cmd::RTrim},
        {"assignhex", Cmd::AssignHex}, {"hextodec", Cmd::HexToDec}, {"date", Cmd::Date},
        {"time", Cmd::Time}, {"newline", Cmd::NewLine}, {"exit", Cmd::Exit}, {"break", Cmd::Break},
        {"open_out_file", Cmd::OpenOutFile}, {"writestr_out_file", Cmd::WriteStrOutFile},
        {"writeln_out_file", Cmd::WriteLnOutFile}, {"close_out_file", Cmd::CloseOutFile},
    };
    return table;
}

} // namespace

// The state of one run; it lives only while Process runs.
struct TScript::Run {
    // Both flags are read by RunLines before the next line, so the line that sets one is still
    // completed. They differ in Process, where `break` can leave the input open for another run.
    bool stop = false;     // `exit`
    bool keepOpen = false; // `break`
    QByteArray lastFound = "0";
    enum Block { None, If, Else } block = None;
    // The condition of the latest "if"; false before any, so that a lone "else" runs its lines.
    bool ifCondition = false;
    // While this is set, RunLines takes its lines from body at bodyPos and leaves the script
    // reader standing after the loop.
    bool replaying = false;
    QList<QByteArray> body;
    qsizetype bodyPos = 0;
    // Counts completed passes. It is raised before the comparison with kMaxWhilePasses, so the
    // loop ends after pass 10,000 without testing its condition again.
    int passes = 0;
    QByteArray whileCondition;
    // A condition runs at most one command operand; a second one is the empty text.
    bool commandAllowed = true;
};

TScript::TScript() = default;

TScript::~TScript()
{
    CloseInput();
}

// Rebuilds the variable table from the script's "def" lines, with empty values. VariableNames and
// VariableValues run in parallel, and nameIndex_ maps the lower-case name to the index in both.
void TScript::GetVariables()
{
    VariableNames.clear();
    VariableValues.clear();
    PublicVarCount = 0;
    nameIndex_.clear();
    totalValueBytes_ = 0;
    if (!IsFile(ScriptFile))
        return;
    lookup::ScriptLineReader reader;
    reader.SetLineLimit(ValueLimit);
    if (!reader.Open(ScriptFile, true))
        return;
    bool first = true;
    try {
        while (!reader.AtEnd()) {
            const QByteArray line = reader.ReadLine();
            if (!line.startsWith("def"))
                continue;
            // Picks out each "#" followed by letters or digits and ignores the text between: "def
            // #title, #isbn" declares "title" and "isbn".
            for (qsizetype i = 3; i < line.size(); ++i) {
                if (line[i] != '#')
                    continue;
                qsizetype end = i + 1;
                while (end < line.size() && IsAsciiAlnum(line[end]))
                    ++end;
                if (end > i + 1) {
                    const QByteArray name = line.mid(i + 1, end - i - 1);
                    // A name declared twice: the first entry is the one read and assigned.
                    nameIndex_.try_emplace(name.toLower(), int(VariableNames.size()));
                    VariableNames.append(QString::fromLatin1(name));
                    // A repeated name also gets a value slot, which keeps the two lists the same
                    // length although the index leads to the first entry.
                    VariableValues.append(QByteArray());
                }
                // The loop's own ++i then lands on the character after the name, so "#a#b" yields
                // both names.
                i = end - 1;
            }
            // Names on the first "def" line are the public ones. PublicVarCount is fixed there,
            // and entries from that index on are the script's other variables.
            if (first) {
                PublicVarCount = VariableNames.size();
                first = false;
            }
        }
    } catch (const ScriptStop &) {
        // A declaration line past the cap: the names read so far stand.
    }
}

// Runs the script once from its first line, going on in the input where the last run left it if
// that is still open. How the run ended is kept in lastRunEnd_; whether input remains is asked
// through IsFinished.
bool TScript::Process()
{
    GetVariables();
    if (!IsFile(ScriptFile) || !IsFile(InputFile)) {
        // An input left open with its script or input file gone would never report the end.
        CloseInput();
        lastRunEnd_ = RunEnd::NotRun;
        return false;
    }
    Run run;
    // The commands reach the run's state through this pointer to a local, so it must be cleared
    // before Process returns. Code that also runs outside Process, such as GotoBookmarkInRun, must
    // not use it.
    run_ = &run;
    steps_ = 0;
    bytesCharged_ = 0;
    lastRunEnd_ = RunEnd::Ended;
    QByteArray startLine;
    QByteArray startFindUntil;
    int startNdx = 0;
    int startLineNdx = 0;
    try {
        script_.SetLineLimit(ValueLimit);
        fInput.SetLineLimit(ValueLimit);
        if (!script_.Open(ScriptFile, true))
            StopScript(ScriptStop::Error);
        // Set again for each run, so a script that switches it off with the `hextodec` command
        // does not affect the next run.
        HexToDec = true;
        // Only a newly opened input resets the position and the bookmark. LineNdx 0 means that no
        // line has been read yet, and LineNdx0 0 that no bookmark is set.
        if (!FIsInputFileOpen) {
            if (!fInput.Open(InputFile))
                StopScript(ScriptStop::Error);
            FIsInputFileOpen = true;
            CurrentLine.clear();
            CurrentNdx = 1;
            LineNdx = 0;
            LineNdx0 = 0;
            CurrentNdx0 = 0;
            DefUrl.clear();
        }
        // Taken after the input is opened, so that the reset done by opening does not count as
        // movement when the run is judged below.
        startLine = CurrentLine;
        startFindUntil = FindUntil;
        startNdx = CurrentNdx;
        startLineNdx = LineNdx;
        RunLines();
        if (run.keepOpen)
            lastRunEnd_ = RunEnd::Break;
    } catch (const ScriptStop &e) {
        lastRunEnd_ = e.reason == ScriptStop::StepLimit   ? RunEnd::StepLimit
                      : e.reason == ScriptStop::SizeLimit ? RunEnd::SizeLimit
                                                          : RunEnd::Error;
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported like a value that grew past its limit, and the
        // clean-up below still takes place.
        lastRunEnd_ = RunEnd::SizeLimit;
    }
    run_ = nullptr;
    // Closing the script makes the next run read it from the top, while the input may keep its
    // place.
    script_.Close();
    DefUrl.clear();
    // The search starts after the public variables and compares the name as written, so "defurl"
    // must be declared in lower case and after the first "def" line. A run that stopped early
    // still hands over the value it had stored.
    for (int i = PublicVarCount; i < VariableNames.size(); ++i) {
        if (VariableNames[i] == QLatin1String("defurl")) {
            DefUrl = VariableValues[i];
            break;
        }
    }
    // A `break` that moved nothing would hand the caller's loop the same record for ever.
    const bool moved = LineNdx != startLineNdx || CurrentNdx != startNdx
                       || CurrentLine != startLine || FindUntil != startFindUntil;
    // An input left open is what makes IsFinished answer false and RunRecordLoop call Process
    // again.
    if (!run.keepOpen || !moved)
        CloseInput();
    return false;
}

// A run found something when a variable holds a value, except that a non-public "defurl" does not
// count: an address alone is no item.
bool TScript::ItemFound() const
{
    for (int i = 0; i < VariableNames.size(); ++i) {
        if (VariableValues[i].isEmpty())
            continue;
        if (i < PublicVarCount || VariableNames[i] != QLatin1String("defurl"))
            return true;
    }
    return false;
}

bool TScript::IsFinished() const
{
    return !FIsInputFileOpen;
}

void TScript::SetBookmark()
{
    CurrentNdx0 = CurrentNdx;
    LineNdx0 = LineNdx;
}

// The form for callers outside a run. Going back can read many lines, so it works under Guarded,
// which catches the stop that Process would otherwise catch.
void TScript::GotoBookmark()
{
    if (FIsInputFileOpen)
        Guarded([this] { GotoBookmarkInRun(); });
}

void TScript::ClearBookmark()
{
    CurrentNdx0 = 0;
    LineNdx0 = 0;
}

void TScript::OpenOutputFile()
{
    if (OutputFile.isEmpty())
        return;
    // QFile must not be given a new name while it is open, so an earlier output is closed first.
    fOutput.close();
    fOutput.setFileName(OutputFile);
    // With OutputMode set, an existing file is extended, so a script that opens the output again
    // keeps what was written before. Without it the file starts empty.
    const bool append = OutputMode && QFileInfo::exists(OutputFile);
    // Errors are ignored here; a later write to the file that did not open ends that run.
    fOutput.open(append ? QIODevice::WriteOnly | QIODevice::Append
                        : QIODevice::WriteOnly | QIODevice::Truncate);
}

void TScript::CloseOutputFile()
{
    // The test is on the name, so the file must be closed before OutputFile is cleared, as
    // ConvertMarcFile does.
    if (!OutputFile.isEmpty())
        fOutput.close();
}

// Leaves CurrentLine and the position as they are; Process resets them when it next opens the
// input.
void TScript::CloseInput()
{
    fInput.Close();
    FIsInputFileOpen = false;
}

// Runs f outside Process with a fresh step budget. If f hits a limit or memory runs out, the input
// is closed, so IsFinished then answers true instead of leaving a half-moved position in use.
void TScript::Guarded(const std::function<void()> &f)
{
    steps_ = 0;
    bytesCharged_ = 0;
    try {
        f();
    } catch (const ScriptStop &) {
        CloseInput();
    } catch (const std::bad_alloc &) {
        CloseInput();
    }
}

// Exactly StepLimit steps are allowed; the step beyond it throws and so leaves all the calls in
// between.
void TScript::Charge(qint64 steps)
{
    steps_ += steps;
    if (steps_ > StepLimit)
        StopScript(ScriptStop::StepLimit);
}

// Turns bytes handled into steps, one for 1,024 bytes, and carries the rest over: two charges of
// 1,000 bytes cost one step and leave 976. Many short texts thus cost as much as one long one.
void TScript::ChargeBytes(qint64 bytes)
{
    bytesCharged_ += bytes;
    if (bytesCharged_ >= 1024) {
        const qint64 kb = bytesCharged_ / 1024;
        bytesCharged_ %= 1024;
        Charge(kb);
    }
}

// ---- Lines, blocks and loops ----

void TScript::RunLines()
{
    QByteArray line;
    for (;;) {
        // Tested before a line is fetched, so an `exit` or `break` in a loop's condition also ends
        // the run here.
        if (run_->stop || run_->keepOpen)
            return;
        if (run_->replaying) {
            if (run_->bodyPos < run_->body.size()) {
                line = run_->body[run_->bodyPos++];
            } else {
                // The end of the body is reached: the condition is evaluated anew, including any
                // command in it, so "while($find(x)=1)" moves the input once per pass.
                ++run_->passes;
                Charge(1);
                if (run_->passes >= kMaxWhilePasses || !Condition(run_->whileCondition))
                    EndLoop();
                else
                    run_->bodyPos = 0;
                continue;
            }
        } else {
            if (script_.AtEnd())
                return;
            line = script_.ReadLine();
            if (line.startsWith("def "))
                continue;
        }
        // Charged before the line is looked at, so lines in a skipped block and comments use up
        // steps too.
        Charge(1);
        ChargeBytes(line.size());
        RunLine(line);
    }
}

void TScript::RunLine(const QByteArray &line)
{
    // Comments and empty lines are told apart before leading blanks go: an indented "//" line is
    // no comment, and a line of blanks does not end a block.
    if (line.startsWith("//"))
        return;
    if (line.isEmpty()) {
        // An empty line closes an if or else block just as "endif" does, so the lines after it run
        // whatever the condition was.
        run_->block = Run::None;
        return;
    }
    const QByteArray t = lookup::TrimLeftTabsBlanks(line);
    if (t.isEmpty())
        return;
    // Control lines are handled before the block state, so they count inside a skipped block.
    if (t.startsWith("while")) {
        StartWhile(t);
        return;
    }
    if (t == "endwhile") {
        // StartWhile consumes the line that closes a body, so one that arrives here during a
        // replay stands inside the body, and it ends the loop at once.
        if (run_->replaying)
            EndLoop();
        return;
    }
    if (t == "endif") {
        run_->block = Run::None;
        return;
    }
    if (t.startsWith("else")) {
        // What follows "else" on the line is not read, so a condition there has no effect.
        run_->block = Run::Else;
        return;
    }
    if (t.startsWith("if")) {
        const auto condition = ParenText(t);
        // Without a pair of parentheses the condition is false. The answer is kept after the block
        // ends, because a later "else" is judged by it.
        run_->ifCondition = condition && Condition(*condition);
        run_->block = Run::If;
        return;
    }
    // After a true "if", its own lines run and those of the "else" are skipped; after a false one
    // it is the other way round.
    if ((run_->block == Run::If && !run_->ifCondition) || (run_->block == Run::Else && run_->ifCondition))
        return;
    if (t.startsWith('$'))
        Command(t);
    else if (t.startsWith('#'))
        Assignment(t);
}

void TScript::StartWhile(const QByteArray &line)
{
    // Tested before the body is read, so a command in the condition runs even when the loop is
    // then skipped.
    const auto condition = ParenText(line);
    const bool holds = condition && Condition(*condition);
    // Loops do not nest: a "while" met in a replayed body drops the rest of that body and reads
    // its own body from the script.
    EndLoop();
    QList<QByteArray> body;
    qint64 bodyBytes = 0;
    // Reads up to "endwhile" at the start of a line; without one, the rest of the script becomes
    // the body.
    while (!script_.AtEnd()) {
        QByteArray l = script_.ReadLine();
        Charge(1);
        if (l.startsWith("endwhile"))
            break;
        bodyBytes += l.size();
        // The whole body is held in memory, so its total size is kept under the cap for a single
        // value.
        lookup::CheckValueSize(bodyBytes, ValueLimit);
        body.append(std::move(l));
    }
    // The body has been read by now even when the condition is false, which is how a loop is
    // skipped. An empty body is dropped, since it would only repeat the condition.
    if (!holds || body.isEmpty())
        return;
    run_->body = std::move(body);
    run_->bodyPos = 0;
    run_->passes = 0;
    // Keeps the text of the condition rather than its answer, because RunLines evaluates it again
    // after each pass.
    run_->whileCondition = *condition;
    run_->replaying = true;
}

void TScript::EndLoop()
{
    // Lines come from the script again, after the loop's "endwhile". Calling this with no loop
    // running changes nothing that matters, which StartWhile relies on.
    run_->replaying = false;
    run_->body.clear();
    run_->bodyPos = 0;
}

bool TScript::Condition(const QByteArray &text)
{
    run_->commandAllowed = true;
    // The first operator character splits the text, even inside a command's argument, so the left
    // operand cannot contain "<", "=" or ">".
    qsizetype op = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '=' || c == '>') {
            op = i;
            break;
        }
    }
    if (op <= 0) // no operator, or an empty left operand
        return false;
    // "<=" and ">=" are not operators: "a<=b" compares a with "=b".
    char kind = text[op];
    qsizetype right = op + 1;
    // "<>" is turned into '!' for the switch below: "a<>b" compares a with b and holds when they
    // differ.
    if (kind == '<' && right < text.size() && text[right] == '>') {
        kind = '!';
        ++right;
    }
    // The left side must be evaluated first, since it has the first claim on the one command
    // allowed. Blanks next to the operator belong to the operands: "#a =1" asks for a variable
    // named "a ", which reads as empty.
    const QByteArray left = Operand(text.left(op));
    const QByteArray rightValue = Operand(text.mid(right));
    ChargeBytes(qMin(left.size(), rightValue.size()));
    int cmp;
    qint32 a, b;
    // Two integers compare by value, so 10 is greater than 9; as soon as one side is no integer
    // the bytes decide, and "10x" comes before "9".
    if (lookup::ScriptInt(left, &a) && lookup::ScriptInt(rightValue, &b))
        cmp = a < b ? -1 : (a > b ? 1 : 0);
    else
        cmp = left.compare(rightValue);
    switch (kind) {
    case '=': return cmp == 0;
    case '!': return cmp != 0;
    case '<': return cmp < 0;
    default: return cmp > 0;
    }
}

QByteArray TScript::Operand(const QByteArray &text)
{
    if (text.startsWith('#'))
        return VariableValue(text.mid(1));
    if (text.startsWith('$')) {
        if (!run_->commandAllowed)
            return {};
        // Cleared before the command runs, so a command on the other side of the operator yields
        // the empty text without being run.
        run_->commandAllowed = false;
        return Command(text);
    }
    return text;
}

void TScript::Assignment(const QByteArray &line)
{
    // Skips the "#" and measures the name; what stands between the name and the "=" is ignored.
    qsizetype end = 1;
    while (end < line.size() && IsAsciiAlnum(line[end]))
        ++end;
    if (end == 1)
        return;
    const qsizetype eq = line.indexOf('=', end);
    if (eq < 0)
        return;
    // Blanks before the value are dropped but those after it stay: "#a =  x " stores "x ".
    qsizetype from = eq + 1;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    const QByteArray text = line.mid(from);
    QByteArray value;
    // Two quotes stand for the empty text; in other values quotes are ordinary characters.
    if (text == "\"\"")
        value.clear();
    else if (text.startsWith('#'))
        value = VariableValue(text.mid(1));
    else if (text.startsWith('$'))
        value = Command(text);
    else
        value = text;
    // Looked up after the right side is evaluated, so a command moves the input even if the
    // variable was not declared and its result is dropped.
    const int index = VariableIndex(line.mid(1, end - 1));
    if (index >= 0)
        StoreValue(index, value);
}

// ---- Variables ----

int TScript::VariableIndex(const QByteArray &name) const
{
    // Names match without regard to case, because GetVariables stores the lower-case form as well.
    const auto it = nameIndex_.find(name.toLower());
    return it == nameIndex_.end() ? -1 : it->second;
}

QByteArray TScript::VariableValue(const QByteArray &name) const
{
    // A name that was not declared reads as an empty value and does not stop the script.
    const int index = VariableIndex(name);
    return index < 0 ? QByteArray() : VariableValues[index];
}

void TScript::StoreValue(int index, const QByteArray &value)
{
    lookup::CheckValueSize(value.size(), ValueLimit);
    // The old value's bytes are taken off before the new ones are added: a total of 100 with a
    // 30-byte value replaced by 50 bytes becomes 120. Both limits are tested before the
    // assignment, so a stop leaves value and total in agreement.
    const qint64 total = totalValueBytes_ - VariableValues[index].size() + value.size();
    if (total > lookup::kTotalValueCaps * ValueLimit)
        StopScript(ScriptStop::SizeLimit);
    VariableValues[index] = value;
    totalValueBytes_ = total;
}

// ---- Commands ----

QByteArray TScript::Argument(const QByteArray &arg) const
{
    // An argument is either one variable or literal text; a "$" command inside it is not run, and
    // blanks around it are kept.
    return arg.startsWith('#') ? VariableValue(arg.mid(1)) : arg;
}

// Split at the first count - 1 commas, the last argument keeping the rest; arguments that the
// text does not reach are empty.
QList<QByteArray> TScript::Arguments(const QByteArray &args, int count) const
{
    // With count 3, "a,b,c,d" gives "a", "b" and "c,d", while "a" gives "a" and two empty texts.
    // The result has count entries, so callers may index it without a check.
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype comma = from < 0 ? -1 : args.indexOf(',', from);
        if (comma < 0) {
            parts.append(from < 0 ? QByteArray() : args.mid(from));
            from = -1;
        } else {
            parts.append(args.mid(from, comma - from));
            from = comma + 1;
        }
    }
    parts.append(from < 0 ? QByteArray() : args.mid(from));
    return parts;
}

QByteArray TScript::Command(const QByteArray &text)
{
    const qsizetype open = text.indexOf('(');
    // The parentheses are optional: "$eof" and "$eof()" name the same command.
    const QByteArray name = (open < 0 ? text.mid(1) : text.mid(1, open - 1)).toLower();
    QByteArray args;
    if (open >= 0) {
        // The last ")" ends the arguments, so they may contain parentheses themselves.
        const qsizetype close = text.lastIndexOf(')');
        if (close > open)
            args = text.mid(open + 1, close - open - 1);
    }
    const auto it = Commands().find(std::string_view(name.constData(), size_t(name.size())));
    if (it == Commands().end())
        return {};
    const Cmd cmd = it->second;

    // Commands with one argument take the whole text, commas included: "$find(a, b)" looks for "a,
    // b".
    const auto one = [&] { return Argument(args); };
    const auto many = [&](int count) {
        // Split first and replace variables afterwards, so a comma inside a variable's value does
        // not start a new argument.
        QList<QByteArray> parts = Arguments(args, count);
        for (QByteArray &p : parts)
            p = Argument(p);
        return parts;
    };
    // Text that is no integer counts as 0; for `substr` that means start 1, or a count that copies
    // nothing.
    const auto number = [](const QByteArray &v) {
        qint32 n = 0;
        return lookup::ScriptInt(v, &n) ? n : 0;
    };

    QByteArray result;
    switch (cmd) {
    // Find and the copying commands return directly, because they charge for the bytes they scan
    // themselves.
    case Cmd::Find: return Find(one());
    // Stays in force for later finds, and for later runs too, until a script sets another text or
    // an empty one.
    case Cmd::FindUntil: FindUntil = one(); break;
    case Cmd::LastFound: return run_->lastFound;
    case Cmd::CopyUntil: return CopyUntil(one());
    case Cmd::CopyCount: return CopyCount(one());
    case Cmd::CopyUntilNewLn: return CopyUntilNewLine(true);
    case Cmd::CopyUntilNewLn1: return CopyUntilNewLine(false);
    // On a fresh input this reads the first line, since there is no current line to leave.
    case Cmd::SkipToNewLine: ReadNextLine(); break;
    case Cmd::SkipBy: SkipBy(one()); break;
    case Cmd::GoTop: RewindInput(); break;
    case Cmd::GoEnd: GoEnd(); break;
    case Cmd::Eof: return Eof();
    case Cmd::SetBookmark: SetBookmark(); break;
    case Cmd::GotoBookmark: GotoBookmarkInRun(); break;
    case Cmd::ClearBookmark: ClearBookmark(); break;
    case Cmd::Substr: {
        const auto a = many(3);
        // Positions start at 1 and count bytes: "substr(abcdef,2,3)" gives "bcd".
        const qint64 start = qMax(1, number(a[1]));
        const qint32 count = number(a[2]);
        // A negative count copies nothing (it must never reach a copy as a length).
        if (count > 0 && start <= a[0].size())
            result = a[0].mid(start - 1, count);
        break;
    }
    case Cmd::Length: result = QByteArray::number(one().size()); break;
    case Cmd::FindStr: {
        const auto a = many(2);
        // The text to look for comes first. The result is a 1-based position: "findstr(c,abc)"
        // gives 3, and a missing text gives 0 because indexOf returns -1.
        result = QByteArray::number(a[0].isEmpty() ? 0 : a[1].indexOf(a[0]) + 1);
        break;
    }
    case Cmd::StrUntil: {
        const auto a = many(2);
        // If the text is not found the result is empty, not the whole source.
        const qsizetype at = a[0].isEmpty() ? -1 : a[1].indexOf(a[0]);
        if (at >= 0)
            result = a[1].left(at);
        break;
    }
    case Cmd::StrFromUntil:
    case Cmd::StrFromUntil2: {
        const bool two = cmd == Cmd::StrFromUntil2;
        const auto a = many(two ? 4 : 3);
        // The source is the last argument, so it may contain commas.
        const QByteArray &source = a[two ? 3 : 2];
        const qsizetype at = a[0].isEmpty() ? -1 : source.indexOf(a[0]);
        if (at < 0)
            break;
        // From "x<b>y</b>" with "<b>" and "</b>", the start is found at 1, the copy begins at 4
        // and ends before 5, which gives "y". A missing end text gives an empty result.
        const qsizetype from = at + a[0].size();
        qsizetype until = a[1].isEmpty() ? -1 : source.indexOf(a[1], from);
        // The second end text is tried only when the first is absent, even if it would stand
        // earlier in the source.
        if (until < 0 && two)
            until = a[2].isEmpty() ? -1 : source.indexOf(a[2], from);
        if (until >= 0)
            result = source.mid(from, until - from);
        break;
    }
    case Cmd::DelString: {
        // The text is taken literally; the second argument must name a variable.
        const auto a = Arguments(args, 2);
        if (!a[1].startsWith('#')) {
            result = args;
            break;
        }
        // Works on a copy and removes the first occurrence; the variable changes only if the
        // script assigns the result back to it.
        result = VariableValue(a[1].mid(1));
        const qsizetype at = a[0].isEmpty() ? -1 : result.indexOf(a[0]);
        if (at >= 0)
            result.remove(at, a[0].size());
        break;
    }
    case Cmd::StrDelMarc: {
        const auto a = many(4);
        result = lookup::StrDelMarc(a[0], a[1], a[2], a[3], ValueLimit);
        break;
    }
    case Cmd::StrDelHtml: result = lookup::StrDelHtml(one()); break;
    case Cmd::ReplaceSpecial: result = lookup::ReplaceSpecial(one()); break;
    case Cmd::ReplaceStr: {
        const auto a = many(3);
        result = lookup::ReplaceFirst(a[0], a[1], a[2], ValueLimit);
        break;
    }
    case Cmd::ReplaceAllStr: {
        const auto a = many(3);
        result = lookup::ReplaceAll(a[0], a[1], a[2], ValueLimit);
        break;
    }
    case Cmd::AddString: {
        const auto a = many(2);
        // Checked before the two are joined, so an oversized result is not built first.
        lookup::CheckValueSize(qint64(a[0].size()) + a[1].size(), ValueLimit);
        result = a[0] + a[1];
        break;
    }
    case Cmd::AddNum:
    case Cmd::SubtractNum: {
        const auto a = many(2);
        qint32 x, y;
        // Two 32-bit integers: the 64-bit sum or difference cannot overflow.
        if (lookup::ScriptInt(a[0], &x) && lookup::ScriptInt(a[1], &y))
            result = QByteArray::number(cmd == Cmd::AddNum ? qint64(x) + y : qint64(x) - y);
        break;
    }
    case Cmd::UpperCase: result = one().toUpper(); break;
    case Cmd::LowerCase: result = one().toLower(); break;
    case Cmd::LTrim: result = lookup::TrimLeftTabsBlanks(one()); break;
    case Cmd::RTrim: result = lookup::TrimRightTabsBlanks(one()); break;
    case Cmd::AssignHex: result = lookup::AssignHex(one()); break;
    // Anything but "0" switches it on, an empty argument included. The copying commands pass this
    // setting on when they decode.
    case Cmd::HexToDec: HexToDec = one() != "0"; break;
    case Cmd::Date: result = DateToShortStr(Clock::Today()).toUtf8(); break;
    case Cmd::Time: result = LongTimeText(Clock::Time()); break;
    case Cmd::NewLine: result = "\r\n"; break;
    case Cmd::Exit: run_->stop = true; break;
    case Cmd::Break: run_->keepOpen = true; break;
    case Cmd::OpenOutFile: OpenOutputFile(); break;
    case Cmd::WriteStrOutFile: WriteOutput(one()); break;
    case Cmd::WriteLnOutFile: WriteOutput("\r\n"); break;   // the line end of the files it writes
    case Cmd::CloseOutFile: CloseOutputFile(); break;
    }
    // Charges the arguments as written in the script plus the result, so commands on large values
    // use up the budget faster.
    ChargeBytes(qint64(args.size()) + result.size());
    lookup::CheckValueSize(result.size(), ValueLimit);
    return result;
}

// ---- The input position ----

bool TScript::InputEnd() const
{
    // Means that the reader has no further line; the current line may still hold text that has not
    // been used.
    return fInput.AtEnd();
}

bool TScript::InputExhausted() const
{
    // At the end of the input, a current line that holds just the byte 0x1A counts as empty.
    return InputEnd() && (CurrentLine.isEmpty() || CurrentLine == "\x1a");
}

void TScript::ReadNextLine()
{
    Charge(1);
    // Past the end the line becomes empty, yet LineNdx still rises, so loops that wait for a line
    // number come to an end.
    if (fInput.AtEnd()) {
        CurrentLine.clear();
    } else {
        CurrentLine = fInput.ReadLine();
        ChargeBytes(CurrentLine.size());
    }
    // Tested before the increment, because overflowing a signed int is undefined behaviour.
    if (LineNdx == INT_MAX)
        StopScript(ScriptStop::StepLimit);
    ++LineNdx;
    CurrentNdx = 1;
}

void TScript::PrimeFirstLine()
{
    // LineNdx tells a fresh input from an empty line in the middle of it, so the copying commands
    // do not skip that empty line.
    if (LineNdx == 0 && CurrentLine.isEmpty())
        ReadNextLine();
}

void TScript::RewindInput()
{
    fInput.Rewind();
    CurrentLine.clear();
    CurrentNdx = 1;
    LineNdx = 0;
}

QByteArray TScript::Find(const QByteArray &text)
{
    // Set first, so that each way out except a hit leaves `lastfound` at "0".
    run_->lastFound = "0";
    if (CurrentLine.isEmpty() && !InputEnd())
        ReadNextLine();
    bool found = false;
    while (!found && !InputExhausted()) {
        // Position 0 searches the whole line and lands on the found text's last character.
        const qsizetype from = qMin<qsizetype>(qMax(CurrentNdx, 1) - 1, CurrentLine.size());
        ChargeBytes(CurrentLine.size() - from);
        // An empty text is not found anywhere; the search then runs on to the FindUntil text or
        // the end of the input.
        const qsizetype at = text.isEmpty() ? -1 : CurrentLine.indexOf(text, from);
        if (at >= 0) {
            // Moves to the character after the found text: for "abc" in "xxabcyy" from position 1
            // this gives 1 + 2 + 3 = 6, the first "y".
            CurrentNdx = int(CurrentNdx + (at - from) + text.size());
            found = true;
            break;
        }
        // Looked for only when the text is not in the rest of this line, so a hit later in the
        // same line wins over an earlier FindUntil text. The position stops on its first
        // character.
        const qsizetype stop = FindUntil.isEmpty() ? -1 : CurrentLine.indexOf(FindUntil, from);
        if (stop >= 0) {
            CurrentNdx = int(CurrentNdx + (stop - from));
            break;
        }
        ReadNextLine();
    }
    if (InputExhausted()) {
        // Marks the end of the input: with an empty line and nothing left to read, `eof` answers
        // "1".
        CurrentNdx = 0;
        CurrentLine.clear();
    }
    if (!found)
        return {};
    run_->lastFound = "1";
    return "1";
}

QByteArray TScript::CopyUntil(const QByteArray &text)
{
    PrimeFirstLine();
    lookup::ValueBuilder out(ValueLimit);
    for (;;) {
        const qsizetype from = qMin<qsizetype>(qMax(CurrentNdx, 1) - 1, CurrentLine.size());
        ChargeBytes(CurrentLine.size() - from);
        const qsizetype at = text.isEmpty() ? -1 : CurrentLine.indexOf(text, from);
        if (at >= 0) {
            out.Append(CurrentLine.constData() + from, at - from);
            // Stops on the text without passing it: copying "ab|cd" from position 1 until "|"
            // gives "ab" and position 3, so the same copy again would give nothing.
            CurrentNdx = int(at + 1);
            break;
        }
        // The text is not in this line, so its rest is taken and a blank replaces the line end. If
        // the input ends first, what was gathered is still returned.
        out.Append(CurrentLine.constData() + from, CurrentLine.size() - from);
        if (InputEnd())
            break;
        ReadNextLine();
        out.Append(' ');
        // The line read by the last step is not copied.
        if (InputEnd())
            break;
    }
    return lookup::DecodeCopiedValue(out.Take(), true, HexToDec);
}

QByteArray TScript::CopyCount(const QByteArray &count)
{
    qint32 n = 0;
    // A negative count would move the position backwards and read before the line.
    if (!lookup::ScriptInt(count, &n) || n < 0)
        return {};
    PrimeFirstLine();
    // Find leaves position 0 at the end of the input; appendFrom subtracts 1 from the position and
    // would otherwise get a negative start.
    if (CurrentNdx < 1)
        CurrentNdx = 1;
    lookup::ValueBuilder out(ValueLimit);
    qint64 remaining = n;
    const auto appendFrom = [&](qint64 length) {
        const qsizetype from = qMin<qsizetype>(CurrentNdx - 1, CurrentLine.size());
        const qsizetype size = qMin<qint64>(length, CurrentLine.size() - from);
        ChargeBytes(size);
        out.Append(CurrentLine.constData() + from, size);
    };
    // While the rest of the line (the byte at the position included) is not longer than what
    // remains, take it all and go on in the next line, the line end counting as one blank.
    while (qint64(CurrentLine.size()) - CurrentNdx < remaining && !InputEnd()) {
        // With a 5-byte line, position 3 and a count of 5, this takes 3 bytes and a blank. One
        // byte remains, is copied from the next line, and the position there becomes 2.
        appendFrom(CurrentLine.size());
        ReadNextLine();
        out.Append(' ');
        remaining = qint64(n) - out.Size();
    }
    // remaining is -1 when the last byte asked for was the last of a line, because the blank for
    // the line end was counted as well.
    if (remaining > 0)
        appendFrom(remaining);
    // Ending exactly at a line end leaves the position at 0 on the next line.
    CurrentNdx = int(qMin<qint64>(CurrentNdx + remaining, qint64(CurrentLine.size()) + 1));
    return lookup::DecodeCopiedValue(out.Take(), true, HexToDec);
}

QByteArray TScript::CopyUntilNewLine(bool trim)
{
    PrimeFirstLine();
    const qsizetype from = qMin<qsizetype>(qMax(CurrentNdx, 1) - 1, CurrentLine.size());
    // Copied before ReadNextLine replaces the current line.
    const QByteArray rest = CurrentLine.mid(from);
    ChargeBytes(rest.size());
    // On the last line there is no next one to go to: the trimming form leaves line and position
    // as they are, the other one empties the line.
    if (!InputEnd())
        ReadNextLine();
    else if (!trim)
        CurrentLine.clear();
    return lookup::DecodeCopiedValue(rest, trim, HexToDec);
}

void TScript::SkipBy(const QByteArray &count)
{
    // A count that is negative or no integer leaves the position unchanged.
    qint32 n = 0;
    if (!lookup::ScriptInt(count, &n) || n < 0)
        return;
    qint64 left = n;
    for (;;) {
        if (CurrentLine.isEmpty()) {
            if (InputEnd())
                return;
            ReadNextLine();
        }
        const qint64 length = CurrentLine.size();
        // The target lies within this line: with 10 bytes, position 3 and a count of 4, the
        // position becomes 7.
        if (left < length - CurrentNdx) {
            CurrentNdx = int(CurrentNdx + left);
            return;
        }
        left -= length - CurrentNdx - 1;
        if (InputEnd())
            return;
        ReadNextLine();
    }
}

void TScript::GoEnd()
{
    while (!InputEnd())
        ReadNextLine();
    // Puts the position on the last byte of the last line, or at 0 if that line is empty; `eof`
    // answers "1" in both cases.
    CurrentNdx = int(CurrentLine.size());
}

QByteArray TScript::Eof() const
{
    // A position on the last byte of the last line already counts as the end, not just one beyond
    // it.
    const bool end = InputEnd() && (CurrentLine.isEmpty() || CurrentNdx >= CurrentLine.size());
    return end ? "1" : "0";
}

void TScript::GotoBookmarkInRun()
{
    if (LineNdx0 == 0)
        return;
    if (LineNdx0 != LineNdx) {
        // The reader moves forward only, apart from a rewind to the top, so even a bookmark
        // further down is reached by reading from the first line. Each line read is charged.
        RewindInput();
        while (LineNdx < LineNdx0)
            ReadNextLine();
    }
    CurrentNdx = CurrentNdx0;
}

void TScript::WriteOutput(const QByteArray &bytes)
{
    // Without an output name, the script's writes are dropped and the run goes on.
    if (OutputFile.isEmpty())
        return;
    // Writing to an output that did not open is an error of the line, which ends the run.
    if (!fOutput.isOpen() || fOutput.write(bytes) != bytes.size() || !fOutput.flush())
        StopScript(ScriptStop::Error);
    ChargeBytes(bytes.size());
}

void RunRecordLoop(TScript &script, const std::function<bool()> &onRecord)
{
    // Makes the first run open the input at its beginning, even if an earlier use left it open.
    script.CloseInput();
    do {
        script.Process();
        // Called after each run, also one that could not start because a file is gone. An answer
        // of false closes the input, so the next use starts afresh.
        if (!onRecord()) {
            script.CloseInput();
            return;
        }
    } while (!script.IsFinished());
}
