#pragma once
// What the server monitor asks of the system's service manager: whether it answers, whether it
// knows a service, the service's state, and starting or stopping it. The systemd form
// (systemdservicemanager.h) is the real one; tests give a stand-in.
#include <QList>
#include <QString>

// Service states as the monitor's state table numbers them.
enum ServiceState : int {
    ssUnknown = -1,     // the manager did not answer (systemd not running): nothing is known
    ssNotInstalled = 0, // unknown to the manager (or masked)
    ssStopped = 1,
    ssStartPending = 2,
    ssStopPending = 3,
    ssRunning = 4,
};

// A unit of the manager's that runs a given program, whatever its name.
struct FoundUnit {
    QString Unit;         // "zEZ_Eraver.service"
    QString FragmentPath; // the unit's file
    int State = ssNotInstalled;
};

class TServiceManager {
public:
    virtual ~TServiceManager() = default;

    // True when the service manager answers.
    virtual bool Connect() = 0;
    // Selects the service that the calls below act on; true when the manager knows it.
    virtual bool OpenServiceConnection(const QString &serviceName) = 0;
    // The selected service's state (a ServiceState).
    virtual int GetStatus() = 0;
    // Asks the manager to start or stop the selected service; true when it accepted the request
    // (the service may still be on its way).
    virtual bool StartService() = 0;
    virtual bool StopService() = 0;
    // The service units whose ExecStart runs the program (a path), with their states; a manager
    // that cannot tell gives none.
    virtual QList<FoundUnit> UnitsRunning(const QString &program)
    {
        Q_UNUSED(program);
        return {};
    }
};

// Connect, open the service, start it; false when any step fails.
bool StartServiceByName(TServiceManager &manager, const QString &serviceName);
// The same with a stop.
bool StopServiceByName(TServiceManager &manager, const QString &serviceName);
