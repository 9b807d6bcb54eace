#pragma once
// A data module wired to a fresh library database made from the program's schema, for the tests
// of the rules, barcodes and fines. The schema is built once per test program and copied.
#include <QString>
#include <QVariantList>
#include <memory>

#include "core/datamodule/datamod.h"
#include "support/embedded_db.h"

namespace testsupport {

class LibraryDbTest : public EmbeddedDbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on the test's own connection (not the data module's).
    void Sql(const QString &sql, const QVariantList &params = {});
    QString db_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<DbConnection> own_;
};

} // namespace testsupport
