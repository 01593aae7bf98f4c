// The player database: schema creation, versions and the one-time upgrade of "zr.db".
#include "base/Database.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs the player database through its possible starts: no file, an empty one, versions 1 to 3, an
// old "zr.db" beside it, and files that are no database. Most tests build their files in a
// temporary folder, open them through Database, run CreateOrUpgrade and then inspect the default
// connection with Tables, Shapes and single-value queries. CreateSchema alone yields version 1,
// which is how the tests get a library to step up from; CreateOrUpgrade takes it to version 2.
// Later tests cover setting a damaged file aside and the uniqueness of queued downloads.
QStringList Tables()
{
    QStringList names;
    QSqlQuery q;
    // Names starting with "sqlite_" are SQLite's own, such as the automatic index behind a text
    // primary key, and would differ from the expected list. Sorting makes the result comparable as
    // a plain list.
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','index') "
                          "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Tables and indexes of version 2 in the sorted order that Tables returns. A name added to the
// schema has to be inserted here at its sorted place, or the comparisons fail.
const QStringList Schema
    = {QStringLiteral("configs"),      QStringLiteral("courses"), QStringLiteral("downloads"),
       QStringLiteral("licenses"),     QStringLiteral("metas"),   QStringLiteral("notes"),
       QStringLiteral("notes_course"), QStringLiteral("uniq"),    QStringLiteral("uploads"),
       QStringLiteral("watched")};

// The statements that made the tables of version 1, by name: their shape never changes.
QMap<QString, QString> Shapes()
{
    // sqlite_master keeps the text of the CREATE statement, so comparing two of these maps reveals
    // an altered column or constraint as well as a missing table.
    QMap<QString, QString> shapes;
    QSqlQuery q;
    q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
    while (q.next())
        shapes.insert(q.value(0).toString(), q.value(1).toString());
    return shapes;
}

// Builds a previous-generation database with two owners and three courses.
void MakeOldDatabase(const QString& path)
{
    {
        // A connection name of its own keeps the default connection free for Database. The inner
        // block ends the database handle and the query before removeDatabase, which otherwise
        // warns that the connection is still in use.
        QSqlDatabase old
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        old.setDatabaseName(path);
        QVERIFY(old.open());
        QSqlQuery q(old);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE licenses (lid BLOB PRIMARY KEY, user BLOB)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE courses (lid BLOB, cid BLOB, data BLOB, "
                                      "info TEXT, path TEXT, extra INTEGER)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO licenses VALUES (x'01', 'u1'), (x'02', 'u2')")));
        // Course x'0a' exists under both owners with different paths, so a copy that matched on
        // cid without lid would lose or mix up one of them.
        QVERIFY(q.exec(QStringLiteral(
            "INSERT INTO courses VALUES (x'01', x'0a', 'd', '{\"name\":\"A\"}', '/c/a', 1), "
            "(x'01', x'0b', 'd', '{\"name\":\"B\"}', '/c/b', 2), "
            "(x'02', x'0a', 'd', '{\"name\":\"C\"}', '/c/c', 3)")));
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
}
} // namespace

// Qt Test runs each private slot as a separate test, and a slot ending in _data supplies the rows
// for the slot it is named after. Tests that use the default connection open and close it
// themselves, so none depends on what an earlier one left.
class DatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points Qt's standard writable locations at separate test folders, keeping the
    // user's own data out of these runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The one flag read before the application object (and Qt's driver) exists.
    void storedFlagBeforeTheApplication_data()
    {
        QTest::addColumn<QStringList>("statements"); // empty: no file at all
        QTest::addColumn<bool>("on");
        const QString table
            = QStringLiteral("CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)");
        QTest::newRow("no file") << QStringList() << false;
        // A valid database that lacks the configs table: the failing lookup has to read as off.
        QTest::newRow("no table") << QStringList {QStringLiteral("CREATE TABLE t (a)")} << false;
        QTest::newRow("no key") << QStringList {table} << false;
        QTest::newRow("on")
            << QStringList {table, QStringLiteral("INSERT INTO configs VALUES ('vgpu', '1')")}
            << true;
        QTest::newRow("off")
            << QStringList {table, QStringLiteral("INSERT INTO configs VALUES ('vgpu', '0')")}
            << false;
        QTest::newRow("not a number")
            << QStringList {table, QStringLiteral("INSERT INTO configs VALUES ('vgpu', 'yes')")}
            << false;
        // Guards against a lookup that finds some enabled flag without matching the key.
        QTest::newRow("another key on")
            << QStringList {table, QStringLiteral("INSERT INTO configs VALUES ('vhwd', '1')")}
            << false;
    }
    void storedFlagBeforeTheApplication()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, on);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        if (!statements.isEmpty()) {
            {
                // The file is written through a named connection that is closed and removed before
                // StoredFlag runs, so the flag is read from the file on disk with no connection
                // left open on it.
                QSqlDatabase db
                    = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("flag"));
                db.setDatabaseName(file);
                QVERIFY(db.open());
                for (const QString& statement : statements)
                    QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("flag"));
        }
        QCOMPARE(Database::StoredFlag(file, "vgpu"), on);
        // With no statements the file was not created above, so it must still be absent after the
        // read; in the other rows it must still be there.
        QCOMPARE(QFile::exists(file), !statements.isEmpty()); // read-only: never creates it
    }
    void storedFlagOfAFileThatIsNotADatabase()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("zr5.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These bytes lack the header a SQLite file begins with. The size check at the end shows
        // that the failed read left the length alone.
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY(!Database::StoredFlag(file.fileName(), "vgpu"));
        QCOMPARE(file.size(), qint64(4096));
    }

    void createsFolderAndSchemaForMissingFile()
    {
        QTemporaryDir dir;
        // Neither a nor b exists yet. SQLite can create a missing file but not its folders, so
        // Open has to make them first.
        const QString file = dir.filePath(QStringLiteral("a/b/zr5.db"));
        QVERIFY(Database::Open(file));
        Database::CreateOrUpgrade();
        QCOMPARE(Tables(), Schema);
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("2"));
        // The connection is closed before the temporary folder is deleted at the end of the scope;
        // some platforms refuse to delete a file that is still open.
        Database::Close();
    }

    // A library of version 1 with a course, a resume position, a queued download, an upload
    // and a setting: the first start of version 2 adds its tables and keeps every row and
    // the shape of every table it had.
    void versionOneStepsToTwoKeepingItsData()
    {
        QTemporaryDir dir;
        QVERIFY(Database::Open(dir.filePath(QStringLiteral("zr5.db"))));
        // Stops at version 1 on purpose. CreateOrUpgrade here would go straight to version 2 and
        // leave no step to test.
        Database::CreateSchema();
        const QStringList rows = {
            QStringLiteral("INSERT INTO licenses VALUES (x'01', '{\"exams\":[]}', '{}')"),
            QStringLiteral("INSERT INTO courses (lid, cid, data, info, path, sync, last) VALUES "
                           "(x'01', x'0a', '[]', '{\"name\":\"A\"}', '/c/a', 7, 99)"),
            QStringLiteral("INSERT INTO metas (id, key, num) VALUES (x'0b', 0, 42)"),
            QStringLiteral("INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES "
                           "(x'01', x'0a', x'0b', 0, 1000, 'One')"),
            QStringLiteral("INSERT INTO uploads (body) VALUES (x'6e00')"),
            QStringLiteral("INSERT INTO configs VALUES ('plang', 'Farsi')"),
        };
        for (const QString& row : rows)
            QVERIFY2(QSqlQuery().exec(row), qPrintable(row));
        // Taken before the step, so the map holds version 1 names alone. The loop below walks this
        // map and therefore ignores the tables that version 2 adds.
        const QMap<QString, QString> before = Shapes();
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("1"));

        Database::CreateOrUpgrade();
        QCOMPARE(Tables(), Schema);
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("2"));
        const QMap<QString, QString> after = Shapes();
        for (auto table = before.cbegin(); table != before.cend(); ++table)
            QCOMPARE(after.value(table.key()), table.value());
        // Joins five columns into one value: path "/c/a", the info text, sync 7, last 99 and data
        // "[]" give the ending "799[]". In SQL a NULL operand makes the whole result NULL, so
        // losing a single column fails the comparison.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT path || info || sync || last || data "
                                                     "FROM courses WHERE cid=x'0a'"))
                     .toString(),
                 QStringLiteral("/c/a{\"name\":\"A\"}799[]"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT num FROM metas")).toInt(), 42);
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT name FROM downloads")).toString(),
                 QStringLiteral("One"));
        // The body ends in a zero byte, which a comparison as text could cut off; hex shows both
        // bytes.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT hex(body) FROM uploads")).toString(),
                 QStringLiteral("6E00"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='plang'"))
                     .toString(),
                 QStringLiteral("Farsi"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT user FROM licenses")).toString(),
                 QStringLiteral("{\"exams\":[]}"));

        // The new tables take rows; a second start changes nothing.
        QVERIFY(QSqlQuery().exec(QStringLiteral(
            "INSERT INTO notes (lid, cid, mid, time, text) VALUES (x'01', x'0a', x'0b', 5, 'n')")));
        // By now the version is 2, so this call must skip the step: the note stays and the
        // statements in sqlite_master remain the same.
        Database::CreateOrUpgrade();
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
        QCOMPARE(Shapes(), after);
        Database::Close();
    }

    // A step that cannot be taken (the file is read-only) leaves version 1 as it was, and
    // the program goes on with the tables it has.
    void stepThatFailsLeavesVersionOne()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        QVERIFY(Database::Open(file));
        Database::CreateSchema();
        QVERIFY(QSqlQuery().exec(
            QStringLiteral("INSERT INTO metas (id, key, num) VALUES (x'0b', 0, 42)")));
        Database::Close();
        {
            // addDatabase without a name registers the default connection, which is the one the
            // tests' queries use. It stands in for Database::Open here so that the file can be
            // opened read-only. The option has to be set before open(), and the connection stays
            // registered and open after the local handle goes out of scope.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(db.open());
        }
        // The step needs to write, which this connection refuses. The call must still return with
        // the version at 1 and the stored row readable.
        Database::CreateOrUpgrade();
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("1"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT num FROM metas")).toInt(), 42);
        Database::Close();
        // Opened writable again, the same file takes the step, so an earlier failure does not
        // block a later start.
        QVERIFY(Database::Open(file));
        Database::CreateOrUpgrade();
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("2"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT num FROM metas")).toInt(), 42);
        Database::Close();
    }

    void emptyFileGetsFullSchema()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        QFile f(file);
        // Opening for writing and closing at once leaves a file of zero bytes, which SQLite
        // accepts as an empty database. Open therefore succeeds, and the tables have to be created
        // although the file already existed.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(Database::Open(file));
        Database::CreateOrUpgrade();
        QCOMPARE(Tables(), Schema);
        Database::Close();
    }

    void laterVersionIsUsedUnchanged()
    {
        QTemporaryDir dir;
        // An old database lies ready beside the file, so the test can also show that a later
        // version stops the import from "zr.db".
        MakeOldDatabase(dir.filePath(QStringLiteral("zr.db")));
        QVERIFY(Database::Open(dir.filePath(QStringLiteral("zr5.db"))));
        {
            QSqlQuery q;
            QVERIFY(
                q.exec(QStringLiteral("CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)")));
            // One above the version this program creates. The table is made by hand with nothing
            // else beside it, so a table added by CreateOrUpgrade would show up in the list below.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO configs VALUES ('ver', '3')")));
        }
        Database::CreateOrUpgrade();
        QCOMPARE(Tables(), QStringList {QStringLiteral("configs")});
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='ver'"))
                     .toString(),
                 QStringLiteral("3"));
        QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("zr.db"))), "no upgrade for version 3");
        Database::Close();
    }

    void createTwiceKeepsData()
    {
        // TestDatabase has already built the schema, so the CreateOrUpgrade below is a repeated
        // call on existing tables.
        TestDatabase db;
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("INSERT INTO metas (id, key, num) VALUES (x'01', 0, 42)")));
        Database::CreateOrUpgrade();
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT num FROM metas")).toInt(), 42);
    }

    void upgradeCopiesOwnersAndCoursesOnce()
    {
        QTemporaryDir dir;
        MakeOldDatabase(dir.filePath(QStringLiteral("zr.db")));
        QVERIFY(Database::Open(dir.filePath(QStringLiteral("zr5.db"))));
        // Creates the tables ahead of the import so that a course can be put in its way;
        // CreateOrUpgrade would create them and import in one go.
        Database::CreateSchema();
        {
            // A course that already exists keeps its row; the others are still copied.
            QSqlQuery q;
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO courses (lid, cid, info, path) VALUES (x'01', x'0b', 'mine', '/m')")));
        }
        // The new name contains the current minute, which can change during the call. Taking the
        // time on both sides allows for this: a run from 10:59 to 11:00 may produce a name ending
        // in 10-59 or 11-00, and both pass.
        const QString before
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm"));
        Database::CreateOrUpgrade();
        const QString after
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm"));

        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM licenses")).toInt(), 2);
        // The old rows held 'u1' and 'u2'. The import takes over the owners' ids but not these
        // values.
        QCOMPARE(
            TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM licenses WHERE user IS NULL"))
                .toInt(),
            2);
        // The old file has three courses and one of them was already present, so two are added. A
        // second row for x'01', x'0b' would make it four.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM courses")).toInt(), 3);
        QCOMPARE(TestDatabase::Scalar(
                     QStringLiteral("SELECT info FROM courses WHERE lid=x'01' AND cid=x'0b'"))
                     .toString(),
                 QStringLiteral("mine"));
        // This cid also belongs to owner x'01' with path "/c/a", so the value shows that each
        // owner kept a separate course.
        QCOMPARE(
            TestDatabase::Scalar(
                QStringLiteral("SELECT path || info FROM courses WHERE lid=x'02' AND cid=x'0a'"))
                .toString(),
            QStringLiteral("/c/c{\"name\":\"C\"}"));
        // Holds for all three rows: the imported ones do not carry over the old 'd', and the one
        // inserted above set neither column.
        QCOMPARE(
            TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM courses WHERE data IS NULL "
                                                "AND sync IS NULL"))
                .toInt(),
            3);

        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("zr.db"))));
        // The old file is renamed, not deleted. With "zr.db" gone from its place, the next start
        // has nothing to import.
        const QStringList renamed = QDir(dir.path()).entryList({QStringLiteral("zr4@*.db")});
        QCOMPARE(renamed.size(), 1);
        QVERIFY2(renamed[0] == QLatin1String("zr4@") + before + QLatin1String(".db")
                     || renamed[0] == QLatin1String("zr4@") + after + QLatin1String(".db"),
                 qPrintable(renamed[0]));

        // A second start finds no old file and changes nothing.
        QVERIFY(!Database::Upgrade(dir.path()));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM courses")).toInt(), 3);
        Database::Close();
    }

    void unreadableOldFileIsLeftForNextStart()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("zr.db"));
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x')); // not a database
        f.close();
        QVERIFY(Database::Open(dir.filePath(QStringLiteral("zr5.db"))));
        Database::CreateOrUpgrade();
        QCOMPARE(Tables(), Schema);
        // A failed import must not rename the file, since the rename is what marks it as done.
        // Left in place under its old name, it can be tried again.
        QVERIFY(QFile::exists(old));
        QCOMPARE(QFileInfo(old).size(), 4096);
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("zr4@*")}).isEmpty());
        Database::Close();
    }

    void folderInPlaceOfFileCannotBeOpened()
    {
        QTemporaryDir dir;
        // A folder occupies the path, so SQLite can neither open nor create a file there and Open
        // has to report failure.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zr5.db")));
        QVERIFY(!Database::Open(dir.filePath(QStringLiteral("zr5.db"))));
        Database::Close();
    }

    void corruptFileCannotBeOpenedAndIsKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 22 characters repeated 200 times make 4400 bytes, more than the 100-byte header of a
        // SQLite file.
        const QByteArray junk = QByteArray("not a database at all ").repeated(200);
        f.write(junk);
        f.close();
        // SQLite puts off reading a file until its first access, so Open has to read from it to
        // notice the damage. Returning true here would move the failure to a later query.
        QVERIFY(!Database::Open(file));
        Database::Close();
        QFile back(file);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), junk);
        // Closed before the rename below, which some platforms refuse while a handle is open.
        back.close();

        // The reset keeps it beside the new database, byte for byte, under a dated name; a
        // second one set aside in the same minute gets a name of its own.
        const QString kept = Database::SetAside(file);
        QVERIFY(kept.startsWith(dir.filePath(QStringLiteral("zr5@")))
                && kept.endsWith(QStringLiteral(".db")));
        QVERIFY(!QFile::exists(file));
        QFile aside(kept);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), junk);
        // The first file has been renamed, so the same QFile creates a new one at the original
        // path. It gives the next call something to set aside while the first kept file still
        // exists.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("second");
        f.close();
        const QString second = Database::SetAside(file);
        // Both files have to survive: a repeated name would either fail or replace the first one.
        QVERIFY(!second.isEmpty() && second != kept && QFile::exists(kept));
        QCOMPARE(Database::SetAside(file), QString()); // nothing there: nothing renamed
    }

    // The name a dialog promised (shown minutes before the learner chose to reset) is the
    // name the file gets, unless another file took it meanwhile or it lies in another folder:
    // then the file gets a free name of its own and nothing is overwritten.
    void setAsideKeepsThePromisedName_data()
    {
        QTest::addColumn<QString>("promise"); // relative to the file's folder
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("kept"); // the file got the promised name
        QTest::newRow("free") << QStringLiteral("zr5@2020-01-02-03-04.db") << false << true;
        QTest::newRow("taken") << QStringLiteral("zr5@2020-01-02-03-04.db") << true << false;
        // The test creates the folder sub, so the promise is turned down because it names another
        // folder and not because the folder is missing.
        QTest::newRow("other folder")
            << QStringLiteral("sub/zr5@2020-01-02-03-04.db") << false << false;
    }
    void setAsideKeepsThePromisedName()
    {
        QFETCH(QString, promise);
        QFETCH(bool, taken);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        const QString target = dir.filePath(promise);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("library");
        f.close();
        // Puts a file at the promised path first. Its content differs from the library's, so an
        // overwrite would be seen at the end.
        if (taken) {
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("other");
        }
        const QString result = Database::SetAside(file, target);
        // One comparison covers both outcomes: the promised name must be used when kept is true
        // and must not be used when it is false.
        QCOMPARE(result == target, kept);
        // Whatever name was chosen, the file stays in its own folder and has the "zr5@" prefix;
        // for the "sub" row this rules out a move into the other folder.
        QVERIFY(result.startsWith(dir.filePath(QStringLiteral("zr5@"))));
        QVERIFY(!QFile::exists(file));
        QFile aside(result);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("library"));
        if (taken) {
            QFile other(target);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("other"));
        }
    }

    void secondQueueEntryForSameVariantFails()
    {
        TestDatabase db;
        const QString insert = QStringLiteral(
            "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, ?, ?, ?)");
        // Both turns insert the same six values. The first must succeed and the second must be
        // refused by the table itself, so a caller can queue without checking for a duplicate
        // beforehand.
        for (int i = 0; i < 2; ++i) {
            QSqlQuery q;
            q.prepare(insert);
            // Values are bound by position and have to follow the column order of the statement.
            // Byte arrays are bound as BLOBs, the form the ids have in the other tests.
            for (const QVariant& v :
                 {QVariant(QByteArray("L")), QVariant(QByteArray("C")), QVariant(QByteArray("M")),
                  QVariant(0), QVariant(10), QVariant(QStringLiteral("n"))})
                q.addBindValue(v);
            QCOMPARE(q.exec(), i == 0);
        }
        // The refused insert left the first entry in place and did not replace it.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM downloads")).toInt(), 1);
    }
};

// Provides the core application that Qt's SQL drivers need, without a GUI.
QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
