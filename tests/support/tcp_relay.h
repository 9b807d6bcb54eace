#pragma once
// A loopback TCP relay in front of a Firebird server: clients that connect to its port reach the
// server's port on 127.0.0.1 through it. Closing it cuts every connection and refuses new ones, as a server
// that went away would, without touching the server itself; opening it again on the same port
// is the server back.
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class TcpRelay {
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    // Listens (again) on the relay's port; false when the port cannot be had.
    bool Open();
    // Stops listening and cuts every relayed connection.
    void Close();
    int Port() const { return port_; }
    // "127.0.0.1/PORT:" + path, a location that goes through the relay.
    QString Location(const QString &serverPath) const;
    // The next answer the server sends is not passed on: the relay cuts that connection instead,
    // as a server that died after doing what it was asked and before it answered. With refuse,
    // it also stops listening until Open.
    void CutAtNextAnswer(bool refuse = false);

private:
    void Run(int listener);

    int targetPort_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    enum Cut { NoCut, CutOnly, CutAndRefuse };
    std::atomic<int> cut_{NoCut};
    int wake_[2] = {-1, -1}; // a pipe that ends the relay thread's wait
};

} // namespace testsupport
