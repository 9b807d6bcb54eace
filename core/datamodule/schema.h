#pragma once
// The schema of a library database as DDL text carried in the program, and the making of the
// template "blank.fdb" and the main database "db.fdb" from it when an installation starts
// without them. The DDL is split so that tests can make an older database (without the kit
// part and the upgrade flag) and one without the service history table.
#include <QString>

struct Folders;

enum class SchemaPart {
    Base,    // every table but KITS and MAIN_CAL, without the kit columns
    MainCal, // the maintenance and calibration history table
    Kits,    // KITS and the kit columns of ITEMS, LOAN, OLD_LOANS, RESERVE and OPTIONS
    Flags,   // the mark that the flag upgrade has run
};

// The DDL of one part ("SET TERM" terminators included).
QString SchemaDdl(SchemaPart part);
// The whole schema of a new database, in the order the parts must be applied.
QString TemplateDdl();
// The same without the rule that barcodes are unique regardless of case: a database made before
// it, which gets the rule when the program opens it.
QString TemplateDdlBeforeBarcodeKeys();

// Creates a database file at location (a local path or "host:path") with the whole schema,
// under the installation's database credentials. Throws DbError.
void CreateTemplateDatabase(const QString &location);

// On a first start the database folder has neither file: makes "blank.fdb" and "db.fdb" there
// (each only when missing), in a local folder or in a server's folder. Returns false when one
// could not be made, with *error saying so: for a server one message naming it, its folder and
// what to do (the engine's own words go to standard error), locally the engine's message.
bool EnsureDatabaseFiles(const Folders &folders, QString *error = nullptr);

class DbError;
// The message of a start that could not reach or fill the server's database folder.
QString ServerStartFaultText(const QString &server, const QString &serverPath, const DbError &e);
