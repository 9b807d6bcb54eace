/*
 * Lays out one row for each dataset column from a given first one, a name label beside an editor
 * chosen by the column's kind, with a draggable splitter between the two. Dividers, read-only
 * indexes, drop-down lists and the copy dataset are read while Init builds the rows, so they must
 * be set before it. Labels, editors and row records are appended together, so one index finds all
 * three. ShowText fills an editor and remembers its text, and Changed compares against that.
 * Values leave through GetText; no code here writes to the dataset.
 */
#include "core/widgets/dbeditgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "core/db/clientdataset.h"
#include "core/values/dates.h"
#include "core/datamodule/dropdownlist.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"

namespace {

// Labels and one-line editors are 21 high, so this step leaves 3 pixels between rows.
constexpr int kRowStep = 24;
constexpr int kMemoHeight = 60;
constexpr int kNarrowWidth = 100;

} // namespace

TDbEditGrid::TDbEditGrid(QObject *parent) : QObject(parent) {}

TDbEditGrid::~TDbEditGrid() = default;

void TDbEditGrid::AddDivider(const QString &txt, const QString &fldBefore)
{
    // BuildRows splits the entry at its first '=', so the text may contain that sign but the field
    // name may not.
    DividerLst << fldBefore + "=" + txt;
}

void TDbEditGrid::SetReadOnly(int fldNdx)
{
    // The index runs on through both datasets: with 10 columns in the main one, column 2 of the
    // copy is 12.
    ReadOnlyFields << fldNdx;
}

void TDbEditGrid::SetHidden(int fldNdx)
{
    HiddenFields << fldNdx;
}

int TDbEditGrid::LabelWidth() const
{
    // Labels start at 8 and stop 2 pixels short of the splitter: at x 100 they are 90 wide.
    return Splitter->x() - 8 - 2;
}

int TDbEditGrid::EditorLeft() const
{
    return Splitter->x() + Splitter->width() + 4;
}

void TDbEditGrid::Init(ClientDataSet *aDataset, QScrollArea *sb)
{
    ScrollBox = sb;
    if (!sb->widget()) {
        sb->setWidget(new QWidget);
        sb->setWidgetResizable(true);
    }
    Content = sb->widget();
    const int w = sb->width();
    // Editors take their width from the scroll area as they are built; the end of Init compares
    // with this value and lays them out again if it has changed meanwhile.
    BuiltWidth = w;

    // A width of 600 gives 600 - 400 - 76 = 124; a width of 200 gives -8, which falls back to 60.
    int splitLeft = w - 2 * (w / 3) - 76;
    if (splitLeft < 20)
        splitLeft = 60;
    // The names column is never narrower than its longest name.
    int widest = 0;
    const QFontMetrics fm = Content->fontMetrics();
    for (int col = FirstFieldNdx; col < aDataset->FieldCount(); ++col)
        widest = std::max(widest, fm.horizontalAdvance(aDataset->Def(col).name));
    if (CopyDataset)
        for (int col = std::max(0, FirstCopyFieldNdx); col < CopyDataset->FieldCount(); ++col)
            widest = std::max(widest, fm.horizontalAdvance(CopyDataset->Def(col).name));
    // This is LabelWidth turned round: a longest name of 150 puts the splitter at 162 or further,
    // and its label is then 152 wide.
    splitLeft = std::max(splitLeft, 8 + widest + 2 + 2);
    Splitter = new QFrame(Content);
    Splitter->setObjectName("Splitter");
    Splitter->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Splitter->setLineWidth(1);
    Splitter->setAutoFillBackground(true);
    QPalette pal = Splitter->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Splitter->setPalette(pal);
    Splitter->setCursor(Qt::SplitHCursor);
    Splitter->setGeometry(splitLeft, 0, 4, 8);
    // The splitter's mouse events and the scroll area's resizes both arrive in eventFilter.
    Splitter->installEventFilter(this);
    sb->installEventFilter(this);

    int top = 8;
    BuildRows(aDataset, FirstFieldNdx, false, 0, top);
    if (CopyDataset) {
        // The rows built so far are the main dataset's, so their count is the index of the first
        // copy row.
        FFirstCopyEditNdx = int(FieldLst.size());
        // A copy level without a first column given starts at its first column.
        BuildRows(CopyDataset, std::max(0, FirstCopyFieldNdx), true, aDataset->FieldCount(), top);
    }
    // The full height is known only now. Raising is needed because the labels and editors were
    // created after the splitter and would lie over it.
    Splitter->resize(Splitter->width(), top);
    Splitter->raise();
    Content->setMinimumHeight(top);
    if (sb->width() != BuiltWidth)
        ResizeControls();
}

void TDbEditGrid::BuildRows(ClientDataSet *ds, int firstColumn, bool copy, int fieldOffset, int &top)
{
    // Keyed by the field the divider follows; when a field is named twice, the first entry wins.
    QMap<QString, QString> dividers;
    for (const QString &d : DividerLst) {
        const qsizetype eq = d.indexOf('=');
        if (!dividers.contains(d.left(eq)))
            dividers.insert(d.left(eq), d.mid(eq + 1));
    }
    for (int col = firstColumn; col < ds->FieldCount(); ++col) {
        const QString name = ds->Def(col).name;
        auto *label = new QLabel(name, Content);
        label->setGeometry(8, top, LabelWidth(), 21);
        // A child added to a window already on screen stays hidden until it is shown.
        label->show();
        int height = kRowStep;
        QWidget *editor = MakeEditor(ds, col, copy, fieldOffset + col, top, height);
        editor->show();
        LabelLst << label;
        FieldLst << editor;
        Rows << RowInfo{copy, col};
        top += height;
        if (dividers.contains(name)) {
            auto *divider = new QLabel("=== " + dividers.value(name) + " ===", Content);
            divider->adjustSize();
            divider->move(EditorLeft(), top + 8);
            divider->show();
            DividerLabelLst << divider;
            // The divider sits 8 pixels below the row, so it takes 32 in all.
            top += 8 + kRowStep;
        }
    }
}

// The order of the tests decides: read-only beats every kind, a memo beats a drop-down list, and a
// list beats the date and number editors. `fieldNdx` counts across both datasets, while `column`
// belongs to `ds` alone. `height` comes in as the normal row step and only a memo changes it.
QWidget *TDbEditGrid::MakeEditor(ClientDataSet *ds, int column, bool copy, int fieldNdx, int top, int &height)
{
    const FieldKind kind = ds->Def(column).kind;
    const bool hasRow = ds->Active() && !ds->IsEmpty();
    Field field = ds->Fields(column);
    const QString text = hasRow ? field.AsString() : QString();
    const int left = EditorLeft();
    // With the scroll area 600 wide and the splitter at 124, editors start at 132 and are 440
    // wide.
    const int width = ScrollBox->width() - left - 28;
    TDropDownListClass *lists = copy ? CopyDropDownLists : DropDownLists;

    if (ReadOnlyFields.contains(fieldNdx)) {
        auto *l = new QLabel(text, Content);
        l->setGeometry(left, top, width, 21);
        return l;
    }
    if (kind == FieldKind::Memo) {
        auto *m = new QPlainTextEdit(Content);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setPlainText(text);
        m->setGeometry(left, top, width, kMemoHeight);
        height = kMemoHeight;
        return m;
    }
    if (lists && lists->IsDropdown(column)) {
        auto *cb = new QComboBox(Content);
        cb->setEditable(lists->DropdownMode(column) > 0);
        cb->setInsertPolicy(QComboBox::InsertAlphabetically);
        QStringList items;
        lists->GetListItems(column, items);
        FillSortedCombo(cb, items);
        cb->setGeometry(left, top, width, 21);
        if (cb->isEditable()) {
            // A value missing from the list gives index -1, so the text is set separately to show
            // it all the same.
            cb->setCurrentIndex(cb->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
            cb->setEditText(text);
            LimitToLength(cb, ds->Def(column).size);
        } else {
            cb->setCurrentIndex(cb->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        }
        return cb;
    }
    if (kind == FieldKind::Date) {
        auto *dp = new TDatePicker(Content);
        // A new picker holds today's date; blanking it first keeps a null field from looking like
        // today.
        dp->SetStartBlank(true);
        if (hasRow && !field.IsNull())
            dp->SetDate(field.AsDate());
        dp->setGeometry(left, top, std::max(kNarrowWidth, dp->minimumSizeHint().width()), 21);
        return dp;
    }
    if (IsNumericKind(kind)) {
        auto *e = new QLineEdit(text, Content);
        MakeNumericEdit(e);
        e->setGeometry(left, top, kNarrowWidth, 21);
        return e;
    }
    auto *e = new QLineEdit(text, Content);
    e->setGeometry(left, top, width, 21);
    // The column's width as the engine describes it: a longer text could never be saved whole.
    if (kind == FieldKind::Text)
        LimitToLength(e, ds->Def(column).size);
    return e;
}

TDropDownListClass *TDbEditGrid::ListsOf(const RowInfo &row) const
{
    return row.copy ? CopyDropDownLists : DropDownLists;
}

void TDbEditGrid::ResizeControls()
{
    // A resize can arrive before any row exists.
    if (FieldLst.isEmpty())
        return;
    const int left = EditorLeft();
    const int width = ScrollBox->width() - left - 28;
    for (QLabel *l : LabelLst)
        l->resize(LabelWidth(), l->height());
    for (QWidget *w : FieldLst) {
        // Date and number editors keep the width they were built with; the others stretch with the
        // scroll area.
        if (qobject_cast<TDatePicker *>(w) || IsNumericEdit(w))
            w->move(left, w->y());
        else
            w->setGeometry(left, w->y(), width, w->height());
    }
    for (QLabel *d : DividerLabelLst)
        d->move(left, d->y());
}

void TDbEditGrid::SetText(int i, const QString &s)
{
    QWidget *w = Editor(i);
    if (!w)
        return;
    // Tested before QComboBox, from which the picker derives. Text that is neither empty nor a
    // date is shown as it stands.
    if (auto *dp = qobject_cast<TDatePicker *>(w)) {
        const QDate d = ShortStrToDate(s);
        if (d.isValid())
            dp->SetDate(d);
        else if (s.isEmpty())
            dp->ClearDate();
        else
            dp->setEditText(s);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        if (!cb->isEditable()) {
            cb->setCurrentIndex(cb->findText(s, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        } else {
            // Added first, so that the search below finds it and the list and the edit text agree.
            if (!s.isEmpty())
                AddSortedItem(cb, s);
            cb->setCurrentIndex(cb->findText(s, Qt::MatchFixedString | Qt::MatchCaseSensitive));
            cb->setEditText(s);
            cb->lineEdit()->deselect();
        }
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->setPlainText(s);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(IsNumericEdit(e) ? TwoDecimalText(s) : s);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(s);
    }
}

// Reading a combo box has side effects: its text is passed to the row's drop-down lists, if there
// are any, and a text that is not empty is added to the box's own items.
QString TDbEditGrid::GetText(int i)
{
    QWidget *w = Editor(i);
    if (!w)
        return {};
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        const QString text = cb->currentText();
        if (TDropDownListClass *lists = ListsOf(Rows.at(i)))
            lists->AddListItem(Rows.at(i).column, text);
        if (!text.isEmpty())
            AddSortedItem(cb, text);
        return text;
    }
    return FieldControlText(w);
}

void TDbEditGrid::ShowText(int i, const QString &s)
{
    if (!Editor(i))
        return;
    SetText(i, s);
    // Rows may be shown in any order: showing row 3 first pads rows 0 to 2 with empty texts.
    while (ShownTexts.size() <= i)
        ShownTexts << QString();
    // The editor's own text: a date or a number reads back in the editor's form.
    ShownTexts[i] = FieldControlText(Editor(i));
}

// A row not yet shown counts as having held an empty text.
bool TDbEditGrid::Changed(int i) const
{
    const QWidget *w = Editor(i);
    return w && FieldControlText(w) != ShownTexts.value(i);
}

void TDbEditGrid::ClearAll()
{
    for (QWidget *w : FieldLst) {
        if (auto *dp = qobject_cast<TDatePicker *>(w)) {
            dp->ClearDate();
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // Dropping the selection is enough for a fixed list; an editable box may also hold
            // typed text.
            cb->setCurrentIndex(-1);
            if (cb->isEditable())
                cb->setEditText(QString());
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
            m->clear();
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->clear();
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            l->clear();
        }
    }
    // The emptied editors become the new baseline, so no row counts as changed after clearing.
    ShownTexts.clear();
    for (const QWidget *w : FieldLst)
        ShownTexts << FieldControlText(w);
}

QString TDbEditGrid::GetLabel(int i) const
{
    const QLabel *l = NameLabel(i);
    return l ? l->text() : QString();
}

// The match is exact and the first one wins, so a name found in both datasets gives the main row.
// Returns -1 when there is none.
int TDbEditGrid::GetLabelNdx(const QString &s) const
{
    for (int i = 0; i < LabelLst.size(); ++i) {
        if (LabelLst.at(i)->text() == s)
            return i;
    }
    return -1;
}

bool TDbEditGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == ScrollBox && e->type() == QEvent::Resize) {
        // Not consumed: the event goes on, so the scroll area still handles its own resize.
        ResizeControls();
    } else if (watched == Splitter) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            Dragging = true;
            // Measured within the splitter, which moves along with the mouse. Grabbed at 1 with
            // the mouse now at 6, it moves 5 to the right, and the mouse is at 1 again.
            DragX = static_cast<QMouseEvent *>(e)->position().toPoint().x();
            return true;
        case QEvent::MouseMove:
            if (Dragging) {
                QApplication::processEvents();
                const int dx = static_cast<QMouseEvent *>(e)->position().toPoint().x() - DragX;
                Splitter->move(std::max(8, Splitter->x() + dx), Splitter->y());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (Dragging) {
                Dragging = false;
                // During the drag only the splitter moves; labels and editors follow once, on
                // release.
                ResizeControls();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}
