/*
 * Writes one block of a log per object: the constructor opens it, Line adds to it, and Close or
 * the destructor ends it. After Close, Line does nothing.
 */
#include "transfer/importlog.h"

#include <QDateTime>

#include "core/values/clock.h"
#include "core/values/dates.h"

namespace {

QString Stamp()
{
    const QDateTime now = Clock::Now();
    return QStringLiteral("<") + DateToShortStr(now.date()) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(">");
}

} // namespace

TImportLog::TImportLog(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        throw TImportStop(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file_.errorString()));
    Write(QString());
    Write(Stamp());
}

TImportLog::~TImportLog() { Close(); }

void TImportLog::Write(const QString &text)
{
    file_.write((text + QLatin1Char('\n')).toUtf8());
    // Flushed per line, so that lines already written are not lost in the buffer if the program
    // dies during a run.
    file_.flush();
}

void TImportLog::Line(const QString &text)
{
    if (file_.isOpen())
        Write(text);
}

void TImportLog::Close()
{
    // The destructor calls this again after an explicit Close; the check keeps the end stamp
    // single.
    if (!file_.isOpen())
        return;
    Write(Stamp());
    file_.close();
}
