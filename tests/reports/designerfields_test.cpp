// The record both designers read when shown: its defaults, the dataset it prints from, and the
// opener's copy of the caller's mode fields.
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/widgets/childwindows.h"
#include "reports/designerfields.h"

// Builds a designer's record from nothing, checks what it holds, then copies a caller's modes over
// it and checks that they replaced the defaults. A local data module stands in for the global one
// meanwhile, because DataSet() answers with one of its datasets until a caller names another.
TEST(DesignerFields, DefaultsAndTheCallersModes)
{
    TDM dm;
    TDM *saved = DM;
    // DM points here before f is made, since the default DataSet() is expected to be this module's
    // ClientDataSet1.
    DM = &dm;
    TDesignerFields f;
    EXPECT_TRUE(f.IsSortAsc);
    EXPECT_FALSE(f.HidePrintMarkers);
    EXPECT_FALSE(f.SelectAllFields);
    EXPECT_FALSE(f.IsFromMainWindow);
    EXPECT_FALSE(f.ShowBarcodeScopeTab);
    EXPECT_TRUE(f.ShowTempTab);
    EXPECT_TRUE(f.ForceTemplateSave);
    EXPECT_TRUE(f.SQLQuery0.isEmpty() && f.KeyField.isEmpty() && f.TempReportFile.isEmpty());
    EXPECT_EQ(f.DataSet(), &dm.ClientDataSet1);

    TChildModes m;
    m.SQLQuery0 = "SELECT * FROM KITS";
    m.KeyField = "KIT_ID";
    m.KeyValue = "101";
    m.SortField = "KIT_NAME";
    m.SortField1Value = "Camera kit";
    // Each flag set here is the opposite of its default, so one left uncopied shows.
    m.IsSortAsc = false;
    m.HidePrintMarkers = true;
    m.LabelCategory = "KITS";
    m.TempLabelFile = "NEW LABELS";
    m.ShowBarcodeScopeTab = true;
    m.ShowTempTab = false;
    m.ForceTemplateSave = false;
    m.DataSet = &dm.TmpClientDataSet;
    f.CopyModes(m);
    EXPECT_EQ(f.SQLQuery0, m.SQLQuery0);
    EXPECT_EQ(f.KeyValue, "101");
    EXPECT_EQ(f.SortField1Value, "Camera kit");
    EXPECT_FALSE(f.IsSortAsc);
    EXPECT_TRUE(f.HidePrintMarkers);
    EXPECT_EQ(f.LabelCategory, "KITS");
    EXPECT_EQ(f.TempLabelFile, "NEW LABELS");
    EXPECT_TRUE(f.ShowBarcodeScopeTab);
    EXPECT_FALSE(f.ShowTempTab);
    EXPECT_FALSE(f.ForceTemplateSave);
    EXPECT_EQ(f.DataSet(), &dm.TmpClientDataSet);
    DM = saved;
}
