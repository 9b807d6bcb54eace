// The desk's maintenance and calibration modes: the service pages, the certificate of the shown
// copy, the service data dialog that opens after a copy is shown in a service check-in mode, and
// the service steps written with check-out and check-in.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/maintinfoform.h"
#include "circulation/serviceboxes.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/filelinks.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/shell.h"

// Opening in a service mode: the status and type lists and the captions of the service pages.
void TCheckIOForm::PrepareServicePages()
{
    ServiceStatusList.clear();
    MaintTypeList.clear();
    if (!DM->IsMainCaliSystem)
        return;
    MaintBoxes->ShowColumnNames();
    CaliBoxes->ShowColumnNames();
    if (!IsServiceCheckIn())
        return;
    const auto distinct = [](const DeskQuery &q) {
        QStringList values;
        try {
            const QList<QVariantList> rows = DM->SQLConnection1.QueryRows(q.sql, q.params);
            for (const QVariantList &r : rows) {
                const QString v = r.value(0).toString();
                if (!v.isEmpty())
                    values << v;
            }
        } catch (const DbError &e) {
            ShowError(e.Message());
        }
        return values;
    };
    ServiceStatusList = distinct(deskqueries::ServiceStatuses());
    if (!IsCalibrationMode())
        MaintTypeList = distinct(deskqueries::MaintenanceTypes());
    (IsCalibrationMode() ? CaliBoxes : MaintBoxes)->SetPickLists(MaintTypeList, ServiceStatusList);
}

void TCheckIOForm::ShowCertificate() { ShowCertificateIn(CertImg, CertBoxes->Link1FileLbl, Session.I_CertLink); }

// The values reported for one tool never carry over to the next.
void TCheckIOForm::ClearServicePages()
{
    ShowCertificateIn(CertImg, CertBoxes->Link1FileLbl, {});
    MaintBoxes->Clear();
    CaliBoxes->Clear();
    CertBoxes->CertNoEdit->clear();
}

ServiceEntry TCheckIOForm::ShownServiceEntry() const
{
    const bool calibration = IsCalibrationMode();
    ServiceEntry entry = (calibration ? CaliBoxes : MaintBoxes)->Entry();
    if (calibration) {
        entry.certNo = CertBoxes->CertNoEdit->text();
        entry.certLink = Session.I_CertLink;
    }
    return entry;
}

void TCheckIOForm::RestartMaintCaliTimer()
{
    MaintCaliTimer->stop();
    MaintCaliTimer->start();
}

void TCheckIOForm::MaintCaliTimerTimer()
{
    MaintCaliTimer->stop();
    if (!DM->IsMainCaliSystem || !IsServiceCheckIn() || Session.I_Id.isEmpty())
        return;
    TMaintInfoForm form(this);
    form.IsCali = IsCalibrationMode();
    (form.IsCali ? form.Cali : form.Main)->SetPickLists(MaintTypeList, ServiceStatusList);
    const int result = DeskAskMaintInfo(form);
    if (result != QDialog::Accepted && result != TMaintInfoForm::ProcessResult)
        return;
    const ServiceEntry entry = form.Entry();
    (form.IsCali ? CaliBoxes : MaintBoxes)->SetEntry(entry);
    if (form.IsCali) {
        CertBoxes->CertNoEdit->setText(entry.certNo);
        Session.I_CertLink = form.I_CertLink;
        ShowCertificate();
    }
    // "OK && Process" processes the check-in at once.
    if (result == TMaintInfoForm::ProcessResult)
        RestartTimer3();
}

// ---- the service steps of check-out and check-in -------------------------------------------------

namespace {

QString MainCalName(const QString &standard) { return DM->GetFldName(names::MainCal, standard); }

ServiceItemColumns ItemServiceColumns(bool calibration)
{
    ServiceItemColumns c = ServiceItemColumns::Of(calibration);
    for (QString *column : {&c.state, &c.last, &c.next, &c.type, &c.day, &c.start, &c.failed, &c.result, &c.certLink})
        *column = DM->GetFldName(names::Items, *column);
    return c;
}

ServiceResult ResultOf(const ServiceEntry &entry, const ServiceSubject &subject, bool calibration)
{
    ServiceResult r;
    r.calibration = calibration;
    r.failed = entry.failed;
    r.result = entry.result;
    r.certLink = entry.certLink;
    r.history = ServiceHistoryRow(subject, entry, calibration, MainCalName);
    return r;
}

} // namespace

std::function<void(DbConnection &)> TCheckIOForm::ServiceOutWrites(const QList<ServiceSubject> &copies,
                                                                   std::function<void(DbConnection &)> before) const
{
    const bool calibration = IsCalibrationMode();
    const ServiceItemColumns columns = ItemServiceColumns(calibration);
    const QDate today = Clock::Today();
    QList<std::pair<QString, ServiceResult>> steps;
    for (ServiceSubject s : copies) {
        s.technicianIdno = Session.B_Idno;
        s.technicianName = Session.B_Name;
        s.technicianBarcode = Session.B_Barcode;
        s.dateOut = LoanDateDP->IsBlank() ? today : LoanDateDP->TheDate();
        s.timeOut = LoanTimeEd->text();
        s.in = Clock::Now();
        const ServiceEntry entry = ShownServiceEntry();
        steps.append({s.copyId, Session.IsInOut ? ResultOf(entry, s, calibration) : ServiceResult{}});
    }
    return [before = std::move(before), steps, columns, calibration, today, inOut = Session.IsInOut](DbConnection &c) {
        if (before)
            before(c);
        for (const auto &[copyId, result] : steps) {
            WriteServiceOut(c, columns, copyId, calibration, today);
            if (inOut)
                WriteServiceIn(c, columns, copyId, result, today);
        }
    };
}

std::function<void(DbConnection &, const ReturnedLoan &)> TCheckIOForm::ServiceInWrites(const QString &title) const
{
    const bool calibration = IsCalibrationMode();
    ServiceSubject subject;
    subject.title = title;
    subject.technicianIdno = Session.B_Idno;
    subject.technicianName = Session.B_Name;
    subject.technicianBarcode = Session.B_Barcode;
    const ServiceEntry entry = ShownServiceEntry();
    return [subject, entry, calibration,
            columns = ItemServiceColumns(calibration)](DbConnection &c, const ReturnedLoan &loan) {
        ServiceSubject s = subject;
        s.copyId = loan.copyId;
        s.idno = loan.itemIdno;
        s.barcode = loan.barcode;
        s.dateOut = loan.loanDate;
        s.timeOut = loan.loanTime;
        s.in = Clock::Now();
        WriteServiceIn(c, columns, loan.copyId, ResultOf(entry, s, calibration), s.in.date());
    };
}

void TCheckIOForm::SwitchToServiceCheckIn()
{
    if (Session.IsInOut || !Session.IsServiceOut())
        return;
    Session.InitOp = Session.IsMaintenance() ? DeskMaintenanceIn : DeskCalibrationIn;
    const bool maint = Session.IsMaintenance();
    {
        const QSignalBlocker block(TopPg);
        TopPg->setTabVisible(DeskCheckIn, true);
        TopPg->setCurrentIndex(DeskCheckIn);
        TopPg->setTabVisible(DeskCheckOut, false);
    }
    TopPg->setTabText(DeskCheckIn, maint ? QStringLiteral("MAINTENANCE CHECK IN") : QStringLiteral("CALIBRATION CHECK IN"));
    PageControl1->setTabVisible(maint ? MaintenancePage : CalibrationPage, true);
    // The check-in's pick lists, as on opening in it.
    PrepareServicePages();
    UpdateDeskMode();
}

void TCheckIOForm::Link1BtnClick()
{
    const std::optional<QString> file = PickCertificateFile(this);
    if (!file)
        return;
    Session.I_CertLink = *file;
    ShowCertificate();
}

void TCheckIOForm::Link1ImgDblClick()
{
    const QString linked = GetFileNameFromLink(Session.I_CertLink);
    const QString file = linked.isEmpty() ? Session.I_CertLink : linked;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        ShellOpenUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    PageControl1->setCurrentIndex(CalibrationPage);
}
