/*
 * Sends each catalogue request to the label or the report functions of the object Catalogues()
 * gives, IsLabels choosing the side on every call. No list is kept here, so each call asks the
 * catalogue anew.
 */
#include "reports/model/templatecatalogue.h"

QStringList TTemplateCatalogue::Categories() const
{
    QStringList list;
    if (IsLabels)
        Catalogues().GetLabelCategories(&list);
    else
        Catalogues().GetReportCategories(&list);
    return list;
}

QStringList TTemplateCatalogue::Names(const QString &category) const
{
    QStringList list;
    if (IsLabels)
        Catalogues().GetLabelNames(&list, category);
    else
        Catalogues().GetReportNames(&list, category);
    return list;
}

QString TTemplateCatalogue::Desc(const QString &category, const QString &name) const
{
    return IsLabels ? Catalogues().GetLabelDesc(category, name) : Catalogues().GetReportDesc(category, name);
}

void TTemplateCatalogue::Delete(const QString &category, const QString &name) const
{
    const TCatalogues catalogues = Catalogues();
    if (IsLabels)
        catalogues.DeleteLabel(category, name);
    else
        catalogues.DeleteReport(category, name);
    // Runs for labels and reports alike, after the entry itself has gone.
    catalogues.DeleteTemplateFile(name, QStringLiteral(".jpg"));
}
