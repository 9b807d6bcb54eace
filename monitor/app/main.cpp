// ovintrop: the server monitor.
#include <QApplication>

#include "core/credentials.h"
#include "monitor/monitorform.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    SetCredentialsFolder(programFolder);
    TForm1 form(programFolder);
    form.show();
    return app.exec();
}
