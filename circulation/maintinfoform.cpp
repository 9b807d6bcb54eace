#include "circulation/maintinfoform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/datamod.h"
#include "core/filelinks.h"
#include "core/names.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/filedialogs.h"

void AcceptDigitsOnly(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void ShowCertificateIn(QLabel *picture, QLabel *fileName, const QString &link)
{
    picture->clear();
    if (fileName)
        fileName->clear();
    if (link.isEmpty())
        return;
    const QString image = GetImageNameFromLink(link);
    QPixmap pixmap;
    if (!image.isEmpty() && QFileInfo::exists(image) && pixmap.load(image, "JPG"))
        picture->setPixmap(pixmap);
    const QString file = GetFileNameFromLink(link);
    if (fileName)
        fileName->setText(QFileInfo(file.isEmpty() ? link : file).fileName());
}

std::optional<QString> PickCertificateFile(QWidget *parent)
{
    const QString chosen = GetOpenFileName(
        parent, {}, DM->CertificatesFolder,
        QStringLiteral("PDF Files|*.pdf|HTML Files|*.html|HTM Files|*.htm|DOC Files|*.doc|DOCX Files|*.docx|TXT "
                       "Files|*.txt|All Files|*.*"));
    if (chosen.isEmpty())
        return std::nullopt;
    const QFileInfo info(chosen);
    if (!info.isFile())
        return QString();
    DM->CertificatesFolder = info.absolutePath() + QLatin1Char('/');
    return info.absoluteFilePath();
}

namespace {

QLineEdit *Edit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPlainTextEdit *Memo(QWidget *parent, const QString &name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setFixedHeight(56);
    return m;
}

} // namespace

TMaintInfoForm::Page TMaintInfoForm::BuildPage(const QString &title, bool maintenance)
{
    const QString p = maintenance ? QStringLiteral("Main") : QStringLiteral("Cali");
    Page g;
    g.page = new QWidget(PageControl);
    auto *form = new QFormLayout(g.page);
    const auto row = [&](const QString &caption, const char *column, QWidget *box) {
        auto *label = new QLabel(caption, g.page);
        label->setBuddy(box);
        form->addRow(label, box);
        g.labels << qMakePair(label, QString::fromLatin1(column));
    };
    if (maintenance) {
        MainTypeCB = new QComboBox(g.page);
        MainTypeCB->setObjectName(QStringLiteral("MainTypeCB"));
        MainTypeCB->setEditable(true);
        MainTypeCB->setInsertPolicy(QComboBox::InsertAlphabetically);
        row(QStringLiteral("Maintenance Type:"), "MAINT_TYPE", MainTypeCB);
    }
    g.failed = new QCheckBox(QStringLiteral("Failed"), g.page);
    g.failed->setObjectName(p + QStringLiteral("FailedCB"));
    form->addRow(g.failed);
    row(QStringLiteral("Why Failed :"), "RESULT", g.whyFailed = Edit(g.page, p + QStringLiteral("WhyFailedEdit")));
    g.status = new QComboBox(g.page);
    g.status->setObjectName(p + QStringLiteral("StatusCB"));
    g.status->setEditable(true);
    row(QStringLiteral("User1 :"), "USER1", g.status);
    row(QStringLiteral("Note 1:"), "NOTE1", g.note1 = Edit(g.page, p + QStringLiteral("Note1Edit")));
    row(QStringLiteral("Cost:"), "COST", g.cost = Edit(g.page, p + QStringLiteral("CostEdit")));
    AcceptDigitsOnly(g.cost);
    row(QStringLiteral("Note 2:"), "NOTE2", g.note2 = Edit(g.page, p + QStringLiteral("Note2Edit")));
    row(QStringLiteral("Summary:"), "SUMMARY", g.summary = Memo(g.page, p + QStringLiteral("SummaryMemo")));
    for (int i = 0; i < 6; ++i) {
        static const char *const columns[] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6"};
        row(QStringLiteral("Text%1 :").arg(i + 1), columns[i],
            g.text[i] = Edit(g.page, p + QStringLiteral("Text%1Edit").arg(i + 1)));
    }
    g.date1 = new TDatePicker(g.page);
    g.date1->setObjectName(p + QStringLiteral("Date1DP"));
    g.date1->ClearDate();
    row(QStringLiteral("Date1 :"), "DATE1", g.date1);
    row(QStringLiteral("Number1 :"), "NUMBER1", g.number1 = Edit(g.page, p + QStringLiteral("Number1Edit")));
    AcceptDigitsOnly(g.number1);
    row(QStringLiteral("Memo1 :"), "MEMO1", g.memo1 = Memo(g.page, p + QStringLiteral("Memo1Memo")));
    PageControl->addTab(g.page, title);
    return g;
}

TMaintInfoForm::TMaintInfoForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MaintInfoForm"));
    setWindowTitle(QStringLiteral("Maintenance"));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);
    Main = BuildPage(QStringLiteral("Maintenance Data"), true);
    Cali = BuildPage(QStringLiteral("Calibration Data"), false);

    CertPage = new QWidget(PageControl);
    auto *cert = new QFormLayout(CertPage);
    Link1Img = new QLabel(CertPage);
    Link1Img->setObjectName(QStringLiteral("Link1Img"));
    Link1Img->setFixedSize(96, 96);
    Link1FileLbl = new QLabel(CertPage);
    Link1FileLbl->setObjectName(QStringLiteral("Link1FileLbl"));
    Link1Btn = new QPushButton(QStringLiteral("Select Certificate File"), CertPage);
    Link1Btn->setObjectName(QStringLiteral("Link1Btn"));
    CaliCertNoEdit = Edit(CertPage, QStringLiteral("CaliCertNoEdit"));
    auto *picture = new QVBoxLayout;
    picture->addWidget(Link1Img);
    picture->addWidget(Link1FileLbl);
    picture->addWidget(Link1Btn);
    cert->addRow(new QLabel(QStringLiteral("CALIBRATION CERTIFICATE :"), CertPage), picture);
    auto *certNoLabel = new QLabel(QStringLiteral("Calibration Certificate No :"), CertPage);
    cert->addRow(certNoLabel, CaliCertNoEdit);
    Cali.labels << qMakePair(certNoLabel, QStringLiteral("CERTIFICATENO"));
    PageControl->addTab(CertPage, QStringLiteral("Calibration Certificate"));
    connect(Link1Btn, &QPushButton::clicked, this, &TMaintInfoForm::Link1BtnClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    ProcessBtn = new QPushButton(QStringLiteral("OK && Process"), this);
    ProcessBtn->setDefault(true);
    for (QPushButton *b : {OKBtn, CancelBtn, ProcessBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ProcessBtn, &QPushButton::clicked, this, [this] { done(ProcessResult); });
}

void TMaintInfoForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TMaintInfoForm::FormShow()
{
    PageControl->setTabVisible(PageControl->indexOf(Main.page), !IsCali);
    PageControl->setTabVisible(PageControl->indexOf(Cali.page), IsCali);
    PageControl->setTabVisible(PageControl->indexOf(CertPage), IsCali);
    setWindowTitle(IsCali ? QStringLiteral("Calibration") : QStringLiteral("Maintenance"));
    // A column the database lacks reads as an empty name: its label is " :".
    const QStringList columns = DM->SQLConnection1.Connected() ? DM->SQLConnection1.TableColumns(names::MainCal)
                                                                : QStringList();
    const auto name = [&](const QString &standard) {
        const QString current = DM->GetFldName(names::MainCal, standard);
        return columns.contains(current) ? current : QString();
    };
    for (Page *g : {&Main, &Cali}) {
        g->failed->setText(name(QStringLiteral("FAILED")));
        for (const auto &[label, column] : g->labels)
            label->setText(name(column) + QStringLiteral(" :"));
    }
    (IsCali ? Cali : Main).whyFailed->setFocus();
}

void TMaintInfoForm::Link1BtnClick()
{
    const std::optional<QString> file = PickCertificateFile(this);
    if (!file)
        return;
    I_CertLink = *file;
    ShowCertificateIn(Link1Img, Link1FileLbl, I_CertLink);
}

ServiceEntry TMaintInfoForm::Entry() const
{
    const Page &g = IsCali ? Cali : Main;
    ServiceEntry e;
    e.failed = g.failed->isChecked();
    e.result = g.whyFailed->text();
    if (!IsCali)
        e.maintType = MainTypeCB->currentText();
    e.status = g.status->currentText();
    e.note1 = g.note1->text();
    e.cost = g.cost->text();
    e.note2 = g.note2->text();
    e.summary = g.summary->toPlainText();
    for (int i = 0; i < 6; ++i)
        e.text[i] = g.text[i]->text();
    e.date1 = g.date1->IsBlank() ? QDate() : g.date1->TheDate();
    e.number1 = g.number1->text();
    e.memo1 = g.memo1->toPlainText();
    if (IsCali) {
        e.certNo = CaliCertNoEdit->text();
        e.certLink = I_CertLink;
    }
    return e;
}
