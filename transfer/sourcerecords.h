#pragma once
// The source records an import walks: from its first record on, only those the record filter
// accepts, each made current in turn. The imports take their rows from it through the move run.
#include "tablewindow/moverun.h"
#include "transfer/recordfilter.h"

class DbaseTable;

class TSourceRecords : public TMoveRowSource {
public:
    // first: the record to start at (0-based among the table's records); total: what the progress
    // window counts as all.
    TSourceRecords(const DbaseTable &table, const TRecordFilter &filter, int first, int total);

    // Where an import starts: at the grid's current record (current, -1 for none) or else at the
    // first record the filter accepts, then startNumber - 1 accepted records further (a start
    // number of 0 or 1 moves nowhere). Past the last record: the table's record count.
    static int FirstRecord(const DbaseTable &table, const TRecordFilter &filter, int current, int startNumber);

    int Count() const override { return total_; }
    bool Next() override;
    // The current record, -1 before the first Next.
    int Record() const { return record_; }

private:
    static int NextAccepted(const DbaseTable &table, const TRecordFilter &filter, int from);

    const DbaseTable &table_;
    TRecordFilter filter_;
    int first_, total_;
    int record_ = -1;
};
