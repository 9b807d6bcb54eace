#pragma once
// Steps the report designer and the label designer share beside their frame (reports/designerform.h):
// the custom views' queries and names, a description made one line for its catalogue, a saved
// template's place in the template list, and the caller's part of a query run.
#include <QString>

#include "reports/reportrun.h"

class QComboBox;
class QWidget;

// The query of a saved custom view ("" when there is none of that name).
QString CustomViewSQL(const QString &name);
// What a designer without a query of its caller works on at first: the inventory.
QString NewReportQuery();
// The custom views' names, none chosen.
void FillCustomViewList(QComboBox *views);
// Catalogue lines hold one line: every line break becomes a blank.
QString DescriptionLine(QString text);
// The name is listed (added when missing) and chosen, without a change signal.
void SelectSavedTemplate(QComboBox *templates, const QString &name);

struct TDesignerFields;

// A designer's query run over its caller's rows: the caller's query, key and sort, the program's
// table columns; the designer adds its own select list and markers.
TReportRun CallerReportRun(const QString &sqlQuery, const TDesignerFields &caller, bool fromCurrent,
                           bool quickPreview, QWidget *owner);
