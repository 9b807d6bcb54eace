#pragma once
// Embedded Firebird for tests: the engine configuration of the test run, and (with the dataset
// layer) databases built from DDL text in temporary folders.
#include <QString>

namespace testsupport {

// Points the embedded engine at a SuperClassic configuration folder below the build tree.
void PrepareEmbeddedEngine();

} // namespace testsupport
