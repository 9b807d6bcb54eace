#include "core/widgets/datepicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>
#include <algorithm>

#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/values/messages.h"
#include "core/widgets/detachchildren.h"

TDatePicker::TDatePicker(QWidget *parent)
    : QComboBox(parent)
{
    // Editable through a line edit of its own: setEditable would also build the list's pop-up (a
    // frame with a list view and its scrollers), which the calendar stands in for.
    auto *edit = new QLineEdit(this);
    edit->setPalette(palette());
    setLineEdit(edit);
    setInsertPolicy(QComboBox::NoInsert);
    resize(std::max(90, DateWidth()), QComboBox::sizeHint().height());
    setToolTip("Click Down Arrow to display a calendar");

    const QString today = DateToShortEditStr(Clock::Today());
    PatternLength = int(today.length());
    for (int i = 0; i < today.length(); ++i) {
        if (today[i].isDigit())
            continue;
        if (DateSeparator.isNull())
            DateSeparator = today[i];
        if (today[i] != DateSeparator)
            continue;
        if (DateSeparator0 == 0)
            DateSeparator0 = i + 1;
        else if (DateSeparator1 == 0)
            DateSeparator1 = i + 1;
    }
    setEditText(today);
    FDateStr = today;
    FDateStr0 = today;
    // Never narrower than a whole date: layouts size the box to it (ContentsHint). The combo box's
    // own size policy is left alone: setting it builds the list's pop-up, which the calendar
    // stands in for, in every date box of every window.
    setMinimumContentsLength(PatternLength);

    // The edit buffer follows every change of the text, also those made by code, so overwrite
    // typing always starts from what is shown.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &text) {
        FDateStr = text;
        if (!text.isEmpty())
            FIsBlank = false;
    });
    lineEdit()->installEventFilter(this);
}

TDatePicker::~TDatePicker()
{
    CloseCalendar();
    // A closed calendar window is deleted later, and so is still the box's child: destroyed with
    // the box's other children after this class has gone, its last signal would reach a box
    // that is no longer whole.
    DetachFromChildren(*this);
}

int TDatePicker::DateWidth() const
{
    // Every digit of a date as the font's widest one: the widest date the box can show.
    const QFontMetrics fm = lineEdit()->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    QString text = DateToShortEditStr(QDate(2000, 12, 28));
    for (QChar &ch : text)
        if (ch.isDigit())
            ch = widest;
    const QMargins m = lineEdit()->textMargins();
    // The line edit keeps two pixels each side of its text.
    const QSize contents(fm.horizontalAdvance(text) + 4 + m.left() + m.right() + 2, fm.height());
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, this).width();
}

QSize TDatePicker::ContentsHint() const
{
    // As a combo box sized to its minimum contents length with room for an icon measures itself.
    const QFontMetrics fm = fontMetrics();
    const QSize icon = iconSize();
    const QSize contents(PatternLength * fm.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
                         std::max(std::max(qCeil(QFontMetricsF(fm).height()), 14) + 2, icon.height() + 2));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, this);
}

QSize TDatePicker::sizeHint() const
{
    QSize s = ContentsHint();
    s.setWidth(std::max(s.width(), DateWidth()));
    return s;
}

QSize TDatePicker::minimumSizeHint() const
{
    // The list holds no items and no icons: the date is all the box must show.
    return {DateWidth(), ContentsHint().height()};
}

void TDatePicker::SetStartBlank(bool blank)
{
    FStartBlank = blank;
    if (blank)
        ClearDate();
}

void TDatePicker::ClearDate()
{
    setEditText(QString());
    FIsBlank = true;
}

void TDatePicker::SetDate(const QDate &date)
{
    if (!date.isValid()) {
        ClearDate();
        return;
    }
    setEditText(DateToShortEditStr(date));
}

QDate TDatePicker::TheDate()
{
    const QString text = currentText();
    if (text.isEmpty())
        return FIsBlank ? QDate() : Clock::Today();
    const QDate d = ShortStrToDate(text);
    if (d.isValid())
        return d;
    const QDate today = Clock::Today();
    SetDate(today);
    return today;
}

bool TDatePicker::IsCursorAtSeparator() const
{
    return FCurPos + 1 == DateSeparator0 || FCurPos + 1 == DateSeparator1;
}

void TDatePicker::ShowText(const QString &text)
{
    setEditText(text);
    lineEdit()->setCursorPosition(FCurPos);
}

static int SelectionEnd(const QLineEdit *edit)
{
    return edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
}

void TDatePicker::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        QComboBox::keyPressEvent(e);
        return;
    default:
        break;
    }
    const bool writable = isEnabled() && !FReadOnly;
    if (key == Qt::Key_Delete) {
        if (writable)
            ClearDate();
        e->accept();
        return;
    }
    if (key == Qt::Key_Backspace) {
        if (writable)
            Backspace();
        e->accept();
        return;
    }
    const QString t = e->text();
    if (t.isEmpty()) {
        // Caret movement and the drop-down keys (F4, Alt+Down).
        QComboBox::keyPressEvent(e);
        return;
    }
    // Every typed character, paste and cut included, stops here unless it is a digit or the
    // separator of a writable picker.
    e->accept();
    if (!writable || t.length() != 1)
        return;
    const QChar ch = t[0];
    if (ch.isDigit() || ch == DateSeparator)
        TypeCharacter(ch, e);
}

void TDatePicker::Backspace()
{
    FCurPos = SelectionEnd(lineEdit());
    if (FCurPos > 0) {
        --FCurPos;
        if (IsCursorAtSeparator())
            --FCurPos;
    }
    lineEdit()->setCursorPosition(FCurPos);
}

void TDatePicker::TypeCharacter(QChar ch, QKeyEvent *e)
{
    FCurPos = SelectionEnd(lineEdit());
    if (FCurPos == PatternLength && FCurPos > 0)
        --FCurPos;
    if (currentText().length() > FCurPos) {
        if (IsCursorAtSeparator() && ch != DateSeparator)
            ++FCurPos;
        if ((IsCursorAtSeparator() || ch != DateSeparator) && FCurPos < FDateStr.length())
            FDateStr[FCurPos] = ch;
        if (FCurPos < PatternLength - 1)
            ++FCurPos;
        ShowText(FDateStr);
        return;
    }
    // An empty (or short) text takes the character as ordinary typing.
    e->ignore();
    QComboBox::keyPressEvent(e);
}

void TDatePicker::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    FDateStr0 = FDateStr;
    FCurPos = 0;
    // Posted: the line edit selects its text after the focus change, which would otherwise win.
    QTimer::singleShot(0, this, [this] {
        lineEdit()->setCursorPosition(0);
    });
}

void TDatePicker::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // The focus going into the open calendar (its pop-up, or a click on a day, which gives the
    // day grid the focus before it takes the click) is no leaving of the box: closing the calendar
    // here would drop the click.
    const QWidget *to = QApplication::focusWidget();
    if (e->reason() == Qt::PopupFocusReason || (CalForm && to && CalForm->isAncestorOf(to)))
        return;
    const QString text = currentText();
    if (FIsBlank || text.isEmpty() || ShortStrToDate(text).isValid()) {
        CloseCalendar();
        return;
    }
    // A date that does not exist is refused with a word, and the box goes back to what it held
    // when the user came: keeping the focus here would trap a user who cannot see what is wrong.
    QApplication::beep();
    const QString before = FDateStr0;
    if (ShortStrToDate(before).isValid())
        setEditText(before);
    else
        ClearDate();
    const QString told = QStringLiteral("\"%1\" is not a valid date. Type a date as %2, for example %3.")
                             .arg(text, ShortDateEditFormat(), DateToShortEditStr(Clock::Today()));
    // After the focus change: a message box opened inside it would take the focus back.
    QTimer::singleShot(0, this, [told] { ShowMessage(MsgKind::Warning, told); });
}

void TDatePicker::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    ShowCalendar();
}

bool TDatePicker::eventFilter(QObject *watched, QEvent *e)
{
    if (CalForm && watched == CalForm && e->type() == QEvent::MouseButtonPress)
        return CalendarPressed(static_cast<QMouseEvent *>(e));
    if (watched == lineEdit()) {
        if (e->type() == QEvent::ContextMenu) {
            ShowCalendar();
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            FCurPos = 0;
            QTimer::singleShot(0, this, [this] {
                lineEdit()->setCursorPosition(0);
            });
        }
    }
    return QComboBox::eventFilter(watched, e);
}

bool TDatePicker::CalendarPressed(QMouseEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    if (CalForm->rect().contains(CalForm->mapFromGlobal(global)))
        return false;
    // A press outside the open calendar closes it and is a click on the control under the mouse
    // ("Save && Close" takes its first click). The window system hands neither the press nor the
    // release on by itself: the release goes to the calendar's window, which held the mouse, so
    // the click is given whole here. On the box itself (its arrow) the press only closes the
    // calendar.
    QWidget *target = QApplication::widgetAt(global);
    CalForm->setAttribute(Qt::WA_NoMouseReplay);
    CloseCalendar();
    if (target && target->window() == window() && target != this && !isAncestorOf(target) && target->isEnabled()) {
        const QPointF local = target->mapFromGlobal(e->globalPosition());
        QMouseEvent press(QEvent::MouseButtonPress, local, e->globalPosition(), e->button(), e->buttons(),
                          e->modifiers());
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, e->globalPosition(), e->button(), Qt::NoButton,
                            e->modifiers());
        QApplication::sendEvent(target, &release);
    }
    return true;
}

void TDatePicker::showPopup()
{
    ShowCalendar();
}

void TDatePicker::hidePopup()
{
    CloseCalendar();
}

QPoint TDatePicker::PlaceCalendar(const QPoint &wanted, const QSize &size, const QRect &screen)
{
    QPoint p = wanted;
    if (p.y() + size.height() > screen.y() + screen.height() - 30)
        p.setY(screen.y() + screen.height() - size.height() - 30);
    if (p.x() + size.width() > screen.x() + screen.width())
        p.setX(screen.x() + screen.width() - size.width() - 8);
    p.setX(std::max(p.x(), screen.x()));
    p.setY(std::max(p.y(), screen.y()));
    return p;
}

void TDatePicker::ShowCalendar()
{
    CloseCalendar();
    // A pop-up window closes itself on a click elsewhere or Escape, as the calendar must when
    // it loses the user's attention.
    auto *form = new QWidget(this, Qt::Popup);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->installEventFilter(this);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    FCalendar = new QCalendarWidget(form);
    FCalendar->setToolTip("Double-click to select a date.");
    const QDate shown = ShortStrToDate(currentText());
    FCalendar->setSelectedDate(shown.isValid() ? shown : Clock::Today());
    layout->addWidget(FCalendar);
    connect(FCalendar, &QCalendarWidget::clicked, this, &TDatePicker::CalendarClicked);
    connect(FCalendar, &QCalendarWidget::activated, this, [this](const QDate &date) {
        CalendarClicked(date);
        CloseCalendar();
    });
    connect(form, &QObject::destroyed, this, [this, form] {
        if (CalForm == form || CalForm.isNull())
            FCalendar = nullptr;
    });
    CalForm = form;

    const QSize size = form->sizeHint();
    form->resize(size);
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
    form->move(PlaceCalendar(mapToGlobal(QPoint(0, 26)), size, area));
    form->show();
    // The keys go to the day grid while the calendar is open: the arrows move the day, Return
    // takes it.
    FCalendar->setFocus(Qt::PopupFocusReason);
}

void TDatePicker::CloseCalendar()
{
    if (CalForm) {
        QWidget *form = CalForm;
        CalForm = nullptr;
        FCalendar = nullptr;
        form->close();
    }
}

void TDatePicker::CalendarClicked(const QDate &date)
{
    SetDate(date);
}
