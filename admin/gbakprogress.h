#pragma once
// The small window shown while gbak backs up or restores: what runs, how long it has run and
// the last line gbak wrote. It has no Abort: a half-done restore would cost the database.
#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QTimer;

class TGbakProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TGbakProgressForm(const QString &action, QWidget *parent = nullptr);

    QLabel *ActionLabel;
    QLabel *ElapsedLabel;
    QLabel *LineLabel;
    QTimer *Ticker; // once a second: the elapsed time

    void SetLine(const QString &line);
    // "Elapsed: h:mm:ss" for a number of seconds.
    static QString ElapsedText(qint64 seconds);

private:
    void Tick();
    QElapsedTimer started_;
};
