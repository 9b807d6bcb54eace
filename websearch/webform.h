#pragma once
// The fields a browser sends with a form post or a link, decoded as UTF-8 text. Phone browsers
// post accented letters as UTF-8 percent escapes; invalid bytes become replacement characters
// instead of failing the request, and control characters (NUL, line ends, escapes) are left out.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class WebForm {
public:
    WebForm() = default;

    // Parses "a=1&b=x+y%C3%A9": "+" is a blank, "%XX" a byte, the bytes UTF-8. A field without
    // "=" has an empty value; empty pieces are skipped. Later fields are added after earlier ones.
    void AddUrlEncoded(const QByteArray &text);
    void Add(const QString &name, const QString &value);

    bool Has(const QString &name) const;
    // The first value of the field, or the default when it is absent.
    QString Value(const QString &name, const QString &def = {}) const;
    QList<QPair<QString, QString>> Fields() const { return fields_; }
    bool IsEmpty() const { return fields_.isEmpty(); }

private:
    QList<QPair<QString, QString>> fields_;
};

// "name=value; other=x" of a Cookie header; malformed pieces are skipped.
QMap<QString, QString> ParseCookieHeader(const QByteArray &header);
