#pragma once
// The export's file writers, apart from the dialog: each row of a dataset goes to the file as it
// is read, so a unidirectional dataset over a query of a million rows exports without holding
// them. The file is a QSaveFile: an export stopped or failed on the way leaves the old file as it
// was.
#include <QChar>
#include <QList>
#include <QString>

#include "reports/model/delimitedtext.h"

#include <functional>

class ClientDataSet;

struct TExportTextSettings : TDelimitedFormat {
    TExportTextSettings() { MemoDelimiter = u'"'; } // round every memo value, never null
    bool Header = false; // the first line holds the column names
};

struct TExportResult {
    qint64 Rows = 0;
    int DelimiterHits = 0;
    int SeparatorHits = 0;
    bool Aborted = false;
    QString Error; // the query's or the file's error text; empty when none
    bool Finished() const { return !Aborted && Error.isEmpty(); }
    bool NeedsWarning() const { return DelimiterHits > 0 || SeparatorHits > 0; }
};

// Called with the rows written so far, at most every progressMs (100 ms for the dialog); returning
// false stops the run after the row in work.
using TExportProgress = std::function<bool(qint64 rows)>;

// The text file's name: the extension replaced by ".txt", and expimpDir (ending in "/") put in
// front of a name without a folder.
QString ExportTextFileName(const QString &name, const QString &expimpDir);

// The text of one line's value: the delimiter round it when set, a delimiter inside doubled (so
// that the text import reads it back); with no delimiter the value is raw and a separator or line
// break in it counts a separator hit. Memo values take the memo delimiter and their lines are
// joined by "\r\n".
QString ExportTextValue(const QString &value, bool memo, const TExportTextSettings &settings,
                        int *delimiterHits, int *separatorHits);

// The warning shown when the result counted hits, word for word.
QString ExportWarningText(const TExportResult &result);

// Writes the columns (by name, in this order) of every row of ds, from its first (a
// unidirectional dataset just opened stands on it), to fileName. Nothing is written when the
// separator is null or no column is given.
TExportResult WriteExportText(ClientDataSet &ds, const QStringList &columns,
                              const TExportTextSettings &settings, const QString &fileName,
                              const TExportProgress &progress = {}, int progressMs = 100);

// Every column and row of ds in our own XML layout:
//   <DATAPACKET><METADATA><FIELDS><FIELD name kind size/>...</FIELDS></METADATA>
//   <ROWDATA><ROW><COL name="...">text</COL>...</ROW>...</ROWDATA></DATAPACKET>
// a null value as <COL name="..." null="true"/>, an empty one as <COL name="..."></COL>.
TExportResult WriteExportXml(ClientDataSet &ds, const QString &fileName,
                             const TExportProgress &progress = {}, int progressMs = 100);
