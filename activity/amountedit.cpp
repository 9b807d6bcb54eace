/*
 * Limits a line edit to an unsigned amount through a validator it owns, with the decimal point
 * escaped because a bare dot matches any character.
 */
#include "activity/amountedit.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void MakeAmountEdit(QLineEdit *edit)
{
    const QString sep = QRegularExpression::escape(QLocale().decimalPoint());
    auto *validator = new QRegularExpressionValidator(QRegularExpression("[0-9]*(" + sep + "[0-9]*)?"), edit);
    edit->setValidator(validator);
}
