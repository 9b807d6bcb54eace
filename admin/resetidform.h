#pragma once
// "Reset Auto-incrementing IDs": the current value of every table's key generator, and the
// generators of empty tables set to a typed value. Tables that hold rows are shown locked, as a
// new start below their keys would hand out keys already taken.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class DbConnection;
class QLabel;
class QLineEdit;
class QPushButton;

// One generator to set: the table whose keys it gives, its name and the new value.
struct TGeneratorValue {
    QString Table;
    QString Generator;
    qint64 Value = 0;
};

// Sets the generators in one transaction, after checking again that each table is still empty;
// a table that holds rows by then is left out and returned. A failure or a killed process leaves
// every generator as it was. beforeCommit runs just before the commit.
QStringList SetEmptyTableGenerators(DbConnection &connection, const QList<TGeneratorValue> &values,
                                    const std::function<void()> &beforeCommit = {});

class TResetIdForm : public QDialog {
    Q_OBJECT
public:
    explicit TResetIdForm(QWidget *parent = nullptr);
    ~TResetIdForm() override;

    // One row of the window, in the order of reading and of updating.
    struct Row {
        QString Table;
        QString Base; // the generator is Base + "_GEN"
        QLabel *Caption = nullptr;
        QLineEdit *Edit = nullptr;
        QLabel *Locked = nullptr; // stands in the edit's place once the row is locked
        bool Shown = true;
    };
    QList<Row> Rows;
    QLabel *Note1, *Note2;
    QPushButton *UpdateBtn, *CloseBtn;

    // Reads every shown row's generator and locks the rows of tables that hold rows.
    void ShowGenerators();
    // "Update".
    void UpdateBtnClick();

    // The row of a table, or null.
    Row *RowOf(const QString &table);

    // Runs inside the update's transaction just before its commit (tests).
    std::function<void()> BeforeCommit;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowGenerator(Row &row);
    void Lock(Row &row);
    QString ReadGenerator(const Row &row);
    bool shownOnce_ = false;
};
