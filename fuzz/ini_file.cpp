// An INI file as every settings, catalogue, template and connection file is read: each section's
// keys and values in every typed form. Then a value is written to a section of its own and the
// file saved and read again: every value read before must read the same, and the new one too.
#include "core/files/inifile.h"
#include "fuzzsupport.h"

namespace {

using Snapshot = QList<std::pair<QString, QList<std::pair<QString, QString>>>>;

Snapshot Read(const TIniFile &ini)
{
    Snapshot all;
    for (const QString &section : ini.ReadSections()) {
        all.append({section, ini.ReadSectionLines(section)});
        for (const QString &key : ini.ReadSection(section)) {
            ini.ReadInteger(section, key);
            ini.ReadBool(section, key);
            ini.ReadFloat(section, key);
        }
        ini.ReadSectionValues(section);
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    const QString path = folder + QStringLiteral("settings.ini");
    fuzzsupport::WriteFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString section = QStringLiteral("Fuzz Check"), key = QStringLiteral("Written"),
                  value = QStringLiteral("a=b; \"c\" %d");
    Snapshot before;
    {
        TIniFile ini(path);
        before = Read(ini);
        if (ini.SectionExists(section))
            return 0;
        ini.WriteString(section, key, value);
        if (!ini.UpdateFile())
            abort();
    }
    const TIniFile again(path);
    Snapshot after = Read(again);
    if (after.isEmpty() || after.last().first != section || again.ReadString(section, key) != value)
        abort();
    after.removeLast();
    if (after != before)
        abort();
    return 0;
}
