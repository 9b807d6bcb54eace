#pragma once
// The import logs in the program folder ("loanerr.txt" of the loan import, "importerr.txt" of the
// mapped import): plain UTF-8 text, appended, a block per run: an empty line and "<date time>" at
// the start, a line per record or value that did not go in, "<date time>" at the end. And the
// error that ends an import run.
#include <QFile>
#include <QString>
#include <stdexcept>

// An error that ends an import run (not one record's): the run keeps what it has done.
class TImportStop : public std::runtime_error {
public:
    explicit TImportStop(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString Message() const { return message_; }

private:
    QString message_;
};

class TImportLog {
public:
    // Opens the file and writes the block's start. Throws TImportStop when it cannot be opened.
    explicit TImportLog(const QString &path);
    ~TImportLog();
    void Line(const QString &text);
    // Writes the closing line (once).
    void Close();

private:
    void Write(const QString &text);
    QFile file_;
};
