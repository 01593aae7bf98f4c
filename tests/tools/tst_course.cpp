// `quillon course add` and `quillon course new`: the rows a course folder leaves in a player's
// library, refusals of folders that are not courses, and the demo course served end to end.
#include "support/ServeProcess.h"
#include "support/TestCourse.h"

#include <QDataStream>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the tool left behind. The code is -1 when the process did not end normally, so a
// crash cannot pass for an exit code of the tool.
struct Run
{
    int code = -1;
    QString out, err;
};

Run Tool(const QStringList& args,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // This replaces the whole environment, so a caller that wants to change one variable starts
    // from a copy of the system's.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLON_TOOL), args);
    process.waitForFinished(300000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Rows of a table as maps of column name to value, through a connection of the test's own.
QList<QVariantMap> Rows(const QString& file, const QString& table)
{
    // A file that cannot be opened or a table that cannot be read gives an empty list, the same as
    // a table without rows.
    QList<QVariantMap> rows;
    {
        // The connection and the query live in this inner block because removeDatabase below needs
        // both gone: a handle still alive would make Qt warn that the connection is in use.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT * FROM ") + table)) {
                while (q.next()) {
                    QVariantMap row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row.insert(q.record().fieldName(i), q.value(i));
                    rows.append(row);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

} // namespace

// The tests share one temporary folder and stay apart by using different subfolders in it, so a
// new test needs names of its own for its courses and its library.
class TestCourseCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Adds a course that uses the optional parts (a page image, a sync stamp, a user record),
    // compares the rows and files with what was put in, then adds a second course of the same
    // owner to the same library.
    void addRegistersCourse()
    {
        TestCourse course(dir.filePath(QStringLiteral("publisher/one")));
        course.AddLesson(QStringLiteral("Lesson"), 1000);
        course.AddText(QStringLiteral("Page"), QStringLiteral("<img src=\"/img/fig.png\"/>"));
        // AddText has no parameter for images. The JSON containers hand out copies, so the item is
        // taken out, extended and stored back at its index; changing the copy alone would not
        // reach course.json.
        QJsonObject page = course.items.last().toObject();
        page[QLatin1String("imgs")] = QJsonArray {QStringLiteral("fig.png")};
        course.items[course.items.size() - 1] = page;
        course.AddImage(QStringLiteral("fig.png"), QByteArray("picture bytes"));
        // Write leaves out a stamp of 0, so the sync column can only be checked with a positive
        // one.
        course.sync = 1700000000123;
        course.user = QJsonObject {
            {"confs", 1}, {"exams", QJsonArray {QStringLiteral("00112233445566778899aabb")}}};
        QVERIFY(course.Write());
        // Neither this folder nor the file exists yet; the tool has to create both.
        const QString db = dir.filePath(QStringLiteral("library/zr5.db"));
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("add"), course.folder,
                              QStringLiteral("--db"), db});
        QVERIFY2(run.code == 0, qPrintable(run.err));

        const auto owners = Rows(db, QStringLiteral("licenses"));
        // The owner gets one row of its own, which holds the document's "user" object as JSON.
        QCOMPARE(owners.size(), 1);
        QCOMPARE(owners[0][QStringLiteral("lid")].toByteArray(), course.lid);
        QCOMPARE(QJsonDocument::fromJson(owners[0][QStringLiteral("user")].toByteArray()).object(),
                 course.user);

        const auto courses = Rows(db, QStringLiteral("courses"));
        QCOMPARE(courses.size(), 1);
        const QVariantMap row = courses[0];
        QCOMPARE(row[QStringLiteral("lid")].toByteArray(), course.lid);
        QCOMPARE(row[QStringLiteral("cid")].toByteArray(), course.cid);
        // The info column is JSON text. It also carries the access segment, which course.json
        // keeps beside "info" and not inside it.
        const QJsonObject info
            = QJsonDocument::fromJson(row[QStringLiteral("info")].toString().toUtf8()).object();
        QCOMPARE(info[QLatin1String("name")].toString(),
                 course.info[QLatin1String("name")].toString());
        QCOMPARE(info[QLatin1String("desc")].toString(),
                 course.info[QLatin1String("desc")].toString());
        QCOMPARE(info[QLatin1String("access")].toString(), course.access);
        // The document as the first opening would store it, so the course opens offline.
        QCOMPARE(QJsonDocument::fromJson(row[QStringLiteral("data")].toByteArray()).array(),
                 course.items);
        QCOMPARE(row[QStringLiteral("sync")].toLongLong(), course.sync);
        // Without --into the course goes to courses/ beside the database, in a folder named by the
        // course identifier in hex.
        const QString path = dir.filePath(QStringLiteral("library/courses/"))
            + QString::fromLatin1(course.cid.toHex());
        QCOMPARE(row[QStringLiteral("path")].toString(), path);
        QVERIFY(QFileInfo(path + QStringLiteral("/data")).isDir());
        // The image arrives directly in the data folder, without the "img" level it has in the
        // publisher's folder.
        QFile picture(path + QStringLiteral("/data/fig.png"));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), QByteArray("picture bytes"));
        // The player's schema, created by the player's own code.
        const auto configs = Rows(db, QStringLiteral("configs"));
        QCOMPARE(configs.size(), 1);
        QCOMPARE(configs[0][QStringLiteral("val")].toByteArray(), QByteArray("2"));
        // Registering a course does not by itself record downloads.
        QCOMPARE(Rows(db, QStringLiteral("downloads")).size(), 0);

        // Adding it again is refused; a second course of the same owner keeps the owner record.
        const Run again = Tool({QStringLiteral("course"), QStringLiteral("add"), course.folder,
                                QStringLiteral("--db"), db});
        QVERIFY(again.code != 0);
        QVERIFY2(again.err.contains(QStringLiteral("already")), qPrintable(again.err));
        // Built with the same default seed as the first course, so it starts with the same owner
        // and the same course identifier.
        TestCourse second(dir.filePath(QStringLiteral("publisher/two")));
        // Changing the first byte is enough for another course of the same owner: 00000001...
        // becomes 78000001... in hex. The constructor has already copied the old identifier into
        // info, so "_id" must be set again as well.
        second.cid[0] = 'x';
        second.info[QLatin1String("_id")] = QString::fromLatin1(second.cid.toHex());
        // Differs from the first course's user record on purpose: the last comparison of this test
        // can then tell that the first record was kept and not overwritten.
        second.user = QJsonObject {{"confs", 0}};
        QVERIFY(second.Write());
        const QString into = dir.filePath(QStringLiteral("elsewhere/two"));
        QCOMPARE(Tool({QStringLiteral("course"), QStringLiteral("add"), second.folder,
                       QStringLiteral("--db"), db, QStringLiteral("--into"), into})
                     .code,
                 0);
        QCOMPARE(Rows(db, QStringLiteral("courses")).size(), 2);
        // With --into the given folder is used as it stands, with no course identifier appended.
        QCOMPARE(Rows(db, QStringLiteral("courses"))[1][QStringLiteral("path")].toString(), into);
        QCOMPARE(Rows(db, QStringLiteral("licenses")).size(), 1);
        QCOMPARE(QJsonDocument::fromJson(
                     Rows(db, QStringLiteral("licenses"))[0][QStringLiteral("user")].toByteArray())
                     .object(),
                 course.user);
    }

    // Without --db the tool must find the player's own data folder.
    void addUsesPlayerDataFolder()
    {
        // A course without items is accepted too.
        TestCourse course(dir.filePath(QStringLiteral("publisher/default")), 7);
        QVERIFY(course.Write());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables point into the temporary folder, so the run does not touch the library of
        // the user who runs the tests.
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           dir.filePath(QStringLiteral("home/share")));
        const Run run
            = Tool({QStringLiteral("course"), QStringLiteral("add"), course.folder}, environment);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString db = dir.filePath(QStringLiteral("home/share/QuillonPlayer/zr5.db"));
        QVERIFY(QFileInfo::exists(db));
        QCOMPARE(Rows(db, QStringLiteral("courses")).size(), 1);
    }

    // Each row is one broken course folder with a part of the message that the tool must print for
    // it. The folder names must differ, because the rows share the parent "bad" and files of
    // earlier rows stay there.
    void addRefusesNonCourse_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("document"); // empty: no course.json
        QTest::addColumn<QString>("message");
        // "nowhere" is the one name the test does not create. The next row has a folder but no
        // document in it, so the two must be refused with different messages.
        QTest::newRow("missing folder")
            << QStringLiteral("nowhere") << QByteArray() << QStringLiteral("not a folder");
        QTest::newRow("no course.json")
            << QStringLiteral("empty") << QByteArray() << QStringLiteral("not a course folder");
        QTest::newRow("not JSON") << QStringLiteral("broken") << QByteArray("{\"owner\":")
                                  << QStringLiteral("not valid JSON");
        QTest::newRow("array") << QStringLiteral("array") << QByteArray("[]")
                               << QStringLiteral("not a JSON object");
        // From here on the documents are well-formed JSON objects with a single defect each, so
        // that the message can be tied to that defect. Here it is an access segment of 3
        // characters.
        QTest::newRow("short access")
            << QStringLiteral("access")
            << QByteArray("{\"owner\":\"00112233445566778899aabb\",\"access\":\"abc\",\"info\":{\"_"
                          "id\":\"00112233445566778899aabb\"},\"items\":[]}")
            << QStringLiteral("\"access\"");
        // The item states one media byte in "size" but has no "cdn" beside it.
        QTest::newRow("media without cdn")
            << QStringLiteral("nocdn")
            << QByteArray("{\"owner\":\"00112233445566778899aabb\",\"access\":"
                          "\"00112233445566778899aabbccddeeff\","
                          "\"info\":{\"_id\":\"00112233445566778899aabb\"},\"items\":[{\"type\":"
                          "\"vid\",\"_id\":\"00112233445566778899aabc\",\"size\":[1,0]}]}")
            << QStringLiteral("\"cdn\"");
        // This row and the two after it cover the places where a document names a file: the course
        // image, a preview sheet and a caption file. A name with "../" would lead out of the
        // folder it belongs to, so it has to be refused.
        QTest::newRow("image path") << QStringLiteral("imgpath")
                                    << QByteArray("{\"owner\":\"00112233445566778899aabb\","
                                                  "\"access\":\"00112233445566778899aabbccddeeff\","
                                                  "\"info\":{\"_id\":\"00112233445566778899aabb\","
                                                  "\"img\":\"../x.png\"},\"items\":[]}")
                                    << QStringLiteral("plain file name");
        QTest::newRow("preview sheet path")
            << QStringLiteral("prevpath")
            << QByteArray("{\"owner\":\"00112233445566778899aabb\",\"access\":"
                          "\"00112233445566778899aabbccddeeff\",\"info\":{\"_id\":"
                          "\"00112233445566778899aabb\"},\"items\":[{\"type\":\"vid\",\"_id\":"
                          "\"00112233445566778899aabc\",\"size\":[1,0],\"cdn\":[1,0],\"prev\":"
                          "{\"img\":\"../../x.jpg\",\"every\":5,\"w\":160,\"h\":90,\"cols\":20,"
                          "\"count\":1}}]}")
            << QStringLiteral("image name \"../../x.jpg\" is not a plain file name");
        QTest::newRow("caption path")
            << QStringLiteral("cappath")
            << QByteArray("{\"owner\":\"00112233445566778899aabb\",\"access\":"
                          "\"00112233445566778899aabbccddeeff\",\"info\":{\"_id\":"
                          "\"00112233445566778899aabb\"},\"items\":[{\"type\":\"vid\",\"_id\":"
                          "\"00112233445566778899aabc\",\"size\":[1,0],\"cdn\":[1,0],\"caps\":"
                          "[{\"lang\":\"en\",\"file\":\"../../.ssh/id_rsa\"}]}]}")
            << QStringLiteral("caption file name \"../../.ssh/id_rsa\" is not a plain file name");
    }
    void addRefusesNonCourse()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("bad/") + folder);
        // An empty document in the row means that the folder is made but no course.json is written
        // to it.
        if (folder != QLatin1String("nowhere"))
            QDir().mkpath(path);
        if (!document.isEmpty()) {
            QFile file(path + QStringLiteral("/course.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(document);
        }
        // All rows name the same library, so a file left by one row would make the check at the
        // end fail for the following ones too.
        const QString db = dir.filePath(QStringLiteral("bad/zr5.db"));
        const Run run = Tool(
            {QStringLiteral("course"), QStringLiteral("add"), path, QStringLiteral("--db"), db});
        // Exactly 1, not merely nonzero: a crash of the tool shows as -1 and must not count as a
        // refusal.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(db)); // refused before the library is touched
    }

    // The demo course: real lessons, served, registered.
    void newCourseServedAndAdded()
    {
        // The server is started first and the course is made under its root afterwards, so the
        // requests below also show that it serves a course that appeared while it was running.
        ServeProcess server;
        QVERIFY2(server.Start(dir.filePath(QStringLiteral("served"))), qPrintable(server.Errors()));
        const QString folder = server.Root() + QStringLiteral("/demo");
        const Run made = Tool({QStringLiteral("course"), QStringLiteral("new"), folder,
                               QStringLiteral("--seconds"), QStringLiteral("6")});
        QVERIFY2(made.code == 0, qPrintable(made.err));
        QVERIFY(Tool({QStringLiteral("course"), QStringLiteral("new"), folder}).code
                != 0); // not empty

        QFile documentFile(folder + QStringLiteral("/course.json"));
        QVERIFY(documentFile.open(QIODevice::ReadOnly));
        const QJsonObject document = QJsonDocument::fromJson(documentFile.readAll()).object();
        const QJsonArray items = document[QLatin1String("items")].toArray();
        QSet<QString> types;
        // These are gathered over all items and checked after the loop: one item of each kind is
        // enough.
        bool inactive = false, gating = false, chapters = false;
        QJsonObject firstLesson;
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QString type = item[QLatin1String("type")].toString();
            types.insert(type);
            // A missing "stat" reads as 0 as well.
            inactive |= item[QLatin1String("stat")].toInt() == 0;
            // For items that are not exams the lookup goes through an empty object and gives 0.
            gating |= item[QLatin1String("exam")].toObject()[QLatin1String("preq")].toInt() != 0;
            if (type == QLatin1String("vid") || type == QLatin1String("aud")) {
                chapters |= !item[QLatin1String("items")].toArray().isEmpty();
                if (firstLesson.isEmpty())
                    firstLesson = item;
                // Index 0 is the normal file and index 1 the low one, as in the "size" array. A
                // size of 0 says that there is no such file, and then none may lie in the folder.
                for (int low = 0; low < 2; ++low) {
                    const int size = item[QLatin1String("size")].toArray()[low].toInt();
                    const QString file = folder + QLatin1Char('/')
                        + item[QLatin1String("_id")].toString()
                        + (low ? QStringLiteral("L.zarn") : QStringLiteral(".zarn"));
                    if (size == 0) {
                        QVERIFY(!QFileInfo::exists(file));
                        continue;
                    }
                    QFile lesson(file);
                    QVERIFY(lesson.open(QIODevice::ReadOnly));
                    // The first byte selects the header length, which "size" leaves out: a size of
                    // 5000 means a file of 5184 bytes with version 3 and 5186 with version 2.
                    const int version = lesson.read(1).at(0);
                    QCOMPARE(lesson.size(),
                             qint64(size + (version == 0 || version == 2 ? 186 : 184)));
                }
            }
            // Items without "imgs" give an empty array and are passed over.
            for (const QJsonValue& name : item[QLatin1String("imgs")].toArray())
                QVERIFY(QFileInfo::exists(folder + QStringLiteral("/img/") + name.toString()));
        }
        // Compares whole sets, so a type too many fails just as a missing one does. A new item
        // type in the demo course has to be added here.
        QCOMPARE(types, (QSet<QString> {"seg", "vid", "aud", "txt", "dls", "exm"}));
        QVERIFY(inactive);
        QVERIFY(gating);
        QVERIFY(chapters);

        // Served: the course request, the cover image and a lesson from a content host.
        QNetworkAccessManager manager;
        // Turns a request into a blocking call by running a local event loop until the reply has
        // finished. deleteLater takes effect only when control is back in an event loop, so the
        // reply can still be read in the line after it.
        auto wait = [](QNetworkReply* reply) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            reply->deleteLater();
            return reply->readAll();
        };
        const QByteArray lid
            = QByteArray::fromHex(document[QLatin1String("owner")].toString().toLatin1());
        const QByteArray cid = QByteArray::fromHex(
            document[QLatin1String("info")].toObject()[QLatin1String("_id")].toString().toLatin1());
        // The request is binary: two single bytes, the owner's and the course's identifiers as raw
        // bytes instead of the hex text of course.json, then a 64-bit zero, which QDataStream
        // writes as eight bytes. The first byte is wrapped in a QByteArray so that the + signs
        // append and do not add numbers.
        QByteArray body = QByteArray(1, char(100)) + char(2) + lid + cid;
        QDataStream(&body, QIODevice::Append) << qint64(0);
        QNetworkRequest api(server.Api());
        api.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
        const QJsonObject reply = QJsonDocument::fromJson(wait(manager.post(api, body))).object();
        // The server must pass the items on unchanged, so the comparison is with the array read
        // from the file.
        QCOMPARE(reply[QLatin1String("crs")].toObject()[QLatin1String("data")].toArray(), items);
        // Only the start of the PNG signature is checked, which tells the image from an error
        // page.
        QVERIFY(wait(manager.get(QNetworkRequest(
                         QUrl(server.Base().toString() + QStringLiteral("/img/cover.png")))))
                    .startsWith("\x89PNG"));
        // The first audio or video item in document order; its normal file is the one requested.
        const QString lessonId = firstLesson[QLatin1String("_id")].toString();
        QFile lessonFile(folder + QLatin1Char('/') + lessonId + QStringLiteral(".zarn"));
        QVERIFY(lessonFile.open(QIODevice::ReadOnly));
        // The path names owner, access segment, course and lesson in this order, all in the text
        // form of course.json. The request starts at byte 0, and the answer has to equal the whole
        // file, header included.
        const QUrl content(server.Base().toString()
                           + QStringLiteral("/dl0/%1/%2/%3/%4.zarn?bytes=0&r=0&f=3&v=33")
                                 .arg(document[QLatin1String("owner")].toString(),
                                      document[QLatin1String("access")].toString(),
                                      QString::fromLatin1(cid.toHex()), lessonId));
        QCOMPARE(wait(manager.get(QNetworkRequest(content))), lessonFile.readAll());

        // A library of its own, so that the count of one course below does not depend on the other
        // tests.
        const QString db = dir.filePath(QStringLiteral("demo-library/zr5.db"));
        QCOMPARE(Tool({QStringLiteral("course"), QStringLiteral("add"), folder,
                       QStringLiteral("--db"), db})
                     .code,
                 0);
        const auto courses = Rows(db, QStringLiteral("courses"));
        QCOMPARE(courses.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(courses[0][QStringLiteral("info")].toString().toUtf8())
                     .object()[QLatin1String("name")]
                     .toString(),
                 QStringLiteral("Quillon demo course"));
    }
};

// Runs on a QCoreApplication, so no display is needed while the event loop for the network
// requests is still there.
QTEST_GUILESS_MAIN(TestCourseCommand)
#include "tst_course.moc"
