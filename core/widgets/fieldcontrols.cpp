#include "core/widgets/fieldcontrols.h"

#include "core/values/dates.h"
#include "core/widgets/datepicker.h"

#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace {

class NumericKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
            return false;
        default:
            break;
        }
        const QString t = k->text();
        if (t.isEmpty())
            return false;
        const QChar c = t.at(0);
        // Digits of other scripts count as digits to Qt but not to the number parser.
        const bool ok = t.length() == 1 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                            c == QLatin1Char('-') || t == QLocale().decimalPoint());
        return !ok;
    }
};

} // namespace

void MakeNumericEdit(QLineEdit *edit)
{
    edit->setProperty("tag", NumericEditTag);
    edit->installEventFilter(new NumericKeyFilter(edit));
}

bool IsNumericEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) && w->property("tag").toInt() == NumericEditTag;
}

void AddSortedItem(QComboBox *cb, const QString &text)
{
    if (cb->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
        return;
    int at = 0;
    while (at < cb->count() && QString::localeAwareCompare(cb->itemText(at), text) < 0)
        ++at;
    cb->insertItem(at, text);
}

void FillSortedCombo(QComboBox *cb, const QStringList &items)
{
    QStringList sorted = items;
    sorted.sort(Qt::CaseInsensitive);
    for (const QString &item : sorted)
        AddSortedItem(cb, item);
}

QString TwoDecimalText(const QString &s)
{
    const QString sep = QLocale().decimalPoint();
    const qsizetype at = s.indexOf(sep);
    if (at < 0 || s.length() - at - 1 >= 2)
        return s;
    bool ok = false;
    const double d = QLocale().toDouble(s.endsWith(sep) ? s + "0" : s, &ok);
    return ok ? QLocale().toString(d, 'f', 2).remove(QLocale().groupSeparator()) : s;
}

QString FieldControlText(const QWidget *w)
{
    if (auto *cb = qobject_cast<const QComboBox *>(w))
        return cb->currentText();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

void SetFieldControlText(QWidget *w, const QString &text)
{
    if (auto *dp = qobject_cast<TDatePicker *>(w)) {
        const QDate d = ShortStrToDate(text);
        if (d.isValid())
            dp->SetDate(d);
        else if (text.isEmpty())
            dp->ClearDate();
        else
            dp->setEditText(text);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        cb->setCurrentIndex(cb->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        if (cb->isEditable())
            cb->setEditText(text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->setPlainText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(IsNumericEdit(e) ? TwoDecimalText(text) : text);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(text);
    }
}
