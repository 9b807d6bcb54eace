#pragma once
// "Output Options": where a printout goes before it is made, the printer (whose own dialog then
// takes copies, collation, duplex and the printer's setup), the maximised "Report Preview", or a
// file. The desktop program shows the dialog; tests install a handler that answers it, so that no
// test waits on a window (tests/support/output_options_recorder.h picks a PDF file).
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "print/reportfiles.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

enum class ReportDestination { Printer, Preview, File };

// What the caller offers: its default destination and file, and the file types ("Name|*.ext"
// pairs, as the file dialogs take them; the first is the default).
struct OutputOptionsRequest {
    QString Caption = QStringLiteral("Output Options");
    ReportDestination Destination = ReportDestination::Printer;
    QString FileName;
    QString FileFilter = ReportFileFilter();
};

struct OutputChoice {
    ReportDestination Destination = ReportDestination::Printer;
    QString FileName; // with File: the file to write
};

// Asks where the printout goes; nothing when the user cancelled.
std::optional<OutputChoice> AskOutputOptions(const OutputOptionsRequest &request, QWidget *parent = nullptr);

using OutputOptionsHandler =
    std::function<std::optional<OutputChoice>(const OutputOptionsRequest &request, QWidget *parent)>;
// Installs a handler in place of the dialog (an empty one restores it); returns the previous one.
OutputOptionsHandler SetOutputOptionsHandler(OutputOptionsHandler handler);

class TOutputOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOutputOptionsDlg(const OutputOptionsRequest &request, QWidget *parent = nullptr);

    OutputChoice Choice() const;

    QRadioButton *PrinterRB;
    QRadioButton *PreviewRB;
    QRadioButton *FileRB;
    QLineEdit *FileNameEd;
    QPushButton *BrowseBtn;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

public slots:
    void accept() override;

private:
    void BrowseBtnClick();
    void UpdateState();

    QString filter_;
};
