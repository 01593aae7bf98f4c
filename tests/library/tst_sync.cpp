// Opening a course from the library through the real window against `quillon serve`: what is
// stored from the reply, what is shown, what is left alone, and which images are fetched.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "model/LibraryText.h"
#include "player/MError.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/TestCourse.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonDocument>
#include <QLabel>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QVariant Column(const QString& column, const QByteArray& lid, const QByteArray& cid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT %1 FROM courses WHERE lid = ? AND cid = ?").arg(column));
    q.addBindValue(lid);
    q.addBindValue(cid);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

QVariant Owner(const QString& column, const QByteArray& lid)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT %1 FROM licenses WHERE lid = ?").arg(column));
    q.addBindValue(lid);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

QString Compact(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray()
                                 ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QStringList Paths(const QJsonArray& log, const QString& prefix)
{
    QStringList paths;
    for (const QJsonValue& entry : log) {
        const QString path = entry.toObject().value(QLatin1String("path")).toString();
        if (path.startsWith(prefix))
            paths << path;
    }
    return paths;
}

} // namespace

class SyncTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    Win* win = nullptr;
    int serial = 0;

    // A course in the server's root and its row in the player's library: stored info, items
    // and stamp as given (a stamp of -1 leaves the column empty).
    TestCourse* Course(const QJsonObject& storedInfo, const QJsonArray& storedItems,
                       qint64 storedSync)
    {
        ++serial;
        auto* course = new TestCourse(server.Root() + QStringLiteral("/c%1").arg(serial), serial);
        course->sync = 5000;
        course->info.insert(QStringLiteral("name"), QStringLiteral("Served course"));
        course->AddLesson(QStringLiteral("Served lesson"), 4000);
        course->user.insert(QStringLiteral("exams"), QJsonArray {QStringLiteral("ab")});
        QSqlQuery q;
        q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO licenses (lid, user, info) VALUES (?, ?, ?)"));
        q.addBindValue(course->lid);
        q.addBindValue(QByteArray("{\"confs\":0}"));
        q.addBindValue(QStringLiteral("{}"));
        q.exec();
        q.prepare(QStringLiteral(
            "INSERT INTO courses (lid, cid, info, data, path, sync) VALUES (?, ?, ?, ?, ?, ?)"));
        q.addBindValue(course->lid);
        q.addBindValue(course->cid);
        q.addBindValue(Compact(storedInfo));
        q.addBindValue(Compact(storedItems).toUtf8());
        q.addBindValue(data.filePath(QStringLiteral("library/%1").arg(serial)));
        q.addBindValue(storedSync < 0 ? QVariant() : QVariant(storedSync));
        if (!q.exec())
            qWarning() << "course row not written";
        return course;
    }

    // Opens a course and waits until the opening has ended (page shown or error).
    bool Open(const TestCourse& course)
    {
        win->Course(course.lid, course.cid);
        return QTest::qWaitFor([this] { return win->side->isEnabled(); }, 10000);
    }

    // Back to the courses list, as the course page's back button does.
    void Close()
    {
        win->side->course->Back();
        QTRY_VERIFY(!win->courseOpen);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        // The player's build points its application server at the default port.
        const int port = QUrl(API).port();
        if (!server.StartOnPort(port)) {
            if (server.PortTaken())
                QUILLON_SKIP(Precondition::ServerPort,
                             "another program listens on the application server's port");
            QFAIL(qPrintable(server.Errors()));
        }
        QCOMPARE(int(server.Port()), port);
        win = new Win;
        QVERIFY(win->side->courses);
    }

    void cleanupTestCase() { delete win; }

    void replyWithoutNewDocumentKeepsTheStoredOne()
    {
        const QJsonObject info {{"name", "Stored course"}, {"access", QString(32, 'a')}};
        const QJsonArray items {QJsonObject {{"type", "seg"}, {"name", "Stored"}, {"stat", 1}}};
        TestCourse* course = Course(info, items, 9000); // newer than the server's 5000
        QVERIFY(course->Write());
        const QVariant storedData = Column("data", course->lid, course->cid);

        QVERIFY(Open(*course));
        QVERIFY(win->courseOpen);
        QVERIFY(!win->side->course->isHidden());
        QVERIFY(win->side->courses->isHidden());
        QCOMPARE(LibraryText::Bare(win->side->course->title->text()),
                 QStringLiteral("Stored course"));
        QCOMPARE(Column("info", course->lid, course->cid).toString(), Compact(info));
        QCOMPARE(Column("data", course->lid, course->cid), storedData);
        QCOMPARE(Column("sync", course->lid, course->cid).toLongLong(), 9000);
        QVERIFY(Column("last", course->lid, course->cid).toLongLong() > 0);
        // "lcn" is stored whether or not the document is new.
        const QJsonObject user
            = QJsonDocument::fromJson(Owner("user", course->lid).toByteArray()).object();
        QVERIFY(user.value("exams").toArray().contains(QStringLiteral("ab")));
        QCOMPARE(win->user, user);
        Close();
        delete course;
    }

    void newDocumentIsStoredWithItsStamp()
    {
        TestCourse* course = Course({}, {}, -1); // no stored document or stamp yet
        course->AddImage(QStringLiteral("cover.png"), QByteArray("PNG bytes"));
        course->info.insert(QStringLiteral("img"), QStringLiteral("cover.png"));
        QVERIFY(course->Write());

        QVERIFY(Open(*course));
        QCOMPARE(LibraryText::Bare(win->side->course->title->text()),
                 QStringLiteral("Served course"));
        const QJsonObject storedInfo
            = QJsonDocument::fromJson(Column("info", course->lid, course->cid).toString().toUtf8())
                  .object();
        QCOMPARE(storedInfo.value("name").toString(), QStringLiteral("Served course"));
        QCOMPARE(storedInfo.value("access").toString(), course->access);
        QCOMPARE(
            QJsonDocument::fromJson(Column("data", course->lid, course->cid).toByteArray()).array(),
            course->items);
        QCOMPARE(Column("sync", course->lid, course->cid).toLongLong(), 5000);

        const QList<WMedia*> lessons = win->side->course->content->findChildren<WMedia*>();
        QCOMPARE(lessons.size(), 1);
        QCOMPARE(lessons[0]->title, QStringLiteral("Served lesson"));
        // Playback works in the course's folder and asks the content hosts for this course.
        const QString folder = Column("path", course->lid, course->cid).toString();
        QCOMPARE(win->folder.absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(win->contentPrefix,
                 QStringLiteral("/%1/%2/%3/")
                     .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                          QString::fromLatin1(course->cid.toHex())));
        // The course picture arrives in the data folder.
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/data/cover.png")));
        QFile picture(folder + QStringLiteral("/data/cover.png"));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("PNG bytes"));
        QTRY_COMPARE(win->area->courseImage, QStringLiteral("cover.png"));
        Close();
        delete course;
    }

    void ownerInfoIsStoredWhenSent()
    {
        TestCourse* course = Course({}, {}, 0);
        QVERIFY(course->Write());
        QVERIFY(Open(*course));
        // No owner object in the answer: the stored one is kept as it was.
        QCOMPARE(Owner("info", course->lid).toString(), QStringLiteral("{}"));
        Close();
        // The server sends one: it is stored beside the user document.
        course->ownerInfo = QJsonObject {{"name", "Owner Name"}, {"site", "example"}};
        QVERIFY(course->Write());
        QVERIFY(Open(*course));
        QCOMPARE(Owner("info", course->lid).toString(), Compact(course->ownerInfo));
        Close();
        delete course;
    }

    void statusOfThreeHundredOrMoreShowsTheErrorPanel()
    {
        TestCourse* course = Course({{"name", "Kept"}}, {}, 0);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(
            QJsonArray {QJsonObject {{"host", "api"}, {"path", "/"}, {"status", 302}}}));
        win->Course(course->lid, course->cid);
        QTRY_VERIFY(!win->courseOpen);
        QVERIFY(win->side->isEnabled());
        QCOMPARE(win->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(win->area->error->isVisibleTo(win->area));
        const QList<QLabel*> labels = win->area->error->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text().contains(QStringLiteral("302"));
        }));
        QCOMPARE(Column("info", course->lid, course->cid).toString(),
                 QStringLiteral("{\"name\":\"Kept\"}"));
        QVERIFY(Column("last", course->lid, course->cid).isNull());
        QVERIFY(server.SetFaults({}));
        delete course;
    }

    void missingCourseRowEndsTheOpening()
    {
        win->Course(QByteArray(12, '\x01'), QByteArray(12, '\x02'));
        QVERIFY(!win->courseOpen);
        QVERIFY(win->side->isEnabled());
        QVERIFY(win->area->error->isVisibleTo(win->area));
    }

    // A course row without a folder is refused like a missing course: nothing of it is
    // written into the folder the program happens to run in.
    void courseWithoutFolderIsRefused()
    {
        TestCourse* course = Course({{"name", "Nowhere"}}, {}, 0);
        QVERIFY(course->Write());
        QSqlQuery empty;
        empty.prepare(QStringLiteral("UPDATE courses SET path = '' WHERE lid = ? AND cid = ?"));
        empty.addBindValue(course->lid);
        empty.addBindValue(course->cid);
        QVERIFY(empty.exec());
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        win->Course(course->lid, course->cid);
        QTest::qWait(300);
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(!win->courseOpen);
        QVERIFY(win->side->isEnabled());
        QVERIFY(win->area->error->isVisibleTo(win->area));
        QVERIFY(
            QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        delete course;
    }

    // The text and exam panels find the course's pictures from the moment the course opens,
    // not only once the course picture has arrived.
    void panelsTakeThePictureFolderAtOpening()
    {
        TestCourse* course = Course({}, {}, -1);
        course->info.insert(QStringLiteral("img"), QStringLiteral("slow.png"));
        course->AddImage(QStringLiteral("slow.png"), QByteArray("PNG bytes"));
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"path", "img/slow"}, {"stall", 3000}}}));
        QVERIFY(Open(*course));
        const QString data = QDir(Column("path", course->lid, course->cid).toString())
                                 .absoluteFilePath(QStringLiteral("data"));
        QCOMPARE(win->area->text->folder.absolutePath(), data);
        QCOMPARE(win->area->exam->folder.absolutePath(), data);
        QVERIFY(win->area->courseImage.isEmpty()); // the picture is still on its way
        QVERIFY(server.SetFaults({}));
        Close();
        delete course;
    }

    void networkFailureOpensTheStoredDocument()
    {
        const QJsonObject info {{"name", "Offline copy"}};
        TestCourse* course = Course(info, {}, 0);
        QVERIFY(course->Write());
        const QString root = server.Root();
        server.Stop(); // nothing listens: the request fails at once
        QVERIFY(Open(*course));
        QVERIFY(win->courseOpen);
        QVERIFY(!win->area->error->isVisibleTo(win->area));
        QCOMPARE(LibraryText::Bare(win->side->course->title->text()),
                 QStringLiteral("Offline copy"));
        QCOMPARE(Column("sync", course->lid, course->cid).toLongLong(), 0);
        QVERIFY(Column("last", course->lid, course->cid).toLongLong() > 0);
        Close();
        QVERIFY(server.Start(root, {QStringLiteral("--port"), QString::number(QUrl(API).port())}));
        delete course;
    }

    void secondOpeningWhileOpenIsRefusedAndLastMovesOnEachOpening()
    {
        TestCourse* course = Course({}, {}, 0);
        QVERIFY(course->Write());
        QVERIFY(Open(*course));
        const qint64 first = Column("last", course->lid, course->cid).toLongLong();
        QVERIFY(server.ClearLog());
        win->Course(course->lid, course->cid); // already open: nothing happens
        QTest::qWait(200);
        QVERIFY(
            Paths(server.Log(), QStringLiteral("/")).filter(QRegularExpression("^/$")).isEmpty());
        Close();
        QTest::qWait(5);
        QVERIFY(Open(*course));
        QVERIFY(Column("last", course->lid, course->cid).toLongLong() > first);
        Close();
        delete course;
    }

    void imagesAreFetchedOnceAndOnlyByPlainNames()
    {
        // The stored document names the images (the server, newer-stamped here, sends none);
        // some names try to leave the data folder.
        const QJsonObject text {
            {"_id", QString(24, 'e')},
            {"type", "txt"},
            {"stat", 1},
            {"name", "T"},
            {"imgs", QJsonArray {"fresh.png", "../escape.png", "a/b.png", "..", "c\\d.png"}},
            {"items", QJsonArray {QJsonObject {{"img", "nested.png"}}}}};
        const QJsonArray stored {text, QJsonObject {{"type", "seg"}, {"img", "present.png"}},
                                 QJsonObject {{"type", "seg"}, {"img", "fresh.png"}}};
        TestCourse* course = Course({{"name", "Pictures"}, {"img", "/etc/hostname"}}, stored, 9000);
        course->AddImage(QStringLiteral("fresh.png"), QByteArray("fresh"));
        course->AddImage(QStringLiteral("present.png"), QByteArray("server copy"));
        course->AddImage(QStringLiteral("nested.png"), QByteArray("nested"));
        QVERIFY(course->Write());
        const QString folder = data.filePath(QStringLiteral("library/%1").arg(serial));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/data")));
        QFile present(folder + QStringLiteral("/data/present.png"));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.write("local copy");
        present.close();

        QVERIFY(server.ClearLog());
        QVERIFY(Open(*course));
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/data/fresh.png")));
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/data/nested.png")));
        QTest::qWait(300);
        QStringList images = Paths(server.Log(), QStringLiteral("/img/"));
        images.sort();
        // fresh.png is listed twice while missing, so it may be asked for twice.
        images.removeDuplicates();
        QCOMPARE(images, (QStringList {"/img/fresh.png", "/img/nested.png"}));
        QFile fresh(folder + QStringLiteral("/data/fresh.png"));
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), QByteArray("fresh"));
        QFile kept(folder + QStringLiteral("/data/present.png"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("local copy"));
        QVERIFY(!QFile::exists(data.filePath(QStringLiteral("library/escape.png"))));
        QCOMPARE(QDir(folder + QStringLiteral("/data"))
                     .entryList(QDir::Files | QDir::NoDotAndDotDot)
                     .size(),
                 3);

        // Opened again: every image is on disk, nothing is asked for.
        Close();
        QVERIFY(server.ClearLog());
        QVERIFY(Open(*course));
        QTest::qWait(300);
        QVERIFY(Paths(server.Log(), QStringLiteral("/img/")).isEmpty());
        Close();
        delete course;
    }
};

QUILLON_TEST_MAIN(SyncTest)
#include "tst_sync.moc"
