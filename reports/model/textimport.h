#pragma once
// One import of a delimited text file into a staging table, apart from the wizard's window: the
// file read and converted into a dataset opened empty on the table, then, after the caller's
// question, the records checked against "Don't Import if" and appended in one transaction, so that
// a run stores all its good records or none. Lines that cannot be read are kept with their number
// and reason; the caller shows them. Also the preview of the first records and the ".eit" import
// templates.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "reports/model/importconvert.h"

class ClientDataSet;
class TDelimitedReader;

struct TImportSettings {
    TImportOptions Options;
    bool FirstLineNames = false; // "First Line Contains Field Names"
    bool SkipFirstLine = false;
    QStringList Included;        // the file's columns by name, without FirstLineNames
    QString NotIfColumn;         // "Don't Import if" this column's value exists; empty: unticked
};

struct TBadLine {
    int Line = 0;
    QString Reason;
    QString Text; // the record as the file has it, its line breaks made blanks
    QByteArray Bytes; // a line that is no UTF-8: its bytes as the file has them, to be mended
};

class TTextImport {
public:
    // staging: the table opened empty ("SELECT * FROM table ROWS 0"); its connection writes.
    TTextImport(ClientDataSet &staging, const QString &tableName);

    TImportSettings Settings;
    QStringList BarcodeColumns; // upper case: the item and borrower barcode columns
    QDate Today;                // for two-digit years
    int ProgressMs = 100;
    int SaveStep = 100;         // rows written between two looks at the clock while saving
    // Called at least every ProgressMs while reading, checking and saving, with the two status
    // texts and the work done of the total; events may run in it. False asks to stop the run.
    std::function<bool(const QString &status1, const QString &status2, qint64 done, qint64 total)> OnProgress;

    enum class ReadResult { Read, Empty, Aborted, Cancelled };
    // Reads the file's bytes into the staging dataset. Aborted: a message said why (no names of the
    // first line known, memo values not delimited); Cancelled: OnProgress asked to stop. Either
    // leaves the dataset without rows.
    ReadResult Read(const QByteArray &bytes);
    int Records() const;
    const QList<TBadLine> &BadLines() const { return bad_; }
    // The bad lines as shown to the user: the first 20, then "and n more"; empty when none.
    QString BadLinesText() const;

    enum class AppendResult { Appended, Refused, Cancelled };
    // Checks and appends the staged records in one transaction; log (when given) runs inside it
    // with the number appended. Refused: the database refused a record (message shown, naming its
    // line) or the transaction failed; nothing is kept.
    AppendResult Append(const std::function<void(int appended)> &log = {});
    int Appended() const { return appended_; }
    int RefusedByCheck() const { return refusedByCheck_; }
    // The lines "notimported.txt" holds: the records "Don't Import if" refused and the bad lines.
    QStringList NotImportedLines() const;
    // The same as "notimported.txt" is written: UTF-8, but a line that was no UTF-8 in the file
    // keeps its own bytes, so that it can be mended and imported again.
    QByteArray NotImportedFile() const;

    // The preview of the first records of the file: "===== Record n =====", a line "<column>: value"
    // per mapped column, an empty line. Read errors are ignored.
    QStringList PreviewLines(const QByteArray &bytes, int records = 3);

private:
    bool Prepare(const TDecodedText &text, TDelimitedReader &reader, bool quiet);
    bool Due() const;
    bool Tick(const QString &status1, const QString &status2, qint64 done, qint64 total);

    ClientDataSet &staging_;
    QString table_;
    QList<int> mapping_;
    QList<int> lines_; // the first line of each staged record, by its temporary key
    QList<TBadLine> bad_;
    QStringList refused_;
    int appended_ = 0, refusedByCheck_ = 0;
    QElapsedTimer clock_;
};

// Import templates (".eit"): separator, text delimiter, memo delimiter, replace text and its
// replacement, one a line, then the included column names.
struct TImportTemplate {
    QString Separator, Delimiter, MemoDelimiter, ReplaceText, ReplaceWith;
    QStringList Columns;
};
// False when the file cannot be read or has fewer than five lines.
bool ReadImportTemplate(const QString &path, TImportTemplate &out);
// UTF-8, each line ending "\r\n"; an existing file is replaced whole.
bool WriteImportTemplate(const QString &path, const TImportTemplate &t);
// The import's own files (the preview, "notimported.txt") the same way.
bool WriteImportFile(const QString &path, const QStringList &lines);
bool WriteImportBytes(const QString &path, const QByteArray &bytes);
