#pragma once
// Pieces the report designer and the label designer share: the template choice of their Main tab,
// their Database tab over the custom views, a description made one line for its catalogue, and a
// saved template's place in the template list.
#include <QString>

#include "reports/reportrun.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

struct TTemplateChoice {
    QLabel *CategoryLbl;
    QComboBox *TemplateCB;
    QLabel *DescLbl;
};
TTemplateChoice MakeTemplateChoice();

struct TDesignerDatabaseTab {
    QWidget *Tab;
    QComboBox *CustViewsCB;
    QPushButton *CustomViewsBtn;
    QPlainTextEdit *SQLQueryMemo; // read-only: the view's query
};
// `heading` (when given) stands above the view list.
TDesignerDatabaseTab MakeDesignerDatabaseTab(const QString &heading = QString());

// The query of a saved custom view ("" when there is none of that name).
QString CustomViewSQL(const QString &name);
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
