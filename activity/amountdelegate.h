#pragma once
// How the grids of fines and loans draw money: "#,##0.00" in the locale, and in red what the
// borrower owes. The activity tabs, the desk and the loans window put it on their amount columns.
#include <QStringList>
#include <QStyledItemDelegate>

class TAmountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class RedWhen {
        NonZero,  // a loan's running fine: anything but empty or zero is owed
        Negative, // a FINES amount: fines are negative, payments positive
    };
    explicit TAmountDelegate(RedWhen rule, QObject *parent = nullptr);

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    // Whether a cell's value is drawn red under the rule.
    bool IsOwed(const QVariant &value) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    RedWhen rule_;
};

class QTableView;
// Puts the delegate on the grid's column named field (no other column keeps one); nothing when
// the grid's dataset has no such column.
void SetAmountColumn(QTableView *grid, TAmountDelegate *delegate, const QString &field);
// The same for several columns (the loans window's AMOUNT, BALANCE and FUTURE_FINES).
void SetAmountColumns(QTableView *grid, TAmountDelegate *delegate, const QStringList &fields);
