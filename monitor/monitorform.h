#pragma once
// The server monitor's one window, "Brevant Server Monitor": the database server and the two web
// modules as services (installed, started, stopped and removed, their states polled every 3
// seconds), the settings files of the server and of the web modules, and the server's sessions
// and log, refreshed every 10 seconds.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/db/clientdataset.h"
#include "core/files/folders.h"
#include "monitor/monitorfolders.h"
#include "monitor/service/servicemanager.h"
#include "monitor/sessionsource.h"

class DataSetTableModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;

// Its original name is TForm1, as was the transfer tool's window.
class TMonitorForm : public QWidget {
    Q_OBJECT
public:
    // Lays out the folders of appDir (the program folder) as the window is made.
    explicit TMonitorForm(const QString &appDir, QWidget *parent = nullptr);
    ~TMonitorForm() override;

    // What the window works with; tests set them before the window is first shown.
    std::unique_ptr<TServiceManager> Services;
    QString FirebirdServerPath = QStringLiteral("/usr/sbin/fbguard");
    QString InstallerPath;
    // The folder of the programs the module services run: a unit whose ExecStart runs the
    // module's program of this folder is the module's service, whatever its name.
    QString ProgramsFolder;
    // Tells whether a port is in use; empty: a server's try to listen on it on every address.
    std::function<bool(int)> PortInUseCheck;

    // The next state poll looks for the module services' units anew (the poll does every tenth
    // time, and after each of the window's actions).
    void RediscoverUnits() { pollsUntilDiscovery_ = 0; }
    // The unit whose state a module's controls show ("" when none was found).
    QString ShownUnit(int module) const { return services_.at(module).Unit; }

    const Folders &MonitorFolders() const { return folders_; }
    DatabaseServerKind ServerKind() const { return serverKind_; }
    TSessionSource *SessionSource() const { return source_.get(); }

    // Last polled states (ServiceState) of the database server, WebSearch and SmartPhone services;
    // ssUnknown while the service manager does not answer.
    int ServiceStat = 0;
    int ServiceStatWS = 0;
    int ServiceStatIS = 0;

    // Top panel.
    QLabel *Image1, *Image2, *Image3, *Image4, *Image5, *Image6;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn15;
    QTabWidget *PageControl1;
    QWidget *SessionsTab, *LogTab, *OptionsTab, *WebModulesTab;
    QStatusBar *StatusBar1;
    // "Active Sessions" and "Session Log".
    QTableView *DBGrid1, *DBGrid2;
    QPushButton *Button1, *Button2, *Button3;
    ClientDataSet ClientDataSetLog{QStringLiteral("ClientDataSetLog")};
    ClientDataSet ClientDataSetLogOld{QStringLiteral("ClientDataSetLogOld")};
    // "Options".
    QLineEdit *PortEd, *TimeoutEd;
    QGroupBox *RadioGroup1;
    QRadioButton *AllowAllRadio, *AllowSelectedRadio;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn5;
    // "Web Modules".
    QGroupBox *WebSearchGroup, *SmartPhoneGroup;
    QLineEdit *Edit1, *Edit2;
    QPushButton *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn10, *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn14;
    QStatusBar *StatusBar2, *StatusBar3;

    QTimer *Timer1; // sessions and log
    QTimer *Timer2; // service states

    // The chosen position of RadioGroup1 (0 or 1).
    int IPAddrModeIndex() const;

    void FormShow();
    // Timer1 (10 s): the sessions and the log read again.
    void Timer1Timer();
    // Timer2 (3 s, the first poll at once after the show): the states of the server and the two
    // web modules.
    void Timer2Timer();
    void PollServerStatus();
    void PollWebSearchStatus();
    void PollSmartPhoneStatus();

    // BitBtn2 "Install/Start Brevant Server as a Service".
    void BitBtn2Click();
    // BitBtn3 "Stop Brevant Server Service".
    void BitBtn3Click();
    // BitBtn4 "Uninstall Brevant Server Service".
    void BitBtn4Click();
    // BitBtn7 "Install/Start WebSearch Module as a Service".
    void BitBtn7Click();
    // BitBtn8 "Stop WebSearch Module Service".
    void BitBtn8Click();
    // BitBtn9 "Uninstall WebSearch Module Service".
    void BitBtn9Click();
    // BitBtn10 "Install/Start SmartPhone Module as a Service".
    void BitBtn10Click();
    // BitBtn11 "Stop SmartPhone Module Service".
    void BitBtn11Click();
    // BitBtn12 "Uninstall SmartPhone Module Service".
    void BitBtn12Click();
    // BitBtn13 "Display Locally in IE" of the WebSearch module.
    void BitBtn13Click();
    // BitBtn14 "Display Locally in IE" of the SmartPhone module.
    void BitBtn14Click();
    // BitBtn15 "Web Help".
    void BitBtn15Click();

    void LoadMonitorOptions();
    // BitBtn5 "Save Options" of the "Options" tab.
    void BitBtn5Click();
    // BitBtn6 "Save Options" of the "Web Modules" tab.
    void BitBtn6Click();

    // Button1 "Disconnect Selected Session".
    void Button1Click();
    // Button2 "Delete Selected Sessions".
    void Button2Click();
    // Button3 "Refresh" of the sessions.
    void Button3Click();

signals:
    // A poll of the three services' states has ended (the first one right after the show).
    void StatesPolled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The controls and texts of one service.
    struct ServiceControls {
        QString Service;
        QString RunningText, StoppedText, NotInstalledText;
        QPushButton *Install = nullptr, *Stop = nullptr, *Uninstall = nullptr, *Display = nullptr;
        QLabel *NotRunningImage = nullptr, *RunningImage = nullptr;
        QStatusBar *Status = nullptr;
        int *State = nullptr;
        QLineEdit *Port = nullptr;     // a module's port edit
        QList<FoundUnit> Found{};      // the units that run the module's program
        QString Unit{};                // the unit shown and acted on; "" for the service's own name
        bool OldUnitAsked = false;     // the question about an earlier monitor's unit came this run
    };
    enum { kServer, kWebSearch, kSmartPhone };

    void BuildTopPanel(QWidget *panel);
    QWidget *BuildGridTab(const char *tabName, const char *gridName, ClientDataSet &dataset, QTableView *&grid,
                          DataSetTableModel *&model, const QList<QPushButton *> &buttons);
    QWidget *BuildSessionsTab();
    QWidget *BuildLogTab();
    QWidget *BuildOptionsTab();
    QWidget *BuildWebModulesTab();
    QGroupBox *BuildModuleGroup(const QString &title, const QString &module, QLineEdit *&port, QPushButton *&install,
                                QPushButton *&stop, QPushButton *&uninstall, QPushButton *&display, QStatusBar *&status);

    void ShowDatabaseServer();
    void PollService(ServiceControls &s, bool reportUnreachable);
    void ApplyState(const ServiceControls &s);
    void AskAboutOldUnit(ServiceControls &s, const QString &path);
    // True (and said) when the port a module's own server would take is in use.
    bool ModulePortTaken(const ServiceControls &s);
    void InstallStart(ServiceControls &s);
    void StopService(ServiceControls &s);
    void Uninstall(ServiceControls &s);
    void DisplayLocally(const QLineEdit *port);

    // Runs one refresh step; the first failure after a success shows its error box, the ones
    // after it stay silent until a step succeeds again.
    bool Refresh(void (TMonitorForm::*step)());
    void ReadSessions();
    void ReadLog();
    // Reads a grid's rows again, keeping the row chosen in it.
    void ReadInto(ClientDataSet &dataset, QTableView *grid, bool hideLast, void (TSessionSource::*read)(ClientDataSet &));

    Folders folders_;
    DatabaseServerKind serverKind_ = DatabaseServerKind::None;
    std::unique_ptr<TSessionSource> source_;
    std::array<ServiceControls, 3> services_;
    DataSetTableModel *sessionsModel_ = nullptr;
    DataSetTableModel *logModel_ = nullptr;
    bool shown_ = false;
    bool refreshFailing_ = false;
    bool managerOutageReported_ = false; // the service manager's silence has been reported
    int pollsUntilDiscovery_ = 0;
};

// The address of a web module on this computer: its start page on the loopback host and the port
// typed (left out when it is no port number).
QString LocalModuleUrl(const QString &port);

// Column widths of the sessions and log grids: the first 60, the last 200 (with hideLast, the
// second-last, the last being hidden), the others 120.
void SetSessionGridWidths(QTableView *grid, bool hideLast);
