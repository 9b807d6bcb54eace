#pragma once
// The field-replace engine of the table windows: one column changed in the rows of a search, in
// one of eleven modes (plain replacement, substrings, numbering, paths, another column, case).
// The value rules are pure functions here; the routines that read and write rows sit beside
// them and go through the data module.
#include <QString>
#include <memory>

class PreparedStatement;

// The modes in the order of the Replace tab's mode list.
enum ReplaceMode : int {
    rmEntireField = 0,
    rmSubstring = 1,
    rmAutoIncrement = 2,
    rmAutoDecrement = 3,
    rmInsertInFront = 4,
    rmAppendToEnd = 5,
    rmRemoveFilePath = 6,
    rmOtherField = 7,
    rmFirstLetterUpper = 8,
    rmAllUpper = 9,
    rmAllLower = 10,
};

// What a replace needs to know of the column it writes.
enum class ReplaceColumnKind { Text, Numeric, Date, Other };

// Turns the leading blanks of a text into zeros ("  7" -> "007").
void ZeroPadLeft(QString &s);

// The number of digits of n (3 for 100 to 999); the width of auto-numbering on a text column.
int DigitCount(int n);

// The text after the last "/" or "\" (stored data may hold Windows paths).
QString FileNamePart(const QString &path);

// A number typed for a numeric column as the database reads it ("." decimal point); accepts the
// locale's form and, failing that, drops a leading "$" and the thousands separators. Empty when
// it is still no number.
QString NormalizeNumberText(const QString &text);

struct ReplaceRequest {
    int mode = rmEntireField;
    QString substring;   // already upper-cased; matched without regard to case
    QString value;       // the new value, or the text to insert or append
    int width = 1;       // digits of auto-numbering on a non-numeric column
};

struct ReplaceOutcome {
    bool write = false;   // false: the column stays as it is
    bool setNull = false; // write NULL (an empty value for a number or date column)
    QString text;         // the new text when written
    bool changed = false; // counts as a changed row
};

// The new value of one row's column. `current` is the column's text ("" for NULL), `other` the
// other column's text (mode 7); nextNumber is used and stepped by modes 2 and 3.
ReplaceOutcome ReplaceFieldValue(const ReplaceRequest &req, const QString &current,
                                 const QString &other, ReplaceColumnKind kind, int &nextNumber);

// Replaces the column in the one row of tableName whose key equals the key of the grid's current
// row (DM->ClientDataSet1); the row is read into DM->TmpClientDataSet2, posted and applied.
// Nothing happens when the row is gone. changedCount grows by one for a row whose value changed
// (modes 0, 2, 3 and 7 count every row); nextNumber steps in modes 2 and 3. A value that does not
// suit the column throws DbError (the caller counts it and goes on).
// What a run over many rows keeps from one row to the next: the row's SELECT, prepared once.
class TRecordReplaceRun {
public:
    TRecordReplaceRun();
    ~TRecordReplaceRun();
    TRecordReplaceRun(const TRecordReplaceRun &) = delete;
    TRecordReplaceRun &operator=(const TRecordReplaceRun &) = delete;

private:
    friend void ReplaceFieldInRecord(int &, int &, const QString &, const QString &, const QString &,
                                     const QString &, const QString &, const QString &, int, TRecordReplaceRun *);
    std::unique_ptr<PreparedStatement> select_;
};

// run: the run the row belongs to (null: a row on its own).
void ReplaceFieldInRecord(int &changedCount, int &nextNumber, const QString &tableName,
                          const QString &substring, const QString &keyField,
                          const QString &otherField, const QString &value,
                          const QString &fieldName, int mode, TRecordReplaceRun *run = nullptr);

// Replaces the column in every row that whereText selects ("" or " WHERE ..." from the window's
// query builder) with one UPDATE, for modes 0, 7, 9 and 10; the value is bound, the table and
// column names are checked against the database. Returns the rows changed; database errors and
// other modes throw DbError.
int ReplaceFieldInTable(int mode, const QString &fieldName, const QString &value,
                        const QString &whereText, bool isNumeric, bool isDate,
                        const QString &tableName, const QString &substring,
                        const QString &otherField);
