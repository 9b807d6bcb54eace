#pragma once
// "Delete ALL ..." on a table window's tool strip "Miscellaneous": deletes every row the grid
// shows (with paging, the current page), after the administrator login where the window asks for
// it and one question; the rows the database refuses are counted and reported. In a grid that
// selects several rows (TTableSettings::MultiSelect) a selection of more than one row is deleted
// instead of the whole page.
#include <QList>
#include <QString>
#include <functional>

#include "tablewindow/tablemodule.h"

class ClientDataSet;
class DbConnection;
class QPushButton;

class TDeleteAll : public TTableModule {
public:
    explicit TDeleteAll(TTableWindow &window);

    QPushButton *BitBtn26 = nullptr; // "Delete ALL Items"
    // The log note of a deletion without failures: "<n> records deleted", else empty.
    bool LogsDeletedCount = true;
    // The word the question ends with ("" = the window's DeleteAllWord, which the button shows).
    QString QuestionWord;
    // The log operation of a deletion without failures (a failure always logs "Delete ALL Records").
    QString DoneLogOperation = QStringLiteral("Delete ALL Records");
    // Writes of the window's own that belong with the deletions (the loans window frees the copies
    // of the open loans among them): called once the rows are known and before any is deleted, it
    // returns what to write after them, in the deletions' transaction; empty for nothing. Only
    // for deletions of the whole page (such a window selects one row at a time).
    std::function<std::function<void(DbConnection &)>()> AlsoWrites;
    // The window's own way of deleting the rows shown (the inventory window deletes each record
    // once with all its copies): returns how many could not be deleted. Empty: the grid's rows are
    // deleted and applied together.
    std::function<int(ClientDataSet &grid)> DeleteRows;
    // The status text of a deletion without failures, and the information shown after it (empty:
    // none).
    QString DoneStatus = QStringLiteral("All Records deleted.");
    QString DoneMessage;

    // BitBtn26 "Delete ALL ..." (the window's DeleteAllWord) on the Miscellaneous tab.
    void BitBtn26Click();

    void Create() override;

private:
    // rows: 0-based, ascending. failure: the database's refusal of the whole write, if any.
    void DeleteSelected(const QList<int> &rows, QString &failure);
    // true when every row went.
    bool DeleteShown(QString &failure);
};
