#include "reports/labelsheetfit.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "reports/labelprint.h"

namespace {

// Sheet measures come from stock files in either unit and pass through conversions and rounded
// boxes: a sheet that fills its paper exactly must not be told that it passes it.
constexpr double kToleranceInches = 0.01;

// How many of `count` labels, the first at `margin` and each `pitch` after it, end on `paper`.
int Fitting(double margin, double size, double pitch, int count, double paper)
{
    const double room = paper + kToleranceInches - margin - size;
    if (count <= 0 || room < 0)
        return 0;
    if (pitch <= 0)
        return count;
    return int(std::min<double>(count, 1 + std::floor(room / pitch)));
}

QString Part(int fit, int count, const char *what)
{
    return QStringLiteral("%1 of its %2 %3").arg(fit).arg(count).arg(QLatin1String(what));
}

} // namespace

TSheetFit FitLabelSheet(const TLabelOptions &o)
{
    TSheetFit fit;
    fit.Down = std::max(0, o.Down);
    fit.Across = std::max(0, o.Across);
    fit.Rows = Fitting(o.MarginT, o.LabelH, o.PitchV, fit.Down, o.Page.Height());
    fit.Columns = Fitting(o.MarginL, o.LabelW, o.PitchH, fit.Across, o.Page.Width());
    return fit;
}

QString SheetFitText(const TSheetFit &fit)
{
    QStringList parts;
    if (fit.Rows < fit.Down)
        parts << Part(fit.Rows, fit.Down, "rows");
    if (fit.Columns < fit.Across)
        parts << Part(fit.Columns, fit.Across, "columns");
    if (parts.isEmpty())
        return {};
    return parts.join(QStringLiteral(" and ")) + QStringLiteral(" fit on the page.");
}

QString SheetFitWarning(const TSheetFit &fit)
{
    const QString text = SheetFitText(fit);
    if (text.isEmpty())
        return {};
    return QStringLiteral("WARNING! The label sheet runs past the edge of the page: ") + text +
           QStringLiteral("\rLabels past the edge are printed cut or not at all. The sheet's measures are on the "
                          "Label Type and Page tabs.");
}
