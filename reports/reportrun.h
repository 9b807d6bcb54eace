#pragma once
// Running a report's query for a preview or print on the worker thread while "Preparing
// Database..." counts the time: the designers' field list and quick preview as well as a full
// run, so that no query of theirs keeps the program from answering. Both designers use it; the
// query text itself is made by PrepareReportQuery.
#include <QString>
#include <functional>
#include <stdexcept>

#include "reports/model/reportquery.h"
#include "reports/model/reportfields.h"

class ClientDataSet;
class QWidget;

extern const char *const kReportNotCreated;

struct TReportRun {
    QString SQLQuery;      // the report's current query; "" runs nothing
    TSelectRewrite Select; // the select list, Group By and narrowing
    TTableColumnsLookup Columns;
    bool QuickPreview = false;
    QWidget *Owner = nullptr; // the designer: owns the progress window
    // The message of a failure ("Report could not be created" unless set).
    QString ErrorText;
    // Loads the field list again after a failure (the designer's field-list step).
    std::function<void()> LoadFieldList;
};

// The user stopped a report's query with the status window's "Cancel".
class TReportQueryCancelled : public std::runtime_error {
public:
    TReportQueryCancelled() : std::runtime_error("The query was cancelled.") {}
};

// Fills DM->TmpClientDataSet with the rows of query on the worker thread. A query that takes more
// than a moment shows "Preparing Database..." with its "Cancel" over owner, which takes no input
// until the worker has finished; the event loop runs meanwhile. The dataset's controls hear from
// it once it has finished. Throws DbError when the query
// fails and TReportQueryCancelled when the user cancelled it; the dataset is closed then.
// columnsOnly: the dataset gets the query's columns and no row; the query is prepared, not run.
void FillReportDataSet(const QString &query, QWidget *owner, bool columnsOnly = false);

// Fills DM->TmpClientDataSet with the report's rows. Its controls stay disabled while it fills, so
// no signal of the worker thread reaches a control. A query that fails gives the "Report could
// not be created" message and reloads the field list; returns false then. A query the user
// cancelled returns false without a word and sets *cancelled: nothing is to be printed.
// Every query runs read-only; a statement that is no query is refused.
bool RunReportQuery(const TReportRun &run, bool *cancelled = nullptr);

// The table columns as the program knows them (the open database's current list), for the
// select-list rewrite.
TTableColumnsLookup ProgramTableColumns();

// The designers' field-list step: prepares the one-row query (FieldListQuery) without running it
// and opens DM->TmpClientDataSet on its columns, with no row, on the worker thread
// (FillReportDataSet: a slow one under "Preparing Database..." over owner), and builds the list
// from them: the same list the row would give, at once on any table however it is sorted.
// An empty query runs nothing and lists what the dataset holds. Errors of the query reach the
// caller, and so does TReportQueryCancelled.
TReportFieldList LoadReportFieldList(const QString &query, bool hidePrintMarkers, QWidget *owner = nullptr);
