#pragma once
// The one exception type of the dataset layer: a database error with Firebird's own text and
// SQL code, or a misuse of a dataset (field not found, not in edit mode) with code 0. A fault of
// the way to a database server (it cannot be reached, or the attachment was lost) is marked as
// such, so that it is told as a connection fault and never as a fault of the statement.
#include <QString>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int sqlCode = 0, long gdsCode = 0, int osError = 0,
                     bool connectionFault = false)
        : std::runtime_error(message.toStdString()), message_(message), sqlCode_(sqlCode), gdsCode_(gdsCode),
          osError_(osError), connectionFault_(connectionFault)
    {
    }
    QString Message() const { return message_; }
    int SqlCode() const { return sqlCode_; }
    long GdsCode() const { return gdsCode_; }
    // The operating system's error number that came with an I/O error, 0 when there was none. The
    // embedded engine gives the number; a server gives only the text, from which ENOENT and
    // EACCES are recognised (any other is 0).
    int OsError() const { return osError_; }
    // The server could not be reached or the attachment was lost (network errors, an attachment
    // ended by the server): the next attach may well succeed.
    bool ConnectionFault() const { return connectionFault_; }

private:
    QString message_;
    int sqlCode_;
    long gdsCode_;
    int osError_;
    bool connectionFault_;
};
