/*
 * Prepares the shared data module before each test, then builds the options window only when a
 * test first asks for it, so data can be changed beforehand. Stored results are read straight from
 * the OPTIONS table, past the window. The window is destroyed before the base fixture is torn
 * down.
 */
#pragma once
// The options window's tests: the main window's setting with the data module's options loaded,
// one library "Main" on "db.fdb", and the window made on first use.
#include <QList>
#include <QVariant>
#include <memory>

#include "admin/optionsform.h"
#include "admin_fixture.h"
#include "core/datamodule/datamod.h"

namespace testsupport {

class OptionsFormTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        AdminFormTest::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it is checked here
        // before DM is used.
        if (HasFatalFailure())
            return;
        DM->LoadDbOptions();
        DM->LibNameList = {"Main"};
        DM->LibDbList = {"db.fdb"};
        DM->SelectedLibNdx = 0;
        DM->LoanRulesList.LoadRules();
        DM->FineRulesList.LoadRules();
    }
    void TearDown() override
    {
        form_.reset();
        AdminFormTest::TearDown();
    }

    // The modes count only on the call that builds the window; later calls return the existing
    // one.
    TOptionsForm &Form(const TChildModes &modes = {})
    {
        if (!form_) {
            form_ = std::make_unique<TOptionsForm>(nullptr, modes);
            form_->show();
        }
        return *form_;
    }
    void ReopenForm()
    {
        form_.reset();
        Form();
    }

    QVariant Column(const QString &column)
    {
        const QList<QVariantList> rows = DM->SQLQueryConnection1.QueryRows("SELECT " + column + " FROM OPTIONS");
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    // Firebird keeps unquoted names in upper case, so the column has to be passed that way.
    int ColumnWidth(const QString &column)
    {
        return DM->SQLQueryConnection1
            .QueryValue("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                        "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'OPTIONS' AND "
                        "RF.RDB$FIELD_NAME = ?",
                        {column})
            .toInt();
    }
    void Sql(const QString &sql, const QVariantList &params = {}) { DM->DeleteOrUpdateQuery(sql, params); }

    std::unique_ptr<TOptionsForm> form_;
};

} // namespace testsupport
