/*
 * Opens the label window over the test library and drives it for the tests that derive from it.
 * Setup adds the label stock files to the settings folder, then a test opens the form with its
 * query and category and may save the labels through the real save dialog.
 */
#pragma once
// "Print Labels" as the inventory window opens it, over the sample library, in a settings folder
// that holds the label stock files the program installs.
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "printform_fixture.h"
#include "reports/labelform.h"
#include "reports/repsave.h"
#include "support/modal_dialog.h"

namespace printformtest {

class LabelFormTest : public PrintFormTest {
protected:
    void SetUp() override
    {
        PrintFormTest::SetUp();
        CopyShippedSettings({"av_na.ini", "av_eu.ini", "av_sp.ini"}, DbDir);
    }
    std::unique_ptr<TLabelForm> OpenLabels(const QString &temp, const QString &category = "INVENTORY",
                                           const QString &query = "SELECT * FROM INVENTORY ORDER BY IDNO")
    {
        auto form = std::make_unique<TLabelForm>();
        // The caller's values are filled in before the form is shown, so they are in place when it
        // opens.
        form->Caller.SQLQuery0 = query;
        form->Caller.KeyField = "IDNO";
        form->Caller.KeyValue = "20";
        form->Caller.LabelCategory = category;
        form->Caller.TempLabelFile = temp;
        form->SetClientDataSet(&DM->TmpClientDataSet);
        form->resize(1000, 700);
        form->show();
        // Lets the pending show and resize events run before a test touches the widgets.
        QCoreApplication::processEvents();
        return form;
    }
    void SaveAs(TLabelForm &form, const QString &name, const QString &desc = QString())
    {
        // Registered before the click, because the click opens a modal dialog and would not return
        // until it closes.
        testsupport::OnNextDialog<TRepSaveForm>([name, desc](TRepSaveForm *d) {
            EXPECT_TRUE(d->IsLabels);
            d->Edit1->setText(name);
            d->Memo1->setPlainText(desc);
            d->SaveBtn->click();
        });
        form.SaveBtn->click();
    }
    static QStringList Items(QListWidget *lb)
    {
        QStringList texts;
        for (int i = 0; i < lb->count(); ++i)
            texts << lb->item(i)->text();
        return texts;
    }
};

} // namespace printformtest
