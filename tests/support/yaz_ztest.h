#pragma once
// yaz-ztest (Debian package yaz) on a loopback port, standing in for the public Z39.50 gateway: it
// answers SRU requests over HTTP with a MARCXML record. Started by the tests that need it and
// stopped with the object.
#include <QByteArray>
#include <QProcess>
#include <QString>

namespace testsupport {

// A loopback port that nothing listens on (the server that had it is gone).
int ClosedLoopbackPort();
// Whether something accepts connections on the loopback port.
bool LoopbackAccepts(int port);

// An SRU request's extraction script: the record's title (field 245, subfield a) and nothing else.
inline const QByteArray kSruScript =
    "def #title245 #isbn020\n"
    "def #x\n"
    "#x=$find(tag=\"245\")\n"
    "if(#x<>1)\n"
    "$exit()\n"
    "endif\n"
    "#x=$find(code=\"a\">)\n"
    "#title245=$copyuntil(<)\n"
    "$exit()\n";

// The address template of an SRU search for one ISBN ("@") on the server.
QByteArray SruTemplate(int port);

class YazZtest {
public:
    // Starts the server on a free loopback port, logging into logFile; Started() says whether it
    // runs and accepts connections (false when the package is missing).
    explicit YazZtest(const QString &logFile);
    ~YazZtest();
    bool Started() const { return started_; }
    int Port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace testsupport
