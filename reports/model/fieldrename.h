#pragma once
// Renaming columns of a table together with its twin tables and the settings files that name
// them, without any window: the names are checked first, every changed file is staged beside its
// old one, the statements and the log row run in one transaction, and only after the commit do
// the staged files replace the old ones. A failure before the commit leaves database and files as
// they were. It lives beside the label record, whose ".lab" files it rewrites.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDM;

struct TColumnRename {
    QString OldName;
    QString NewName;
    bool operator==(const TColumnRename &) const = default;
};

// Replaces every case-sensitive occurrence of oldName that stands as a whole identifier (no ASCII
// letter, digit or "_" just before or after it) by newName; the text stays as it is when any of
// the three is empty.
QString ReplaceWholeWord(const QString &text, const QString &oldName, const QString &newName);
// Every rename applied in turn.
QString ApplyRenames(QString text, const QList<TColumnRename> &renames);

// Names no column may be renamed to, and columns that may not be renamed (compared exactly).
bool IsReservedNewFieldName(const QString &name);
bool IsReservedField(const QString &name);
// A reserved word of Firebird's SQL, which would need quoting everywhere the name is used.
bool IsSqlReservedWord(const QString &name);

// The tables offered for renaming, "MAIN_CAL" last when mainCali.
QStringList RenamableTables(bool mainCali);
// The tables whose columns follow a table's: "BORROWERS" gives its new and old borrowers.
// The item copies' columns reach a twin only where that twin has the column.
QStringList TwinTables(const QString &table);

// The renames a proposal asks for (the positions whose name differs), in column order, or the
// first reason to refuse them: a column whose name may not change, a new name that is no plain
// upper-case identifier of at most 31 characters, a reserved word, or a name that another
// column has now or another proposal takes (the renames run one by one, so a swap would
// collide). The message names the column.
QString CheckColumnRenames(const QStringList &current, const QStringList &proposed, QList<TColumnRename> *renames);

// The settings files of a settings folder that name columns, rewritten for a list of renames:
// "stat.ini" and "search.ini" whole, the values of "custview.ini" and "filters.ini", the report
// and label templates listed in "reports.ini" and "labels.ini", and the web search server's
// detail and searched columns ("searchf.ini", "isearch.txt") whole. Those two name only columns
// of a copy joined with its record, so they follow the renames of ITEMS and INVENTORY (or of any
// table when none is given): a borrower column of the same name stays theirs. Files that would
// not change are not touched; missing or unreadable ones are passed over.
class TSettingsRewrite {
public:
    TSettingsRewrite(const QString &dbDir, const QList<TColumnRename> &renames, const QString &table = {});
    ~TSettingsRewrite(); // removes what is still staged
    TSettingsRewrite(const TSettingsRewrite &) = delete;
    TSettingsRewrite &operator=(const TSettingsRewrite &) = delete;

    // Writes the new content of every changing file to a new file beside it. False (with
    // Error() naming the file, nothing left staged) when one cannot be written.
    bool Stage();
    // Each staged file replaces its old one by a rename; returns the files that kept their old
    // content because the rename failed.
    QStringList Commit();
    void Discard();

    QString Error() const { return error_; }
    // The files staged, in the order they will replace their old ones.
    QStringList StagedTargets() const;

private:
    struct Staged {
        QString Target;
        QString Temp;
    };
    bool StageText(const QString &path, bool valuesOnly);
    bool StageTemplates(const QString &catalogue, const QString &ext);
    bool StageBytes(const QString &path, const QByteArray &bytes);

    QString dbDir_;
    QList<TColumnRename> renames_;
    QString table_;
    QList<Staged> staged_;
    QString error_;
};

// What a rename did.
struct TColumnRenameResult {
    bool Done = false;           // committed
    QString Error;               // before the commit: the column or file and the database's text
    QStringList SkippedTwins;    // "TABLE.COLUMN" of twins that lack the column or refused it
    QStringList FilesNotReplaced; // settings files that kept their old content after the commit
    QString Warning;             // after the commit: the column lists could not be read again
};

// Renames the columns of table, its twins and the settings files of dbDir, all or nothing (see
// the top of this file), and writes the log row "Field Names changed" in the same transaction.
// After the commit every connection of dm forgets its cached columns, then the data module's
// column lists and the drop-down lists over dbDir are made again. beforeCommit (tests) runs
// inside the transaction after the last statement.
TColumnRenameResult RenameTableColumns(TDM &dm, const QString &table, const QList<TColumnRename> &renames,
                                       const QString &dbDir, const std::function<void()> &beforeCommit = {});
