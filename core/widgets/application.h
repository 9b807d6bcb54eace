#pragma once
// The application object of the programs with windows (`vestarel`, `pallumet`, `ovintrop`). An
// exception that escapes a window's handler is shown in the standard error box and the program
// goes on: one failed action never ends it.
#include <QApplication>
#include <exception>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The text of the standard error box for an exception.
QString ExceptionText(std::exception_ptr error);
// Shows the standard error box for an exception (the application's handler).
void HandleException(std::exception_ptr error);
