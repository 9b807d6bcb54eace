// Which program folder a program takes: its own folder in a build tree or an unpacked folder, the
// user's data folder for an installed copy, and the one given on the command line in either case;
// a folder apart from the programs gets the connection file template.

#include <QFile>

#include "core/files/programfolder.h"
#include "support/temp_dir.h"

namespace {

class ProgramFolderTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (Path() + "xdg").toLocal8Bit());
    }
    void TearDown() override
    {
        if (savedDataHome_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome_);
    }
    // A folder of programs with the template beside them; installed, it is a prefix's bin/ with
    // the template in share/vestarel/ instead.
    QString Programs(bool installed)
    {
        if (installed) {
            WriteFile("usr/share/vestarel/db.ini", "[db.fdb]\nfrom=share\n");
            QDir().mkpath(Path() + "usr/bin");
            return Path() + "usr/bin";
        }
        WriteFile("build/bin/db.ini", "[db.fdb]\nfrom=build\n");
        return Path() + "build/bin";
    }
    QByteArray savedDataHome_;
};

TEST_F(ProgramFolderTest, ABuildTreeKeepsItsOwnFolderAndMakesNothingElsewhere)
{
    const QString bin = Programs(false);
    EXPECT_EQ(InstalledShareFolder(bin), QString());
    EXPECT_EQ(ResolveProgramFolder(bin), bin);
    EXPECT_FALSE(QFileInfo::exists(Path() + "xdg"));
}

TEST_F(ProgramFolderTest, AnInstalledCopyUsesTheUsersDataFolderReadableByItsOwnerAlone)
{
    const QString bin = Programs(true);
    EXPECT_EQ(InstalledShareFolder(bin), Path() + "usr/share/vestarel");
    const QString folder = ResolveProgramFolder(bin);
    EXPECT_EQ(folder, Path() + "xdg/vestarel");
    EXPECT_EQ(ReadFile("xdg/vestarel/db.ini"), "[db.fdb]\nfrom=share\n");
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & (owner | others), owner);
    // The template a user changed stays as it is at the next start.
    WriteFile("xdg/vestarel/db.ini", "[db.fdb]\nmine=1\n");
    EXPECT_EQ(ResolveProgramFolder(bin), folder);
    EXPECT_EQ(ReadFile("xdg/vestarel/db.ini"), "[db.fdb]\nmine=1\n");
}

TEST_F(ProgramFolderTest, AGivenFolderWinsInEitherLayoutAndGetsTheTemplate)
{
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        const QString bin = Programs(installed);
        const QString given = Path() + (installed ? "given-installed/" : "given-build/") + "sub/../pf";
        const QString folder = ResolveProgramFolder(bin, given);
        EXPECT_EQ(folder, QDir::cleanPath(given));
        EXPECT_EQ(ReadFile(QDir(Path()).relativeFilePath(folder) + "/db.ini"),
                  installed ? "[db.fdb]\nfrom=share\n" : "[db.fdb]\nfrom=build\n");
        EXPECT_FALSE(QFileInfo::exists(Path() + "xdg"));
    }
    // The program folder itself, given, is no folder apart.
    EXPECT_EQ(ResolveProgramFolder(Path() + "build/bin", Path() + "build/bin/"), Path() + "build/bin");
}

} // namespace
