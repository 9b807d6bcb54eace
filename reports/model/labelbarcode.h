#pragma once
// The labels' barcodes: a field's text encoded by zint in the symbology of a "Bar Code Type:"
// position, as bars in the symbol's own units (quiet zones included), to be scaled into the
// label's barcode box. The readable text is drawn by the label run in its own font.
#include <QRectF>
#include <QString>
#include <vector>

// Positions of "Bar Code Type:".
enum TLabelBarType {
    btEAN8 = 0, btEAN13, btEAN128, btUPCA, btUPCE, btCode39, btInterleaved25,
    btCode128A, btCode128B, btCode128C, btPlessey, btCodabar, btPostnet, btFIM
};

struct TLabelBarcode {
    bool Ok = false;
    double Width = 0, Height = 0; // the symbol's size in its own units
    std::vector<QRectF> Bars;     // dark bars, in the symbol's units from its top-left corner
    QString Text;                 // the readable text (EAN and UPC with their check digit)
    QString Error;                // zint's reason when the text cannot be encoded
};

// Encodes `text` in the symbology of position `type`; Ok false (no bars) when the text cannot be
// encoded in it. EAN-8 takes 7 or 8 digits and EAN-13 12 or 13 (other lengths would come out
// as add-on symbols); Codabar gets the start and stop "A" when the text has none; FIM always draws
// type E; Code 128 gives way to GS1-128 for text that begins with an application identifier in
// brackets, "(01)...".
TLabelBarcode EncodeLabelBarcode(int type, const QString &text);
