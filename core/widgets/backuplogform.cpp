/*
 * Builds the log dialog once and fills it at each show event: the constructor only lays out the
 * widgets, and showEvent applies the font and reads the log file, so LogFile and FontLarge must be
 * set before the dialog is shown.
 */
#include "core/widgets/backuplogform.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/files/textfile.h"
#include "core/widgets/formsettings.h"

TBackupLogForm::TBackupLogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("BackupLogForm");
    setWindowTitle("Backup Log");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label1 = new QLabel("Read the log carefully to make sure the Backup/Restore function was successful:", this);
    Label1->setObjectName("Label1");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Long log lines stay unbroken and are reached with the horizontal scroll bar.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setObjectName("CloseBtn");
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    resize(640, 460);
}

void TBackupLogForm::showEvent(QShowEvent *event)
{
    SetFormFont(this, FontLarge);
    // Cleared first, so that a missing or unreadable file leaves no text from an earlier showing.
    Memo1->clear();
    QFile f(LogFile);
    if (!LogFile.isEmpty() && f.open(QIODevice::ReadOnly)) {
        Memo1->setPlainText(NormalizeLineBreaks(DecodeTextFile(f.readAll())));
    }
    QDialog::showEvent(event);
}
