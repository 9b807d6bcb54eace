/*
 * Both functions chain connect, select and act with &&, so the first step that fails ends the
 * chain.
 */
#include "monitor/service/servicemanager.h"

bool StartServiceByName(TServiceManager &manager, const QString &serviceName)
{
    return manager.Connect() && manager.OpenServiceConnection(serviceName) && manager.StartService();
}

bool StopServiceByName(TServiceManager &manager, const QString &serviceName)
{
    return manager.Connect() && manager.OpenServiceConnection(serviceName) && manager.StopService();
}
