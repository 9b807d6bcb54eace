#include "admin/firststart.h"

bool EnsureInstallationDatabases(QString *error)
{
    (void)error;
    return true;
}
