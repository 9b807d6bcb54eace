#pragma once
// The search's condition UPPER(column) LIKE '%' || UPPER(text) || '%' evaluated in memory, over
// values the engine has already upper-cased, the way the engine's LIKE reads it without ESCAPE on
// UTF8 text of the default collation: "_" stands for one character (code point), "%" for any run
// of characters, every other character for itself.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class LikeContains {
public:
    // folded: the search text as the engine's UPPER gave it.
    explicit LikeContains(const QString &folded);

    // Whether a non-null value matches (a null never does, as in SQL).
    bool Matches(QStringView value) const;
    // A text without "_" or "%" can be searched for as it stands.
    bool IsLiteral() const { return literal_; }
    const QString &Text() const { return text_; }

private:
    QString text_;
    std::vector<QString> segments_; // the runs between "%" signs, in order
    bool literal_ = true;
};
