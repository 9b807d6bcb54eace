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

QString ServicesHelpText()
{
    return QStringLiteral("Services (systemd units):\n"
                          "  %1  the database server program \"%2\" of the program folder\n"
                          "  %3  Firebird's own server, where it serves the database folder instead\n"
                          "  %4  the WebSearch module, program \"%5\"\n"
                          "  %6  the SmartPhone module (web search server), program \"%7\"\n")
        .arg(ServerService, ServerProgram, FirebirdService, WebSearchService, WebSearchProgram, SmartPhoneService,
             SmartPhoneProgram);
}

} // namespace services
