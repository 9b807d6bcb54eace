#pragma once
// Where the "Active Sessions" and "Session Log" tabs get their rows and where their actions go.
// The database server program keeps its sessions and their log in its own database "servlog.fdb";
// Firebird's server shows who is attached in each database's monitoring tables and keeps no log.
// Both forms fill the same grids: ID first, CANCEL (hidden) last, newest first. A connection is
// open only while rows are read or an action is written.
#include <QString>
#include <memory>

#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "monitor/monitorfolders.h"

class ClientDataSet;

class TSessionSource {
public:
    virtual ~TSessionSource() = default;

    // Whether the server keeps a log of past sessions.
    virtual bool HasLog() const = 0;
    // Fills sessions with the server's current sessions. Throws DbError.
    virtual void ReadSessions(ClientDataSet &sessions) = 0;
    // Fills log with the log of past sessions. Throws DbError.
    virtual void ReadLog(ClientDataSet &log) = 0;
    // Has the session in the current row of sessions disconnected. Throws DbError.
    virtual void DisconnectSession(ClientDataSet &sessions) = 0;
    // Deletes the log row that is current in log. Throws DbError.
    virtual void DeleteLogRow(ClientDataSet &log) = 0;
};

// The database server program's "servlog.fdb": SESSIONS and LOG, a session disconnected by
// setting its CANCEL to 'Y' (the server program acts on it).
class TServLogSessionSource : public TSessionSource {
public:
    explicit TServLogSessionSource(const Folders &folders);

    // Loads the parameters of "servlog.ini" of the settings folder and the credential setting.
    void SQLConnectionLogBeforeConnect(DbConnection &connection);

    bool HasLog() const override { return true; }
    void ReadSessions(ClientDataSet &sessions) override;
    void ReadLog(ClientDataSet &log) override;
    void DisconnectSession(ClientDataSet &sessions) override;
    void DeleteLogRow(ClientDataSet &log) override;

    DbConnection SQLConnectionLog;

private:
    Folders folders_;
};

// Firebird's server: the attachments of "db.fdb" and of every database its DBS lists, through the
// server that the database folder names. The monitor's own attachments and the engine's system
// attachments are left out; a session is disconnected by deleting its monitoring row, which makes
// Firebird end the attachment.
class TFirebirdSessionSource : public TSessionSource {
public:
    explicit TFirebirdSessionSource(const Folders &folders);

    bool HasLog() const override { return false; }
    void ReadSessions(ClientDataSet &sessions) override;
    void ReadLog(ClientDataSet &log) override;
    void DisconnectSession(ClientDataSet &sessions) override;
    void DeleteLogRow(ClientDataSet &log) override;

    // The connection to one database file of the database folder (not yet open).
    std::unique_ptr<DbConnection> ConnectionTo(const QString &dbFile) const;

private:
    Folders folders_;
};

// The source for the database server this computer runs; none when there is none.
std::unique_ptr<TSessionSource> MakeSessionSource(DatabaseServerKind kind, const Folders &folders);
