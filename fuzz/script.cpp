// The extraction script language over a downloaded page: the script, then after a line "====="
// the page. A run must end within its step limit and its value cap whatever the two hold, and
// no value may pass its cap; the limits are lowered so that a run costs little, and the record
// loop is cut after 16 records.
#include "items/model/script.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    const QList<QByteArray> parts = fuzzsupport::Parts(data, size, 2);
    TScript script;
    script.ScriptFile = folder + QStringLiteral("script.txt");
    script.InputFile = folder + QStringLiteral("result.htm");
    script.OutputFile = folder + QStringLiteral("out.txt");
    script.StepLimit = 5000;
    script.ValueLimit = 64 * 1024;
    fuzzsupport::WriteFile(script.ScriptFile, parts[0]);
    fuzzsupport::WriteFile(script.InputFile, parts[1]);
    script.GetVariables();
    int records = 0;
    RunRecordLoop(script, [&] {
        for (const QByteArray &v : script.VariableValues)
            if (v.size() > script.ValueLimit)
                abort();
        script.ItemFound();
        return ++records < 16;
    });
    script.CloseOutputFile();
    return 0;
}
