// The port of the web search server from "web_search.ini".
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "websearch/serverport.h"

namespace {

// Writes variants of "web_search.ini" and checks the port read from them, which depends on the
// program's name as well.
class ServerPortTest : public testsupport::TempDirTest {};

TEST_F(ServerPortTest, PortByFileAndProgramName)
{
    // "quorbis" reads iPort, the other names Port, and neither key stands in for the other:
    // "Port=8080" alone gives "quorbis" 1221. That default also replaces empty, non-numeric and
    // out-of-range values such as 70000.
    struct Case {
        const char *file; // nullptr: no "web_search.ini"
        const char *program;
        int port;
    } cases[] = {
        {nullptr, "quorbis", 1221},
        {"Port=8080\niPort=8090\n", "quorbis", 8090},
        {"Port=8080\niPort=8090\n", "websearch", 8080},
        {"Port=8080\r\niPort=8090\r\n", "quorbis.old", 8080},
        {"Port=8080\n", "quorbis", 1221},
        {"iPort=80a\n", "quorbis", 1221},
        {"iPort=\n", "quorbis", 1221},
        {"iPort=70000\n", "quorbis", 1221},
        {"iPort=-5\n", "quorbis", 1221},
        {"", "quorbis", 1221},
    };
    for (const Case &c : cases) {
        QFile::remove(Path() + "web_search.ini");
        if (c.file)
            WriteFile("web_search.ini", c.file);
        EXPECT_EQ(ReadServerPort(Path(), QString::fromLatin1(c.program)), c.port)
            << (c.file ? c.file : "(no file)") << " under " << c.program;
    }
}

} // namespace
