#include "websearch/webform.h"

namespace {

QString DecodeComponent(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// The pages take one-line texts: a NUL, a line end or an escape typed or sent in a field would
// only reach the page or the SQL parameters, so control characters are left out.
QString WithoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

} // namespace

void WebForm::AddUrlEncoded(const QByteArray &text)
{
    for (const QByteArray &piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf('=');
        if (eq < 0)
            Add(DecodeComponent(piece), QString());
        else
            Add(DecodeComponent(piece.left(eq)), DecodeComponent(piece.mid(eq + 1)));
    }
}

void WebForm::Add(const QString &name, const QString &value)
{
    fields_.append({WithoutControls(name), WithoutControls(value)});
}

bool WebForm::Has(const QString &name) const
{
    for (const auto &f : fields_)
        if (f.first == name)
            return true;
    return false;
}

QString WebForm::Value(const QString &name, const QString &def) const
{
    for (const auto &f : fields_)
        if (f.first == name)
            return f.second;
    return def;
}

QMap<QString, QString> ParseCookieHeader(const QByteArray &header)
{
    QMap<QString, QString> cookies;
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        const int eq = piece.indexOf('=');
        if (eq <= 0)
            continue;
        const QString name = QString::fromLatin1(piece.left(eq).trimmed());
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (!cookies.contains(name)) // the first of two equal names is the most specific path
            cookies.insert(name, QString::fromLatin1(value));
    }
    return cookies;
}
