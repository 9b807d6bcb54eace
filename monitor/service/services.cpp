/*
 * Maps service names to programs and unit names, and recognises unit files that carry the
 * installer's mark. UnitOfService builds on ProgramOfService: a name with a program gets the
 * "ovintrop-" prefix, so giving a service a program also changes its unit's name.
 */
#include "monitor/service/services.h"

#include <QFile>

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

QString UnitOfService(const QString &serviceName)
{
    if (serviceName.endsWith(QLatin1String(".service")))
        return serviceName;
    // The suffix is given, so that a name with a dot ("firebird3.0") is not taken for a unit type.
    if (ProgramOfService(serviceName).isEmpty())
        return serviceName + QStringLiteral(".service");
    return QStringLiteral("ovintrop-") + serviceName + QStringLiteral(".service");
}

QString OldUnitOfService(const QString &serviceName) { return serviceName + QStringLiteral(".service"); }

bool IsInstallersUnit(const QString &path)
{
    QFile file(path);
    // Reads at most 4096 bytes of the first line, however large the file is. A file that cannot be
    // opened counts as not the installer's.
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readLine(4096)).startsWith(InstallerUnitMark);
}

QString ServicesHelpText()
{
    // The first arg call fills the nine lowest marks, %1 to %9, and the second %10 and %11, so the
    // arguments must keep the order of the numbers.
    return QStringLiteral("Services (and their systemd units):\n"
                          "  %1  the database server program \"%2\" of the program folder (%8)\n"
                          "  %3  Firebird's own server, where it serves the database folder instead (%9)\n"
                          "  %4  the WebSearch module, program \"%5\" (%10)\n"
                          "  %6  the SmartPhone module (web search server), program \"%7\" (%11)\n")
        .arg(ServerService, ServerProgram, FirebirdService, WebSearchService, WebSearchProgram, SmartPhoneService,
             SmartPhoneProgram, UnitOfService(ServerService), UnitOfService(FirebirdService))
        .arg(UnitOfService(WebSearchService), UnitOfService(SmartPhoneService));
}

} // namespace services
