#pragma once
// The record buttons under a table window's grid: "Add" and "Edit" open the record editor of the
// window (the item editor by default, through the window registry) on a new or the current row,
// "Delete" removes the current row. "Add" and "Edit" stay disabled while no editor is registered.
// A window sets the editor and its settings below; what differs beyond them is the hook
// EditorModes.
#include <QString>
#include <QStringList>

#include "core/widgets/childwindows.h"
#include "tablewindow/tablemodule.h"

class QPushButton;

class TRecordButtons : public TTableModule {
public:
    explicit TRecordButtons(TTableWindow &window);

    QPushButton *BitBtn21 = nullptr; // "Add"
    QPushButton *BitBtn4 = nullptr;  // "Edit"
    QPushButton *BitBtn5 = nullptr;  // "Delete"

    // ---- set by the window ----
    ChildWindow Editor = ChildWindow::TEditNewLibForm;
    QStringList ReadOnlyFields;  // besides the key column
    QString LastLibField;        // the column after which the editor begins a new page
    QString LastLibFieldText;    // added to the captions of the pages after it
    bool AddAndEdit = true;      // false: "Delete" alone (rows added and edited elsewhere)
    bool HasAdd = true;          // false: "Edit" and "Delete" (rows come from elsewhere)
    // The editor's dividers: (layout position, caption) ("Read-Only Fields" before the first).
    QList<std::pair<int, QString>> Dividers;
    bool LogsDeletedKey = true;  // the log note of a deletion is "ID: " and the key, else empty

    void BitBtn21Click(); // "Add"
    void BitBtn4Click();  // "Edit"
    void BitBtn5Click();  // "Delete"

    // The editor's mode fields for a new row (isNew) or the row in ClientDataSet3.
    virtual TChildModes EditorModes(bool isNew) const;

    void Create() override;
    void Show() override;
    void EnableRecordButtons(bool enabled) override;

private:
    bool HasEditor() const;
    // Loads the same page again, makes the row of that key current and refreshes the side panes.
    void ShowRowAgain(const QString &key);
};
