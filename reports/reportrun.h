#pragma once
// Running a report's query for a preview or print: the quick preview's few rows directly, a full
// run on the worker thread while "Preparing Database..." counts the time. Both designers use it;
// the query text itself is made by PrepareReportQuery.
#include <QString>
#include <functional>

#include "reports/model/reportquery.h"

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

// Fills DM->TmpClientDataSet with the report's rows. Its controls stay disabled while it fills, so
// no signal of the worker thread reaches a control. A query that fails, directly or in the worker,
// gives the "Report could not be created" message and reloads the field list; returns false then.
// Every query runs read-only; a statement that is no query is refused.
bool RunReportQuery(const TReportRun &run);

// The table columns as the program knows them (the open database's current list), for the
// select-list rewrite.
TTableColumnsLookup ProgramTableColumns();
