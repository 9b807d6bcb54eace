#pragma once
// The controls the export and import wizards share: the two column lists with their include,
// exclude and move buttons, and the three-way choices of a separator or delimiter character
// ("TABs", "Commas", "Other:" and "Nothing", "Quotes", "Other:").
#include <QChar>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "All Fields:" and "Fields Included:" with include (the selected column when not yet included,
// then the selection moves down), include all, exclude, exclude all, move up and move down.
class TFieldListsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFieldListsPanel(QWidget *parent = nullptr);

    void SetAllFields(const QStringList &names); // the first one selected
    QStringList Included() const;
    void SetIncluded(const QStringList &names);
    void SetButtonsEnabled(bool enabled);

    QListWidget *AllFieldsLB = nullptr, *IncludedLB = nullptr;
    QPushButton *IncludeBtn = nullptr, *IncludeAllBtn = nullptr, *ExcludeBtn = nullptr,
                *ExcludeAllBtn = nullptr, *UpBtn = nullptr, *DownBtn = nullptr;

signals:
    void changed(); // "Fields Included:" changed

private:
    void Move(int by);
};

// A group of two fixed characters and "Other:" with a one-character box. Typing in the box picks
// "Other:"; picking one of the other two empties the box.
class TCharChoice : public QObject {
    Q_OBJECT
public:
    TCharChoice(const QString &title, const QString &first, const QString &second, const QString &otherName,
                QObject *parent = nullptr);

    int Choice() const; // 0, 1 or 2 ("Other:")
    void SetChoice(int choice, const QString &other = {});
    QString OtherText() const;

    QGroupBox *Box = nullptr;
    QRadioButton *First = nullptr, *Second = nullptr, *Other = nullptr;
    QLineEdit *OtherEd = nullptr;
};

// A one-character box.
QLineEdit *OneCharEdit(const QString &objectName, const QString &text = {});
