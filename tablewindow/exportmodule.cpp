#include "tablewindow/exportmodule.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/widgets/childwindows.h"
#include "tablewindow/tablewindow.h"

void TExportModule::Create()
{
    BitBtn16 = new QPushButton(QStringLiteral("Export"));
    BitBtn16->setObjectName(QStringLiteral("BitBtn16"));
    BitBtn16->setAutoDefault(false);
    BitBtn16->setToolTip(QStringLiteral("Export the rows of the search"));
    if (QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Miscellaneous))) {
        auto *row = new QHBoxLayout;
        row->addWidget(BitBtn16);
        row->addStretch();
        tab->addLayout(row);
    } else {
        BitBtn16->setParent(&W);
        BitBtn16->hide();
    }
    QObject::connect(BitBtn16, &QPushButton::clicked, &W, [this] { BitBtn16Click(); });
}

void TExportModule::Show() { BitBtn16->setEnabled(HasChildWindow(ChildWindow::TExportForm)); }

QString TExportModule::ExportQuery() const
{
    if (Query)
        return Query();
    // The search of the rows on screen as the window last built it, so that the quick search, the
    // date filter and the advanced conditions all hold, as they do in the grid.
    return QStringLiteral("SELECT ") + W.AllColumnsSelect() + W.FromClause() + W.LastWhere;
}

void TExportModule::BitBtn16Click()
{
    DM->TmpClientDataSet.Close();
    TChildModes modes;
    modes.SQLQuery = ExportQuery();
    modes.DataSet = &DM->TmpClientDataSet;
    ExecChildWindow(ChildWindow::TExportForm, &W, modes);
}
