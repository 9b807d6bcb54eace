#pragma once
// The setting of the main window's tests: the program's folders in a temporary folder and a data
// module on a copy of an empty database of the program's schema, so that the counters and lists
// read a real database.
#include "support/library_fixture.h"

namespace testsupport {

class AdminFormTest : public SchemaDataModuleTest {};

} // namespace testsupport
