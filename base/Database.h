// The player's SQLite database "zr5.db" in the application-data folder: opening, schema
// creation, the one-time upgrade of the previous generation's "zr.db".
//
// Thread rule: every statement runs on the main thread, on Qt's default connection.
#pragma once

#include <QString>

class QSqlError;

class Database
{
public:
    // The application-data folder (QStandardPaths::DataLocation).
    static QString DataFolder();
    // DataFolder() + "/zr5.db".
    static QString FilePath();

    // Adds the default "QSQLITE" connection on `file` (FilePath() when empty), creating the
    // folder first. Returns false when the database cannot be opened.
    static bool Open(const QString& file = QString());

    // The schema version this program writes: 2 adds the learner's own tables (watched parts
    // of lessons, notes) beside the tables of version 1, which keep their shape.
    static constexpr int Version = 2;

    // Creates the schema of version 1 when 'ver' is missing or 0, steps a version 1 to 2, then
    // upgrades "zr.db" from the same folder. A later version than Version is used unchanged.
    static void CreateOrUpgrade();

    // Runs the version 1 schema statements (errors ignored).
    static void CreateSchema();

    // The step from version 1 to 2: the new tables and 'ver' = '2', in one transaction.
    // False (version 1 kept, the step retried at the next start) when a statement failed.
    static bool StepTo2();

    // Copies owners and courses from an old "zr.db" and renames it "zr4@yyyy-MM-dd-hh-mm.db".
    // Returns false when there is no old file or it cannot be opened.
    static bool Upgrade(const QString& folder);

    // The flag `key` of the settings table of the database `file`, read before the application
    // object exists (what the platform loads depends on it): read-only, through SQLite itself
    // because Qt's driver needs the application object. False when the file, the table or the
    // key is missing or unreadable (the settings' own default).
    static bool StoredFlag(const QString& file, const char* key);

    // Closes and removes the default connection.
    static void Close();

    // The file of the open default connection; FilePath() when there is none.
    static QString CurrentFile();

    // Keeps a database file that is given up (damaged, or reset by the user) beside the new
    // one: renamed to "<name>@<yyyy-MM-dd-hh-mm>.db" (with "-2", "-3"... when that exists), as
    // the upgrade keeps the old "zr.db". Returns the new path, or empty when nothing was renamed.
    // `target`, a name AsideName gave earlier (and a dialog showed), is used while it is free.
    static QString SetAside(const QString& file, const QString& target = QString());
    // The name SetAside would give `file` now.
    static QString AsideName(const QString& file);

    // SQLite's primary result code of a failed statement (the extended code's low byte); 0 when
    // the error carries none.
    static int PrimaryCode(const QSqlError& error);
    // What a failed statement says about the disk under the file.
    enum class Failure {
        Full, // SQLITE_FULL
        Unwritable, // SQLITE_READONLY, SQLITE_PERM, SQLITE_CANTOPEN, SQLITE_IOERR
        Other,
    };
    static Failure Kind(const QSqlError& error);

    // Whether the open default connection's file is damaged: its quick check does not answer a
    // single "ok", or the check itself finds no database (SQLITE_CORRUPT, SQLITE_NOTADB). A
    // check that cannot run for another reason (a busy or unreadable file) says nothing about
    // the file: false. Reads every page of the file.
    static bool Damaged();
};
