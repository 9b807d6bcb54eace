#pragma once
// An installation of the web search server for the page tests: the template and a main database
// made from the schema in a temporary program folder, filled with records, copies, borrowers,
// loans and reservations around a fixed "today", and the server on a free loopback port. The main
// database is made once in a test program (for each kind of further rows) and copied into each
// installation's folder, so that a test's writes stay in its own copy.
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "core/db/dbconnection.h"
#include "websearch/servercontroller.h"

namespace testsupport {
class PrivateFirebirdServer;
}

namespace websearchtest {

// The schema of the desktop program's databases, read from the sources.
QString SchemaDdl();

// A program folder below app (a path ending in "/"): "db.ini" naming "db.fdb", the template and
// the main database made from the schema, and the folders the settings folder goes in.
void MakeProgramFolder(const QString &app);

// A program folder below app whose databases a Firebird server serves, as an administrator sets
// one up: the template and the main database made from the schema in app's "db/", "db.ini", and
// "datadir.txt" naming that folder on the server. Returns the main database's location.
QString MakeServerProgramFolder(const QString &app, const testsupport::PrivateFirebirdServer &server);

class PagesInstallation {
public:
    // Today as the server sees it (the clock is fixed while the installation lives).
    static QDate Today() { return QDate(2026, 6, 15); }
    static constexpr const char *BorrowerBarcode = "B'001";
    static constexpr const char *BorrowerName = "Anna <Smith> & Co";

    // Rows a kind of test adds to the main database after the desktop program's upgrade of it, on
    // an attachment of their own; made once in the process under the name.
    struct MoreRows {
        QString name;
        std::function<void(DbConnection &)> write;
    };

    explicit PagesInstallation(const QuorbisOptions &options = {}, const MoreRows &more = {});
    ~PagesInstallation();

    int Port() const { return port_; }
    TIWServerController &Controller() { return *controller_; }
    // Attachments to "db.fdb" other than the one that counts them (the server's, in this process).
    int DatabaseAttachments();
    QString ProgramFolder() const { return app_.path() + "/"; }
    QString SettingsFolder() const { return app_.path() + "/data/db/"; }
    void WriteSetting(const QString &name, const QByteArray &text) const;
    void RemoveSetting(const QString &name) const;
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    QTemporaryDir app_;
    std::unique_ptr<DbConnection> monitor_;
    std::unique_ptr<TIWServerController> controller_;
    int port_ = -1;
};

// Runs work that statements kept by the server's pool may hold up (another program's DROP) and
// returns whether it ended before the bound: should it still run then, the pool closes its idle
// attachments, as its own idle time-out would later, so that the work ends either way.
bool EndsWithoutThePoolLettingGo(const std::function<void()> &work, std::chrono::seconds bound);

// The text of an element by id in a page ("" when absent): a plain look-up for the tests.
QString ElementText(const QString &html, const QString &id);

} // namespace websearchtest
