// A report template (".rpt") as the print window opens it: its query, the view it resolves to,
// and every setting applied to a model whose field list is loaded, with the warning it gives.
#include "reports/model/reportsettings.h"
#include "reports/model/reporttemplate.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    const QString path = folder + QStringLiteral("report.rpt");
    fuzzsupport::WriteFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TReportTemplateReader reader(path);
    if (!reader.Readable()) {
        reader.Error();
        return 0;
    }
    ResolveTemplateView(reader.Query(), size % 2 == 0, [](const QString &view) { return QStringLiteral("SELECT * FROM ") + view; });
    TReportFieldList fields;
    fields.Fields = {{QStringLiteral("TITLE"), u'T'}, {QStringLiteral("PRICE"), u'N'}, {QStringLiteral("NOTES"), u'M'},
                     {QStringLiteral("BOUGHT"), u'D'}, {QStringLiteral("PICTURE"), u'G'}};
    fields.GroupBy = {QStringLiteral("NONE"), QStringLiteral("TITLE"), QStringLiteral("PRICE"), QStringLiteral("BOUGHT")};
    TReportSettings settings;
    settings.LoadFields(fields);
    reader.Apply(settings);
    reader.Warning();
    // What was applied is written back as a template, and reads again without a complaint.
    const QString again = folder + QStringLiteral("again.rpt");
    if (!WriteReportTemplate(again, settings, reader.Query()))
        abort();
    TReportTemplateReader second(again);
    TReportSettings secondSettings;
    secondSettings.LoadFields(fields);
    second.Apply(secondSettings);
    if (!second.BadKeys.isEmpty())
        abort();
    return 0;
}
