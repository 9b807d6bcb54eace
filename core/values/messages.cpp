#include "core/values/messages.h"

#include <QDebug>
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/values/beforemessage.h"

namespace {
std::mutex g_mutex;
MessageHandler g_handler;
std::vector<void (*)()> g_beforeMessage;

int DefaultHandler(MsgKind kind, const QString &text, int buttons)
{
    const char *word = kind == MsgKind::Error ? "error" : kind == MsgKind::Warning ? "warning" : "message";
    // A box breaks its lines at a carriage return; on a terminal a bare one would print the next
    // line over the first.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qWarning().noquote() << word << ":" << lines;
    // Without a person to ask, the first offered of OK, Yes, Cancel stands.
    for (int b : {MbOK, MbYes, MbCancel, MbNo, MbAbort, MbClose})
        if (buttons & b)
            return b;
    return MbOK;
}
} // namespace

int ShowMessage(MsgKind kind, const QString &text, int buttons)
{
    MessageHandler handler;
    std::vector<void (*)()> before;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        before = g_beforeMessage;
    }
    for (void (*hook)() : before)
        hook();
    return handler ? handler(kind, text, buttons) : DefaultHandler(kind, text, buttons);
}

void ShowError(const QString &text) { ShowMessage(MsgKind::Error, text, MbOK); }

QString LogLineOf(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void AddBeforeMessage(void (*hook)())
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (std::find(g_beforeMessage.begin(), g_beforeMessage.end(), hook) == g_beforeMessage.end())
        g_beforeMessage.push_back(hook);
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_handler, handler);
    return handler;
}
