/*
 * Sets up and takes down the web search server that the page tests talk to, with the databases
 * behind it. The main database is made from the schema, filled, upgraded and given any further
 * rows once per name, and each installation copies that file into its own program folder before
 * its server starts. Constructor and destructor also set and undo state of the whole process, such
 * as the fixed clock, the registered pages and the connection pool, so the end of one installation
 * would pull these from under another still alive.
 */
#include "pages_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/datamodule/searchlog.h"
#include "core/values/clock.h"
#include "support/embedded_db.h"
#include "support/firebird_server.h"
#include "websearch/connectionpool.h"
#include "websearch/searchindex.h"
#include "websearch/searchpage.h"
#include "websearch/webapp.h"

namespace websearchtest {

QString SchemaDdl()
{
    // From the sources, wherever the test runs (CTest starts it in the build folder).
    QFile f(qEnvironmentVariable("VESTAREL_SOURCE_DIR") + "/core/schema/schema.sql");
    // A failure is recorded and the function goes on, because a fatal assertion needs a void
    // function; the schema is then an empty text.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QString::fromUtf8(f.readAll());
}

namespace {

void Fill(DbConnection &db)
{
    const QDate today = PagesInstallation::Today();
    // Runs on across the records and gives each copy its ID and barcode: record 1 has C1, record 2
    // has C2, record 3 has C3 to C5. A test looks for C2, so the order of the first calls matters.
    int copy = 1;
    auto record = [&](int idno, const QString &title, const QString &model, int copies) {
        db.Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL, TYPE, NOTES) VALUES (?, ?, ?, ?, ?)",
                   {idno, title, model, QStringLiteral("Tool"), QString("Notes of " + title + "\nline 2")});
        for (int i = 0; i < copies; ++i, ++copy)
            db.Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {copy, idno, QString("C%1").arg(copy)});
    };
    record(1, "O'Neil torque wrench", "OW-1", 1);
    record(2, QString::fromUtf8("Größe Café Tisch"), "GC-2", 1);
    record(3, "Triple saw", "TS-3", 3);
    record(4, "Script <b>bold</b> & more", "X<1>", 1);
    record(5, "Ladder", "LD-5", 1);
    record(6, QString::fromUtf8("Bell\x07jar\x1b[31m"), "BJ-6", 1); // control characters in stored data
    // IDs 101 to 201, one record more than the 100 rows a search lists. Padding to three digits
    // makes text order equal number order.
    for (int i = 1; i <= 101; ++i)
        record(100 + i, QString("Bulk crate %1").arg(i, 3, 10, QLatin1Char('0')), "BK", 1);

    db.Execute("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, ?, ?)",
               {QString(PagesInstallation::BorrowerName), QString(PagesInstallation::BorrowerBarcode)});
    db.Execute("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (2, 'Bert Other', 'B002')");
    auto loan = [&](int id, int bor, int idno, const QVariant &due, const QVariant &returned) {
        db.Execute("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_IDNO, LOANDATE, DUEDATE, RETURNDATE) VALUES (?, ?, ?, ?, ?, ?)",
                   {id, bor, idno, today.addDays(-10), due, returned});
    };
    loan(1, 1, 1, today.addDays(-1), QVariant());             // overdue: red
    loan(2, 1, 3, today, QVariant());                          // due today: not red
    loan(3, 1, 5, today.addDays(-5), today.addDays(-2));       // returned: not listed
    loan(4, 2, 2, today.addDays(-3), QVariant());              // another borrower's
    // Takes the record before the borrower, the other way round from loan above.
    auto reserve = [&](int id, int idno, int bor, const QVariant &until) {
        db.Execute("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDUNTIL) VALUES (?, ?, ?, ?, ?)",
                   {id, idno, bor, today.addDays(-4), until});
    };
    reserve(1, 2, 1, QVariant());             // waiting: shown
    reserve(2, 4, 1, today.addDays(-1));      // ended yesterday: not shown
    reserve(3, 5, 1, today);                  // held until today: shown
    reserve(4, 101, 2, QVariant());           // another borrower's
}

// The main database as an installation starts with it: made the first time a test asks for it,
// as the desktop program leaves it, and kept for the process's later installations to copy.
QString MainDatabase(const PagesInstallation::MoreRows &more)
{
    static QTemporaryDir made;
    static std::map<QString, QString> files;
    // The name alone decides: further rows with a known name but another write function get the
    // database made first.
    const auto known = files.find(more.name);
    if (known != files.end())
        return known->second;
    const QString path = made.path() + QStringLiteral("/main-%1.fdb").arg(files.size());
    testsupport::CreateDatabaseFromDdl(path, SchemaDdl());
    {
        // The block closes this attachment before the further rows are written and before the file
        // is copied.
        auto desktop = testsupport::ConnectTo(path);
        Fill(*desktop);
        searchlog::UpgradeSearchLog(*desktop); // as the desktop program does when it opens the database
    }
    if (more.write)
        more.write(*testsupport::ConnectTo(path));
    // Recorded last, so a step that throws leaves no half-made database under the name.
    files[more.name] = path;
    return path;
}

} // namespace

void MakeProgramFolder(const QString &app)
{
    QDir().mkpath(app + "db");
    QDir().mkpath(app + "data/db");
    QFile ini(app + "db.ini");
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    ini.close();
    const QString ddl = SchemaDdl();
    testsupport::CreateDatabaseFromDdl(app + "db/blank.fdb", ddl);
    testsupport::CreateDatabaseFromDdl(app + "db/db.fdb", ddl);
}

QString MakeServerProgramFolder(const QString &app, const testsupport::PrivateFirebirdServer &server)
{
    const QString data = app + "db/";
    QDir().mkpath(data);
    QDir().mkpath(app + "data/db");
    const QString ddl = SchemaDdl();
    // Created by local path; datadir.txt and the returned location use the server's name for the
    // same folder.
    testsupport::CreateDatabaseFromDdl(data + "blank.fdb", ddl);
    testsupport::CreateDatabaseFromDdl(data + "db.fdb", ddl);
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(app + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << name.toStdString();
    };
    write("db.ini", "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    write("datadir.txt", (server.Location(data) + "\n" + app + "data/\n").toUtf8());
    return server.Location(data + "db.fdb");
}

PagesInstallation::PagesInstallation(const QuorbisOptions &options, const MoreRows &more)
{
    // Fixed before the server starts, so that its pages see the day the rows were written around.
    Clock::SetFixedNow(QDateTime(Today(), QTime(10, 30)));
    ForgetWebLogThrottle();
    const QString app = app_.path() + "/";
    MakeProgramFolder(app);
    const QString main = MainDatabase(more);
    QFile::remove(app + "db/db.fdb");
    EXPECT_TRUE(testsupport::CopyTestFile(main, app + "db/db.fdb")) << main.toStdString();

    controller_ = std::make_unique<TIWServerController>(app, QStringLiteral("quorbis"), QStringLiteral("HOST7"), options);
    // Registered before Start, so that no request arrives while the pages are unknown. Port 0 then
    // lets the system pick a free port.
    RegisterSearchPages();
    port_ = controller_->App().Start(QStringLiteral("127.0.0.1"), 0);
    EXPECT_GT(port_, 0);
}

int PagesInstallation::DatabaseAttachments()
{
    // Opened at the first call and kept. The query leaves out this attachment by its ID and
    // Firebird's own by the system flag.
    if (!monitor_)
        monitor_ = testsupport::ConnectTo(app_.path() + "/db/db.fdb");
    // Each look opens its own transaction, so it sees the attachments of this moment.
    return monitor_
        ->QueryValue("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                     "AND MON$SYSTEM_FLAG = 0")
        .toInt();
}

PagesInstallation::~PagesInstallation()
{
    // The server stops before its controller goes, and the pool closes its idle attachments after
    // that. The temporary folder is a member, so it is removed only after this body has run.
    monitor_.reset();
    controller_->App().Stop();
    controller_.reset();
    SearchIndexes::Instance().StopAll();
    ConnectionPool::Instance().CloseIdle();
    TIWServerController::RegisterMainForm({});
    TIWServerController::RegisterPageKinds({});
    Clock::SetNowSource({});
    ForgetWebLogThrottle(); // what a test logged does not quiet the next test's log
}

void PagesInstallation::WriteSetting(const QString &name, const QByteArray &text) const
{
    QFile f(SettingsFolder() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void PagesInstallation::RemoveSetting(const QString &name) const { QFile::remove(SettingsFolder() + name); }

bool EndsWithoutThePoolLettingGo(const std::function<void()> &work, std::chrono::seconds bound)
{
    std::mutex m;
    std::condition_variable ended;
    bool done = false, letGoOfAll = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(m);
        // The predicate form returns false only if work is still running when the bound is
        // reached, so a spurious wake-up does not close the pool's attachments.
        if (!ended.wait_for(lock, bound, [&] { return done; })) {
            letGoOfAll = true;
            ConnectionPool::Instance().CloseIdle();
        }
    });
    const auto finish = [&] {
        {
            // Set under the mutex, so that the change cannot fall between the watcher's check and
            // its sleep and be missed.
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        ended.notify_one();
        watch.join();
    };
    try {
        work();
    } catch (...) {
        // The thread must be joined before the exception leaves, since destroying a joinable
        // std::thread ends the program.
        finish();
        throw;
    }
    finish();
    // Read without the lock, which is sound because finish() has joined the thread that writes it.
    return !letGoOfAll;
}

QString ElementText(const QString &html, const QString &id)
{
    // The lazy group stops at the first closing tag, so text after a nested element is cut off.
    // The result is still escaped as in the page, for example "Anna &lt;Smith&gt; &amp; Co".
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*>(.*?)</").arg(QRegularExpression::escape(id)),
                                QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace websearchtest
