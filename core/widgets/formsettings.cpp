#include "core/widgets/formsettings.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "core/db/clientdataset.h"
#include "core/db/datasetmodel.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"

namespace {

// nullopt when the file cannot be read.
std::optional<QStringList> ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = DecodeTextFile(f.readAll()).split('\n');
    for (QString &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The value of "name=value" as a string list's Values[] gives it: first match, name without
// regard to case.
QString ValueOf(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// The free area (without panels) of the screen that shows most of r: a place saved on a screen
// that is gone, or beside a smaller one, comes back on a screen that is there.
QRect RoomFor(const QRect &r, const QWidget *form)
{
    const QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(r);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

// r no larger than room, as far as the window's least size allows, and wholly inside it, so that
// its title bar and borders can always be reached with the mouse. The frame counts once the window
// knows it (the window manager tells it only when the window is shown).
QRect FitInto(QRect r, const QRect &room, const QWidget *form)
{
    if (room.isEmpty())
        return r;
    const QWindow *handle = form->windowHandle();
    const QRect inside = handle ? room.marginsRemoved(handle->frameMargins()) : room;
    r.setSize(r.size().boundedTo(inside.size()).expandedTo(form->minimumSize()));
    // A window that cannot be made small enough keeps its top left corner on the screen.
    r.moveLeft(std::max(inside.x(), std::min(r.x(), inside.x() + inside.width() - r.width())));
    r.moveTop(std::max(inside.y(), std::min(r.y(), inside.y() + inside.height() - r.height())));
    return r;
}

// Fits a window's frame onto its screen once the frame is known. Before a window is shown it has
// no frame, so a place fitted then may leave the title bar or the bottom border over the edge of
// the screen; the window manager tells the frame when it takes the window (a move after the show).
// Acts once, on the first event that knows the frame, so a later move by the user stands.
class FrameFitter : public QObject {
public:
    explicit FrameFitter(QWidget *form) : QObject(form), form_(form)
    {
        setObjectName(QLatin1String(kName));
        form->installEventFilter(this);
    }
    static constexpr const char *kName = "FrameFitter";

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != form_)
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        const QWindow *handle = form_->windowHandle();
        if (!form_->isVisible() || !handle || handle->frameMargins().isNull())
            return false;
        form_->removeEventFilter(this);
        setObjectName(QString());
        if (!(form_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            const QRect room = RoomFor(form_->frameGeometry(), form_);
            if (!room.isEmpty() && !room.contains(form_->frameGeometry()))
                form_->setGeometry(FitInto(form_->geometry(), room, form_));
        }
        deleteLater();
        return false;
    }

private:
    QWidget *form_;
};

void FitOnceShown(QWidget *form)
{
    // A shown window whose frame is known was fitted with it.
    const QWindow *handle = form->windowHandle();
    if (form->isVisible() && handle && !handle->frameMargins().isNull())
        return;
    if (form->findChild<QObject *>(QLatin1String(FrameFitter::kName), Qt::FindDirectChildrenOnly))
        return;
    new FrameFitter(form);
}

void CentreOnScreen(QWidget *form, int width, int height)
{
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        form->resize(width, height);
        return;
    }
    const QRect room = screen->availableGeometry();
    QRect r(0, 0, width, height);
    r.moveCenter(room.center());
    form->setGeometry(FitInto(r, room, form));
    FitOnceShown(form);
}

} // namespace

void SaveFormPlacement(const QString &path, QWidget *form)
{
    const bool maximized = form->windowState() & Qt::WindowMaximized;
    // The position of the window's inside, as LoadFormPlacement puts it back: the frame that the
    // window manager adds is never counted one way and not the other, so nothing drifts over starts.
    QRect r = form->geometry();
    if (maximized && form->normalGeometry().isValid())
        r = form->normalGeometry();
    WriteTextLines(path, {"Left=" + QString::number(r.x()), "Top=" + QString::number(r.y()),
                          "Width=" + QString::number(r.width()), "Height=" + QString::number(r.height()),
                          QString("Maximized=") + (maximized ? "Y" : "N")});
}

void LoadFormPlacement(const QString &path, QWidget *form)
{
    if (!QFileInfo::exists(path)) {
        const QString name = QFileInfo(path).fileName().toLower();
        if (name == "admin.wnd")
            CentreOnScreen(form, 900, 698);
        else if (name == "add.wnd")
            CentreOnScreen(form, 700, 300);
        else if (name == "search.wnd")
            CentreOnScreen(form, 830, 610);
        else if (name == "ioprg.wnd")
            CentreOnScreen(form, 650, 260);
        else
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return;
    }
    const auto lines = ReadLines(path);
    if (!lines)
        return;
    if (ValueOf(*lines, "Maximized") == "Y") {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return;
    }
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    // Each value is applied as it is read; the first one that is not a number ends the restore.
    // setGeometry places the window's inside where SaveFormPlacement found it (move would place
    // the frame there, which the window manager may not know before the window is shown).
    QRect r = form->geometry();
    const auto apply = [form, &r] { form->setGeometry(r); };
    const auto read = [&lines](const char *name, int &value) {
        bool ok = false;
        value = ValueOf(*lines, name).trimmed().toInt(&ok);
        return ok;
    };
    int v = 0;
    if (read("Left", v)) {
        r.moveLeft(v);
        apply();
        if (read("Top", v)) {
            r.moveTop(v);
            apply();
            if (read("Width", v)) {
                r.setWidth(v);
                if (read("Height", v))
                    r.setHeight(v);
                apply();
            }
        }
    }
    // A place saved on a larger screen, on one that is gone or written by hand comes back on the
    // screen there is, also when the restore ended early.
    r = FitInto(form->geometry(), RoomFor(form->geometry(), form), form);
    apply();
    FitOnceShown(form);
}

void CentreOverOwner(QWidget *window, const QWidget *owner)
{
    window->adjustSize();
    QRect r(QPoint(), window->size());
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    if (over.isValid()) {
        r.moveCenter(over.center());
    } else if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        r.moveCenter(screen->availableGeometry().center());
    }
    window->setGeometry(FitInto(r, RoomFor(r, window), window));
    FitOnceShown(window);
}

QStringList GridLayoutLines(QTableView *grid, const QStringList &fieldNames)
{
    QStringList lines;
    QHeaderView *header = grid->horizontalHeader();
    QAbstractItemModel *model = grid->model();
    const int count = model ? model->columnCount() : 0;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString field = logical < fieldNames.size() ? fieldNames[logical] : QString();
        const QString caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        lines << QString::number(visual) + "~ " + field + "~ " + caption + "~ "
                     + QString::number(header->sectionSize(logical));
    }
    return lines;
}

bool WriteGridLayout(const QString &key, const QStringList &lines, const QString &userDir)
{
    return WriteTextLines(userDir + key + ".grd", lines);
}

void SaveGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key,
                    const QString &userDir)
{
    WriteGridLayout(key, GridLayoutLines(grid, fieldNames), userDir);
}

QStringList ReadGridLayout(const QString &key, const QString &dbDir, const QString &userDir)
{
    const QString oldPath = dbDir + key + ".grd";
    const QString userPath = userDir + key + ".grd";
    const QString path = QFileInfo::exists(oldPath) ? oldPath : userPath;
    if (!QFileInfo::exists(path))
        return {};
    const auto lines = ReadLines(path);
    if (path == oldPath) {
        QFile::remove(userPath);
        if (QFile::copy(oldPath, userPath))
            QFile::remove(oldPath);
    }
    return lines ? *lines : QStringList();
}

void ApplyGridLayout(QTableView *grid, const QStringList &fieldNames, const QStringList &lines)
{
    QHeaderView *header = grid->horizontalHeader();
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    auto *dsModel = qobject_cast<DataSetTableModel *>(model);
    const int count = model->columnCount();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split("~ ", Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (parts.size() < 4)
            break; // a damaged layout ends here, silently
        bool ok = false;
        const int width = parts[3].trimmed().toInt(&ok);
        if (!ok)
            break;
        for (int logical = 0; logical < count && logical < fieldNames.size(); ++logical) {
            if (fieldNames[logical] != parts[1])
                continue;
            header->resizeSection(logical, width);
            if (dsModel)
                dsModel->SetTitle(parts[1], parts[2]);
            else
                model->setHeaderData(logical, Qt::Horizontal, parts[2], Qt::DisplayRole);
            // Lines of fields the grid no longer has leave gaps in the numbering; the
            // position is kept inside the grid so that the remaining columns keep their
            // order instead of the rest of the layout being dropped.
            header->moveSection(header->visualIndex(logical), std::min(i, count - 1));
        }
    }
}

void LoadGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key,
                    const QString &dbDir, const QString &userDir)
{
    const QStringList lines = ReadGridLayout(key, dbDir, userDir);
    if (!lines.isEmpty())
        ApplyGridLayout(grid, fieldNames, lines);
}

void SaveGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key)
{
    SaveGridLayout(grid, fieldNames, key, UserDir);
}

void LoadGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key)
{
    LoadGridLayout(grid, fieldNames, key, DbDir, UserDir);
}

QStringList ReadGridLayout(const QString &key) { return ReadGridLayout(key, DbDir, UserDir); }

bool WriteGridLayout(const QString &key, const QStringList &lines) { return WriteGridLayout(key, lines, UserDir); }

namespace {
QStringList DataSetFieldNames(QTableView *grid)
{
    auto *model = qobject_cast<DataSetTableModel *>(grid->model());
    return model && model->DataSet() ? model->DataSet()->FieldNames() : QStringList();
}
} // namespace

void SaveGridLayout(QTableView *grid, const QString &key)
{
    if (qobject_cast<DataSetTableModel *>(grid->model()))
        SaveGridLayout(grid, DataSetFieldNames(grid), key);
}

void LoadGridLayout(QTableView *grid, const QString &key)
{
    if (qobject_cast<DataSetTableModel *>(grid->model()))
        LoadGridLayout(grid, DataSetFieldNames(grid), key);
}

void SetFormFont(QWidget *form, bool large)
{
    QFont f = form->font();
    f.setPointSize(large ? 11 : 10);
    f.setBold(false);
    f.setItalic(false);
    form->setFont(f);
}

int ColumnTitleWidth(QTableView *grid, int column, bool bold)
{
    QHeaderView *header = grid->horizontalHeader();
    QFont font = header->font();
    const QVariant own = grid->model() ? grid->model()->headerData(column, Qt::Horizontal, Qt::FontRole) : QVariant();
    if (own.canConvert<QFont>())
        font = own.value<QFont>();
    if (bold)
        font.setBold(true);
    QStyleOptionHeader opt;
    opt.initFrom(header);
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, header) + 4;
    const QString title =
        grid->model() ? grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    return title.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(title) + margins;
}

namespace {

// Enough rows to meet every length of key or date in practice, few enough for a grid of a
// million rows to be measured at once.
constexpr int kMeasuredRows = 2000;

int ColumnValueWidth(QTableView *grid, int column)
{
    auto *model = qobject_cast<DataSetTableModel *>(grid->model());
    const ClientDataSet *ds = model ? model->DataSet() : nullptr;
    if (!ds || !ds->Active() || column < 0 || column >= ds->FieldCount())
        return 0;
    const FieldKind kind = ds->Def(column).kind;
    if (!IsNumericKind(kind) && kind != FieldKind::Date && kind != FieldKind::Timestamp && kind != FieldKind::Time)
        return 0;
    const int rows = ds->RecordCount();
    if (rows <= 0)
        return 0;
    const QFontMetrics fm(grid->font());
    const int step = std::max(1, rows / kMeasuredRows);
    int widest = 0;
    for (int r = 0; r < rows; r += step)
        widest = std::max(widest, fm.horizontalAdvance(ds->TextAt(r, column)));
    widest = std::max(widest, fm.horizontalAdvance(ds->TextAt(rows - 1, column)));
    if (widest == 0)
        return 0;
    // The cell's text margins (the focus frame's and one more pixel each side) and the grid line.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return widest + 2 * margin + 2;
}

} // namespace

int ColumnLeastWidth(QTableView *grid, int column, bool bold)
{
    return std::max(ColumnTitleWidth(grid, column, bold), ColumnValueWidth(grid, column));
}

void SetColumnWidthAtLeast(QTableView *grid, int column, int width, bool bold)
{
    grid->setColumnWidth(column, std::max(width, ColumnLeastWidth(grid, column, bold)));
}
