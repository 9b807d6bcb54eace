#pragma once
// Stored values in labels: a name, a title or a note that a user typed is text, never markup, and
// a long one is cut at the label's width instead of widening the window it stands in.
#include <QLabel>

// Shows text in the label as it stands ("<b>" stays "<b>").
void SetPlainText(QLabel *label, const QString &text);

// A label of one line for a stored value of any length: the whole text when it fits, else its
// beginning and "…". It asks its layout for no more than a few characters' width, so a long value
// never makes the window wider. It shows plain text only; a cut value shows whole as a tool tip.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted at the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
