#pragma once
// The one way a window opens the report or label designer: it hands over its query, key, sort
// and current row, the category and the template chosen in its list, and gets its grid back live
// whatever the designer does. Table windows, the loans and history windows, the statistics window
// and the main window all call OpenDesigner; none repeats its steps.
#include <QString>
#include <functional>

#include "core/widgets/childwindows.h"

class ClientDataSet;

// What of its sort a caller hands over.
enum class TDesignerSort {
    None,       // no sort columns (kits, statistics, the main window)
    FieldsOnly, // the sort columns without the current row's value (the inventory window)
    Both,       // the sort columns and the current row's value of the first one
};

// One caller's row of the calling protocol.
struct TDesignerCall {
    bool Labels = false; // the label designer, else the report designer
    // The text chosen in the caller's list: a template file name or "NEW REPORT" / "NEW LABELS".
    // Nothing chosen opens nothing, unless NoTemplate.
    QString Chosen;
    // The statistics window has no template list: it opens the designer with no template.
    bool NoTemplate = false;
    QString Category;
    // The caller's current query without paging. Its select list becomes "SELECT * ", unless
    // KeepQuery: then it is handed over as it stands (the kits' join, the loans window's fine
    // summary, a statistic, the main window's query of a category).
    QString Query;
    bool KeepQuery = false;
    QString KeyField; // "" passes no key
    TDesignerSort Sort = TDesignerSort::Both;
    // The loans window orders its query descending: a sort taken from its ORDER BY is handed over
    // as descending.
    bool OrderByIsDescending = false;
    // The caller's further mode fields (HidePrintMarkers, SelectAllFields, IsFromMainWindow, the
    // barcode-label flags); the routine fills the query, key, sort, category, template and dataset.
    TChildModes Modes;
    // Refills the caller's report and label lists after the designer has closed (it may have saved
    // or deleted templates).
    std::function<void()> ReloadLists;
};

// Opens the designer modally, without owner, on DM->TmpClientDataSet. While it is open the
// caller's grid dataset has its controls disabled and its Tag set to 1 (the caller's scroll
// handlers stay quiet); afterwards, and also when anything on the way throws, the designer is
// freed, the Tag is 0 and the controls are enabled again. Returns the designer's modal result;
// Rejected without doing anything when nothing is chosen (and a template is asked for) or the
// designer is not there.
int OpenDesigner(ClientDataSet &gridData, const TDesignerCall &call);

// The modes OpenDesigner hands to the designer, for the caller's grid in its current row.
TChildModes DesignerModes(ClientDataSet &gridData, const TDesignerCall &call);
