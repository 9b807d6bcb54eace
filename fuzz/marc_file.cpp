// A MARC text file as the MARC import takes it: the check that it is one, the padding to two
// empty lines at its end (after which it needs none), and its conversion by a conversion script
// that walks every line with the MARC commands of the script language.
#include "items/model/marcfile.h"
#include "items/model/script.h"
#include "items/model/script_fixtures.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    static const QString convert = [] {
        const QString path = folder + QStringLiteral("convert_852.txt");
        fuzzsupport::WriteFile(path, scriptfixtures::kMarcScript);
        return path;
    }();
    const QString marc = folder + QStringLiteral("import.mrk");
    fuzzsupport::WriteFile(marc, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!lookup::IsMarcTextFile(marc))
        return 0;
    const QString padded = lookup::PadMarcFile(marc, folder + QStringLiteral("copy.mrk"));
    if (padded.isEmpty())
        abort();
    QFile f(padded);
    if (!f.open(QIODevice::ReadOnly) || !lookup::MarcPadding(f.readAll()).isEmpty())
        abort();
    TScript script;
    script.StepLimit = 50'000;
    script.ValueLimit = 64 * 1024;
    int runs = 0;
    lookup::ConvertMarcFile(script, convert, padded, folder + QStringLiteral("marc_temp.txt"), [&] { return ++runs < 16; });
    return 0;
}
