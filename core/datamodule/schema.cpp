#include "core/datamodule/schema.h"

#include "core/datamodule/barcodekeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <firebird/Interface.h>
#include <ibase.h>

#include "core/db/connectionfault.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/db/serverdb.h"
#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/values/names.h"

static void InitSchemaResource() { Q_INIT_RESOURCE(schema); }

QString SchemaDdl(SchemaPart part)
{
    InitSchemaResource();
    const char *file = "";
    switch (part) {
    case SchemaPart::Base: file = ":/schema/schema.sql"; break;
    case SchemaPart::MainCal: file = ":/schema/main_cal.sql"; break;
    case SchemaPart::Kits: file = ":/schema/kits.sql"; break;
    case SchemaPart::Flags: file = ":/schema/flags.sql"; break;
    }
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString TemplateDdl()
{
    // Kits and the flag come last because an upgraded older database gets them last too: both
    // then have their columns at the same positions.
    QStringList barcodeKeys{BarcodeExceptionDdl()};
    for (const TBarcodeKeyTable &t : kBarcodeKeyTables)
        barcodeKeys << BarcodeKeyDdl(t, QLatin1String(t.column));
    return TemplateDdlBeforeBarcodeKeys() + "\nSET TERM ^ ;\n" + barcodeKeys.join("^\n") + "^\nSET TERM ; ^\n";
}

QString TemplateDdlBeforeBarcodeKeys()
{
    return SchemaDdl(SchemaPart::Base) + "\n" + SchemaDdl(SchemaPart::MainCal) + "\n" + SchemaDdl(SchemaPart::Kits) +
           "\n" + SchemaDdl(SchemaPart::Flags);
}

namespace {

// Turns forced writes on for a database file (an attachment by its owner with the flag set
// changes it for good).
void SetForcedWrites(const QString &location, const DbCredentials &cred)
{
    using namespace Firebird;
    fbenv::CheckLockFolder(location);
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, cred.User.toUtf8().constData());
        if (!cred.Password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, cred.Password.toUtf8().constData());
        dpb->insertInt(&st, isc_dpb_force_write, 1);
        IProvider *provider = master->getDispatcher();
        IAttachment *att = provider->attachDatabase(&st, location.toUtf8().constData(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
        att->detach(&st);
        provider->release();
        dpb->dispose();
        st.dispose();
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        st.dispose();
        throw DbError(QString::fromUtf8(text));
    }
}

} // namespace

void CreateTemplateDatabase(const QString &location)
{
    const DbCredentials cred = GetDbCredentials();
    // The schema goes in without forced writes (one commit per statement would take long) and
    // the finished file gets them.
    DbConnection::CreateDatabase(location, cred.User, cred.Password, false);
    DbConnection conn(QFileInfo(location).fileName());
    conn.SetParam("Database", location);
    conn.SetParam("User_Name", cred.User);
    conn.SetParam("Password", cred.Password);
    conn.ExecuteScript(TemplateDdl());
    conn.Close();
    SetForcedWrites(location, cred);
}

namespace {

// The databases of a server folder: "blank.fdb" from the schema, then "db.fdb" as a copy of it
// as every later database is made there. A template left half made is dropped again, so that
// the next start makes it anew.
void EnsureServerDatabaseFiles(const QString &server, const QString &serverPath)
{
    const QString blank = QString::fromLatin1(names::BlankDbFile);
    if (F_DBEXISTS(server, serverPath, blank) == 0) {
        const QString location = server + QLatin1Char(':') + serverPath + blank;
        try {
            CreateTemplateDatabase(location);
        } catch (const DbError &) {
            try {
                DropDatabaseAt(location);
            } catch (const DbError &) {
                // It was not made at all.
            }
            throw;
        }
    }
    const QString main = QString::fromLatin1(names::MainDbFile);
    if (F_DBEXISTS(server, serverPath, main) == 0)
        F_CREATEDB(server, serverPath, main);
}

} // namespace

QString ServerStartFaultText(const QString &serverName, const QString &serverPath, const DbError &e)
{
    const QString location = serverName + QLatin1Char(':') + serverPath;
    const QString server = ServerOfLocation(location);
    if (e.ConnectionFault())
        return UnreachableText(location) + QLatin1Char('\r') +
               QStringLiteral("Make sure that the Firebird server runs on %1 and that this computer may reach it, "
                              "then choose Retry.")
                   .arg(server);
    if (IsLoginRefusal(e))
        return LoginRefusedText(location, DbCredentialsFile());
    return QStringLiteral("The databases could not be made in the folder %1 on the database server %2.")
               .arg(serverPath, server) +
           QLatin1Char('\r') +
           QStringLiteral("Make sure that this folder exists on the server and that the server's user (firebird) may "
                          "write it, then choose Retry.");
}

bool EnsureDatabaseFiles(const Folders &folders, QString *error)
{
    QString serverName, serverPath;
    folders.GetServerName(serverName, serverPath);
    if (!serverName.isEmpty()) {
        try {
            EnsureServerDatabaseFiles(serverName, serverPath);
        } catch (const DbError &e) {
            LogDbError(e, QStringLiteral("Making the databases in %1:%2").arg(serverName, serverPath));
            if (error)
                *error = ServerStartFaultText(serverName, serverPath, e);
            return false;
        }
        return true;
    }
    const QString blank = folders.DatabaseLocation(QString::fromLatin1(names::BlankDbFile));
    if (!QFileInfo::exists(blank)) {
        try {
            QDir().mkpath(QFileInfo(blank).absolutePath());
            CreateTemplateDatabase(blank);
        } catch (const DbError &e) {
            QFile::remove(blank);
            if (error)
                *error = e.Message();
            return false;
        }
    }
    // The main database is a copy of the template, as every later database of a local folder
    // is: the template is closed again by now, and the copy goes in under its name only once
    // whole.
    const QString main = folders.DatabaseLocation(QString::fromLatin1(names::MainDbFile));
    if (!QFileInfo::exists(main) && !QFile::copy(blank, main)) {
        if (error)
            *error = QStringLiteral("The main database %1 could not be made from the template %2.").arg(main, blank);
        return false;
    }
    return true;
}
