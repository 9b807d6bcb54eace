#pragma once
// "Report Preview" for a long printout: one page on screen at a time, drawn from the document when
// it is shown, so that a report of tens of thousands of pages takes the memory of one page image
// (Qt's preview window draws every page before it shows the first). The tool bar goes to the
// first, previous, next and last page or to the page typed, zooms, and prints or saves the whole
// report.
#include <QDialog>

#include "print/reportdocument.h"

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;

class ReportPagedPreview : public QDialog {
    Q_OBJECT
public:
    // The document must outlive the window.
    ReportPagedPreview(const ReportDocument &doc, QWidget *parent = nullptr);

    // The page shown, counted from 1, and how many there are.
    int CurrentPage() const { return page_; }
    int PageCount() const { return doc_.PageCount(); }
    void ShowPage(int page);
    // The zoom: 1 shows the paper at its size on a screen of 96 dots per inch.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    void FitWidth();
    void FitPage();

    QToolBar *Tools;
    QAction *FirstAction, *PreviousAction, *NextAction, *LastAction;
    QAction *ZoomInAction, *ZoomOutAction, *FitWidthAction, *FitPageAction;
    QAction *PrintAction, *SaveAction; // their work is the caller's (connect to triggered)
    QSpinBox *PageBox;
    QLabel *PageCountLbl; // "of N"
    QScrollArea *Scroll;
    QLabel *PageView;

private:
    void Draw();

    const ReportDocument &doc_;
    int page_ = 0;
    double zoom_ = 1;
};
