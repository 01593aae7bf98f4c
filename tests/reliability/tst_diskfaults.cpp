// The database becoming unwritable while the player runs: its folder remounted read-only, or
// its disk (a small tmpfs) full, exactly while the window stops a lesson, which stores the
// resume position in `metas` and queues the viewing report in `uploads` (Win::Stop,
// Win::Upload), while an exam result is queued and while the open lesson's progress is stored
// (Win::Checkpoint). The database error dialog opens once, not once per failed write, and says
// what is wrong in words (the disk is full, the folder cannot be written) with Retry and
// Continue, never Reset: nothing stored before changes and the file stays sound. Retry runs the
// failed writes again; once the disk takes writes again they are stored.
// A read that fails on a sound file (locked by another program) offers Retry as well. A
// damaged file (a page of garbage) is the one case whose dialog offers Reset, for a failed
// write and for a failed read alike, with where the old file would be kept.
//
// The whole test runs in a private mount namespace and a network namespace of its own, entered
// by main() before any thread exists: the mounts go away with the process, and the reports the
// window posts to the player's fixed server address reach no server another test runs there
// (loopback is down in the new namespace, so every post fails and its row would stay).
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Database.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WMedia.h"
#include "support/Skip.h"
#include "widgets/WDialog.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Why the faults cannot be made here; empty when the namespaces were entered.
QString isolation;

void Isolate()
{
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        isolation = QStringLiteral("no private mount and network namespace (unshare: %1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Private: nothing mounted here propagates back to the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        isolation = QStringLiteral("mounts cannot be made private (mount: %1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A mount of this namespace, taken away at the end of the scope even when a check fails.
struct Mounted
{
    QByteArray path;
    ~Mounted()
    {
        if (!path.isEmpty())
            umount2(path.constData(), MNT_DETACH);
    }
    bool Unmount()
    {
        const bool ok = umount2(path.constData(), 0) == 0;
        if (ok)
            path.clear();
        return ok;
    }
};

const QByteArray Owner = QByteArray(12, '\x51');
const QByteArray CourseId = QByteArray(12, '\x52');

QByteArray LessonId(int n)
{
    return QByteArray::fromHex("5157a11e0b5e4a1a6e5d2c00") + char(n);
}

WMedia* Lesson(int n, const QDir& folder)
{
    const QJsonObject item
        = QJsonDocument::fromJson(
              QStringLiteral(R"({"_id": "%1", "name": "Lesson %2", "type": "vid", "time": 600000,
                           "size": [1000, 0], "cdn": [1, 0]})")
                  .arg(QString::fromLatin1(LessonId(n).toHex()))
                  .arg(n)
                  .toUtf8())
              .object();
    return new WMedia(n, item, nullptr, nullptr, folder);
}

// A lesson played from `from` to `to` seconds and stopped, as the engine's position signals and
// a click elsewhere do it: the stop stores the position and
// queues the viewing report.
void PlayAndStop(Win& win, int n, int from, int to, const QDir& folder)
{
    WMedia* lesson = Lesson(n, folder);
    lesson->setParent(&win);
    win.Open(lesson);
    for (int t = from; t <= to; ++t)
        win.Playing(t, false);
    win.Stop(true, false);
    delete lesson;
}

// The viewing report that PlayAndStop queues for one stretch.
QByteArray Report(int n, int from, int to)
{
    QByteArray record;
    record.append(char(110)).append(char(2)).append(Owner).append(CourseId).append(LessonId(n));
    QDataStream stream(&record, QIODevice::Append);
    stream << qint16(qRound(from * 0.2)) << qint16(qRound(to * 0.2));
    return record;
}

// Every row of the player's tables on `connection`, one text a row, sorted. Upload rows leave
// out their id: which number a later row gets is SQLite's business.
QStringList Rows(const QSqlDatabase& connection)
{
    QStringList rows;
    for (const char* table : {"licenses", "courses", "downloads", "uploads", "metas", "configs"}) {
        QSqlQuery query(connection);
        if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
            rows.append(QStringLiteral("unreadable %1").arg(QLatin1String(table)));
            continue;
        }
        while (query.next()) {
            QStringList row {QLatin1String(table)};
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i) {
                if (qstrcmp(table, "uploads") == 0 && record.fieldName(i) == QLatin1String("id"))
                    continue;
                const QVariant value = record.value(i);
                row.append(value.type() == QVariant::ByteArray
                               ? QString::fromLatin1(value.toByteArray().toHex())
                               : value.toString());
            }
            rows.append(row.join(QLatin1Char('|')));
        }
    }
    rows.sort();
    return rows;
}

QString Integrity(const QSqlDatabase& connection)
{
    QSqlQuery query(connection);
    return query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next()
        ? query.value(0).toString()
        : query.lastError().text();
}

// The visible database error dialogs among the top-level widgets, as the user would find them.
QList<WDialog*> Dialogs()
{
    QList<WDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<WDialog*>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    return dialogs;
}

// The dialog's words and, in brackets, the buttons it shows.
QString Text(WDialog* dialog)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts.append(label->text());
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisibleTo(dialog))
            texts.append(QStringLiteral("[%1]").arg(button->text()));
    return texts.join(QLatin1Char(' '));
}

QPushButton* ButtonOf(WDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisibleTo(dialog))
            return button;
    return nullptr;
}

// The one visible database dialog, its button `text` clicked.
bool Click(const QString& text)
{
    const QList<WDialog*> dialogs = Dialogs();
    QPushButton* button = dialogs.size() == 1 ? ButtonOf(dialogs.first(), text) : nullptr;
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The position stored for a lesson, -1 when none.
int Stored(int n)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id = ? AND key = 0"));
    query.addBindValue(LessonId(n));
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// An exam result as Win::Upload queues it (kind -2) for the test's course.
QByteArray ExamRecord(const QByteArray& body)
{
    return QByteArray(1, char(111)) + char(2) + Owner + CourseId + body;
}

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT

    // Rows written in an earlier run: a course with its owner, positions of 20 lessons, 10
    // queued reports.
    static bool Seed()
    {
        QSqlQuery query;
        bool ok
            = query.exec(QStringLiteral("INSERT INTO licenses (lid, user, info) VALUES "
                                        "(x'515151515151515151515151', '{\"exams\":[]}', '{}')"));
        query.prepare(QStringLiteral(
            "INSERT INTO courses (lid, cid, info, path, last) VALUES (?, ?, ?, ?, ?)"));
        query.addBindValue(Owner);
        query.addBindValue(CourseId);
        query.addBindValue(QStringLiteral("{\"name\":\"Course\"}"));
        query.addBindValue(QStringLiteral("/courses/one"));
        query.addBindValue(qint64(1767225600000));
        ok = ok && query.exec();
        for (int n = 0; n < 20; ++n) {
            query.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
            query.addBindValue(LessonId(100 + n));
            query.addBindValue(10 * n + 7);
            ok = ok && query.exec();
        }
        for (int n = 0; n < 10; ++n) {
            query.prepare(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"));
            query.addBindValue(Report(100 + n, 0, 5 * n + 10));
            ok = ok && query.exec();
        }
        return ok;
    }

    // The root page of `table` in the open database.
    static int RootPage(const QString& table)
    {
        QSqlQuery query;
        query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
        query.addBindValue(table);
        return query.exec() && query.next() ? query.value(0).toInt() : 0;
    }

    QTranslator english; // the dialogs' words as a learner reads them

private slots:
    void initTestCase()
    {
        QVERIFY(english.load(QStringLiteral(":/qm/English")));
        QCoreApplication::installTranslator(&english);
    }

    void failedWritesShowTheDialogOnce_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("words"); // what the dialog says is wrong
        QTest::newRow("folder read-only") << false << QStringLiteral("folder cannot be written");
        QTest::newRow("disk full") << true << QStringLiteral("The disk is full: free some space.");
    }

    void failedWritesShowTheDialogOnce()
    {
        if (!isolation.isEmpty())
            QUILLON_SKIP(Precondition::Namespaces, isolation);
        QFETCH(bool, full);
        QFETCH(QString, words);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("data"));
        const QDir lessons(work.path());
        QVERIFY(QDir().mkpath(folder));
        const QByteArray path = QFile::encodeName(folder);
        Mounted disk;
        if (full) {
            if (mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") != 0)
                QUILLON_SKIP(Precondition::Namespaces,
                             QStringLiteral("no tmpfs can be mounted here: %1").arg(Errno()));
            disk.path = path;
        }
        const QString file = folder + QLatin1String("/zr5.db");
        QVERIFY(Startup::OpenDatabase(file));
        QVERIFY(Seed());

        QStringList expected;
        {
            Win win;
            win.lid = Owner;
            win.cid = CourseId;
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));

            // Before the fault a stop is stored like any other.
            PlayAndStop(win, 1, 0, 40, lessons);
            QCOMPARE(Rows(QSqlDatabase::database())
                         .filter(QString::fromLatin1(Report(1, 0, 40).toHex()))
                         .size(),
                     1);
            QVERIFY(Dialogs().isEmpty());
            const QStringList before = Rows(QSqlDatabase::database());

            // The fault, with the database open: the read-only folder refuses the journal that
            // every write needs first; the full disk refuses its bytes.
            Mounted readOnly;
            const QByteArray filler = QFile::encodeName(folder + QLatin1String("/filler"));
            if (full) {
                const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
                QVERIFY2(fd >= 0, qPrintable(Errno()));
                const QByteArray block(4096, 'x');
                while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
                const int error = errno;
                ::close(fd);
                QCOMPARE(error, ENOSPC);
            } else {
                QVERIFY2(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0,
                         qPrintable(Errno()));
                readOnly.path = path;
                QVERIFY2(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                               nullptr)
                             == 0,
                         qPrintable(Errno()));
            }

            // A stop over a stored position (lesson 1 at 40): the position and the report both
            // fail; one dialog says what is wrong and that nothing is lost, and offers Retry
            // and Continue: the file is sound, so no reset.
            PlayAndStop(win, 1, 40, 90, lessons);
            QList<WDialog*> dialogs = Dialogs();
            QCOMPARE(dialogs.size(), 1);
            const QString text = Text(dialogs.first());
            QVERIFY2(text.contains(words), qPrintable(text));
            if (!full) // the folder it names
                QVERIFY2(text.contains(folder), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("Nothing is lost")), qPrintable(text));
            QVERIFY2(text.endsWith(QLatin1String("[Retry] [Continue]")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("Reset")), qPrintable(text));
            QPointer<WDialog> shown = dialogs.first();

            // More failing writes while it is open: a new lesson's stop, an exam result.
            PlayAndStop(win, 2, 0, 30, lessons);
            win.Upload(-2, QByteArray(12, '\x77') + char(3), false);
            QCOMPARE(Dialogs().size(), 1);
            QVERIFY(Dialogs().first() == shown);
            QCOMPARE(win.findChildren<WDialog*>().size(), 1);
            QCOMPARE(Rows(QSqlDatabase::database()), before);
            QCOMPARE(Integrity(QSqlDatabase::database()), QStringLiteral("ok"));

            // Escape dismisses it; the next failure, a new action of the user, opens it again.
            // Continue closes that one and writes nothing.
            QTest::keyClick(shown, Qt::Key_Escape);
            QTRY_VERIFY(!shown);
            QVERIFY(Dialogs().isEmpty());
            PlayAndStop(win, 3, 0, 20, lessons);
            QCOMPARE(Dialogs().size(), 1);
            shown = Dialogs().first();
            QVERIFY(Click(QStringLiteral("Continue")));
            QTRY_VERIFY(!shown);
            QVERIFY(Dialogs().isEmpty());
            QCOMPARE(Rows(QSqlDatabase::database()), before);

            // Closing the window with a lesson open: the checkpoints while it played failed
            // into one dialog; the close itself opens none, since nobody would see it and the
            // exit must not wait for it.
            WMedia* closing = Lesson(4, lessons);
            closing->setParent(&win);
            win.Open(closing);
            for (int t = 0; t <= 50; ++t)
                win.Playing(t, false);
            QCOMPARE(Dialogs().size(), 1);
            shown = Dialogs().first();
            QVERIFY(Click(QStringLiteral("Continue")));
            QTRY_VERIFY(!shown);
            win.close();
            delete closing;
            QVERIFY(win.isHidden());
            QVERIFY(win.findChildren<WDialog*>().isEmpty());
            QCOMPARE(Rows(QSqlDatabase::database()), before);
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));

            // Retry: the open lesson's progress (lesson 5 at 60) and an exam result fail into
            // one dialog; a Retry while the fault lasts fails again into a new dialog that keeps
            // both; once the disk takes writes, its Retry stores them.
            WMedia* open = Lesson(5, lessons);
            open->setParent(&win);
            win.Open(open);
            for (int t = 0; t <= 60; ++t)
                win.Playing(t, false);
            win.Checkpoint();
            const QByteArray exam = QByteArray(12, '\x78') + char(4);
            win.Upload(-2, exam, false);
            QCOMPARE(Dialogs().size(), 1);
            shown = Dialogs().first();
            QVERIFY(Click(QStringLiteral("Retry")));
            QTRY_VERIFY(!shown);
            QCOMPARE(Dialogs().size(), 1);
            shown = Dialogs().first();
            QVERIFY2(Text(shown).contains(words), qPrintable(Text(shown)));
            QCOMPARE(Rows(QSqlDatabase::database()), before);

            if (full)
                QVERIFY2(::unlink(filler.constData()) == 0, qPrintable(Errno()));
            else
                QVERIFY2(readOnly.Unmount(), qPrintable(Errno()));
            QVERIFY(Click(QStringLiteral("Retry")));
            QTRY_VERIFY(!shown);
            QVERIFY(Dialogs().isEmpty());
            QCOMPARE(Stored(5), 60);
            // The checkpoint keeps the report of the open lesson pending until it stops.
            const QString pending = QStringLiteral("metas|%1|1|0|%2")
                                        .arg(QString::fromLatin1(LessonId(5).toHex()),
                                             QString::fromLatin1(Report(5, 0, 60).toHex()));
            expected = before;
            expected
                << QStringLiteral("metas|%1|0|60|").arg(QString::fromLatin1(LessonId(5).toHex()))
                << pending
                << QStringLiteral("uploads|%1").arg(QString::fromLatin1(ExamRecord(exam).toHex()));
            expected.sort();
            QCOMPARE(Rows(QSqlDatabase::database()), expected);
            win.Stop(true, false);
            delete open;
            expected.removeOne(pending);
            expected
                << QStringLiteral("uploads|%1").arg(QString::fromLatin1(Report(5, 0, 60).toHex()));

            // Writable: the next stop is stored, without a dialog.
            PlayAndStop(win, 2, 0, 30, lessons);
            QVERIFY(Dialogs().isEmpty());
            expected
                << QStringLiteral("metas|%1|0|30|").arg(QString::fromLatin1(LessonId(2).toHex()))
                << QStringLiteral("uploads|%1").arg(QString::fromLatin1(Report(2, 0, 30).toHex()));
            expected.sort();
            QCOMPARE(Rows(QSqlDatabase::database()), expected);
        }
        Database::Close();

        // The file as SQLite finds it afresh.
        const QString name = QStringLiteral("check");
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            check.setDatabaseName(file);
            QVERIFY(check.open());
            QCOMPARE(Integrity(check), QStringLiteral("ok"));
            QCOMPARE(Rows(check), expected);
            check.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("zr5.db")});
    }

    // A read that fails on a sound file (another program holds the file locked): the courses
    // list says so with SQLite's error and offers Retry and Continue, no reset; once the lock
    // is gone, Retry fills the list.
    void lockedFileOffersRetry()
    {
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("zr5.db"));
        QVERIFY(Startup::OpenDatabase(file));
        QVERIFY(Seed());
        Win win;
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QCOMPARE(win.side->courses->findChildren<WCourse*>().size(), 1);

        const QString name = QStringLiteral("other");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(file);
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")),
                     qPrintable(lock.lastError().text()));
            win.side->Home();
            QCOMPARE(Dialogs().size(), 1);
            QPointer<WDialog> shown = Dialogs().first();
            const QString text = Text(shown);
            QVERIFY2(text.contains(QLatin1String("error 5"))
                         && text.contains(QLatin1String("locked")),
                     qPrintable(text));
            QVERIFY2(text.endsWith(QLatin1String("[Retry] [Continue]")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("Reset")), qPrintable(text));
            QVERIFY(win.side->courses->findChildren<WCourse*>().isEmpty());
            QVERIFY(lock.exec(QStringLiteral("COMMIT")));
            other.close();
            QVERIFY(Click(QStringLiteral("Retry")));
            QTRY_VERIFY(!shown);
        }
        QSqlDatabase::removeDatabase(name);
        QVERIFY(Dialogs().isEmpty());
        QCOMPARE(win.side->courses->findChildren<WCourse*>().size(), 1);
        QVERIFY(win.side->courses->isVisible());
    }

    // A page of garbage where a table's rows begin: the statement that meets it fails, and the
    // dialog, having checked the file, offers Reset (the library starts empty, the old file is
    // kept beside it) and Close, for a write (the checkpoint's position in `metas`) and for a
    // read (the courses list, filled while the window is built) alike.
    void damagedFileOffersReset_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("write") << QStringLiteral("metas");
        QTest::newRow("read") << QStringLiteral("courses");
    }

    void damagedFileOffersReset()
    {
        QFETCH(QString, table);
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("zr5.db"));
        QVERIFY(Startup::OpenDatabase(file));
        QVERIFY(Seed());
        const int root = RootPage(table);
        QVERIFY(root > 1);
        QSqlQuery pageSize(QStringLiteral("PRAGMA page_size"));
        QVERIFY(pageSize.next());
        const qint64 size = pageSize.value(0).toLongLong();
        Database::Close();
        {
            QFile damage(file);
            QVERIFY(damage.open(QIODevice::ReadWrite));
            QVERIFY(damage.seek((root - 1) * size));
            QCOMPARE(damage.write(QByteArray(int(size), '\xa5')), size);
        }
        QVERIFY(Startup::OpenDatabase(file));
        {
            Win win;
            win.lid = Owner;
            win.cid = CourseId;
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));
            if (table == QLatin1String("metas")) {
                QVERIFY(Dialogs().isEmpty());
                WMedia* lesson = Lesson(1, QDir(work.path()));
                lesson->setParent(&win);
                win.Open(lesson);
                for (int t = 0; t <= 30; ++t)
                    win.Playing(t, false);
                win.Checkpoint();
            }
            QTRY_COMPARE(Dialogs().size(), 1);
            WDialog* shown = Dialogs().first();
            const QString text = Text(shown);
            QVERIFY2(text.contains(QLatin1String("is damaged")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("empty library")), qPrintable(text));
            // Where the reset keeps the old file: beside it, under its name and the minute.
            const QRegularExpression kept(
                QRegularExpression::escape(work.path())
                + QStringLiteral("/zr5@\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.db"));
            QVERIFY2(text.contains(kept), qPrintable(text));
            QVERIFY2(text.endsWith(QLatin1String("[Reset the Program] [Close]")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("[Retry]")), qPrintable(text));

            // Close leaves the file where it is: a reset is the learner's choice.
            QPointer<WDialog> guard = shown;
            QVERIFY(Click(QStringLiteral("Close")));
            QTRY_VERIFY(!guard);
            QVERIFY(Dialogs().isEmpty());
        }
        Database::Close();
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList {QStringLiteral("zr5.db")});
    }
};

int main(int argc, char** argv)
{
    Isolate(); // before any thread: a process with threads cannot leave its mount namespace
    QApplication app(argc, argv);
    TestDiskFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_diskfaults.moc"
