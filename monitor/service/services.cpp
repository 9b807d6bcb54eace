#include "monitor/service/services.h"

namespace services {

QString ProgramOfService(const QString &serviceName)
{
    if (serviceName == ServerService)
        return ServerProgram;
    if (serviceName == WebSearchService)
        return WebSearchProgram;
    if (serviceName == SmartPhoneService)
        return SmartPhoneProgram;
    return {};
}

} // namespace services
