/*
 * Asks for a database name in one of two modes, creating or renaming. The opener sets IsNew,
 * FontLarge and GetUniqueDbName after construction, so the constructor only builds the controls,
 * and the first showEvent fills in the title, the texts and the proposed file name. When renaming,
 * showEvent leaves the contents of both boxes alone, so the opener can fill them before exec.
 */
#include "core/widgets/newlibform.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/values/names.h"

TNewLibForm::TNewLibForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("NewLibForm");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    LibNameLbl = new QLabel(this);
    LibNameEd = new QLineEdit(this);
    LibNameEd->setObjectName("LibNameEd");
    FileNameLbl = new QLabel(this);
    FileNameEd = new QLineEdit(this);
    FileNameEd->setObjectName("FileNameEd");
    // The file name is shown, not typed: it arrives through setText, which also works on a
    // disabled box.
    FileNameEd->setEnabled(false);
    FileNameEd->setReadOnly(true);
    NoteLbl = new QLabel(this);
    NoteLbl->setObjectName("NoteLbl");
    NoteLbl->setWordWrap(true);
    NoteLbl->setVisible(false);

    CreateBtn = new QPushButton("Create", this);
    CreateBtn->setObjectName("CreateBtn");
    CreateBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    connect(CreateBtn, &QPushButton::clicked, this, &TNewLibForm::CreateBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(LibNameLbl, 0, 0);
    grid->addWidget(LibNameEd, 0, 1);
    grid->addWidget(FileNameLbl, 1, 0);
    grid->addWidget(FileNameEd, 1, 1);
    grid->addWidget(NoteLbl, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CreateBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
    LibNameEd->setMinimumWidth(260);
}

void TNewLibForm::showEvent(QShowEvent *event)
{
    // Done once per dialog: a second pass would enlarge the font again, from 9 to 11 and then 13
    // points, and replace the proposed file name.
    if (!prepared_) {
        prepared_ = true;
        if (FontLarge) {
            QFont f = font();
            f.setPointSizeF(f.pointSizeF() + 2);
            f.setBold(false);
            f.setItalic(false);
            setFont(f);
        }
        const QString word = names::DatabaseWordCap;
        setWindowTitle("Create New " + word);
        LibNameLbl->setText(word + " Name:");
        FileNameLbl->setText(word + " File Name:");
        NoteLbl->setText("This function will create a separate database with all needed tables "
                         "(BORROWERS, INVENTORY, LOAN, etc.) and separate data options (reports, "
                         "labels, view templates, etc.).");
        // Without a GetUniqueDbName function the file box is simply left empty. The note about the
        // new tables is shown in this mode only.
        if (IsNew) {
            FileNameEd->setText(GetUniqueDbName ? GetUniqueDbName() : QString());
            NoteLbl->setVisible(true);
        } else {
            setWindowTitle("Edit " + word + " Name");
            CreateBtn->setText("Change");
        }
        LibNameEd->setFocus();
        // The note and the font arrive only now: the window takes the height the wrapped note
        // needs at its width.
        layout()->activate();
        adjustSize();
    }
    QDialog::showEvent(event);
}

void TNewLibForm::CreateBtnClick()
{
    // An empty name beeps and keeps the dialog open, so an opener that sees Accepted has a name to
    // read.
    if (LibNameEd->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    accept();
}
