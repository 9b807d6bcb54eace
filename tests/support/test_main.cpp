// Test main: a real QApplication on the offscreen platform with a fixed locale, so that
// windows can be created and texts compared the same way on every machine.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "core/widgets/application.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

// CTest's shards of a program take its tests in runs of neighbours, as written, where GoogleTest's
// own sharding deals them out one by one: the tests of a suite then share what its fixtures make
// once a process (a template database, a server, a browser) instead of each shard making it.
void TakeThisShardsRun()
{
    const int total = qEnvironmentVariableIntValue("GTEST_TOTAL_SHARDS");
    const int index = qEnvironmentVariableIntValue("GTEST_SHARD_INDEX");
    if (total <= 1 || index < 0 || index >= total || testing::GTEST_FLAG(filter) != "*")
        return; // a filter of the caller's own: GoogleTest shards what it keeps
    std::vector<std::string> names;
    const testing::UnitTest &all = *testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            names.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
    }
    const size_t first = names.size() * size_t(index) / size_t(total);
    const size_t end = names.size() * size_t(index + 1) / size_t(total);
    std::string filter;
    for (size_t i = first; i < end; ++i)
        filter += (filter.empty() ? "" : ":") + names[i];
    // A shard left without a test runs none (an empty filter would run them all).
    testing::GTEST_FLAG(filter) = filter.empty() ? std::string("-*") : filter;
    qunsetenv("GTEST_TOTAL_SHARDS");
    qunsetenv("GTEST_SHARD_INDEX");
}

// CTest runs a program's tests in shards (GoogleTest's environment variables) and has the times
// written to a file. GoogleTest has chosen this shard's tests and the file when environments are
// set up: the variables go then, so that a test that starts this program again for one test of
// its own (a window on a real X server) runs it and leaves the file alone.
class ShardTold : public testing::Environment {
public:
    void SetUp() override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
        qunsetenv("GTEST_OUTPUT");
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Started again by a test as the child process of a write it will kill.
    if (const int rc = testsupport::RunChildWriteIfAsked(argc, argv); rc >= 0)
        return rc;
    // Offscreen, a desktop's screen and beside it one smaller than the programs' default windows
    // (the platform's own single screen, 800 x 800, is smaller than several of them).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VESTAREL_SOURCE_DIR "/tests/support/offscreen_screens.json");
    // Where the built programs and the sources lie, for tests that run a program or read a file
    // of the repository.
    if (qEnvironmentVariableIsEmpty("VESTAREL_BIN_DIR"))
        qputenv("VESTAREL_BIN_DIR", VESTAREL_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("VESTAREL_SOURCE_DIR"))
        qputenv("VESTAREL_SOURCE_DIR", VESTAREL_SOURCE_DIR);
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    testing::InitGoogleTest(&argc, argv);
    TakeThisShardsRun();
    testsupport::PrepareEmbeddedEngine();
    testing::AddGlobalTestEnvironment(new ShardTold);
    return RUN_ALL_TESTS();
}
