#pragma once
// Asks the display name of a new database (with a proposed free file name) or the new name of an
// existing one. Its openers read LibNameEd and FileNameEd back after OK.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TNewLibForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewLibForm(QWidget *parent = nullptr);

    // True to create a database, false to rename one (the caller fills the boxes then).
    bool IsNew = false;
    // The large-font option of the data module.
    bool FontLarge = false;
    // Proposes a free database file name when creating (the data module's GetUniqueDbName).
    std::function<QString()> GetUniqueDbName;

    QLabel *LibNameLbl;
    QLineEdit *LibNameEd;
    QLabel *FileNameLbl;
    QLineEdit *FileNameEd;
    QLabel *NoteLbl;
    QPushButton *CreateBtn;
    QPushButton *CancelBtn;

    void CreateBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool prepared_ = false;
};
