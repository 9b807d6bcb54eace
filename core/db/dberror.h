#pragma once
// The one exception type of the dataset layer: a database error with Firebird's own text and
// SQL code, or a misuse of a dataset (field not found, not in edit mode) with code 0.
#include <QString>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int sqlCode = 0, long gdsCode = 0, int osError = 0)
        : std::runtime_error(message.toStdString()), message_(message), sqlCode_(sqlCode), gdsCode_(gdsCode),
          osError_(osError)
    {
    }
    QString Message() const { return message_; }
    int SqlCode() const { return sqlCode_; }
    long GdsCode() const { return gdsCode_; }
    // The operating system's error number that came with an I/O error, 0 when there was none. The
    // embedded engine gives the number; a server gives only the text, from which ENOENT and
    // EACCES are recognised (any other is 0).
    int OsError() const { return osError_; }

private:
    QString message_;
    int sqlCode_;
    long gdsCode_;
    int osError_;
};
