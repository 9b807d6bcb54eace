/*
 * Sets up the import button on the window's Add tab and starts the import wizard from it. The
 * click passes through RunDetached, which pauses the grid, runs the opener, then reloads the page
 * and restarts Timer1 before letting an error out.
 */
#include "tablewindow/importtab.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <exception>

#include "core/widgets/childwindows.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablewindow.h"

void TImportTab::Create()
{
    BitBtn18 = new QPushButton(QStringLiteral("Add Items From Text File"), &W);
    BitBtn18->setObjectName(QStringLiteral("BitBtn18"));
    BitBtn18->setAutoDefault(false);
    if (QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Add))) {
        tab->addWidget(BitBtn18, 0, Qt::AlignLeft | Qt::AlignTop);
        tab->addStretch();
    } else {
        // Without a tab to hold it the button is hidden, not left out, because Show and
        // SetButtonCaption use it unchecked.
        BitBtn18->hide();
    }
    QObject::connect(BitBtn18, &QPushButton::clicked, &W, [this] { BitBtn18Click(); });
}

void TImportTab::Show() { BitBtn18->setEnabled(HasChildWindow(ChildWindow::TExpImpDlg)); }

void TImportTab::SetButtonCaption(const QString &caption) { BitBtn18->setText(caption); }

void TImportTab::BitBtn18Click()
{
    RunDetached([this] {
        TChildModes modes;
        modes.TableName = W.Settings.TableName;
        ExecChildWindow(ChildWindow::TExpImpDlg, &W, modes);
    });
}

void TImportTab::RunDetached(const std::function<void()> &open)
{
    std::exception_ptr error;
    {
        // This block ends the pause before the reload below, so DisplayPageAgain runs with the
        // controls enabled again.
        TGridPause pause(W);
        W.Timer1->stop();
        try {
            open();
        } catch (...) {
            error = std::current_exception();
        }
    }
    W.DisplayPageAgain();
    W.Timer1->start();
    if (error)
        std::rethrow_exception(error);
}
