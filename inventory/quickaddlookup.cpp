/*
 * Connects the single-item search with the Quick Add panel: it builds the search controls, starts
 * or stops the search and answers the search's calls as its host. A click prepares the panel and
 * hands over the number typed; the search can then read and write the panel's fields by label and
 * report its text and busy state here. LookupFollowUp looks up the panel's title in the table and
 * moves the grid to it. The site list and label are set up once, at construction or at first use.
 */
#include "inventory/quickaddlookup.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/sqlutil.h"
#include "core/widgets/dbeditgrid.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/tablewindow.h"

TQuickAddLookup::TQuickAddLookup(TTableWindow &window, TQuickPanes &panes, const QString &table,
                                 const QString &existsNotice)
    : QObject(&window), Lookup(*this), W(window), Q(panes), table_(table), existsNotice_(existsNotice)
{
    IsbnLbl = new QLabel(QStringLiteral("ISBN, LCCN, UPC, ... :"), &W);
    IsbnLbl->setObjectName(QStringLiteral("IsbnLbl"));
    IsbnEd = new QLineEdit(&W);
    IsbnEd->setObjectName(QStringLiteral("IsbnEd"));
    IsbnEd->setToolTip(QStringLiteral("Enter ISBN # to import book information from Internet"));
    SiteCB = new QComboBox(&W);
    SiteCB->setObjectName(QStringLiteral("SiteCB"));
    SiteCB->setToolTip(QStringLiteral("Search Web Site"));
    SearchBtn = new QPushButton(QStringLiteral("Search"), &W);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setAutoDefault(false);
    Animate1 = new QProgressBar(&W);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // An empty range turns the bar into a busy sign without a percentage.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->hide();
    StatusBar2 = new QLabel(&W);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->setTextFormat(Qt::PlainText);
    if (QVBoxLayout *place = Q.QuickAddPlace()) {
        auto *number = new QHBoxLayout;
        number->addWidget(IsbnLbl);
        number->addWidget(IsbnEd, 1);
        place->addLayout(number);
        auto *site = new QHBoxLayout;
        site->addWidget(SiteCB, 1);
        site->addWidget(SearchBtn);
        place->addLayout(site);
        place->addWidget(Animate1);
        place->addWidget(StatusBar2);
    }
    HideControls();
    connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
    // The signal activated comes from the user's choice alone, so filling the list in EnsureSetUp
    // does not call SiteCBChange.
    connect(SiteCB, &QComboBox::activated, this, [this] { SiteCBChange(); });
    // The controls stay hidden whenever the window is shown; hiding the window stops a search.
    W.installEventFilter(this);
    if (DM)
        EnsureSetUp();
}

// Stopped here, while the overrides that the search calls still exist.
TQuickAddLookup::~TQuickAddLookup() { Lookup.Stop(); }

void TQuickAddLookup::HideControls()
{
    for (QWidget *w : std::initializer_list<QWidget *>{IsbnLbl, IsbnEd, SiteCB, SearchBtn, Animate1, StatusBar2})
        w->hide();
}

bool TQuickAddLookup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &W) {
        if (event->type() == QEvent::Show)
            HideControls();
        else if (event->type() == QEvent::Hide)
            Lookup.Stop();
    }
    return QObject::eventFilter(watched, event);
}

void TQuickAddLookup::EnsureSetUp()
{
    // The sites are added only when SetupOnce answers true; adding them on each call would repeat
    // the list.
    if (!Lookup.SetupOnce())
        return;
    SiteCB->addItems(Lookup.Sites);
    IsbnLbl->setText(TSingleItemLookup::SearchLabel(Lookup.SearchBy));
}

void TQuickAddLookup::SiteCBChange()
{
    EnsureSetUp();
    IsbnLbl->setText(Lookup.SelectSite(SiteCB->currentText()));
}

void TQuickAddLookup::SearchBtnClick()
{
    EnsureSetUp();
    // The panel is made ready before the search, whose results go into its rows.
    Q.InitQuickPanes();
    Lookup.SearchOrStop(IsbnEd->text());
}

void TQuickAddLookup::SetLookupStatus(const QString &text) { StatusBar2->setText(text); }

void TQuickAddLookup::SetLookupBusy(bool busy)
{
    // The busy sign shows only where the controls do.
    Animate1->setVisible(busy && SearchBtn->isVisible());
    SearchBtn->setText(busy ? QStringLiteral("Stop") : QStringLiteral("Search"));
    // Qt keeps override cursors on a stack, so each call with true needs one with false, or the
    // wait cursor stays.
    busy ? QApplication::setOverrideCursor(Qt::WaitCursor) : QApplication::restoreOverrideCursor();
}

void TQuickAddLookup::ClearLookupFields() { Q.AddDbEdit->ClearAll(); }

QStringList TQuickAddLookup::LookupFieldNames() const
{
    QStringList names;
    for (int i = 0; i < Q.AddDbEdit->RowCount(); ++i)
        names << Q.AddDbEdit->GetLabel(i);
    return names;
}

QString TQuickAddLookup::LookupFieldText(const QString &name) const
{
    // A label the panel lacks gives an empty text here and is ignored in SetLookupFieldText.
    const int i = Q.AddDbEdit->GetLabelNdx(name);
    return i >= 0 ? Q.AddDbEdit->GetText(i) : QString();
}

void TQuickAddLookup::SetLookupFieldText(const QString &name, const QString &text)
{
    const int i = Q.AddDbEdit->GetLabelNdx(name);
    if (i >= 0)
        Q.AddDbEdit->SetText(i, text);
}

void TQuickAddLookup::LookupFollowUp(const TScript &)
{
    if (!DM || Q.AddDbEdit->RowCount() == 0)
        return;
    // Row 0 of the panel is taken as the title, so the title field must stay first there.
    const QString title = Q.AddDbEdit->GetText(0);
    const QString titleField = DM->LibTitleField;
    try {
        // The title comes from a web page: it is bound, never spliced.
        const QVariant found = DM->SQLConnection1.QueryValue(
            QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2=?").arg(QuoteIdentifier(table_), QuoteIdentifier(titleField)),
            {title});
        // No row means the title is new; the status and the grid stay as they are. A database
        // error ends the same way.
        if (!found.isValid() || found.isNull())
            return;
    } catch (const DbError &) {
        return;
    }
    StatusBar2->setText(existsNotice_);
    ClientDataSet &grid = W.GridData();
    const int column = grid.Active() ? grid.FieldIndex(titleField) : -1;
    if (column < 0)
        return;
    // The comparison is exact, including case. When no row of the grid matches, the notice stays
    // and the grid does not move. Record numbers start at 1, so row 0 becomes record 1.
    for (int row = 0; row < grid.RecordCount(); ++row) {
        if (grid.TextAt(row, column) == title) {
            grid.SetRecNo(row + 1);
            return;
        }
    }
}
