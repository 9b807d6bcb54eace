#include "reports/registerwindows.h"

#include "core/widgets/childwindows.h"

void RegisterReportsWindows()
{
}
