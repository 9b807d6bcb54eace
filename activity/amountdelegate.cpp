/*
 * Formats and colours amount cells while they are painted, leaving the model's values as they are.
 * The view asks initStyleOption for each cell, which applies the delegate's red rule through
 * IsOwed, while displayText supplies the grouped text. SetAmountColumns decides which columns of a
 * grid get this treatment, and has to run again when a query changes the columns.
 */
#include "activity/amountdelegate.h"

#include <QTableView>

#include "core/db/clientdataset.h"
#include "core/db/datasetmodel.h"
#include "core/values/money.h"
#include "core/values/sqlutil.h"

namespace {
bool IsBlank(const QVariant &value) { return !value.isValid() || value.toString().trimmed().isEmpty(); }
} // namespace

TAmountDelegate::TAmountDelegate(RedWhen rule, QObject *parent) : QStyledItemDelegate(parent), rule_(rule) {}

QString TAmountDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    // A blank cell stays blank instead of reading as an amount of zero.
    if (IsBlank(value))
        return {};
    return GroupedAmountText(SafeStrToFloat(value.toString()));
}

bool TAmountDelegate::IsOwed(const QVariant &value) const
{
    if (IsBlank(value))
        return false;
    const double amount = SafeStrToFloat(value.toString());
    // A value of 2.5 is red only under NonZero, -2.5 under both rules, and 0 under neither.
    return rule_ == RedWhen::Negative ? amount < 0 : amount != 0;
}

void TAmountDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base call fills the option from the model, so the alignment and colours must be set
    // after it.
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    if (IsOwed(index.data(Qt::DisplayRole))) {
        // Selected rows draw their text with HighlightedText, so both roles are set to keep the
        // red on the selected row.
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
}

void SetAmountColumn(QTableView *grid, TAmountDelegate *delegate, const QString &field)
{
    SetAmountColumns(grid, delegate, {field});
}

// Each call first clears the column delegates, so two calls on one grid do not add up: pass all
// the fields together. The view does not own the delegate, so the caller keeps it alive.
void SetAmountColumns(QTableView *grid, TAmountDelegate *delegate, const QStringList &fields)
{
    auto *model = qobject_cast<DataSetTableModel *>(grid->model());
    if (!model)
        return;
    // A column of an earlier query may lie beyond the current ones.
    for (int c = 0; c < std::max(model->columnCount(), 64); ++c)
        grid->setItemDelegateForColumn(c, nullptr);
    for (const QString &field : fields) {
        const int column = field.isEmpty() ? -1 : model->DataSet()->FieldIndex(field);
        if (column >= 0)
            grid->setItemDelegateForColumn(column, delegate);
    }
}
