#pragma once
// The INI file of every settings, catalogue, template and connection file the programs keep.
// It exists because those files carry raw one-line values (commas, quotes, "%" and "=" kept as
// they stand) and because rewriting them must leave their sections, keys and comments where the
// user put them; QSettings does neither.
#include <QString>
#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

class TIniFile {
public:
    // Reads the file at once; a missing or unreadable file reads as empty.
    explicit TIniFile(const QString &path);
    // Saves when something was changed and not yet saved.
    ~TIniFile();

    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const { return path_; }

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

    // Decimal, or hexadecimal written "0x1F" / "$1F"; the default for anything else.
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    void WriteInteger(const QString &section, const QString &key, int value);

    // "0" is false, any other number true; "true"/"false" are read too. Written as "1"/"0".
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    void WriteBool(const QString &section, const QString &key, bool value);

    // Written with "." as the decimal point; "." and the locale's separator are read.
    double ReadFloat(const QString &section, const QString &key, double def = 0) const;
    void WriteFloat(const QString &section, const QString &key, double value);

    // Keys of a section in file order.
    QStringList ReadSection(const QString &section) const;
    // Section names in file order, each once.
    QStringList ReadSections() const;
    // "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString &section) const;
    // Every key and value of a section in file order, a key that occurs twice included (a report
    // template lists a field once per place it prints). Lines without "=" are left out.
    QList<std::pair<QString, QString>> ReadSectionLines(const QString &section) const;
    // Appends a line to the section even when the key is there already.
    void AppendString(const QString &section, const QString &key, const QString &value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);
    // Gives the first section of that name a new name, in place; false when there is none.
    bool RenameSection(const QString &from, const QString &to);

    // Writes the whole file atomically (a crash mid-write leaves the old file). False when the
    // file could not be written.
    bool UpdateFile();

    bool Modified() const { return modified_; }

private:
    // One line of the file; key is empty for comments and blank lines, which are kept as text.
    struct Line {
        QString key;
        QString value;
        QString text;
    };
    struct Section {
        QString name;       // as written in the file
        QString header;     // the header line as it stood; empty for the lines before any section
        std::vector<Line> lines;
    };

    void Load();
    Section *FindSection(const QString &name);
    const Section *FindSection(const QString &name) const;
    const Line *FindLine(const QString &section, const QString &key) const;
    void InsertLine(const QString &section, const QString &key, const QString &value);

    QString path_;
    std::vector<Section> sections_; // [0] holds the lines before the first section header
    QString eol_ = QStringLiteral("\n");
    bool modified_ = false;
};
