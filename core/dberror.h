#pragma once
// The one exception type of the dataset layer: a database error with Firebird's own text and
// SQL code, or a misuse of a dataset (field not found, not in edit mode) with code 0.
#include <QString>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int sqlCode = 0, long gdsCode = 0)
        : std::runtime_error(message.toStdString()), message_(message), sqlCode_(sqlCode), gdsCode_(gdsCode)
    {
    }
    QString Message() const { return message_; }
    int SqlCode() const { return sqlCode_; }
    long GdsCode() const { return gdsCode_; }

private:
    QString message_;
    int sqlCode_;
    long gdsCode_;
};
