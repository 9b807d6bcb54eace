#pragma once
// "Export" on a table window's "Miscellaneous" tab: the export window (reached through the window
// registry) gets every row of the window's search, on all pages, without order or row range.
// Disabled while the export window has no opener.
#include <QString>
#include <functional>

#include "tablewindow/tablemodule.h"

class QPushButton;

class TExportModule : public TTableModule {
public:
    using TTableModule::TTableModule;

    void Create() override;
    void Show() override;

    QPushButton *BitBtn16 = nullptr; // "Export"
    // The window's own export query, when its rows are not "SELECT *" over its FROM part (a
    // window over joined tables).
    std::function<QString()> Query;

    // The rows of the search the grid pages through: the window's FROM part and its LastWhere.
    QString ExportQuery() const;
    // BitBtn16 "Export" on the Miscellaneous tab.
    void BitBtn16Click();
};
