#pragma once
// Text the import changes on its way into the staging tables: a copy number off a title, so that
// copies of one title can become one item with copies; an address memo split into its columns.
#include <QString>
#include <optional>

// "Drill-2" and "Drill - 12" with the symbol "-", "Drill (3)" with "(", "Tool {5}" with "{": the
// title before the symbol, less one blank before it. Only when copy numbers are to be removed, the
// symbol is neither empty nor a single blank and the title holds it; any other title stays as it
// is ("Drill-", "Drill-x2", "-2"). Digits are ASCII digits of the decoded text.
QString RemoveCopySuffix(const QString &title, const QString &symbol, bool removeCopyNumbers);

// An address memo taken as lines: line 1 the first address line, line 2 the second when there are
// three lines or more; the city line (line 2 of two, else line 3) "City, ST ZIP". A part is empty
// (not set) when the memo does not give it; the caller writes the parts its target has.
struct SplitAddressParts {
    std::optional<QString> Address1, Address2, City, State, Zip;
};
SplitAddressParts SplitAddress(const QString &memo);
