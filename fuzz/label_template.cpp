// A label template (".lab") as the label designer loads it, and after a line "=====" a label
// stock file with its index and sheets. A template that loads is stored and loaded again: the
// second store must give the same bytes.
#include "reports/model/labelrec.h"
#include "reports/model/labelstock.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    const QList<QByteArray> parts = fuzzsupport::Parts(data, size, 2);
    TLabelRec label;
    if (label.Load(parts[0])) {
        for (int i = 0; i < label.fields.size(); ++i)
            label.GetFieldAttr(i);
        const QByteArray stored = label.Store();
        TLabelRec again;
        if (!again.Load(stored) || again.Store() != stored)
            abort();
    }
    const QString stock = folder + QStringLiteral("av_na.ini");
    fuzzsupport::WriteFile(stock, parts[1]);
    QStringList names;
    if (ReadLabelStockIndex(stock, &names))
        for (const QString &name : names.mid(0, 16)) {
            TLabelSheet sheet;
            if (ReadLabelSheet(stock, name, &sheet))
                MeasureText(sheet.Width);
        }
    return 0;
}
