/*
 * Encodes one text as a zint symbol and copies its dark rectangles into a result that no longer
 * depends on zint. ZintInput first picks the symbology and adjusts the text, refusing what does
 * not suit; zint then builds the vector from which size, bars and readable text are taken. A
 * result counts as good only with at least one bar and a positive size.
 */
#include "reports/model/labelbarcode.h"

#include <QRegularExpression>
#include <memory>
#include <zint.h>

namespace {

bool AllDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

bool IsCodabarGuard(QChar c) { return QStringLiteral("ABCDabcd").contains(c); }

// zint's symbology and data for a position; false when the text does not suit it.
bool ZintInput(int type, const QString &text, zint_symbol &s, QByteArray *data)
{
    // The text must not be empty, since the Codabar case reads its first and last characters;
    // EncodeLabelBarcode returns earlier for an empty one.
    QString input = text;
    switch (type) {
    case btEAN8:
        if (!AllDigits(text) || (text.size() != 7 && text.size() != 8))
            return false;
        // Eight digits carry their check digit (zint would read them as EAN-13 otherwise).
        s.symbology = text.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
        break;
    case btEAN13:
        if (!AllDigits(text) || (text.size() != 12 && text.size() != 13))
            return false;
        // With 13 digits zint verifies the last as check digit and reports an error if it is
        // wrong; with 12 it computes it.
        s.symbology = text.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX;
        break;
    case btEAN128:
        if (QRegularExpression(QStringLiteral("^\\(\\d{2,4}\\)")).match(text).hasMatch()) {
            s.symbology = BARCODE_GS1_128;
            s.input_mode = GS1_MODE | GS1PARENS_MODE;
        } else {
            s.symbology = BARCODE_CODE128;
        }
        break;
    case btUPCA: s.symbology = BARCODE_UPCA; break;
    case btUPCE: s.symbology = BARCODE_UPCE; break;
    case btCode39:
        s.symbology = BARCODE_CODE39;
        s.option_2 = 0; // no check digit
        break;
    case btInterleaved25: s.symbology = BARCODE_C25INTER; break;
    // The three positions share one symbology, in which zint chooses the code sets itself.
    case btCode128A:
    case btCode128B:
    case btCode128C: s.symbology = BARCODE_CODE128; break;
    case btPlessey: s.symbology = BARCODE_PLESSEY; break;
    case btCodabar:
        s.symbology = BARCODE_CODABAR;
        if (!IsCodabarGuard(input.front()))
            input.prepend(QLatin1Char('A'));
        // A lone guard letter would serve as both start and stop, so the size test adds a second:
        // "A" becomes "AA", "B123" becomes "B123A" and "123" becomes "A123A".
        if (!IsCodabarGuard(input.back()) || input.size() == 1)
            input.append(QLatin1Char('A'));
        break;
    case btPostnet: s.symbology = BARCODE_POSTNET; break;
    case btFIM:
        s.symbology = BARCODE_FIM;
        input = QStringLiteral("E");
        break;
    default: return false;
    }
    *data = input.toUtf8();
    return true;
}

} // namespace

TLabelBarcode EncodeLabelBarcode(int type, const QString &text)
{
    TLabelBarcode code;
    // Here Ok stays false with no Error, unlike a refused value.
    if (text.isEmpty())
        return code;
    // Frees the symbol, its vector included, on every return below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> s(ZBarcode_Create(), ZBarcode_Delete);
    if (!s)
        return code;
    s->show_hrt = 0;
    s->output_options |= BARCODE_QUIET_ZONES;
    QByteArray data;
    if (!ZintInput(type, text, *s, &data)) {
        code.Error = QStringLiteral("not a valid value for this barcode type");
        return code;
    }
    const int result = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                                         int(data.size()), 0);
    // Results below ZINT_ERROR are warnings that still leave a usable symbol.
    if (result >= ZINT_ERROR || !s->vector) {
        code.Error = QString::fromUtf8(s->errtxt);
        return code;
    }
    code.Width = s->vector->width;
    code.Height = s->vector->height;
    for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            code.Bars.emplace_back(r->x, r->y, r->width, r->height);
    const QString hrt = QString::fromUtf8(reinterpret_cast<const char *>(s->text));
    const bool eanUpc = type == btEAN8 || type == btEAN13 || type == btUPCA || type == btUPCE;
    // EAN and UPC show zint's text because it holds the computed check digit: 590123412345 reads
    // 5901234123457. Other types show the text as given, so guards added for Codabar do not
    // appear.
    code.Text = eanUpc && !hrt.isEmpty() ? hrt : type == btFIM ? QString() : text;
    code.Ok = !code.Bars.empty() && code.Width > 0 && code.Height > 0;
    return code;
}
