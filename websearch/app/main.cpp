// quorbis: the web search server. Runs in the foreground (a service manager keeps it running),
// logs to standard error and stops cleanly on SIGTERM or SIGINT.
#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "core/credentials.h"
#include "core/fbenv.h"
#include "websearch/searchpage.h"
#include "websearch/servercontroller.h"
#include "websearch/webapp.h"

namespace {

void Usage()
{
    std::fputs("usage: quorbis [--program-folder DIR] [--listen ADDRESS] [--port N]\n"
               "Serves the inventory search pages; the port comes from web_search.ini (default 1221).\n",
               stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // The signals are taken by one thread of ours, so no handler runs inside a library call.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QString programFolder = QCoreApplication::applicationDirPath();
    const QString programFileName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QString listen = QStringLiteral("0.0.0.0");
    int portOverride = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--program-folder") && i + 1 < args.size()) {
            programFolder = QFileInfo(args.at(++i)).absoluteFilePath();
        } else if (a == QLatin1String("--listen") && i + 1 < args.size()) {
            listen = args.at(++i);
        } else if (a == QLatin1String("--port") && i + 1 < args.size()) {
            portOverride = args.at(++i).toInt();
        } else {
            Usage();
            return 2;
        }
    }

    SetCredentialsFolder(programFolder);
    fbenv::PrepareEmbeddedEngine(programFolder + QStringLiteral("/firebird"));
    TIWServerController controller(programFolder, programFileName);
    RegisterSearchPages();
    const int port = portOverride > 0 ? portOverride : controller.Port();

    std::thread signalThread([&controller, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (sig != 0) {
            WebLog(QStringLiteral("stopping on signal %1").arg(sig));
            controller.App().Stop();
        }
    });

    WebLog(QStringLiteral("%1 listening on %2:%3, program folder %4")
               .arg(TIWServerController::ApplicationName, listen)
               .arg(port)
               .arg(controller.StartFolders().AppDir));
    const bool ok = controller.App().Run(listen, port);
    if (!ok)
        WebLog(QStringLiteral("cannot listen on %1:%2").arg(listen).arg(port));
    // Wakes the signal thread when the server ended for another reason.
    pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    controller.App().Stop();
    WebLog(QStringLiteral("stopped"));
    return ok ? 0 : 1;
}
