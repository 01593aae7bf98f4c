// The player's SQLite database "zr5.db" in the application-data folder: opening, schema
// creation, the one-time upgrade of the previous generation's "zr.db".
//
// Thread rule: every statement runs on the main thread, on Qt's default connection.
#pragma once

#include <QString>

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

    // Creates the schema when 'ver' is missing or 0, then upgrades "zr.db" from the same
    // folder when the version is 0 or 1. A later version is used unchanged.
    static void CreateOrUpgrade();

    // Runs the schema statements (errors ignored).
    static void CreateSchema();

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

    // Keeps a database file that is given up (damaged, or reset by the user) beside the new
    // one: renamed to "<name>@<yyyy-MM-dd-hh-mm>.db" (with "-2", "-3"... when that exists), as
    // the upgrade keeps the old "zr.db". Returns the new path, or empty when nothing was renamed.
    static QString SetAside(const QString& file);
};
