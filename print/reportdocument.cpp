/*
 * Adds pages to a recorded document and reads back the texts of one page, an index out of range
 * giving an empty list.
 */
#include "print/reportdocument.h"

ReportPage &ReportDocument::AddPage()
{
    pages.emplace_back();
    return pages.back();
}

QStringList ReportDocument::PageText(int index) const
{
    QStringList texts;
    if (index < 0 || index >= PageCount())
        return texts;
    for (const ReportStep &step : pages[size_t(index)].steps)
        if (const auto *text = std::get_if<ReportText>(&step))
            texts << text->text;
    return texts;
}
