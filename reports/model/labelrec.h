#pragma once
// A label template: the fields, stock, fonts, header/footer, logo and barcode settings of one kind
// of label, and its ".lab" file. The label designer and the column-rename wizard both read and
// write these files through this one record, so the byte format lives here only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TLabelRec {
public:
    explicit TLabelRec(const QString &name = QString());
    virtual ~TLabelRec() = default;

    // In the order of the file.
    QString name;
    QStringList fields; // print order; "+ FIELD" prints on the line before, "$SPACE" an empty line
    qint32 labelType = 0;
    qint32 labelShape = 0;
    QString averyName = QStringLiteral("AV START");
    QString labelW, labelH, gapH, gapV, marginL, marginT;
    QString across, down;
    QString from = QStringLiteral("1");
    QString bodyL = QStringLiteral("0.15");
    QString bodyT = QStringLiteral("0.12");
    QString fontName = QStringLiteral("Tahoma");
    quint8 fontStyle = 0; // bit 0 bold, 1 italic, 2 underline, 3 strikeout
    qint32 fontSize = 10;
    QStringList HFText;
    QString HFLeft = QStringLiteral("0.15");
    QString HFTop = QStringLiteral("0.2");
    QString HFfontName = QStringLiteral("Arial");
    quint8 HFfontStyle = 0;
    qint32 HFfontSize = 8;
    QString LogoName;
    QString LogoLeft = QStringLiteral("2.0");
    QString LogoTop = QStringLiteral("0.2");
    qint32 pgOrient = 0;
    quint8 units = 0; // 0 inches, 1 centimeters
    qint32 HFFontColor = 0; // Windows colour value: red in the low byte
    qint32 FontColor = 0;
    QString pgWidth, pgHeight;
    qint32 pgSize = 0;
    qint32 RecPerLabel = 1;
    QString Bar_FieldName;
    qint32 Bar_Type = 0;
    QString Bar_Font;
    QString Bar_FontScale = QStringLiteral("100");
    QString Bar_HeightScale = QStringLiteral("100");
    qint32 Bar_Size = 2;
    bool Bar_HDensity = false;
    bool Bar_Readable = true;
    qint32 Bar_Rotation = 0;
    QStringList FieldAttr; // "JBIU" per entry of fields; a missing entry reads as four blanks
    QString PictureWidth;
    bool SkipBlankFields = false;
    bool NoTextWrap = false;
    bool SpaceNewLn = false;
    QString SQL;         // custom view the labels were designed on
    QString HiddenQuery; // the caller's query kept with "Save with View"

    // The largest text the format holds, in bytes of UTF-8.
    static constexpr int MaxTextBytes = 255;
    // Whether a text is stored whole (a cut query could select other rows, so callers check it).
    static bool FitsText(const QString &text);

    // Reads the fields in file order. False on a damaged file; the fields read before keep their
    // values. A file that ends right after SQL (written before HiddenQuery existed) is whole.
    bool Load(const QByteArray &bytes);
    virtual QByteArray Store() const;

    // False at once for an empty name or a missing file (no message); a file that cannot be read
    // shows "Error reading label template file!" and gives false.
    bool LoadLabel(const QString &fileName);
    // Written atomically; false when the file cannot be written (the old file stays whole).
    bool SaveLabel(const QString &fileName) const;

    QString GetFieldAttr(int n) const;
    void InsertAttr(int n, const QString &text);
    void DeleteAttr(int n);
    void ClearAttr() { FieldAttr.clear(); }

    void SetFieldJust(int n, QChar c) { SetAttrChar(n, 0, c); }
    void SetFieldBold(int n, QChar c) { SetAttrChar(n, 1, c); }
    void SetFieldItalic(int n, QChar c) { SetAttrChar(n, 2, c); }
    void SetFieldUnderline(int n, QChar c) { SetAttrChar(n, 3, c); }
    QChar GetFieldJust(int n) const;
    QChar GetFieldBold(int n) const { return AttrChar(n, 1, QLatin1Char('B')); }
    QChar GetFieldItalic(int n) const { return AttrChar(n, 2, QLatin1Char('I')); }
    QChar GetFieldUnderline(int n) const { return AttrChar(n, 3, QLatin1Char('U')); }

private:
    void SetAttrChar(int n, int pos, QChar c);
    QChar AttrChar(int n, int pos, QChar letter) const;
};

// A measure text as the designer's boxes show it: digits and one "." (the right-most "." or ","
// becomes the point, separators further left go, everything else goes); "" gives "0", ",25" "0.25".
QString NormalizeMeasureText(const QString &text);

// Windows colour values keep red in the low byte; a set high byte (a system colour index) has no
// meaning here and reads as black. Both routines work on 0xRRGGBB.
quint32 RgbFromWinColor(qint32 color);
qint32 WinColorFromRgb(quint32 rgb);
