/*
 * Starts and stops a yaz-ztest server on a loopback port and gives tests the port check and
 * address that go with it. The port comes from a throwaway server that has just closed, and the
 * new server counts as started only once it accepts a connection.
 */
#include "support/yaz_ztest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_http_server.h"
#include "support/program_run.h"

namespace testsupport {

int ClosedLoopbackPort()
{
    // Destroyed on return, after its port number has been read.
    LoopbackHttpServer gone([](const HttpRequest &) { return HttpResponse{}; });
    return gone.Port();
}

bool LoopbackAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

QByteArray SruTemplate(int port)
{
    // The "@" stays in the text as the place for the ISBN.
    return "http://127.0.0.1:" + QByteArray::number(port) +
           "/Default?version=1.1&operation=searchRetrieve&query=@&maximumRecords=1&recordSchema=marcxml";
}

YazZtest::YazZtest(const QString &logFile) : port_(ClosedLoopbackPort())
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("yaz-ztest", {"-l", logFile, QString("tcp:127.0.0.1:%1").arg(port_)});
    // On this return started_ keeps its initial false.
    if (!process_.waitForStarted(5000))
        return;
    // Ready once it accepts connections.
    started_ = UntilReadyOrEnded(process_, [this] { return LoopbackAccepts(port_); }, 60000);
}

YazZtest::~YazZtest()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // Three seconds to end by itself, then it is killed.
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

} // namespace testsupport
