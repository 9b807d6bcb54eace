#pragma once
// The designers' quick preview: page 1 of a document drawn in the window with its zoom bar (in,
// out, page width, whole page and the zoom in percent), the rulers in inches or centimetres and
// the note that only the first page shows. The report and the label designer both embed it.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "print/reportdocument.h"

class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;
class TReportRuler;

class TQuickPreviewArea : public QWidget {
    Q_OBJECT
public:
    // `doc` is the document whose first page shows; the designer owns it.
    TQuickPreviewArea(const ReportDocument &doc, const QString &note, QWidget *parent = nullptr);
    ~TQuickPreviewArea() override;

    QToolBar *ZoomBar;
    QLineEdit *ZoomEd;
    QPrintPreviewWidget *PreviewWidget;
    TReportRuler *HRuler, *VRuler;
    QLabel *NoteLbl;

    // Draws the document's first page afresh (an empty page of its paper when it has none).
    void Refresh();
    // The rulers' unit.
    void SetInches(bool inches);
    void UpdateZoomBox();
    // The width of the page on screen, in pixels.
    int PageWidth() const;
    // Page 1 drawn afresh at the preview's size (never a copy of the screen, which offscreen and
    // under Wayland cannot be read); a null image when the document has no page.
    QImage PageImage() const;
    bool Empty() const { return doc_.pages.empty(); }

private:
    void Paint(QPrinter *printer);

    const ReportDocument &doc_;
    std::unique_ptr<QPrinter> printer_;
    bool inches_ = true;
};

// "Create Report Image" and "Create Labels Image": page 1 of the quick preview at its size as the
// JPEG file the main window shows beside its lists, the settings folder's file named after the
// template. `kind` ("Report", "Labels") names them in the messages; a template not yet saved has no
// name to give the file. `runPreview` fills the preview when it shows nothing yet.
void CreatePreviewImage(TQuickPreviewArea &area, const QString &templateName, bool saved, const QString &kind,
                        const std::function<void()> &runPreview);

// The quick preview's ruler in the document's unit (inches or centimetres), following the zoom.
class TReportRuler : public QWidget {
    Q_OBJECT
public:
    TReportRuler(Qt::Orientation orientation, QWidget *parent = nullptr);
    void SetScale(double pixelsPerInch, double originPixels, bool inches);
    bool Inches() const { return inches_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation orientation_;
    double pixelsPerInch_ = 96, origin_ = 0;
    bool inches_ = true;
};
