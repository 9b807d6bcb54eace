// The built transfer tool: it starts from its settings file on the embedded engine, opens the
// saved folders while another process holds the same database open, and shows its window.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "core/dbconnection.h"
#include "core/library_fixture.h"
#include "support/embedded_db.h"
#include "transfer/transfer_fixture.h"

namespace {

class PallumetProgram : public transfertest::TransferFormTest {};

TEST_F(PallumetProgram, StartsFromItsSettingsBesideAnotherProgramOnTheSameDatabase)
{
    const QString binDir = testsupport::BinDir();
    ASSERT_TRUE(QFile::copy(binDir + "/pallumet", app + "pallumet"));
    QFile::setPermissions(app + "pallumet", QFile::permissions(binDir + "/pallumet"));
    const QString target = MakeInstallation("inst");
    WriteSettings(source, target);

    // The desktop program's place: an attachment of this process stays open meanwhile.
    auto other = testsupport::ConnectTo(target + "db.fdb");
    other->Open();
    ASSERT_TRUE(other->Connected());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("FIREBIRD"); // the program's own engine configuration, as on a user's machine
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(Path());
    const QString shot = Path() + "pallumet.png";
    program.start(app + "pallumet", {"--grab", shot});
    ASSERT_TRUE(program.waitForFinished(120000)) << "the program did not end";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // 3: a message box was open (a warning or a failed connect at the start).
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();

    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 600);
    EXPECT_TRUE(QFile::exists(app + "firebird/firebird.conf"));
    other->Close();

    const QString artefacts = binDir + "/../screenshots/";
    QDir().mkpath(artefacts);
    QFile::remove(artefacts + "pallumet-start.png");
    EXPECT_TRUE(QFile::copy(shot, artefacts + "pallumet-start.png"));
}

} // namespace
