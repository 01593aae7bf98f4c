// `quillon serve` over loopback with Qt's network manager: content hosts, statuses, host
// masks, fault injection, the request log and path safety.
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/TestCourse.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>
#include <algorithm>

namespace {

// Runs one quillon serve process on loopback for all tests and asks it for the files of a course
// whose lessons were each made for one case: missing, too new, incomplete or limited to certain
// hosts. Requests go through Get and Wait, which return error, status and body as an Answer; the
// tests compare these with the bytes on disk and with the server's own request log. Before each
// test init clears the faults and the log, so the first log entry belongs to that test's first
// request.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

} // namespace

class TestServe : public QObject
{
    Q_OBJECT

    ServeProcess server;
    // Created late, because its folder lies under the server's root, which is asked for after the
    // start.
    std::unique_ptr<TestCourse> course;
    QByteArray lesson; // mask 1 (host pair 0), with a low-complexity file
    QByteArray wideLesson; // mask 0b101 (host pairs 0 and 2)
    QByteArray noMask; // mask 0: host pair 0
    QByteArray missing; // listed, no file on disk
    QByteArray tooNew; // version byte 7
    QByteArray partial; // shorter than its listed size
    QByteArray text;

    // The time-out ends a request whose host stays silent. The manager is local, which works
    // because Wait returns only after the reply is finished and deleted.
    Answer Get(const QUrl& url, int timeout = 10000)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setTransferTimeout(timeout);
        return Wait(manager.get(request));
    }

    // Takes over the reply and deletes it. The status is 0 if no status line arrived, since the
    // missing attribute converts to 0. The body holds what is still unread, so a caller that
    // collects data on readyRead has to append it.
    Answer Wait(QNetworkReply* reply)
    {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer {reply->error(),
                       reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       reply->readAll()};
        delete reply;
        return answer;
    }

    // Builds the address of a lesson on one content host, with the query in the order used for
    // playback. The low flag selects the file name of the low-complexity variant.
    QUrl Lesson(int host, const QByteArray& id, qint64 offset, bool low = false)
    {
        return server.Content(host, *course, TestCourse::LessonName(id, low),
                              QStringLiteral("bytes=%1&r=0&f=3&v=33").arg(offset));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/first"));
        lesson = course->AddLesson(QStringLiteral("One"), 300000, 1, 9000, 2);
        wideLesson = course->AddLesson(QStringLiteral("Two"), 2000, 0b101);
        noMask = course->AddLesson(QStringLiteral("Three"), 2000, 0);
        missing = course->AddLesson(QStringLiteral("Four"), 2000);
        // The lesson stays listed in the course while its file is gone, which is the case behind
        // status 580.
        QFile::remove(course->folder + QLatin1Char('/') + TestCourse::LessonName(missing));
        tooNew = course->AddLesson(QStringLiteral("Five"), 2000, 1, 0, 1, false, -1, 7);
        partial = course->AddLesson(QStringLiteral("Six"), 2000, 1, 0, 1, true, 1000);
        text = course->AddText(QStringLiteral("Page"), QStringLiteral("<p>Hi</p>"));
        course->AddImage(QStringLiteral("cover.png"), QByteArray("not really a png"));
        QVERIFY(course->Write());
        // A second course folder beside the first, with a stray file that must never be served.
        TestCourse other(server.Root() + QStringLiteral("/second"), 2);
        other.AddLesson(QStringLiteral("Other"), 100);
        QVERIFY(other.Write());
        // Lies in the server's root beside the course folders. pathEscapes searches the answers
        // for its content.
        QFile secret(server.Root() + QStringLiteral("/secret.txt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
    }

    // Qt Test calls this before each test function and each data row. An empty list removes faults
    // left by the test before, and the cleared log lets tests read entry 0 as their own.
    void init()
    {
        QVERIFY(server.SetFaults({}));
        QVERIFY(server.ClearLog());
    }

    // The file's bytes from the requested offset to the end, in both query forms.
    void contentFromOffset_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("low");
        QTest::newRow("playback, start") << QStringLiteral("bytes=0&r=0&f=3&v=33") << 0 << false;
        // The two query forms differ in order: playback puts bytes first, the download list puts
        // it last.
        QTest::newRow("playback, middle")
            << QStringLiteral("bytes=123457&r=4&f=3&v=33") << 123457 << false;
        QTest::newRow("download list, middle")
            << QStringLiteral("r=1&f=3&v=33&bytes=65536") << 65536 << false;
        // 300184 is the 300000 media bytes plus the 184 header bytes. An offset equal to the size
        // is valid and gives an empty body; one more gives 416 in contentStatuses.
        QTest::newRow("at the end")
            << QStringLiteral("bytes=300184&r=0&f=3&v=33") << 300184 << false;
        QTest::newRow("low variant on host 2")
            << QStringLiteral("r=0&f=3&v=33&bytes=1000") << 1000 << true;
    }
    void contentFromOffset()
    {
        QFETCH(QString, query);
        QFETCH(int, offset);
        QFETCH(bool, low);
        // Hosts 0 and 1 carry the ordinary file. The low variant is placed by itself, on the pair
        // that host 2 belongs to.
        const Answer answer
            = Get(server.Content(low ? 2 : 1, *course, TestCourse::LessonName(lesson, low), query));
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, course->Lesson(lesson, low).mid(offset));
        const QJsonArray log = server.Log();
        // Exactly one entry, because init cleared the log and one request was made.
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log[0].toObject();
        QCOMPARE(entry[QLatin1String("method")].toString(), QStringLiteral("GET"));
        QVERIFY(
            entry[QLatin1String("path")].toString().endsWith(TestCourse::LessonName(lesson, low)));
        QCOMPARE(entry[QLatin1String("query")].toString(), query);
        QCOMPARE(entry[QLatin1String("status")].toInt(), 200);
        // The log counts the bytes of the body, so it shrinks with the offset and is 0 at the end
        // of the file.
        QCOMPARE(entry[QLatin1String("bytes")].toInt(), answer.body.size());
    }

    void contentStatuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // The path is made of two ids with the access string between them, then the file name. The
        // course already exists here, since initTestCase runs before the data functions.
        const QString base = QStringLiteral("/dl0/%1/%2/%3/")
                                 .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                      QString::fromLatin1(course->cid.toHex()));
        const QString q = QStringLiteral("bytes=0&r=0&f=3&v=33");
        QTest::newRow("missing file") << base + TestCourse::LessonName(missing) << q << 580;
        QTest::newRow("not in the document")
            << base + QStringLiteral("0123456789abcdef01234567.zarn") << q << 580;
        QTest::newRow("text page is no lesson") << base + TestCourse::LessonName(text) << q << 580;
        QTest::newRow("no low variant")
            << base + TestCourse::LessonName(wideLesson, true) << q << 580;
        // %1 stands in the pattern twice, so both ids are replaced by an unknown one, while the
        // access string and the file name stay correct.
        QTest::newRow("unknown course") << QStringLiteral("/dl0/%1/%2/%1/%3")
                                               .arg(QString(24, QLatin1Char('e')), course->access,
                                                    TestCourse::LessonName(lesson))
                                        << q << 580;
        // The statuses keep the reasons apart: 580 for a lesson file that cannot be found, 581 for
        // a version that is too new and 582 for a file shorter than listed.
        QTest::newRow("too new") << base + TestCourse::LessonName(tooNew) << q << 581;
        QTest::newRow("incomplete") << base + TestCourse::LessonName(partial) << q << 582;
        // The replacement edits the string in place, so it is done on a copy of base.
        QTest::newRow("wrong access")
            << QString(base).replace(course->access, QString(32, QLatin1Char('0')))
                + TestCourse::LessonName(lesson)
            << q << 403;
        QTest::newRow("bad file name") << base + QStringLiteral("course.json") << q << 400;
        QTest::newRow("no offset")
            << base + TestCourse::LessonName(lesson) << QStringLiteral("r=0&f=3&v=33") << 400;
        QTest::newRow("negative offset") << base + TestCourse::LessonName(lesson)
                                         << QStringLiteral("bytes=-5&r=0&f=3&v=33") << 400;
        // The file has 300184 bytes, so this offset is one past the last one allowed.
        QTest::newRow("beyond the end") << base + TestCourse::LessonName(lesson)
                                        << QStringLiteral("bytes=300185&r=0&f=3&v=33") << 416;
        // Resuming a partial file of another format: playback restarts on 500, the list on 400.
        QTest::newRow("format changed, playback")
            << base + TestCourse::LessonName(lesson) << QStringLiteral("bytes=500&r=0&f=1&v=33")
            << 500;
        QTest::newRow("format changed, list") << base + TestCourse::LessonName(lesson)
                                              << QStringLiteral("r=0&f=1&v=33&bytes=500") << 400;
        // At offset 0 nothing is being resumed, so a different f value does no harm.
        QTest::newRow("format ignored at 0") << base + TestCourse::LessonName(lesson)
                                             << QStringLiteral("bytes=0&r=0&f=1&v=33") << 200;
    }
    void contentStatuses()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(int, status);
        const Answer answer = Get(QUrl(server.Base().toString() + path + QLatin1Char('?') + query));
        QCOMPARE(answer.status, status);
        // The log must show the status that the client received.
        QCOMPARE(server.Log().at(0).toObject()[QLatin1String("status")].toInt(), status);
    }

    // Bit s of the mask puts the file on hosts 2s and 2s+1; other hosts answer nothing at all.
    void hostMasks_data()
    {
        // 1 selects wideLesson and any other value noMask. The lesson ids are looked up in the
        // test itself.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("host");
        QTest::addColumn<bool>("serves");
        // Mask 0b101 has bits 0 and 2 set: bit 0 stands for hosts 0 and 1, bit 2 for hosts 4 and
        // 5.
        for (int host : {0, 1, 4, 5})
            QTest::addRow("mask 0b101, host %d", host) << 1 << host << true;
        // Hosts 2 and 3 belong to bit 1, which is not set. Host 99 would be bit 49, so large
        // numbers must not wrap round to a bit that is set.
        for (int host : {2, 3, 6, 19, 20, 99})
            QTest::addRow("mask 0b101, host %d", host) << 1 << host << false;
        // A mask of 0 acts like mask 1: the file is on hosts 0 and 1.
        QTest::newRow("mask 0, host 1") << 2 << 1 << true;
        QTest::newRow("mask 0, host 2") << 2 << 2 << false;
    }
    void hostMasks()
    {
        QFETCH(int, which);
        QFETCH(int, host);
        QFETCH(bool, serves);
        const QByteArray id = which == 1 ? wideLesson : noMask;
        const Answer answer = Get(Lesson(host, id, 0));
        if (serves) {
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body, course->Lesson(id));
        } else {
            QCOMPARE(answer.status, 0); // no status line at all
            QVERIFY(answer.error != QNetworkReply::NoError);
            QVERIFY(answer.body.isEmpty());
            // The silent host still logs the request, with status 0. Qt may send such a request
            // again, so just the first entry is looked at.
            QCOMPARE(server.Log().at(0).toObject()[QLatin1String("status")].toInt(), 0);
        }
    }

    // Status faults by host and by request index: the first N requests fail, other hosts not.
    void faultStatuses_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {302, 305, 400, 404, 500, 501, 503, 580})
            QTest::addRow("%d", status) << status;
    }
    void faultStatuses()
    {
        QFETCH(int, status);
        QVERIFY(server.SetFaults(
            QJsonArray {QJsonObject {{"host", 0}, {"count", 2}, {"status", status}}}));
        QCOMPARE(Get(Lesson(1, lesson, 0)).status, 200); // host 1 is not faulted and not counted
        QCOMPARE(Get(Lesson(0, lesson, 0)).status, status);
        // The offset differs from the request before: the rule counts requests to the host, not
        // repeats of one address.
        QCOMPARE(Get(Lesson(0, lesson, 10)).status, status);
        const Answer third = Get(Lesson(0, lesson, 10));
        QCOMPARE(third.status, 200);
        QCOMPARE(third.body, course->Lesson(lesson).mid(10));
    }

    void faultSkipAndPath()
    {
        // Let the first request through, then drop one; only requests whose path matches count.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {
            {"path", TestCourse::LessonName(lesson)}, {"skip", 1}, {"count", 1}, {"drop", true}}}));
        // Another lesson's path does not match, so this request does not use up the skip.
        QCOMPARE(Get(Lesson(0, wideLesson, 0)).status, 200);
        // The first matching request is the skipped one and goes through. The rule's single drop
        // then hits the next.
        QCOMPARE(Get(Lesson(0, lesson, 0)).status, 200);
        // Qt resends a GET whose connection closed without an answer, and that resend is the
        // next request, which the rule lets through.
        QCOMPARE(Get(Lesson(0, lesson, 0)).status, 200);
        QList<int> statuses;
        for (const QJsonValue& entry : server.Log())
            statuses.append(entry.toObject()[QLatin1String("status")].toInt());
        // The dropped connection and the resend are finished by two of the server's threads,
        // in either order: the first answer comes first, then the drop and the resend.
        QCOMPARE(statuses.mid(0, 2), (QList<int> {200, 200}));
        // Sorting from the third entry makes the two late ones comparable in either order. The
        // check above has already made sure that the first two exist.
        std::sort(statuses.begin() + 2, statuses.end());
        QCOMPARE(statuses, (QList<int> {200, 200, 0, 200}));
    }

    void faultCut()
    {
        // The cut counts bytes of the answer, not of the file: from offset 100 the client gets the
        // bytes 100 to 70099.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"host", 0}, {"cut", 70000}}}));
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(Lesson(0, lesson, 100)));
        QByteArray received;
        // Data is collected as it comes in, so that what arrived before the connection broke is
        // kept. Wait then returns only the unread rest, which is added below.
        connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
        const Answer answer = Wait(reply);
        received += answer.body;
        // Qt may resend after the close and then report either a closed connection or an
        // early end; what matters is that not one byte beyond the cut arrives.
        QCOMPARE(answer.status, 200);
        QCOMPARE(received, course->Lesson(lesson).mid(100, 70000));
        QCOMPARE(server.Log().at(0).toObject()[QLatin1String("bytes")].toInt(), 70000);
    }

    void faultWholeFile()
    {
        // A rule without a host applies to host 0 as well. The offset of 5000 is ignored, and the
        // answer is the full 300184 bytes instead of 295184.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"whole", true}}}));
        const Answer answer = Get(Lesson(0, lesson, 5000));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, course->Lesson(lesson));
    }

    void faultStall()
    {
        // A stall longer than the client's transfer time-out ends the transfer after the bytes
        // sent before it; a short one only delays it.
        QVERIFY(server.SetFaults(
            QJsonArray {QJsonObject {{"count", 1}, {"stall", 5000}, {"stallAt", 1000}}}));
        // The request is built by hand instead of through Get, because the bytes that arrive
        // before the time-out have to be collected.
        QNetworkAccessManager manager;
        QNetworkRequest request(Lesson(0, lesson, 0));
        // The stall of 5000 ms is ten times this limit, so the client gives up well before the
        // server continues.
        request.setTransferTimeout(500);
        QNetworkReply* reply = manager.get(request);
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
        const Answer stalled = Wait(reply);
        // This is the error Qt reports when a transfer time-out aborts a request.
        QCOMPARE(stalled.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(received + stalled.body, course->Lesson(lesson).left(1000));

        // Setting rules replaces the earlier ones and starts a new count. 300 ms is far below the
        // 10 seconds Get allows, so the file arrives complete.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 1}, {"stall", 300}}}));
        QElapsedTimer timer;
        timer.start();
        const Answer delayed = Get(Lesson(0, lesson, 0));
        QCOMPARE(delayed.body, course->Lesson(lesson));
        // The limit lies a little below the 300 ms of the stall to leave room for coarse timers.
        QVERIFY(timer.elapsed() >= 250);
    }

    void faultThrottle()
    {
        // 20000 bytes at 40000 bytes a second cannot arrive in less than half a second.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"rate", 40000}}}));
        QElapsedTimer timer;
        timer.start();
        // Starts at 280184, so exactly the last 20000 bytes are sent.
        const Answer answer = Get(Lesson(0, lesson, 300184 - 20000));
        QCOMPARE(answer.body, course->Lesson(lesson).right(20000));
        // The limit of 400 ms leaves a margin below the computed 500.
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
    }

    void faultRulesRefused_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::newRow("not an array") << QByteArray("{}");
        QTest::newRow("unknown key") << QByteArray("[{\"explode\": true}]");
        QTest::newRow("negative cut") << QByteArray("[{\"cut\": -1}]");
        QTest::newRow("bad host") << QByteArray("[{\"host\": \"dl0\"}]");
        QTest::newRow("fractional count") << QByteArray("[{\"count\": 1.5}]");
    }
    void faultRulesRefused()
    {
        QFETCH(QByteArray, rules);
        QNetworkAccessManager manager;
        // The rules are posted as raw bytes, because SetFaults takes a JSON array and could not
        // send the object of the first row.
        QNetworkRequest request(
            QUrl(server.Base().toString() + QStringLiteral("/_control/faults")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QCOMPARE(Wait(manager.post(request, rules)).status, 400);
        QCOMPARE(Get(Lesson(0, lesson, 0)).status, 200); // the previous (empty) plan still holds
    }

    void faultOnApplicationServer()
    {
        // The host "api" means the application server, not one of the numbered content hosts. The
        // lesson request that follows neither fails nor uses up the count.
        QVERIFY(server.SetFaults(
            QJsonArray {QJsonObject {{"host", "api"}, {"count", 1}, {"status", 503}}}));
        QCOMPARE(Get(Lesson(0, lesson, 0)).status, 200);
        QCOMPARE(Get(QUrl(server.Base().toString() + QStringLiteral("/player/"))).status, 503);
        QCOMPARE(Get(QUrl(server.Base().toString() + QStringLiteral("/player/"))).status, 200);
    }

    void images()
    {
        // The extra query parameters do not keep the picture from being found. A missing picture
        // gives the usual 404, not the 580 of lesson files.
        const Answer image
            = Get(QUrl(server.Base().toString() + QStringLiteral("/img/cover.png?p=2&v=33&u=x")));
        QCOMPARE(image.status, 200);
        QCOMPARE(image.body, QByteArray("not really a png"));
        QCOMPARE(Get(QUrl(server.Base().toString() + QStringLiteral("/img/none.png"))).status, 404);
    }

    // Nothing outside the course folders' own files is ever served, however the path is spelt.
    void pathEscapes_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("parent steps") << QByteArray("/img/../../secret.txt");
        // %2f decodes to a slash, %2e to a dot and %5c to a backslash, so a path that looks
        // harmless as received can turn into a parent step once it is decoded.
        QTest::newRow("encoded slash") << QByteArray("/img/..%2f..%2fsecret.txt");
        QTest::newRow("encoded dots") << QByteArray("/img/%2e%2e/secret.txt");
        QTest::newRow("encoded backslash") << QByteArray("/img/..%5csecret.txt");
        QTest::newRow("absolute path") << QByteArray("/img//etc/passwd");
        QTest::newRow("hidden file") << QByteArray("/img/.quillon-serve.db");
        QTest::newRow("content parent") << QByteArray("/dl0/../secret.txt?bytes=0");
        // Code that ends a string at NUL would see cover.png here, which exists; the request must
        // be refused all the same.
        QTest::newRow("encoded NUL") << QByteArray("/img/cover.png%00.txt");
        QTest::newRow("caption parent steps") << QByteArray("/cap/..%2f..%2fsecret.txt");
        QTest::newRow("caption hidden file") << QByteArray("/cap/.quillon-serve.db");
    }
    void pathEscapes()
    {
        QFETCH(QByteArray, target);
        // Raw bytes on a socket: Qt's network manager would normalise the path first.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(socket.waitForConnected(5000));
        // With Connection: close the server ends the connection after its answer, and the read
        // loop stops then instead of waiting out its 5 seconds.
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        // Picks up bytes that may still be buffered when the wait reports the closed connection.
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 400") || answer.startsWith("HTTP/1.1 404"),
                 answer.constData());
        // Several of the requested paths contain this word themselves, so an error page must not
        // repeat the path either.
        QVERIFY(!answer.contains("secret"));
        // The usual start of /etc/passwd, the target of the absolute path row.
        QVERIFY(!answer.contains("root:"));
    }

    void updateCheckAndHelp()
    {
        const QUrl player(server.Base().toString() + QStringLiteral("/player/?p=2&v=33&u=x"));
        QCOMPARE(Get(player).body, QByteArray("33-33"));
        QVERIFY(server.Settings(QJsonObject {{"versions", "30-34"}}));
        QCOMPARE(Get(player).body, QByteArray("30-34"));
        // A single number is not a range. The setting is refused, and the next line shows that the
        // previous range stays in force.
        QVERIFY(!server.Settings(QJsonObject {{"versions", "34"}}));
        QCOMPARE(Get(player).body, QByteArray("30-34"));
        // Puts the starting value back: the server is shared, and init resets only faults and log.
        QVERIFY(server.Settings(QJsonObject {{"versions", "33-33"}}));
        const Answer help = Get(
            QUrl(server.Base().toString() + QStringLiteral("/help/en/player/help/downloads")));
        QCOMPARE(help.status, 200);
        QVERIFY(help.body.contains("QuillonPlayer help"));
    }

    void loopbackOnly()
    {
        QHostAddress outside;
        // Any IPv4 address of the machine besides loopback will do; with several, the last one
        // found is used.
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
                outside = address;
        if (outside.isNull())
            QUILLON_SKIP(Precondition::OutsideAddress,
                         "this machine has no address besides loopback");
        QTcpSocket socket;
        socket.connectToHost(outside, server.Port());
        // A refused connection and one that gets no answer within 2 seconds both count as closed
        // to the outside.
        QVERIFY(!socket.waitForConnected(2000));
    }

    // One server to a port: a second one on a taken port refuses with a clear message instead
    // of sharing the port; and a port that a server answered on is free again as soon as that
    // server ends (its closed connections' TIME-WAIT does not keep the next one out).
    void onePortOneServer()
    {
        ServeProcess second;
        // Asks for the port that the shared server holds, so the start must fail while that server
        // goes on running.
        QVERIFY(
            !second.Start(QString(), {QStringLiteral("--port"), QString::number(server.Port())}));
        QVERIFY2(second.Errors().contains(QStringLiteral("taken")), qPrintable(second.Errors()));
        QVERIFY(!second.Running());

        ServeProcess first;
        QVERIFY2(first.Start(), qPrintable(first.Errors()));
        const quint16 port = first.Port();
        // A request is answered before the stop, because only a connection that was really used
        // can linger on the port after closing.
        QCOMPARE(Get(QUrl(first.Base().toString() + QStringLiteral("/player/?p=2&v=33"))).error,
                 QNetworkReply::NoError);
        first.Stop();
        ServeProcess again;
        // Starts on the same port straight away. If lingering connections blocked the port, this
        // start would fail.
        QVERIFY2(again.Start(QString(), {QStringLiteral("--port"), QString::number(port)}),
                 qPrintable(again.Errors()));
    }

    void startFailsClearly()
    {
        ServeProcess broken;
        // The word "new" is not a version range. The process must end with an error that names the
        // option, not start with a default.
        QVERIFY(!broken.Start(QString(), {QStringLiteral("--versions"), QStringLiteral("new")}));
        QVERIFY(broken.Errors().contains(QStringLiteral("--versions")));
        QVERIFY(!broken.Running());
    }
};

QUILLON_TEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
