#pragma once
// "Save Report" ("Save Labels"): the name and description under which the report or label
// designer saves its template, with the templates of the category listed to pick a name from or
// to delete. It writes nothing on OK: the designer reads the two boxes and saves.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TRepSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TRepSaveForm(QWidget *parent = nullptr);

    bool IsLabels = false;  // label templates (".lab", "labels.ini")
    QString ReportCategory; // whose templates are listed and deleted

    // The typed name made fit to be a catalogue key and a file name ("" saves nothing).
    QString ReportName() const;

    void FormShow();
    // ListBox1, the saved templates: a double click takes the name and description.
    void ListBox1DblClick();
    void DeleteBtnClick();

    QLabel *NameLbl, *DescLbl, *ListLbl;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QListWidget *ListBox1;
    QPushButton *SaveBtn, *CancelBtn, *DeleteBtn;

protected:
    void showEvent(QShowEvent *event) override;
};

// The characters a template name may not hold: they would break the catalogue line or the file
// name, and a dot would make the file's name end early.
QString TemplateNameText(const QString &typed);
