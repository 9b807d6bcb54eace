#pragma once
// The panel of labelled editors that a table window builds from a record inside a scroll area
// (Quick Edit, Quick Add): one row per column with an editor chosen by the column's kind, an
// optional second dataset (the copy level) appended below, and a draggable splitter between
// names and editors. It never touches the database; the window copies values in and out.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/widgets/fieldcontrols.h"

class ClientDataSet;
class QFrame;
class QLabel;
class QScrollArea;
class QWidget;
class TDropDownListClass;

class TDbEditGrid : public QObject {
    Q_OBJECT
public:
    explicit TDbEditGrid(QObject *parent = nullptr);
    ~TDbEditGrid() override;

    // Set before Init.
    int FirstFieldNdx = 0;
    int FirstCopyFieldNdx = -1;
    TDropDownListClass *DropDownLists = nullptr;
    TDropDownListClass *CopyDropDownLists = nullptr;
    ClientDataSet *CopyDataset = nullptr;

    // A divider titled txt follows the row of column fldBefore.
    void AddDivider(const QString &txt, const QString &fldBefore);
    // fldNdx: the column's position in the first dataset, or for a copy column the first
    // dataset's column count plus its position in the copy dataset.
    void SetReadOnly(int fldNdx);
    void SetHidden(int fldNdx);

    void Init(ClientDataSet *aDataset, QScrollArea *sb);
    void SetText(int i, const QString &s);
    QString GetText(int i);
    void ClearAll();
    // Sets row i to a value as it is stored; Changed(i) then tells whether the user edited it
    // since, so that a save can leave alone what someone else wrote meanwhile. ClearAll counts
    // as shown.
    void ShowText(int i, const QString &s);
    bool Changed(int i) const;
    QString GetLabel(int i) const;
    int GetLabelNdx(const QString &s) const;
    void ResizeControls();

    int RowCount() const { return int(FieldLst.size()); }
    QWidget *Editor(int i) const { return i >= 0 && i < FieldLst.size() ? FieldLst.at(i) : nullptr; }
    QLabel *NameLabel(int i) const { return i >= 0 && i < LabelLst.size() ? LabelLst.at(i) : nullptr; }
    QFrame *SplitterPanel() const { return Splitter; }
    const QList<QLabel *> &DividerLabels() const { return DividerLabelLst; }
    int FirstCopyEditNdx() const { return FFirstCopyEditNdx; }

    // The tag of a numeric edit, as the table windows test it.
    static constexpr int NumericTag = NumericEditTag;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct RowInfo {
        bool copy = false;
        int column = -1; // column index in its own dataset
    };
    void BuildRows(ClientDataSet *ds, int firstColumn, bool copy, int fieldOffset, int &top);
    QWidget *MakeEditor(ClientDataSet *ds, int column, bool copy, int fieldNdx, int top, int &height);
    TDropDownListClass *ListsOf(const RowInfo &row) const;
    int LabelWidth() const;
    int EditorLeft() const;

    QScrollArea *ScrollBox = nullptr;
    QWidget *Content = nullptr;
    QList<QWidget *> FieldLst;
    QList<QLabel *> LabelLst;
    QList<RowInfo> Rows;
    QFrame *Splitter = nullptr;
    QStringList ShownTexts; // each row's text as last shown, by row
    QList<int> ReadOnlyFields;
    QList<int> HiddenFields;
    QStringList DividerLst;
    QList<QLabel *> DividerLabelLst;
    int FFirstCopyEditNdx = -1;
    int BuiltWidth = 0;
    bool Dragging = false;
    int DragX = 0;
};
