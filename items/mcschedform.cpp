/*
 * Shows one item's maintenance or calibration schedule, lets the user change it and hands the
 * result back on OK. The constructor builds both tabs alike through BuildTab. ItemId and IsCali
 * must be set before the first show, because showEvent then runs FormShow once, which hides the
 * unused tab and reads the ITEMS row into the other. A click on a type group goes through
 * TypeClick, which swaps the panels. On OK, done stores what Result reads from the controls; on
 * Cancel it stores nothing.
 */
#include "items/mcschedform.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/radiogroup.h"
#include "core/widgets/webhelp.h"

namespace {

// The index ties these names to the stored day text: entry i is written as i + 1, so Sunday is 1
// and Saturday is 7. A new order here would put wrong names on stored days.
const char *const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Middle parts of the check boxes' object names, such as "MSunCB"; the order must match kDayNames.
const char *const kDayKeys[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Panels start hidden because the type starts at "No Schedule"; TypeClick later shows the one that
// fits.
QFrame *Panel(QWidget *parent, const QString &name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    p->hide();
    return p;
}

// A digits-only edit with an up-down beside it that steps the number within [low, high]. Unlike
// a spin box the edit may be emptied, which the schedule's readers allow for.
QLineEdit *NumberEdit(QWidget *parent, const QString &name, int low, int high, const QString &initial,
                      QToolButton *&up, QToolButton *&down, QHBoxLayout *row)
{
    auto *ed = new QLineEdit(initial, parent);
    ed->setObjectName(name);
    // The pattern also matches no digits at all, so the edit can be emptied. The bounds low and
    // high act in the arrow step below.
    ed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), ed));
    ed->setMaximumWidth(60);
    up = new QToolButton(parent);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(name + "Up");
    down = new QToolButton(parent);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(name + "Down");
    // The up-down keeps its own position, as its edit may hold any digits or none.
    auto position = std::make_shared<int>(initial.toInt());
    // A typed number is first brought into range and then stepped: with 1 to 31, a typed 50 counts
    // as 31, so up gives 31 and down gives 30. With an empty edit the last position counts, so a
    // start at 1 goes up to 2. Both connections hold a copy of this lambda, and the shared pointer
    // keeps them on one position.
    auto step = [ed, low, high, position](int by) {
        bool ok = false;
        const int typed = ed->text().toInt(&ok);
        if (ok)
            *position = qBound(low, typed, high);
        *position = qBound(low, *position + by, high);
        ed->setText(QString::number(*position));
    };
    // With ed as the context object the connection ends when the edit is destroyed, so step does
    // not run with a dangling pointer.
    QObject::connect(up, &QToolButton::clicked, ed, [step] { step(1); });
    QObject::connect(down, &QToolButton::clicked, ed, [step] { step(-1); });
    row->addWidget(ed);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    row->addLayout(arrows);
    return ed;
}

} // namespace

TMCScheduleForm::TMCScheduleForm(QWidget *owner) : QDialog(owner)
{
    setObjectName("MCScheduleForm");
    setWindowTitle("Edit Schedule");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // This has to exist before the BuildTab calls, which make it the parent of the sheets.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    Maint = BuildTab("M", "Maintenance Schedule : ");
    Maint.Sheet->setObjectName("TabSheet1");
    Maint.TypeRG->setObjectName("MaintRG");
    PageControl1->addTab(Maint.Sheet, "Maintenance Schedule");
    Cali = BuildTab("C", "Calibration Schedule : ");
    Cali.Sheet->setObjectName("TabSheet2");
    Cali.TypeRG->setObjectName("CaliRG");
    PageControl1->addTab(Cali.Sheet, "Calibration Schedule");

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn16 = new QPushButton("Web Help", this);
    BitBtn16->setObjectName("BitBtn16");
    // Both accept and reject end in done, which is where an accepted schedule is collected.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn16, &QPushButton::clicked, this, &TMCScheduleForm::BitBtn16Click);

    auto *col = new QVBoxLayout(this);
    col->addWidget(PageControl1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn16);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    col->addLayout(buttons);
    resize(470, 380);
}

// Fills a local set of control pointers and returns it by value for the caller to keep in Maint or
// Cali. The prefix p does two jobs: it starts the object names, and "M" or not decides which
// member the click handler serves.
TMCScheduleForm::TScheduleTab TMCScheduleForm::BuildTab(const QString &p, const QString &title)
{
    TScheduleTab t;
    t.Sheet = new QWidget(PageControl1);
    t.TypeRG = new TRadioGroup(title, {"No Schedule", "Daily", "Weekly", "Monthly", "Yearly"}, t.Sheet, 2);
    t.TypeRG->SetItemIndex(0);

    t.DailyPanel = Panel(t.Sheet, p + "DailyPanel");
    auto *daily = new QHBoxLayout(t.DailyPanel);
    daily->addWidget(new QLabel("every", t.DailyPanel));
    t.DailyEd = NumberEdit(t.DailyPanel, p + "DailyEd", 1, 31, "1", t.DailyUp, t.DailyDown, daily);
    daily->addWidget(new QLabel("days", t.DailyPanel));
    daily->addStretch();

    t.WeeklyPanel = Panel(t.Sheet, p + "WeeklyPanel");
    auto *weekly = new QGridLayout(t.WeeklyPanel);
    // Four boxes to a row: Sunday to Wednesday fill row 0, and Thursday, with i = 4, starts row 1
    // at column 0.
    for (int i = 0; i < 7; ++i) {
        t.Days[i] = new QCheckBox(kDayNames[i], t.WeeklyPanel);
        t.Days[i]->setObjectName(p + kDayKeys[i] + "CB");
        weekly->addWidget(t.Days[i], i / 4, i % 4);
    }

    t.MonthlyPanel = Panel(t.Sheet, p + "MonthlyPanel");
    auto *monthly = new QHBoxLayout(t.MonthlyPanel);
    monthly->addWidget(new QLabel("days of month", t.MonthlyPanel));
    // FormShow clears this text at the first show, before it loads the row.
    t.MonthlyEd = new QLineEdit("2", t.MonthlyPanel);
    t.MonthlyEd->setObjectName(p + "MonthlyEd");
    t.MonthlyEd->installEventFilter(this);
    monthly->addWidget(t.MonthlyEd, 1);
    monthly->addWidget(new QLabel("e.g. 1;14;30", t.MonthlyPanel));

    t.YearlyPanel = Panel(t.Sheet, p + "YearlyPanel");
    auto *yearly = new QHBoxLayout(t.YearlyPanel);
    yearly->addWidget(new QLabel("every", t.YearlyPanel));
    t.YearlyEd = NumberEdit(t.YearlyPanel, p + "YearlyEd", 1, 60, "12", t.YearlyUp, t.YearlyDown, yearly);
    yearly->addWidget(new QLabel("months", t.YearlyPanel));
    yearly->addWidget(new QLabel("on", t.YearlyPanel));
    t.YearlyDP = new TDatePicker(t.YearlyPanel);
    t.YearlyDP->setObjectName(p + "YearlyDP");
    t.YearlyDP->SetStartBlank(true);
    t.YearlyDP->ClearDate();
    t.YearlyDP->SetReadOnly(true);
    t.YearlyDP->setToolTip("Click Down Arrow to display a calendar");
    yearly->addWidget(t.YearlyDP, 1);

    t.ScopeRG = new TRadioGroup("Set Schedule For : ", {"Current Item", "All Items", "All Displayed Inventory"}, t.Sheet);
    t.ScopeRG->setObjectName(p + "ScopeRG");
    t.ScopeRG->SetItemIndex(0);

    auto *col = new QVBoxLayout(t.Sheet);
    col->addWidget(t.TypeRG);
    for (QFrame *panel : {t.DailyPanel, t.WeeklyPanel, t.MonthlyPanel, t.YearlyPanel})
        col->addWidget(panel);
    col->addStretch();
    col->addWidget(t.ScopeRG);

    // The handler must point at the member, not at t, which is gone once this method returns. The
    // member is still unfilled here, which does no harm because the pointer is used only when a
    // click arrives.
    TScheduleTab *self = (p == "M") ? &Maint : &Cali;
    connect(t.TypeRG, &TRadioGroup::clicked, this, [this, self] { TypeClick(*self); });
    return t;
}

// Shows the panel of the chosen type and hides the other three; type 0, or no choice at all, hides
// all four.
void TMCScheduleForm::TypeClick(TScheduleTab &t)
{
    const int type = t.TypeRG->ItemIndex();
    t.DailyPanel->setVisible(type == 1);
    t.WeeklyPanel->setVisible(type == 2);
    t.MonthlyPanel->setVisible(type == 3);
    t.YearlyPanel->setVisible(type == 4);
}

// Loads the schedule at the first show only, so hiding and showing the dialog again keeps the
// user's edits.
void TMCScheduleForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMCScheduleForm::FormShow()
{
    // Any value other than 1 means maintenance, the same test as in Tab(), so the visible tab and
    // the tab being filled agree.
    const bool cali = IsCali == 1;
    PageControl1->setTabVisible(0, !cali);
    PageControl1->setTabVisible(1, cali);
    PageControl1->setCurrentIndex(cali ? 1 : 0);
    TScheduleTab &t = Tab();

    // The months edit is not cleared, so the "12" from BuildTab stays as the proposal unless a
    // yearly schedule is loaded below.
    t.DailyEd->clear();
    t.MonthlyEd->clear();
    for (QCheckBox *cb : t.Days)
        cb->setChecked(false);
    t.YearlyDP->ClearDate();

    int type = 0;
    QString day;
    QDate start;
    // This data set belongs to the data module and is reused by ExecQueryTmp. The values are
    // therefore copied into locals and the set is closed before the controls are filled. With no
    // matching row the defaults stand: no schedule, empty day text and a null date.
    ClientDataSet &ds = DM->TmpClientDataSet;
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"), {ItemId});
    if (!ds.IsEmpty()) {
        ds.First();
        // Builds the logical name from the kind of schedule, such as "CAL_TYPE" or "MAINT_TYPE",
        // and has the data module turn it into the real column name. An empty name gives a default
        // Field, which is why the reads below test IsValid first.
        auto column = [&ds, cali](const char *x) {
            const QString name =
                DM->GetFldName(QLatin1String(names::Items), QLatin1String(cali ? "CAL_" : "MAINT_") + QLatin1String(x));
            return name.isEmpty() ? Field() : ds.FindField(name);
        };
        const Field typeField = column("TYPE"), dayField = column("DAY"), dateField = column("DATE");
        type = typeField.IsValid() && !typeField.IsNull() ? typeField.AsInteger() : 0;
        day = dayField.IsValid() ? dayField.AsString() : QString();
        start = dateField.IsValid() && !dateField.IsNull() ? dateField.AsDate() : QDate();
    }
    ds.Close();
    // A type this dialog does not know opens as no schedule.
    if (type < 0 || type > 4)
        type = 0;
    t.TypeRG->SetItemIndex(type);
    // Called directly so that the panels match the loaded type without relying on a click signal.
    TypeClick(t);
    switch (type) {
    case 1:
        t.DailyEd->setText(day);
        break;
    case 2:
        // Looks for each day's digit anywhere in the text, so "1;4;" ticks Sunday and Wednesday.
        for (int i = 0; i < 7; ++i)
            t.Days[i]->setChecked(day.contains(QChar(u'1' + i)));
        break;
    case 3:
        t.MonthlyEd->setText(day);
        break;
    case 4:
        if (start.isValid())
            t.YearlyDP->SetDate(start);
        t.YearlyEd->setText(day);
        break;
    default:
        break;
    }
}

bool TMCScheduleForm::eventFilter(QObject *watched, QEvent *e)
{
    // The days of the month: digits, ";" and Backspace pass; every other typed character is
    // dropped (moving keys and shortcuts still work).
    if (e->type() == QEvent::KeyPress && (watched == Maint.MonthlyEd || watched == Cali.MonthlyEd)) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QString text = k->text();
        // Keys such as the arrows carry no text, and control characters are not printable, so both
        // skip the check. Returning true below swallows the key before the edit sees it.
        if (k->key() != Qt::Key_Backspace && !text.isEmpty() && text.at(0).isPrint()) {
            const QChar c = text.at(0);
            if (!(c >= u'0' && c <= u'9') && c != u';')
                return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

QString TMCScheduleForm::HelpPage() const
{
    return IsCali == 1 ? QStringLiteral("calibration_scheduler.htm") : QStringLiteral("maintenance_scheduler.htm");
}

void TMCScheduleForm::BitBtn16Click() { ShowWebHelp(HelpPage()); }

QVariantMap TMCScheduleForm::Result()
{
    TScheduleTab &t = Tab();
    // A group with nothing chosen reports a negative index, which counts as no schedule.
    const int type = t.TypeRG->ItemIndex() < 0 ? 0 : t.TypeRG->ItemIndex();
    QString day;
    QDate start;
    switch (type) {
    case 1:
        day = t.DailyEd->text();
        break;
    case 2:
        // Writes a number and a semicolon for each ticked day, the form FormShow reads back:
        // Monday and Friday give "2;6;".
        for (int i = 0; i < 7; ++i)
            if (t.Days[i]->isChecked())
                day += QString::number(i + 1) + u';';
        break;
    case 3:
        day = t.MonthlyEd->text();
        break;
    case 4:
        day = t.YearlyEd->text();
        // A blank picker leaves start as a null date, which tells the receiver that no start was
        // given.
        if (!t.YearlyDP->IsBlank())
            start = t.YearlyDP->TheDate();
        break;
    default:
        break;
    }
    return {{"Type", type}, {"Day", day}, {"Start", start}, {"Scope", qMax(0, t.ScopeRG->ItemIndex())}};
}

// The result has to be stored before the base call, which closes the dialog and emits its
// finishing signals; a receiver of those can then already read the record.
void TMCScheduleForm::done(int r)
{
    if (r == QDialog::Accepted)
        ChildResultOf(this).Values = Result();
    QDialog::done(r);
}
