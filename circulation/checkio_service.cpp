// The desk's maintenance and calibration modes: the service pages, the certificate of the shown
// copy and the service data dialog that opens after a copy is shown in a service check-in mode.
// Until the service steps are in place the pages stay empty.
#include <QLabel>
#include <QTimer>

#include "circulation/checkioform.h"

// Opening in a service mode: the status and type lists and the captions of the service pages.
void TCheckIOForm::PrepareServicePages() {}

void TCheckIOForm::ShowCertificate() { CertImg->clear(); }

void TCheckIOForm::ClearServicePages() { CertImg->clear(); }

void TCheckIOForm::RestartMaintCaliTimer()
{
    MaintCaliTimer->stop();
    MaintCaliTimer->start();
}

void TCheckIOForm::MaintCaliTimerTimer() { MaintCaliTimer->stop(); }
