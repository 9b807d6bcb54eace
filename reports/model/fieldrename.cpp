/*
 * Renames columns of a table in Firebird and carries the new names into the settings files and
 * templates that mention them. CheckColumnRenames turns two column lists of equal length into a
 * list of renames or a refusal; RenameTableColumns carries out such a list and does not check the
 * names again. TSettingsRewrite keeps the new file contents in temporary files, listed in staged_,
 * between Stage() and Commit(). The database transaction runs between those two calls, so an early
 * return lets the destructor remove the temporaries and leaves the old files in place.
 */
#include "reports/model/fieldrename.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/datamodule/dropdownlist.h"
#include "core/files/inifile.h"
#include "core/files/catalogues.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"
#include "core/values/names.h"
#include "core/db/transaction.h"
#include "reports/model/labelrec.h"
#include "reports/model/reporttemplate.h"

namespace {

// ASCII only, unlike QChar::isLetter(): an accented letter beside a name counts as a word
// boundary.
bool IsIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

const char *const kReservedNewNames[] = {"ID",        "IDNO",     "BOR_IDNO",  "ITEM_ID",   "ITEM_IDNO",
                                         "DATE_ADDED", "DATE_DELETED", "STATUS", "DATE_LOST", "I_BARCODE",
                                         "B_BARCODE", "PRINT",    "AUDIT",     "MISSING",   "BARCODE",
                                         "TYPE",      "PRINT_ITEM", "KIT_ID",  "KIT_ID_LOAN"};

// Holds all of kReservedNewNames and six names more: MAIN_CAL_ID, INVENTORY_IDNO, TECHNICIAN_IDNO,
// MAINT_CAL, MAINT_TYPE and CAL_TYPE. Those six may not be renamed, but another column may take
// such a name if the table does not have it yet.
const char *const kReservedFields[] = {"ID",         "IDNO",          "BOR_IDNO",        "ITEM_ID",   "ITEM_IDNO",
                                       "DATE_ADDED", "DATE_DELETED",  "STATUS",          "DATE_LOST", "I_BARCODE",
                                       "B_BARCODE",  "PRINT",         "AUDIT",           "MISSING",   "MAIN_CAL_ID",
                                       "INVENTORY_IDNO", "TECHNICIAN_IDNO", "MAINT_CAL", "MAINT_TYPE", "CAL_TYPE",
                                       "TYPE",       "BARCODE",       "PRINT_ITEM",      "KIT_ID",    "KIT_ID_LOAN"};

// Firebird 3's reserved words: a column of such a name must be quoted in every statement.
const char *const kSqlReservedWords[] = {
    "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH",
    "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK",
    "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP", "COVAR_SAMP",
    "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END",
    "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN",
    "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER",
    "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG",
    "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT", "NULL",
    "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER",
    "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "REAL", "RECORD_VERSION", "RECREATE",
    "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE",
    "REGR_SXX", "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT",
    "ROLLBACK", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET", "SIMILAR",
    "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME",
    "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING",
    "UPPER", "USER", "USING", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP", "VARCHAR", "VARIABLE", "VARYING", "VIEW",
    "WHEN", "WHERE", "WHILE", "WITH", "YEAR"};

// N is deduced from the array, so a list can grow without a count to keep in step. The comparison
// is exact; a caller that wants to ignore case has to convert the name first.
template <size_t N>
bool InList(const char *const (&list)[N], const QString &name)
{
    for (const char *entry : list)
        if (name == QLatin1String(entry))
            return true;
    return false;
}

// Firebird 3 keeps identifiers of at most 31 bytes; upper case, because a quoted lower-case name
// could only be reached quoted again, and every query of the programs names columns bare.
bool IsUpperCaseIdentifier(const QString &name)
{
    // size() counts UTF-16 units, which equal bytes here because the loop below lets only ASCII
    // through. The first character must be a letter: "A_1" passes, "_A1" and "1A" do not.
    if (name.isEmpty() || name.size() > 31 || !(name[0] >= 'A' && name[0] <= 'Z'))
        return false;
    for (QChar c : name)
        if (!IsIdentifierChar(c) || (c >= 'a' && c <= 'z'))
            return false;
    return true;
}

QString RenameStatement(const QString &table, const TColumnRename &r)
{
    // The arg() with three arguments fills the places in one pass, so a "%1" inside a name is not
    // expanded again.
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3")
        .arg(QuoteIdentifier(table), QuoteIdentifier(r.OldName), QuoteIdentifier(r.NewName));
}

// A catalogue key is only ever a template's file name; one with a folder part would reach files
// outside the settings folder.
bool IsPlainTemplateName(const QString &name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && !name.startsWith("..");
}

} // namespace

// Goes through the text once from left to right and does not look at its own output again, so a
// new name that contains the old one cannot loop. With NAME to TITLE, "NAME,NAME_2" becomes
// "TITLE,NAME_2": the second hit is followed by "_" and is copied unchanged.
QString ReplaceWholeWord(const QString &text, const QString &oldName, const QString &newName)
{
    if (text.isEmpty() || oldName.isEmpty() || newName.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(oldName, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype end = at + oldName.size();
        // The neighbours are read from the original text, not from out. The start and the end of
        // the text count as boundaries.
        const bool joined = (at > 0 && IsIdentifierChar(text[at - 1])) || (end < text.size() && IsIdentifierChar(text[end]));
        out += QStringView(text).mid(from, at - from);
        out += joined ? oldName : newName;
        // Skipping a joined hit as a whole loses nothing for a name made of identifier characters:
        // a hit that began inside it would have such a character before it and be joined too.
        from = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ApplyRenames(QString text, const QList<TColumnRename> &renames)
{
    // A later rename sees the result of the earlier ones: A to B followed by B to C would turn A
    // into C. CheckColumnRenames refuses a new name that a current column has, so its lists hold
    // no such chain.
    for (const TColumnRename &r : renames)
        text = ReplaceWholeWord(text, r.OldName, r.NewName);
    return text;
}

bool IsReservedNewFieldName(const QString &name) { return InList(kReservedNewNames, name); }

bool IsReservedField(const QString &name) { return InList(kReservedFields, name); }

// Ignores case, unlike the two tests above, as bare SQL words do.
bool IsSqlReservedWord(const QString &name) { return InList(kSqlReservedWords, name.toUpper()); }

QStringList RenamableTables(bool mainCali)
{
    QStringList tables{"BORROWERS", "FINES", "INVENTORY", "ITEMS", "LOAN", "RESERVE"};
    if (mainCali)
        tables << QStringLiteral("MAIN_CAL");
    return tables;
}

QStringList TwinTables(const QString &table)
{
    if (table == QLatin1String("BORROWERS"))
        return {"BORROWERS_NEW", "BORROWERS_OLD"};
    // Both tables share these twins, so a twin need not have a given column of either;
    // RenameTableColumns looks before it renames.
    if (table == QLatin1String("INVENTORY") || table == QLatin1String("ITEMS"))
        return {"INVENTORY_NEW", "INVENTORY_LOST"};
    if (table == QLatin1String("LOAN"))
        return {"OLD_LOANS"};
    return {};
}

// The lists are matched by position: {NAME, CITY} against {NAME, TOWN} gives the one rename CITY
// to TOWN. An empty result means accepted, also when nothing differs and the list stays empty.
// renames may be null when just the verdict is wanted.
QString CheckColumnRenames(const QStringList &current, const QStringList &proposed, QList<TColumnRename> *renames)
{
    // Cleared first, so that a refusal leaves an empty list and not one from an earlier call.
    if (renames)
        renames->clear();
    if (current.size() != proposed.size())
        return QStringLiteral("ERROR! Wrong file format.");
    QList<TColumnRename> found;
    // Starts with the current names, including those about to be given up: NAME to CITY is refused
    // even if CITY to TOWN is proposed too. Accepted new names are added below, which catches two
    // columns asking for the same one.
    QSet<QString> taken(current.begin(), current.end());
    for (qsizetype i = 0; i < current.size(); ++i) {
        const QString &oldName = current[i];
        const QString &newName = proposed[i];
        if (oldName == newName)
            continue;
        const QString which = QStringLiteral("Field %1 cannot be renamed to \"%2\": ").arg(oldName, newName);
        if (IsReservedField(oldName))
            return which + QStringLiteral("This is a reserved field and cannot be renamed.");
        if (!IsUpperCaseIdentifier(newName))
            return which + QStringLiteral("a field name is made of upper-case letters, digits and \"_\", begins with a "
                                          "letter and has at most 31 characters.");
        // The exact comparison is enough here, because the test above has let only upper-case
        // names through.
        if (IsReservedNewFieldName(newName))
            return which + QStringLiteral("This is a reserved word and cannot be used.");
        if (IsSqlReservedWord(newName))
            return which + QStringLiteral("it is a reserved word of the database.");
        if (taken.contains(newName))
            return which + QStringLiteral("another field has that name.");
        taken.insert(newName);
        found.append({oldName, newName});
    }
    if (renames)
        *renames = found;
    return QString();
}

// Touches no file. dbDir is put before the file names as it stands, so it has to end with a
// separator.
TSettingsRewrite::TSettingsRewrite(const QString &dbDir, const QList<TColumnRename> &renames, const QString &table)
    : dbDir_(dbDir), renames_(renames), table_(table)
{
}

TSettingsRewrite::~TSettingsRewrite() { Discard(); }

// Empty again after Commit() or Discard(), so it has to be asked before them.
QStringList TSettingsRewrite::StagedTargets() const
{
    QStringList targets;
    for (const Staged &s : staged_)
        targets << s.Target;
    return targets;
}

bool TSettingsRewrite::Stage()
{
    // Drops what an earlier call staged; otherwise a target could be listed twice and the older
    // temporary would still be in the list.
    Discard();
    error_.clear();
    const bool webColumns = table_.isEmpty() || table_ == QLatin1String(names::Items)
                            || table_ == QLatin1String(names::Inventory);
    // The chain stops at the first failure, so error_ describes that file and the later ones are
    // not read. "true" marks the two files whose keys must stay as they are.
    const bool ok = StageText(dbDir_ + "stat.ini", false) && StageText(dbDir_ + QLatin1String(names::SearchIni), false)
                    && StageText(dbDir_ + "custview.ini", true) && StageText(dbDir_ + "filters.ini", true)
                    && StageTemplates(dbDir_ + "reports.ini", QStringLiteral(".rpt"))
                    && StageTemplates(dbDir_ + "labels.ini", QStringLiteral(".lab"))
                    && (!webColumns || (StageText(dbDir_ + QLatin1String(names::SearchFieldsIni), false)
                                        && StageText(dbDir_ + QLatin1String(names::WebSearchColumnsFile), false)));
    if (!ok)
        Discard();
    return ok;
}

// Returns true when there is nothing to do as well as when the file was staged; false means that a
// needed temporary could not be written.
bool TSettingsRewrite::StageText(const QString &path, bool valuesOnly)
{
    bool readOk = false;
    const QStringList lines = ReadTextLines(path, &readOk);
    if (!readOk)
        return true;
    QStringList rewritten;
    rewritten.reserve(lines.size());
    for (const QString &line : lines) {
        // The first "=" divides key and value; later ones belong to the value. With NAME to TITLE,
        // "NAME=NAME=5" becomes "NAME=TITLE=5" when valuesOnly is set, and a line without "=" is
        // kept.
        const qsizetype eq = line.indexOf('=');
        if (!valuesOnly)
            rewritten << ApplyRenames(line, renames_);
        else if (eq < 0)
            rewritten << line;
        else
            rewritten << line.left(eq + 1) + ApplyRenames(line.mid(eq + 1), renames_);
    }
    if (rewritten == lines)
        return true;
    return StageBytes(path, (rewritten.join('\n') + '\n').toUtf8());
}

// The keys of the catalogue's sections name the templates. A ".rpt" is rewritten as text; a ".lab"
// is loaded as a record, changed in the texts that can name columns and stored again.
bool TSettingsRewrite::StageTemplates(const QString &catalogue, const QString &ext)
{
    if (!QFileInfo::exists(catalogue))
        return true;
    const TIniFile ini(catalogue);
    QStringList seen;
    for (const QString &section : ini.ReadSections()) {
        for (const auto &[name, value] : ini.ReadSectionLines(section)) {
            Q_UNUSED(value);
            if (!IsPlainTemplateName(name))
                continue;
            const QString path = dbDir_ + ChangeFileExt(name, ext);
            // Paths are remembered because a template may be listed in several sections, and a
            // second pass would stage the same target again.
            if (seen.contains(path) || !QFileInfo(path).isFile())
                continue;
            seen << path;
            if (ext == QLatin1String(".rpt")) {
                if (!StageText(path, false))
                    return false;
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            TLabelRec rec;
            // A damaged template is passed over, as the label designer could not open it either.
            if (!rec.Load(file.readAll()))
                continue;
            const TLabelRec before = rec;
            for (QString &field : rec.fields)
                field = ApplyRenames(field, renames_);
            for (QString *text : {&rec.SQL, &rec.HiddenQuery, &rec.Bar_FieldName})
                *text = ApplyRenames(*text, renames_);
            // Compares the texts and not the stored bytes, so a template that names none of the
            // columns is not written again.
            if (rec.fields == before.fields && rec.SQL == before.SQL && rec.HiddenQuery == before.HiddenQuery
                && rec.Bar_FieldName == before.Bar_FieldName)
                continue;
            // The format cuts texts at 255 bytes; a query cut short could select other rows.
            for (const QString &text : QStringList{rec.SQL, rec.HiddenQuery, rec.Bar_FieldName} + rec.fields) {
                // A longer name can push a text over the limit: a query of 250 bytes in which a
                // name of 4 letters becomes one of 10 grows to 256. The refusal makes Stage()
                // fail, and so stops the whole rename before the first statement.
                if (!TLabelRec::FitsText(text)) {
                    error_ = QStringLiteral("ERROR! The label template %1 would hold a text longer than %2 bytes.")
                                 .arg(path)
                                 .arg(TLabelRec::MaxTextBytes);
                    return false;
                }
            }
            if (!StageBytes(path, rec.Store()))
                return false;
        }
    }
    return true;
}

bool TSettingsRewrite::StageBytes(const QString &path, const QByteArray &bytes)
{
    // Created beside the target so that both lie on the same file system; rename(2) cannot move a
    // file to another one.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    // The file has to outlive this object. From here on it is removed by hand below, or by
    // Commit() or Discard() through staged_.
    temp.setAutoRemove(false);
    const bool opened = temp.open();
    // flush() brings out a full disk now, while the rename can still be called off, and not after
    // the database commit. The error is looked at once more after close().
    const bool written = opened && temp.write(bytes) == bytes.size() && temp.flush();
    if (opened) {
        const QString tempName = temp.fileName();
        temp.close();
        if (written && temp.error() == QFileDevice::NoError) {
            // QTemporaryFile creates files that only their owner can read. Without the old file's
            // permissions, other accounts could lose access once it is replaced.
            QFile::setPermissions(tempName, QFileInfo(path).permissions());
            staged_.append({path, tempName});
            return true;
        }
        QFile::remove(tempName);
    }
    error_ = QStringLiteral("ERROR! Could not write %1: %2").arg(path, temp.errorString());
    return false;
}

// A file that cannot be replaced does not stop the others: by now the database has the new names,
// and as many files as possible should follow.
QStringList TSettingsRewrite::Commit()
{
    QStringList failed;
    for (const Staged &s : staged_) {
        // rename(2) replaces the old file in one step: a reader sees the old file or the new one.
        if (std::rename(QFile::encodeName(s.Temp).constData(), QFile::encodeName(s.Target).constData()) != 0) {
            QFile::remove(s.Temp);
            failed << s.Target;
        }
    }
    // Leaves nothing for the destructor to remove.
    staged_.clear();
    return failed;
}

void TSettingsRewrite::Discard()
{
    for (const Staged &s : staged_)
        QFile::remove(s.Temp);
    staged_.clear();
}

TColumnRenameResult RenameTableColumns(TDM &dm, const QString &table, const QList<TColumnRename> &renames,
                                       const QString &dbDir, const std::function<void()> &beforeCommit)
{
    TColumnRenameResult result;
    // An empty list gives Done false with an empty Error, so Done alone does not tell a failure.
    if (renames.isEmpty())
        return result;
    DbConnection &conn = dm.SQLQueryConnection1;

    // Lives outside the try block, so its destructor clears the staged files on every return
    // before Commit(). Staging comes first so that a file problem shows before the database is
    // touched.
    TSettingsRewrite files(dbDir, renames, table);
    if (!files.Stage()) {
        result.Error = files.Error();
        return result;
    }

    QStringList notes;
    try {
        // The twins' columns as they are now; a twin lacking a column is left out of its rename.
        QList<QStringList> twinColumns;
        const QStringList twins = TwinTables(table);
        for (const QString &twin : twins)
            twinColumns << conn.TableColumns(twin);

        // The error returns below leave this scope without Commit(), which gives up the statements
        // run so far.
        TransactionScope scope(conn);
        for (const TColumnRename &r : renames) {
            // Caught apart from the outer handler to name the column. A refusal by the main table
            // ends the whole rename, while a refusal by a twin is just noted in SkippedTwins.
            try {
                dm.DeleteOrUpdateQuery(RenameStatement(table, r));
            } catch (const DbError &e) {
                result.Error = QStringLiteral("ERROR! Field %1 of %2 could not be renamed to %3.\n%4")
                                   .arg(r.OldName, table, r.NewName, e.Message());
                return result;
            }
            notes << r.OldName + "->" + r.NewName;
            for (qsizetype t = 0; t < twins.size(); ++t) {
                const QString skipped = twins[t] + '.' + r.OldName;
                if (!twinColumns[t].contains(r.OldName)) {
                    // A twin with no columns at all is passed over without a note. So is a column
                    // of ITEMS that the twin lacks, since the twins need not carry the item
                    // copies' columns.
                    if (!twinColumns[t].isEmpty() && table != QLatin1String("ITEMS"))
                        result.SkippedTwins << skipped;
                    continue;
                }
                try {
                    // A refused statement is undone alone; the transaction goes on.
                    dm.DeleteOrUpdateQuery(RenameStatement(twins[t], r));
                } catch (const DbError &) {
                    result.SkippedTwins << skipped;
                }
            }
        }
        // For example "CITY->TOWN; not in BORROWERS_OLD.CITY": the skipped entries carry the old
        // column name.
        QString note = notes.join(", ");
        if (!result.SkippedTwins.isEmpty())
            note += QStringLiteral("; not in ") + result.SkippedTwins.join(", ");
        dm.AddToLog(QStringLiteral("Field Names changed"), table, note.left(1000));
        // A DbError thrown here is handled like a failed statement: no commit, and the files stay
        // as they were.
        if (beforeCommit)
            beforeCommit();
        scope.Commit();
    } catch (const DbError &e) {
        result.Error = QStringLiteral("ERROR! The fields of %1 could not be renamed.\n%2").arg(table, e.Message());
        return result;
    }
    // Set before the files are replaced: from here on the new names are in the database, and later
    // trouble is reported in FilesNotReplaced or Warning, not in Error.
    result.Done = true;

    result.FilesNotReplaced = files.Commit();
    // Datasets write back only the columns their connection knows, so a list cached before the
    // rename would make them skip the renamed column without a word.
    for (DbConnection *c : {&dm.SQLConnection1, &dm.SQLQueryConnection1, &dm.TmpSQLConnection, &dm.BlankSQLConnection})
        c->ForgetSchema();
    DbConnection::ForgetSchemaEverywhere();
    // Runs after the schema caches are dropped, so that the lists are built from the new names. A
    // DbError becomes a warning because the rename can no longer be undone; if LoadFields() throws
    // it, the drop-down lists are not made again.
    try {
        dm.LoadFields();
        CreateDropdownFieldLists(dbDir);
    } catch (const DbError &e) {
        result.Warning = e.Message();
    }
    return result;
}
