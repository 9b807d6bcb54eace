// A dBase table and its memo file, as the data transfer tool opens them: every field of every
// record read in its text and typed forms, and a look-up. The input is the ".dbf" and, after a
// line "=====", the ".dbt"; a reader fault must end in DbaseError and nothing else.
#include "core/files/dbasetable.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    const QList<QByteArray> parts = fuzzsupport::Parts(data, size, 2);
    const QString table = folder + QStringLiteral("table.dbf"), memo = folder + QStringLiteral("table.dbt");
    fuzzsupport::WriteFile(table, parts[0]);
    if (parts[1].isEmpty())
        QFile::remove(memo);
    else
        fuzzsupport::WriteFile(memo, parts[1]);
    try {
        const DbaseTable t(table);
        t.FieldNames();
        for (int r = 0; r < t.RecordCount() && r < 256; ++r)
            for (int f = 0; f < t.FieldCount(); ++f) {
                t.Text(r, f);
                t.Value(r, f);
                t.RawBytes(r, f);
                if (t.Field(f).IsNumeric())
                    t.Number(r, f);
            }
        if (t.FieldCount() > 0 && t.RecordCount() > 0)
            t.FindRecord(t.FieldCount() - 1, t.Text(t.RecordCount() - 1, t.FieldCount() - 1));
    } catch (const DbaseError &) {
    }
    return 0;
}
