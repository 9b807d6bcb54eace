// The steps of the main window that its counters, statistics pane, start messages, report and
// label lists, database list and start-up login provide. Until those are part of the program the
// steps keep the window's state consistent and do nothing else.
#include "admin/adminform.h"

#include <QComboBox>
#include <QTableView>
#include <QTimer>

#include "core/datamod.h"

void TAdminForm::RefreshStatistics() { emit StatisticsRefreshed(); }

void TAdminForm::ShowStartMessages() {}

void TAdminForm::LoadReportLists() {}

void TAdminForm::LoadLabelLists() {}

void TAdminForm::LoadLibraryCombo()
{
    LibraryCombo->clear();
    LibraryCombo->addItems(DM->LibNameList);
}

void TAdminForm::DetachStatGrid() { StatGrid->setModel(nullptr); }

void TAdminForm::Timer2Timer()
{
    Timer2->stop();
    Timer4->start();
}
