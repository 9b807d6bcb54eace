#pragma once
// The date entry control of every window: an editable combo box whose text is a short date typed
// by overwriting digits in place, whose drop-down button opens a month calendar, and which can be
// blank (no date), which a plain date edit cannot express.
#include <QComboBox>
#include <QDate>
#include <QPointer>

class QCalendarWidget;
class QMouseEvent;

class TDatePicker : public QComboBox {
    Q_OBJECT
public:
    explicit TDatePicker(QWidget *parent = nullptr);
    ~TDatePicker() override;

    // Shows the blank state (an empty text) from now on; the flag stays readable.
    void SetStartBlank(bool blank);
    bool StartBlank() const { return FStartBlank; }
    // No typing and no Delete; the calendar still opens.
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    void ClearDate();
    void SetDate(const QDate &date);
    // The shown date: a null date when blank, today when the text was emptied another way, and
    // today (also shown) when the text is no date.
    QDate TheDate();
    bool IsBlank() const { return FIsBlank; }

    void ShowCalendar();
    void CloseCalendar();
    QWidget *CalendarWindow() const { return CalForm; }
    QCalendarWidget *Calendar() const { return FCalendar; }

    // Where the calendar window goes: under the control, pulled back inside the screen (30 pixels
    // above its bottom, 8 from its right edge).
    static QPoint PlaceCalendar(const QPoint &wanted, const QSize &size, const QRect &screen);

    void showPopup() override;
    void hidePopup() override;
    // Wide enough for any date in the locale's edit form (the least exactly so), so that a layout
    // or a panel that sizes the box to its hint never cuts a date.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int DateWidth() const;
    // The size the box's style gives a whole date's characters with room for an icon.
    QSize ContentsHint() const;
    void TypeCharacter(QChar ch, QKeyEvent *e);
    void Backspace();
    bool IsCursorAtSeparator() const;
    void ShowText(const QString &text);
    void CalendarClicked(const QDate &date);
    // A press on the open calendar's window: true when it lay outside the calendar, which it closed.
    bool CalendarPressed(QMouseEvent *e);

    bool FIsBlank = false;
    bool FStartBlank = false;
    bool FReadOnly = false;
    QString FDateStr0;
    QString FDateStr;
    int FCurPos = 0;
    // 1-based places of the two separators in the layout of today's text; 0 when absent.
    int DateSeparator0 = 0;
    int DateSeparator1 = 0;
    int PatternLength = 0;
    QChar DateSeparator;
    QPointer<QWidget> CalForm;
    QCalendarWidget *FCalendar = nullptr;
};
