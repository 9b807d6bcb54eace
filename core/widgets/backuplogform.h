#pragma once
// Shows the log text of the last backup or restore, so that the user can see that gbak really
// finished. Also opened by the main window's log buttons.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TBackupLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackupLogForm(QWidget *parent = nullptr);

    // Full path of the text file to show; a missing file shows an empty memo.
    QString LogFile;
    // The large-font option of the data module.
    bool FontLarge = false;

    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPushButton *CloseBtn;

protected:
    void showEvent(QShowEvent *event) override;
};
