#include "support/embedded_db.h"

#include <QDir>

#include "core/fbenv.h"

namespace testsupport {

void PrepareEmbeddedEngine()
{
    fbenv::PrepareEmbeddedEngine(QDir::tempPath() + "/vestarel-test-firebird");
}

} // namespace testsupport
