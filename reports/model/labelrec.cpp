/*
 * Reads and writes a label template as a plain sequence of bytes, and gives access to the
 * attribute letters of its fields. The format has no names or tags, so a value is known only by
 * its place: Load and Store must go through the same members in the same order. TLabelReader
 * remembers its first failure, which lets Load read straight through and test once near the end.
 * LoadLabel and SaveLabel add the file handling, and the functions at the end convert measures and
 * colours.
 */
#include "reports/model/labelrec.h"

#include "core/values/messages.h"
#include "core/files/textfile.h"
#include "core/files/ownerfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The file's values one after another; a short or malformed value sets Failed and every later read
// gives nothing, so the loader can stop at its first failure.
class TLabelReader {
public:
    explicit TLabelReader(const QByteArray &bytes) : bytes_(bytes) {}

    bool Failed() const { return failed_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

    quint8 Byte()
    {
        // Once a read has failed, this gives 0 without moving on, even if bytes are left.
        if (failed_ || AtEnd()) {
            failed_ = true;
            return 0;
        }
        return quint8(bytes_[pos_++]);
    }
    qint32 Int()
    {
        // Low byte first: 2C 01 00 00 gives 300. If the bytes run out midway, the part already
        // read is discarded.
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(Byte()) << (8 * i);
        return failed_ ? 0 : qint32(v);
    }
    bool Bool()
    {
        const quint8 b = Byte();
        // Only 8 (false) and 9 (true) are accepted, so a reader that has lost its place is likely
        // to be noticed here.
        if (b != 8 && b != 9)
            failed_ = true;
        return b == 9;
    }
    QString Text() { return TextOfLength(Byte()); }
    QStringList List()
    {
        QStringList list;
        // A list is a 1, its texts and a closing 0: the single entry "AB" is 01 02 41 42 00.
        if (Byte() != 1) {
            failed_ = true;
            return list;
        }
        // The format has no empty entry: a length of zero ends the list.
        for (quint8 len = Byte(); !failed_ && len != 0; len = Byte())
            list << TextOfLength(len);
        return list;
    }

private:
    QString TextOfLength(int len)
    {
        // The length comes from the file, so it is checked against the bytes left before anything
        // is taken.
        if (failed_ || pos_ + len > bytes_.size()) {
            failed_ = true;
            return {};
        }
        const QByteArray raw = bytes_.mid(pos_, len);
        pos_ += len;
        // Files of older installations hold single-byte text, ours UTF-8; each text says which.
        return DecodeTextFile(raw);
    }

    // Only a reference, so the bytes must outlive the reader.
    const QByteArray &bytes_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

// The first bytes of the text's UTF-8 that fit, never ending inside a character.
QByteArray CutText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= TLabelRec::MaxTextBytes)
        return bytes;
    int end = TLabelRec::MaxTextBytes;
    // bytes[end] is the first byte left out. If it continues a character, the cut would split that
    // character, so the end steps back to its first byte. When the limit falls between the C3 and
    // A9 of "é", both are left out.
    while (end > 0 && (quint8(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

class TLabelWriter {
public:
    void Byte(quint8 b) { bytes_.append(char(b)); }
    void Int(qint32 v)
    {
        // Low byte first, as the reader's Int expects; the unsigned cast keeps the shift free of
        // sign bits for negative values.
        for (int i = 0; i < 4; ++i)
            Byte(quint8(quint32(v) >> (8 * i)));
    }
    void Bool(bool b) { Byte(b ? 9 : 8); }
    void Text(const QString &text)
    {
        const QByteArray raw = CutText(text);
        // The length has one byte, so MaxTextBytes must not go above 255.
        Byte(quint8(raw.size()));
        bytes_.append(raw);
    }
    // An empty entry would read as the list's end, so it is written as one blank.
    void List(const QStringList &list)
    {
        Byte(1);
        // Such an entry comes back from Load as one blank, not as an empty text.
        for (const QString &entry : list)
            Text(entry.isEmpty() ? QStringLiteral(" ") : entry);
        Byte(0);
    }
    QByteArray Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Stands for an entry without attributes, and is as wide as the padding in SetAttrChar.
const QString Blanks4 = QStringLiteral("    ");

} // namespace

TLabelRec::TLabelRec(const QString &recName) : name(recName) {}

// Lets a caller find out beforehand whether Store would cut the text; the limit is in UTF-8 bytes,
// not characters.
bool TLabelRec::FitsText(const QString &text)
{
    return text.toUtf8().size() <= MaxTextBytes;
}

bool TLabelRec::Load(const QByteArray &bytes)
{
    TLabelReader r(bytes);
    // Each value is assigned only when it was read whole, so a damaged file keeps the rest.
    auto text = [&](QString &f) { const QString v = r.Text(); if (!r.Failed()) f = v; };
    auto list = [&](QStringList &f) { const QStringList v = r.List(); if (!r.Failed()) f = v; };
    auto int32 = [&](qint32 &f) { const qint32 v = r.Int(); if (!r.Failed()) f = v; };
    auto byte = [&](quint8 &f) { const quint8 v = r.Byte(); if (!r.Failed()) f = v; };
    auto boolean = [&](bool &f) { const bool v = r.Bool(); if (!r.Failed()) f = v; };

    // The order of these calls is the file format. Adding, removing or swapping one here without
    // the same change in Store makes every value after it read wrongly.
    text(name);
    list(fields);
    int32(labelType);
    int32(labelShape);
    text(averyName);
    text(labelW);
    text(labelH);
    text(gapH);
    text(gapV);
    text(marginL);
    text(marginT);
    text(across);
    text(down);
    text(from);
    text(bodyL);
    text(bodyT);
    text(fontName);
    byte(fontStyle);
    int32(fontSize);
    list(HFText);
    text(HFLeft);
    text(HFTop);
    text(HFfontName);
    byte(HFfontStyle);
    int32(HFfontSize);
    text(LogoName);
    text(LogoLeft);
    text(LogoTop);
    int32(pgOrient);
    byte(units);
    int32(HFFontColor);
    int32(FontColor);
    text(pgWidth);
    text(pgHeight);
    int32(pgSize);
    int32(RecPerLabel);
    text(Bar_FieldName);
    int32(Bar_Type);
    text(Bar_Font);
    text(Bar_FontScale);
    text(Bar_HeightScale);
    int32(Bar_Size);
    boolean(Bar_HDensity);
    boolean(Bar_Readable);
    int32(Bar_Rotation);
    list(FieldAttr);
    text(PictureWidth);
    boolean(SkipBlankFields);
    boolean(NoTextWrap);
    boolean(SpaceNewLn);
    text(SQL);
    if (r.Failed())
        return false;
    // A file may end after SQL; HiddenQuery then keeps the value it had before the call.
    if (r.AtEnd())
        return true;
    // If bytes follow they must form a whole text, else the load fails although all other members
    // are already set.
    text(HiddenQuery);
    return !r.Failed();
}

QByteArray TLabelRec::Store() const
{
    TLabelWriter w;
    w.Text(name);
    w.List(fields);
    w.Int(labelType);
    w.Int(labelShape);
    w.Text(averyName);
    // These twelve texts follow one another in Load as well, so the order in the braces matters.
    for (const QString *m : {&labelW, &labelH, &gapH, &gapV, &marginL, &marginT, &across, &down,
                             &from, &bodyL, &bodyT, &fontName})
        w.Text(*m);
    w.Byte(fontStyle);
    w.Int(fontSize);
    w.List(HFText);
    w.Text(HFLeft);
    w.Text(HFTop);
    w.Text(HFfontName);
    w.Byte(HFfontStyle);
    w.Int(HFfontSize);
    w.Text(LogoName);
    w.Text(LogoLeft);
    w.Text(LogoTop);
    w.Int(pgOrient);
    w.Byte(units);
    w.Int(HFFontColor);
    w.Int(FontColor);
    w.Text(pgWidth);
    w.Text(pgHeight);
    w.Int(pgSize);
    w.Int(RecPerLabel);
    w.Text(Bar_FieldName);
    w.Int(Bar_Type);
    w.Text(Bar_Font);
    w.Text(Bar_FontScale);
    w.Text(Bar_HeightScale);
    w.Int(Bar_Size);
    w.Bool(Bar_HDensity);
    w.Bool(Bar_Readable);
    w.Int(Bar_Rotation);
    w.List(FieldAttr);
    w.Text(PictureWidth);
    w.Bool(SkipBlankFields);
    w.Bool(NoTextWrap);
    w.Bool(SpaceNewLn);
    w.Text(SQL);
    w.Text(HiddenQuery);
    return w.Bytes();
}

bool TLabelRec::LoadLabel(const QString &fileName)
{
    // A missing file returns false without a message; one that cannot be opened, read or
    // understood shows the error below.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QFile f(fileName);
    bool ok = f.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (ok) {
        bytes = f.readAll();
        // readAll returns what it got even when reading broke off, so the error state has to be
        // asked for separately.
        ok = f.error() == QFileDevice::NoError;
    }
    // A failed Load may already have replaced some members, so after false the record can be a
    // mixture of old and new values.
    if (ok)
        ok = Load(bytes);
    if (!ok)
        ShowError(QStringLiteral("Error reading label template file!"));
    return ok;
}

bool TLabelRec::SaveLabel(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the previous template as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Store());
    // commit also fails if an earlier write did, which is why the result of write is not tested.
    // Nothing is shown to the user here; the return value is the only sign of failure.
    if (!f.commit())
        return false;
    // Has to follow commit, since only then does the new file stand under this name.
    ShareWithGroupIfShared(fileName);
    return true;
}

QString TLabelRec::GetFieldAttr(int n) const
{
    // The attributes may be fewer than the fields, so a missing entry reads as blank.
    if (n < 0 || n >= FieldAttr.size())
        return Blanks4;
    return FieldAttr[n];
}

void TLabelRec::InsertAttr(int n, const QString &text)
{
    // A position equal to the size appends; anything beyond is ignored, so callers pad the list
    // first.
    if (n >= 0 && n <= FieldAttr.size())
        FieldAttr.insert(n, text);
}

void TLabelRec::DeleteAttr(int n)
{
    if (n >= 0 && n < FieldAttr.size())
        FieldAttr.removeAt(n);
}

void TLabelRec::SetAttrChar(int n, int pos, QChar c)
{
    if (n < 0)
        return;
    // Fills the gap up to n with blank entries, so an attribute can be set for a field that has
    // none yet.
    while (FieldAttr.size() <= n)
        FieldAttr << Blanks4;
    QString &entry = FieldAttr[n];
    if (entry.size() < 4)
        entry = entry.leftJustified(4, QLatin1Char(' '));
    // Padding guarantees positions 0 to 3; pos must lie within the entry.
    entry[pos] = c;
}

QChar TLabelRec::GetFieldJust(int n) const
{
    const QString entry = n >= 0 && n < FieldAttr.size() ? FieldAttr[n] : QString();
    // The first position holds the alignment; a blank, missing or other letter counts as "L".
    if (!entry.isEmpty() && QStringLiteral("CLR").contains(entry[0]))
        return entry[0];
    return QLatin1Char('L');
}

QChar TLabelRec::AttrChar(int n, int pos, QChar letter) const
{
    // Gives the letter back only if it stands at that position in the same case, else a blank,
    // also for entries that are missing or too short.
    if (n >= 0 && n < FieldAttr.size() && FieldAttr[n].size() > pos && FieldAttr[n][pos] == letter)
        return letter;
    return QLatin1Char(' ');
}

QString NormalizeMeasureText(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("0");
    QString result;
    bool pointMet = false;
    // Going from the right makes the last point or comma the decimal point and drops earlier ones
    // as thousands separators: "1,234.5" gives "1234.5" and "2,5 cm" gives "2.5". Any other
    // character, a minus sign included, is left out.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result.prepend(c);
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !pointMet) {
            pointMet = true;
            result.prepend(QLatin1Char('.'));
        }
    }
    // ".5" becomes "0.5".
    if (result.startsWith(QLatin1Char('.')))
        result.prepend(QLatin1Char('0'));
    return result;
}

quint32 RgbFromWinColor(qint32 color)
{
    const quint32 c = quint32(color);
    // With any bit set in the top byte the value is no plain blue-green-red colour, as with
    // Windows system colours, and black is returned.
    if (c & 0xFF000000u)
        return 0;
    // Windows keeps red in the lowest byte, so red and blue change places and green stays:
    // 0x0000FF gives 0xFF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

qint32 WinColorFromRgb(quint32 rgb)
{
    // The same exchange the other way: 0xFF8000 gives 0x0080FF. The top byte, such as an alpha
    // value, is dropped, so RgbFromWinColor never takes the result for a system colour.
    return qint32(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}
