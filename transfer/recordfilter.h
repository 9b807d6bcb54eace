#pragma once
// The record filter of the source table: one field compared with one value. It is one predicate
// for the source grid and for the import loop, so that the records shown, the total counted and
// the records imported are the same ones.
#include <QString>

class DbaseTable;

struct TRecordFilter {
    enum class Compare { Less, Equal, Greater, Contains };
    bool Active = false;
    int Field = -1;   // position in the table
    Compare Op = Compare::Equal;
    QString Value;
};

// Whether the filter accepts the record (always, while the filter is off). A number field (N, F
// and level 7's number types) is compared as a number with the value read as a number (0 when it
// is none; a blank field counts 0); any other field by its text, exactly and case-sensitively by
// character codes; "Contains" looks for the value in the field's text, whatever the type. A field
// position outside the table filters nothing.
bool Table2FilterRecord(const DbaseTable &table, int record, const TRecordFilter &filter);

// The records the filter accepts (all of them while it is off).
int AcceptedRecordCount(const DbaseTable &table, const TRecordFilter &filter);
