#pragma once
// Turns the field texts of an imported record into the values of the staging table's columns:
// numbers read with the locale's separators, dates with the chosen format, texts with the
// replacement made and cut to the column's size. Also the column mapping from a first line of
// names and the check that memo values are enclosed in the memo delimiter.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/db/clientdataset.h"
#include "reports/model/delimitedtext.h"

struct TImportRecord;

struct TImportOptions {
    TDelimitedFormat Format;
    QString ReplaceText, ReplaceWith; // in text and memo values, letter case counting
    QString DateFormat;               // "dd/mm/yyyy" and the like
    bool BlankBarcodes = false;       // "Set BARCODE to blank"
};

// A date typed in a format of day ("d", "dd"), month ("m", "mm") and year ("yy", "yyyy") parts:
// day and month of one or two digits, a year of four digits, or of two digits within the hundred
// years from 50 before today; a time after a blank is ignored. Invalid when the text is no date.
QDate ParseImportDate(const QString &text, const QString &format, const QDate &today);
// The locale's short date format in the wizard's notation ("M/d/yyyy" gives "m/d/yyyy").
QString ImportDateFormatOfLocale();

class TImportConverter {
public:
    // mapping: for each file column, the dataset column it fills or -1; barcodeColumns: the
    // columns "Set BARCODE to blank" leaves empty (upper case).
    TImportConverter(ClientDataSet &ds, const QList<int> &mapping, const TImportOptions &options,
                     const QStringList &barcodeColumns, const QDate &today);

    // Sets the mapped columns of the dataset's record being appended; the reason when a value is
    // refused (a date that cannot be read, a text longer than its column), else empty.
    QString Fill(const TImportRecord &record);
    // The value a text gives in a column: null for an empty text, a number that is no number 0,
    // a text that is no date null. *shown (when given) gets the value as the preview shows it.
    QVariant Convert(int column, const QString &text, QString *shown = nullptr) const;
    // Whether the column is filled at all ("Set BARCODE to blank" skips the barcode columns).
    bool Skipped(int column) const;

private:
    QString Unquoted(const QString &text) const;
    ClientDataSet &ds_;
    QList<int> mapping_;
    TImportOptions options_;
    QList<bool> skipped_;
    QDate today_;
};

// The mapping of a first line of column names: each name, trimmed, looked up without regard to
// case; -1 for a name the table lacks, which goes into *unknown.
QList<int> MapColumnNames(const QStringList &names, const QStringList &fieldNames, QStringList *unknown);

// Whether a line has the memo delimiter where each mapped memo column's value begins (a line that
// ends before such a value passes). Separators inside delimited values are not counted.
bool MemoValuesDelimited(const QString &line, const QList<bool> &memoColumns, const TDelimitedFormat &format);
