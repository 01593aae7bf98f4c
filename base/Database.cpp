/*
 * Opens the player's SQLite file, brings its schema up to date, imports an older database and
 * moves given-up files aside. Open sets up Qt's default connection, which the schema steps and
 * checks use, so it comes first; CreateOrUpgrade then goes from the stored version through
 * CreateSchema and StepTo2 to Upgrade. StoredFlag stands apart: it reads one flag through SQLite's
 * own interface and needs no Qt connection. A file's connection has to be closed before SetAside
 * renames it. Kind and Damaged sort errors by their primary code.
 */
#include "Database.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QVariant>
#include <sqlite3.h>

QString Database::DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation);
}

QString Database::FilePath()
{
    return DataFolder() + QLatin1String("/zr5.db");
}

bool Database::Open(const QString& file)
{
    const QString path = file.isEmpty() ? FilePath() : file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A second call reuses the connection under the default name; false returns it without opening
    // it on its old file.
    QSqlDatabase db = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
        ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    // SQLite opens lazily: a file that is not a database only fails on first use (a folder of
    // that name already fails to open).
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        db.close();
        return false;
    }
    return true;
}

bool Database::StoredFlag(const QString& file, const char* key)
{
    if (!QFileInfo(file).isFile())
        return false; // opening would create it
    sqlite3* db = nullptr;
    bool on = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        // The checks run in turn, and the first that fails leaves the flag false; a missing table
        // already fails at the prepare.
        if (sqlite3_prepare_v2(db, "SELECT val FROM configs WHERE key=?", -1, &query, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(query, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW) {
            // Stored as text bytes, read as the settings read them: a number, anything else 0.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            // The text belongs to the statement, so it is parsed before the finalize below. " 1 "
            // counts as on; "abc" and SQL NULL count as off.
            on = text && QByteArray(text).trimmed().toInt() != 0;
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db); // also after a failed open, which still allocates the handle
    return on;
}

// A new file has no configs table, so the version reads as 0: CreateSchema writes '1' and StepTo2
// makes it '2'. A file at 1 takes only StepTo2. Upgrade runs for each version that gets past the
// later-version check and returns at once when no "zr.db" is there.
void Database::CreateOrUpgrade()
{
    int version = 0;
    {
        // In its own block so that the SELECT is finished before the schema is changed.
        QSqlQuery q;
        if (q.exec(QStringLiteral("SELECT val FROM configs WHERE key='ver'")) && q.next())
            version = QString::fromUtf8(q.value(0).toByteArray()).toInt(nullptr, 10);
    }
    if (version == 0)
        CreateSchema();
    else if (version > Version)
        return; // a database of a later schema is used unchanged
    if (version < 2)
        StepTo2();
    const QSqlDatabase db = QSqlDatabase::database();
    // Taken from the open connection, so a database opened under another path looks for the old
    // file in its own folder.
    Upgrade(QFileInfo(db.databaseName()).absolutePath());
}

// The statements run singly and a failure does not stop the rest, so tables that exist are kept
// and missing ones are added. The version row comes last because it needs configs.
void Database::CreateSchema()
{
    static const char* const statements[] = {
        "CREATE TABLE licenses (lid BLOB PRIMARY KEY, user BLOB, info TEXT)",
        "CREATE TABLE courses (lid BLOB, cid BLOB, data BLOB, info TEXT, path TEXT, sync INTEGER, "
        "star INTEGER, last INTEGER, PRIMARY KEY (lid, cid))",
        "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, cid BLOB, mid "
        "BLOB, low INTEGER, size INTEGER, name TEXT)",
        "CREATE UNIQUE INDEX uniq ON downloads (lid, cid, mid, low)",
        "CREATE TABLE uploads (id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB)",
        "CREATE TABLE metas (id BLOB, key INTEGER, num INTEGER, buf BLOB, PRIMARY KEY (id, key))",
        "CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)",
        "INSERT INTO configs (key, val) VALUES ('ver', '1')",
    };
    QSqlQuery q;
    for (const char* statement : statements)
        q.exec(QString::fromLatin1(statement));
}

bool Database::StepTo2()
{
    // New tables only: a program of version 1 reads and writes every table it knows as
    // before, and leaves a file of version 2 as it is.
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS watched (lid BLOB, cid BLOB, mid BLOB, spans BLOB, "
        "last INTEGER, PRIMARY KEY (lid, cid, mid))",
        "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, lid BLOB, "
        "cid BLOB, mid BLOB, time INTEGER, text TEXT)",
        "CREATE INDEX IF NOT EXISTS notes_course ON notes (lid, cid)",
        "UPDATE configs SET val='2' WHERE key='ver'",
    };
    // One transaction: a step cut short (a full disk) leaves version 1, and the next start
    // takes the step again.
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction())
        return false;
    QSqlQuery q;
    for (const char* statement : statements) {
        if (!q.exec(QString::fromLatin1(statement))) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// Rows are read through a second, named connection and inserted through the default one, so the
// current database must be open already.
bool Database::Upgrade(const QString& folder)
{
    const QString oldPath = folder + QLatin1String("/zr.db");
    if (!QFileInfo(oldPath).isFile())
        return false;
    const QString name = QStringLiteral("zr4");
    bool opened = false;
    {
        // The handle and its queries must be gone before removeDatabase, hence the block around
        // them.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        old.setDatabaseName(oldPath);
        // Read-only: the old file is never changed, only renamed once it has been copied.
        old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        opened = old.open();
        if (opened) {
            QSqlQuery check(old);
            opened = check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
        if (opened) {
            QSqlQuery insert;
            QSqlQuery rows(old);
            if (rows.exec(QStringLiteral("SELECT lid FROM licenses"))) {
                while (rows.next()) {
                    insert.prepare(QStringLiteral("INSERT INTO licenses (lid) VALUES (?)"));
                    insert.addBindValue(rows.value(0).toByteArray());
                    insert.exec();
                }
            }
            if (rows.exec(QStringLiteral("SELECT * FROM courses"))) {
                const auto record = rows.record();
                // Looked up by name because SELECT * leaves the column order to the old file.
                const int lid = record.indexOf(QStringLiteral("lid"));
                const int cid = record.indexOf(QStringLiteral("cid"));
                const int info = record.indexOf(QStringLiteral("info"));
                const int path = record.indexOf(QStringLiteral("path"));
                while (rows.next()) {
                    insert.prepare(QStringLiteral(
                        "INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
                    insert.addBindValue(rows.value(lid).toByteArray());
                    insert.addBindValue(rows.value(cid).toByteArray());
                    insert.addBindValue(rows.value(info).toString());
                    insert.addBindValue(rows.value(path).toString());
                    insert.exec(); // a course that already exists is skipped
                }
            }
        }
        old.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!opened)
        return false; // left under its name; tried again at the next start
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm"));
    // QFile::rename does not overwrite. If it fails, "zr.db" stays and is copied again at the next
    // start, where rows already present are skipped.
    QFile::rename(oldPath, folder + QLatin1String("/zr4@") + stamp + QLatin1String(".db"));
    return true;
}

void Database::Close()
{
    {
        // The local handle has to be destroyed before the connection is removed, and false keeps
        // it from being opened just to be closed.
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

QString Database::CurrentFile()
{
    if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return FilePath();
    const QString name
        = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).databaseName();
    return name.isEmpty() ? FilePath() : name;
}

QString Database::AsideName(const QString& file)
{
    const QFileInfo info(file);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm"));
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
        + QLatin1Char('@') + stamp;
    QString target = base + QLatin1String(".db");
    // The stamp is exact to the minute, so a second file in the same minute gets "-2" and a third
    // "-3".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n) + QLatin1String(".db");
    return target;
}

QString Database::SetAside(const QString& file, const QString& target)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return QString();
    // The promised name only in the file's own folder and only while nothing has taken it.
    const bool promised = !target.isEmpty() && !QFileInfo::exists(target)
        && QFileInfo(target).absolutePath() == info.absolutePath();
    // A target that is refused is replaced by a generated name, so callers must use the returned
    // path.
    const QString name = promised ? target : AsideName(file);
    return QFile::rename(file, name) ? name : QString();
}

int Database::PrimaryCode(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    // SQLite keeps the primary code in the low byte: 778, a write error, & 0xff gives 10,
    // SQLITE_IOERR. A code that is no number gives 0, which Kind sorts as Other.
    return number ? code & 0xff : 0;
}

Database::Failure Database::Kind(const QSqlError& error)
{
    switch (PrimaryCode(error)) {
    case SQLITE_FULL:
        return Failure::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return Failure::Unwritable;
    default:
        return Failure::Other;
    }
}

bool Database::Damaged()
{
    QSqlQuery check;
    // A check that cannot run proves damage only by these two codes; a locked database, for
    // example, gives false.
    if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
        const int code = PrimaryCode(check.lastError());
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    }
    if (!check.next())
        return PrimaryCode(check.lastError()) == SQLITE_CORRUPT
            || PrimaryCode(check.lastError()) == SQLITE_NOTADB;
    // A sound database yields the single row "ok"; other text is a finding.
    if (check.value(0).toString() != QLatin1String("ok"))
        return true;
    return check.next(); // a second row is a finding as well
}
