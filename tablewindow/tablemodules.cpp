// The modules a table window is made of, in the order they are told of the window's events. Each
// is made only when the instance's Settings.Modules has it.
#include "tablewindow/tablewindow.h"

#include "tablewindow/advancedsearch.h"
#include "tablewindow/defaultsort.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/exportmodule.h"
#include "tablewindow/gridfieldlists.h"
#include "tablewindow/importtab.h"
#include "tablewindow/movetab.h"
#include "tablewindow/picturepane.h"
#include "tablewindow/printmarkers.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/recordtools.h"
#include "tablewindow/recordviewpane.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"

void TTableWindow::CreateModules()
{
    auto add = [this](TModule flag, auto make) {
        if (Settings.Has(flag))
            AddModule(make());
    };

    // ---- searching and showing: search panel, advanced search, saved searches, default sort,
    // record view, picture pane ----
    add(TModule::SearchPanel, [this] { return std::make_unique<TSearchPanel>(*this); });
    add(TModule::AdvancedSearch, [this] { return std::make_unique<TAdvancedSearch>(*this); });
    add(TModule::SavedSearches, [this] { return std::make_unique<TSavedSearches>(*this); });
    add(TModule::DefaultSort, [this] { return std::make_unique<TDefaultSort>(*this); });
    add(TModule::RecordView, [this] { return std::make_unique<TRecordViewPane>(*this); });
    add(TModule::PicturePane, [this] { return std::make_unique<TPicturePane>(*this); });

    // ---- editing: quick edit and quick add, record buttons, record tools, print markers,
    // Delete ALL ----
    if (Settings.Has(TModule::QuickEdit) || Settings.Has(TModule::QuickAdd))
        AddModule(std::make_unique<TQuickPanes>(*this));
    add(TModule::RecordButtons, [this] { return std::make_unique<TRecordButtons>(*this); });
    add(TModule::RecordTools, [this] { return std::make_unique<TRecordTools>(*this); });
    add(TModule::PrintMarkers, [this] { return std::make_unique<TPrintMarkers>(*this); });
    add(TModule::DeleteAll, [this] { return std::make_unique<TDeleteAll>(*this); });

    // ---- handing over: field replace, export, report and label lists ----
    add(TModule::Replace, [this] { return std::make_unique<TReplaceModule>(*this); });
    add(TModule::Export, [this] { return std::make_unique<TExportModule>(*this); });
    add(TModule::ReportLists, [this] { return std::make_unique<TReportListsModule>(*this); });

    // ---- the staging windows: import tab, move tab ----
    add(TModule::ImportTab, [this] { return std::make_unique<TImportTab>(*this); });
    if (Settings.MoveTab != TMoveTabMode::None)
        add(TModule::MoveTab, [this] { return std::make_unique<TMoveTab>(*this); });

    // ---- grid field lists ----
    add(TModule::GridFieldLists, [this] { return std::make_unique<TGridFieldLists>(*this); });
}
