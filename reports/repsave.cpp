/*
 * Asks for the name and description of a report or label template, and lets the user pick or
 * delete one already saved. Whenever the program shows the window, FormShow sets the captions,
 * font and list from IsLabels and ReportCategory, so both must be set before that.
 * TemplateNameText cleans the name while the user types and again in ReportName, since text put in
 * from the list does not pass through the typing check. A confirmed delete acts on the catalogue
 * at once, and Cancel does not bring the template back.
 */
#include "reports/repsave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/files/catalogues.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/widgets/formsettings.h"
#include "reports/formparts.h"
#include "reports/model/templatecatalogue.h"

// Copies the text without the refused characters and keeps the order of the rest: "Parts: a.b"
// becomes "Parts ab". Text made of refused characters alone gives an empty name.
QString TemplateNameText(const QString &typed)
{
    static const QString kRefused = QStringLiteral("\"$*/:<=>\\|.");
    QString name;
    for (const QChar c : typed)
        if (!kRefused.contains(c))
            name += c;
    return name;
}

TRepSaveForm::TRepSaveForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RepSaveForm"));
    setWindowTitle(QStringLiteral("Save Report"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    NameLbl = new QLabel(QStringLiteral("Report Name :"));
    DescLbl = new QLabel(QStringLiteral("Report Description (optional) :"));
    ListLbl = new QLabel(QStringLiteral("Existing Reports :"));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    SaveBtn = NamedButton(QStringLiteral("SaveBtn"), QStringLiteral("Save"));
    CancelBtn = NamedButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    DeleteBtn = NamedButton(QStringLiteral("DeleteBtn"), QStringLiteral("Delete"));

    auto *left = new QVBoxLayout;
    left->addWidget(NameLbl);
    left->addWidget(Edit1);
    left->addWidget(DescLbl);
    left->addWidget(Memo1, 1);
    left->addWidget(ListLbl);
    left->addWidget(ListBox1, 2);
    LayOutWithButtonColumn(this, left, {SaveBtn, CancelBtn}, {DeleteBtn});
    setFixedSize(480, 440);

    // Typed or pasted, a refused character never reaches the box.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = TemplateNameText(text);
        if (clean == text)
            return;
        // setText puts the cursor at the end, so its place is worked out first and moved back by
        // the number of characters dropped: "ab:c" with the cursor at 3 loses one character, which
        // leaves it at 2. setText does not send textEdited, so this handler does not call itself
        // again.
        const int cursor = Edit1->cursorPosition() - int(text.size() - clean.size());
        Edit1->setText(clean);
        Edit1->setCursorPosition(std::max(0, cursor));
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
}

QString TRepSaveForm::ReportName() const { return CatalogueKeyName(TemplateNameText(Edit1->text())); }

void TRepSaveForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // reloading then would lose the selection in the list.
    if (!event->spontaneous())
        FormShow();
}

void TRepSaveForm::FormShow()
{
    if (IsLabels) {
        setWindowTitle(QStringLiteral("Save Labels"));
        NameLbl->setText(QStringLiteral("Labels Name :"));
        DescLbl->setText(QStringLiteral("Labels Description (optional) :"));
        ListLbl->setText(QStringLiteral("Existing Labels :"));
    }
    SetFormFont(this, DM->FontLarge);
    ListBox1->clear();
    ListBox1->addItems(TTemplateCatalogue{IsLabels}.Names(ReportCategory));
    Edit1->setFocus();
}

void TRepSaveForm::ListBox1DblClick()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    Edit1->setText(item->text());
    Memo1->setPlainText(TTemplateCatalogue{IsLabels}.Desc(ReportCategory, item->text()));
}

void TRepSaveForm::DeleteBtnClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    const QString question = IsLabels ? QStringLiteral("Are you sure you want to DELETE selected labels?")
                                      : QStringLiteral("Are you sure you want to DELETE selected report?");
    if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes)
        return;
    // The name is copied before the row goes, because takeItem hands the item to the caller, who
    // must delete it. A current row of -1 means none, which is what the row test above finds once
    // the list is empty.
    const QString name = ListBox1->item(row)->text();
    delete ListBox1->takeItem(row);
    ListBox1->setCurrentRow(ListBox1->count() > 0 ? 0 : -1);
    TTemplateCatalogue{IsLabels}.Delete(ReportCategory, name);
}
