#include "print/reportpages.h"

#include <QDataStream>
#include <QDir>
#include <QHash>
#include <QTemporaryFile>

// The temporary file of a long printout's pages, and the fonts its pages use (a page names its
// fonts by their place in this list: a report has a handful of fonts and thousands of texts).
class ReportPageFile {
public:
    ReportPageFile() : file_(QDir::tempPath() + QStringLiteral("/vestarel-pages-XXXXXX")) {}

    bool Open() { return file_.open(); }

    // Where the page now is in the file; false when it could not be written.
    bool Write(const ReportPage &page, qint64 *offset, qint64 *length)
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_0);
            out << quint32(page.steps.size());
            for (const ReportStep &step : page.steps)
                WriteStep(out, step);
        }
        bytes = qCompress(bytes, 1);
        *offset = file_.size();
        if (!file_.seek(*offset) || file_.write(bytes) != bytes.size())
            return false;
        *length = bytes.size();
        return true;
    }

    std::shared_ptr<ReportPage> Read(qint64 offset, qint64 length)
    {
        auto page = std::make_shared<ReportPage>();
        if (!file_.seek(offset))
            return page;
        QByteArray bytes = qUncompress(file_.read(length));
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        quint32 count = 0;
        in >> count;
        page->steps.reserve(count);
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i)
            page->steps.push_back(ReadStep(in));
        return page;
    }

private:
    enum Kind : quint8 { Text, Line, Rect, Image };

    qint32 FontIndex(const QFont &font)
    {
        // Texts one after the other mostly share a font: that one is compared before a key is made.
        if (lastFont_ >= 0 && font == fonts_[size_t(lastFont_)])
            return lastFont_;
        const QString key = font.key();
        auto it = fontIndex_.constFind(key);
        if (it != fontIndex_.cend())
            return lastFont_ = *it;
        fonts_.push_back(font);
        return lastFont_ = fontIndex_[key] = qint32(fonts_.size() - 1);
    }

    void WriteStep(QDataStream &out, const ReportStep &step)
    {
        if (const auto *t = std::get_if<ReportText>(&step))
            out << quint8(Text) << t->box << t->text << FontIndex(t->font) << t->color << qint32(t->align);
        else if (const auto *l = std::get_if<ReportLine>(&step))
            out << quint8(Line) << l->line << l->color << l->width;
        else if (const auto *r = std::get_if<ReportRect>(&step))
            out << quint8(Rect) << r->box << r->pen << r->penWidth << r->fill << r->radius;
        else if (const auto *i = std::get_if<ReportImage>(&step))
            out << quint8(Image) << i->box << i->image;
    }

    ReportStep ReadStep(QDataStream &in)
    {
        quint8 kind = 0;
        in >> kind;
        switch (kind) {
        case Text: {
            ReportText t;
            qint32 font = 0, align = 0;
            in >> t.box >> t.text >> font >> t.color >> align;
            if (font >= 0 && size_t(font) < fonts_.size())
                t.font = fonts_[size_t(font)];
            t.align = Qt::Alignment(align);
            return t;
        }
        case Line: {
            ReportLine l;
            in >> l.line >> l.color >> l.width;
            return l;
        }
        case Rect: {
            ReportRect r;
            in >> r.box >> r.pen >> r.penWidth >> r.fill >> r.radius;
            return r;
        }
        default: {
            ReportImage i;
            in >> i.box >> i.image;
            return i;
        }
        }
    }

    QTemporaryFile file_;
    std::vector<QFont> fonts_;
    QHash<QString, qint32> fontIndex_;
    qint32 lastFont_ = -1;
};

namespace {

// Pages read back and kept, so that painting a page or two over and over reads the file once.
constexpr size_t kPagesRead = 4;

bool DrawsAChart(const ReportPage &page)
{
    for (const ReportStep &step : page.steps)
        if (std::holds_alternative<ReportPicture>(step))
            return true;
    return false;
}

} // namespace

ReportPages::ReportPages() = default;
ReportPages::~ReportPages() = default;
ReportPages::ReportPages(const ReportPages &other) = default;
ReportPages &ReportPages::operator=(const ReportPages &other) = default;
ReportPages::ReportPages(ReportPages &&other) noexcept = default;
ReportPages &ReportPages::operator=(ReportPages &&other) noexcept = default;

const ReportPage &ReportPages::operator[](size_t index) const
{
    const Entry &entry = entries_[index];
    if (entry.page)
        return *entry.page;
    for (size_t i = 0; i < read_.size(); ++i) {
        if (read_[i].first == index) {
            std::rotate(read_.begin(), read_.begin() + qsizetype(i), read_.begin() + qsizetype(i) + 1);
            return *read_.front().second;
        }
    }
    if (read_.size() >= kPagesRead)
        read_.pop_back();
    read_.insert(read_.begin(), {index, file_->Read(entry.offset, entry.length)});
    return *read_.front().second;
}

ReportPage &ReportPages::emplace_back()
{
    entries_.push_back(Entry{std::make_shared<ReportPage>()});
    if (entries_.size() > kPagesKept + 1)
        MoveToFile(entries_[entries_.size() - kPagesKept - 2]);
    return *entries_.back().page;
}

ReportPage &ReportPages::back()
{
    Entry &last = entries_.back();
    // A copy of the document may share the page: the writer gets its own.
    if (last.page.use_count() > 1)
        last.page = std::make_shared<ReportPage>(*last.page);
    return *last.page;
}

void ReportPages::pop_back()
{
    const size_t index = entries_.size() - 1;
    entries_.pop_back();
    read_.erase(std::remove_if(read_.begin(), read_.end(), [index](const auto &r) { return r.first == index; }),
                read_.end());
}

size_t ReportPages::PagesInMemory() const
{
    size_t n = 0;
    for (const Entry &e : entries_)
        n += e.page ? 1 : 0;
    return n;
}

void ReportPages::MoveToFile(Entry &entry)
{
    if (!entry.page || DrawsAChart(*entry.page))
        return;
    if (!file_) {
        auto file = std::make_shared<ReportPageFile>();
        // Without a temporary file the pages stay in memory, as a short printout's do.
        if (!file->Open())
            return;
        file_ = std::move(file);
    }
    if (file_->Write(*entry.page, &entry.offset, &entry.length))
        entry.page.reset();
}
