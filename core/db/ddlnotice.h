#pragma once
// How the main thread's kept statements (statementcache.h) hear of another program's DDL. A
// statement prepared on an attachment holds the tables it names against another attachment's DROP
// TABLE, and a kept query answers with the columns it was prepared with; so without word of DDL a
// statement may be kept only while it keeps being used (two seconds unused), and a query of "*"
// not at all, and the first scan after a pause at the desk prepares everything again.
//
// The DDL notice is a trigger before any DDL statement that posts DdlEvent from a transaction of
// its own: the event arrives while the DDL's own transaction has yet to commit. Where the notice
// is in the database and the engine delivers its event (a listener on each attachment that keeps
// statements), a statement is kept however long the desk pauses (ten minutes unused at most),
// queries of "*" too, and the kept statements go as soon as DDL is heard of (at the next
// statement or the next turn of the event loop, whichever comes first). Since a DDL's commit asks
// for its tables only after its statement, nothing is kept for two seconds after DDL is heard;
// and every minute all kept statements go at once, so that a DDL committed long after its
// statement (a tool without auto-commit) waits at most that long however busy the desk is.
#include <QtGlobal>
#include <vector>

class DbConnection;

inline constexpr const char *DdlNoticeTrigger = "VESTAREL_DDL_NOTICE";
inline constexpr const char *DdlEvent = "VESTAREL_DDL";

// The event parameter block that listens for DdlEvent from a count of 0 (the engine's
// "EPB_version1" layout: the version, then per event its name's length, the name and a
// little-endian count); the engine answers such a listen at once with the count it has.
std::vector<unsigned char> DdlEventCounts();

// Makes the DDL notice in the connection's database when it is missing (the database's upgrade on
// open). A user who may not make DDL triggers leaves the database as it is.
void UpgradeDdlNotice(DbConnection &connection);

// Benches and tests: sweeps the main thread's kept statements as if each had been left unused ms
// longer (a pause at the desk).
void AgeCachedStatements(qint64 ms);

// Benches and tests: how many of the main thread's attachments listen for the DDL notice from an
// answer of the engine's (their first listen answered), so that only later DDL frees statements.
int DdlListenersAnswered();
