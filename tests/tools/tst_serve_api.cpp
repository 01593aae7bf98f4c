// The application server of `quillon serve`: the course request with its stamp, upload
// records (stored when valid, refused with 400 when not), the online-exam check with
// "x-wait", and passed exams returning in the owner's user document.
#include "support/ServeProcess.h"
#include "support/TestCourse.h"

#include <QDataStream>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace {

// What one post came back with. `error` and `status` are kept apart because a connection that
// drops has an error but no HTTP status, which leaves `status` at 0.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray wait; // "x-wait"
};

// Builds an upload: a kind byte, the format byte 2, the two ids, then the payload. Starting from a
// QByteArray makes each + append a byte; two plain chars would be added as integers.
QByteArray Record(int kind, const QByteArray& lid, const QByteArray& cid, const QByteArray& payload)
{
    return QByteArray(1, char(kind)) + char(2) + lid + cid + payload;
}

QByteArray Intervals(const QByteArray& id, const QList<QPair<qint16, qint16>>& list)
{
    QByteArray payload = id;
    // Append mode keeps the id already in the payload. QDataStream writes big-endian by default,
    // so the pair {0, 4} becomes the four bytes 00 00 00 04.
    QDataStream out(&payload, QIODevice::Append);
    for (const auto& [start, end] : list)
        out << start << end;
    return payload;
}

// Exam result payload: exam id, correct count, (question id, choice) per answered question.
QByteArray Result(const QByteArray& exam, const QList<int>& choices, int correct = -1)
{
    // Choice 0 counts as the right one, so {0, 1, 2} gives 1. Passing `correct` explicitly lets a
    // test send a count that disagrees with the answers.
    if (correct < 0)
        correct = int(choices.count(0));
    QByteArray payload = exam + char(correct);
    // An entry of -100 is left out of the payload, which is how a test leaves a question
    // unanswered, while -1 is sent as the byte 0xFF. The index still advances over a skipped
    // entry, so later answers keep their own question ids.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i] >= -1 && choices[i] != -100)
            payload += TestCourse::QuestionId(exam, i) + char(choices[i]);
    return payload;
}

} // namespace

class TestServeApi : public QObject
{
    Q_OBJECT

    ServeProcess server;
    // Created in initTestCase(), since its folder lies under the server's root, which is asked for
    // once the server has started. The tests share it, and a change to it is written out with
    // Write().
    std::unique_ptr<TestCourse> course;
    // Item ids filled by initTestCase(). Qt Test runs that before the _data functions, so the rows
    // can use them.
    QByteArray lesson, exam, onlineExam, page;

    // Posts the body and blocks in a local event loop until the reply finishes, so tests read as
    // straight-line code. The signal can't be missed by connecting after post(), because the reply
    // finishes through the event loop.
    Answer Post(const QByteArray& body)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(server.Api());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/octet-stream"));
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Everything is copied out before the reply is deleted. A missing "x-wait" gives an empty
        // array, which differs from the "0" the tests expect.
        Answer answer {reply->error(),
                       reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       reply->readAll(), reply->rawHeader("x-wait")};
        delete reply;
        return answer;
    }

    // Builds the request for a course: kind 100, format 2, both ids, then the caller's stored
    // stamp as eight big-endian bytes.
    QByteArray CourseRequest(qint64 stored, const QByteArray& lid, const QByteArray& cid)
    {
        QByteArray body = QByteArray(1, char(100)) + char(2) + lid + cid;
        QDataStream out(&body, QIODevice::Append);
        out << stored;
        return body;
    }

    // Asks for the course as a player holding the stamp `stored` would. A status other than 200
    // gives an empty object.
    QJsonObject Reply(qint64 stored)
    {
        const Answer answer = Post(CourseRequest(stored, course->lid, course->cid));
        if (answer.status != 200)
            return {};
        return QJsonDocument::fromJson(answer.body).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/course"));
        lesson = course->AddLesson(QStringLiteral("One"), 1000);
        exam = course->AddExam(QStringLiteral("Gate"), 3, 60, 2, true, false);
        onlineExam = course->AddExam(QStringLiteral("Online"), 2, 50, 30, false, true);
        page = course->AddText(QStringLiteral("Page"), QStringLiteral("<p>text</p>"));
        // The stamp the requests in courseRequest() are measured against; it has to be set before
        // Write() puts the document in place.
        course->sync = 1700000000000;
        QVERIFY(course->Write());
    }

    // "crs" travels only while the stored stamp is older than the served document's.
    void courseRequest()
    {
        const QJsonObject first = Reply(0);
        // JSON numbers are doubles, and this stamp is far below 2^53, so the comparison is exact.
        QCOMPARE(first[QLatin1String("sync")].toDouble(), 1700000000000.0);
        const QJsonObject crs = first[QLatin1String("crs")].toObject();
        QCOMPARE(crs[QLatin1String("info")].toObject()[QLatin1String("name")].toString(),
                 course->info[QLatin1String("name")].toString());
        QCOMPARE(crs[QLatin1String("info")].toObject()[QLatin1String("access")].toString(),
                 course->access);
        QCOMPARE(crs[QLatin1String("data")].toArray(), course->items);
        QCOMPARE(first[QLatin1String("lcn")]
                     .toObject()[QLatin1String("data")]
                     .toObject()[QLatin1String("confs")]
                     .toInt(),
                 0);

        // The three cases around the stamp: one less still gets "crs", while an equal or a later
        // one does not.
        QVERIFY(Reply(1699999999999).contains(QLatin1String("crs")));
        const QJsonObject current = Reply(1700000000000);
        QVERIFY(!current.contains(QLatin1String("crs")));
        // A refused request would lack "crs" as well, as Reply() then returns an empty object;
        // finding "lcn" shows that the server answered.
        QVERIFY(current[QLatin1String("lcn")].isObject());
        QVERIFY(!Reply(1800000000000).contains(QLatin1String("crs")));

        // A publisher's edit gives a newer document.
        course->sync = 1700000000500;
        QVERIFY(course->Write());
        // The same stamp got no "crs" a moment ago. It is now 500 behind, and the running server
        // has to notice the rewritten document.
        QVERIFY(Reply(1700000000000).contains(QLatin1String("crs")));
    }

    void courseRequestRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Well formed but naming a course that isn't there, hence 404; the other rows break the
        // request itself and expect 400.
        QTest::newRow("unknown course")
            << CourseRequest(0, course->lid, QByteArray(12, 'x')) << 404;
        QTest::newRow("short") << CourseRequest(0, course->lid, course->cid).left(30) << 400;
        QTest::newRow("long") << CourseRequest(0, course->lid, course->cid) + 'x' << 400;
        // Byte 1 is the format, directly after the kind.
        QTest::newRow("format 3")
            << QByteArray(CourseRequest(0, course->lid, course->cid)).replace(1, 1, "\x03") << 400;
        QTest::newRow("empty") << QByteArray() << 400;
        QTest::newRow("unknown kind") << QByteArray("\x07\x02") + course->lid + course->cid << 400;
    }
    void courseRequestRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QCOMPARE(Post(body).status, status);
    }

    void viewingReportStored()
    {
        // Uploads pile up over the whole run, so tests compare with the count taken beforehand
        // instead of a fixed number.
        const int before = server.Uploads().size();
        const QByteArray record
            = Record(110, course->lid, course->cid, Intervals(lesson, {{0, 4}, {10, 12}}));
        const Answer answer = Post(record);
        QCOMPARE(answer.status, 200);
        const QJsonArray uploads = server.Uploads();
        QCOMPARE(uploads.size(), before + 1);
        const QJsonObject stored = uploads.last().toObject();
        QCOMPARE(stored[QLatin1String("kind")].toInt(), 110);
        QCOMPARE(stored[QLatin1String("item")].toString(), QString::fromLatin1(lesson.toHex()));
        // The whole record is kept, header included, not just its payload.
        QCOMPARE(stored[QLatin1String("body")].toString(), QString::fromLatin1(record.toHex()));
    }

    // Malformed records are answered 400 and nothing is stored.
    void malformedUploads_data()
    {
        QTest::addColumn<QByteArray>("record");
        const QByteArray l = course->lid, c = course->cid;
        QTest::newRow("report, no intervals") << Record(110, l, c, lesson);
        // With 12-byte ids, cutting to 14 leaves the id and the interval's start without its end.
        QTest::newRow("report, half an interval")
            << Record(110, l, c, Intervals(lesson, {{0, 4}}).left(14));
        QTest::newRow("report, backwards") << Record(110, l, c, Intervals(lesson, {{9, 4}}));
        QTest::newRow("report, negative") << Record(110, l, c, Intervals(lesson, {{-3, 4}}));
        QTest::newRow("report, not a lesson") << Record(110, l, c, Intervals(page, {{0, 4}}));
        // An upload for an unknown course expects 400, unlike the course request, which expects
        // 404.
        QTest::newRow("report, unknown course")
            << Record(110, l, QByteArray(12, '\1'), Intervals(lesson, {{0, 4}}));
        QTest::newRow("report, format 1")
            << QByteArray(Record(110, l, c, Intervals(lesson, {{0, 4}}))).replace(1, 1, "\x01");
        QTest::newRow("report, truncated ids") << Record(110, l, c, QByteArray()).left(20);
        // Two of the choices are 0, but the record claims 1 correct.
        QTest::newRow("result, wrong count") << Record(111, l, c, Result(exam, {0, 1, 0}, 1));
        QTest::newRow("result, unknown question")
            << Record(111, l, c, Result(exam, {0}) + QByteArray(12, '\2') + char(0));
        // Question 0 is answered twice with the wrong choice 1. The count of 0 stays true, so the
        // repetition is the only thing wrong with the record.
        QTest::newRow("result, repeated question")
            << Record(111, l, c, Result(exam, {1}) + TestCourse::QuestionId(exam, 0) + char(1));
        QTest::newRow("result, no such option") << Record(111, l, c, Result(exam, {0, 4}));
        QTest::newRow("result, negative option") << Record(111, l, c, Result(exam, {0, -1}));
        QTest::newRow("result, not an exam") << Record(111, l, c, Result(lesson, {}));
        // Five bytes can't hold another answer, which takes a question id and a choice byte.
        QTest::newRow("result, half an answer")
            << Record(111, l, c, Result(exam, {0}) + QByteArray(5, '\0'));
    }
    void malformedUploads()
    {
        QFETCH(QByteArray, record);
        const int before = server.Uploads().size();
        QCOMPARE(Post(record).status, 400);
        QCOMPARE(server.Uploads().size(), before);
    }

    // A failed result of an exam with a wait gives "x-wait"; a passed one returns in "exams".
    void examResultsAndCheck()
    {
        // The check is kind 50 and carries the exam's id where other requests have the course's.
        // It answers "0" here because no failed result has been stored for the exam yet, so this
        // must come before the first post.
        const QByteArray check = QByteArray(1, char(50)) + char(2) + course->lid + exam;
        QCOMPARE(Post(check).wait, QByteArray("0"));

        QCOMPARE(Post(Record(111, course->lid, course->cid, Result(exam, {0, 1, 2}))).status,
                 200); // 33 %
        QJsonObject stored = server.Uploads().last().toObject();
        QCOMPARE(stored[QLatin1String("correct")].toInt(), 1);
        QCOMPARE(stored[QLatin1String("passed")].toBool(), false);
        // The exam was added with a wait of 2, which comes back as at most 120. The lower bound
        // leaves room for time passing between the two posts.
        const int wait = Post(check).wait.toInt();
        QVERIFY2(wait > 100 && wait <= 120, qPrintable(QString::number(wait)));
        QVERIFY(!Reply(0)[QLatin1String("lcn")]
                     .toObject()[QLatin1String("data")]
                     .toObject()[QLatin1String("exams")]
                     .toArray()
                     .contains(QString::fromLatin1(exam.toHex())));

        // 2 of 3 is 67 %, above the mark of 60; an unanswered question counts as wrong.
        QCOMPARE(Post(Record(111, course->lid, course->cid, Result(exam, {0, 0, -100}))).status,
                 200);
        stored = server.Uploads().last().toObject();
        QCOMPARE(stored[QLatin1String("passed")].toBool(), true);
        // Passing ends the wait that the failed try had started.
        QCOMPARE(Post(check).wait, QByteArray("0"));
        const QJsonArray exams = Reply(0)[QLatin1String("lcn")]
                                     .toObject()[QLatin1String("data")]
                                     .toObject()[QLatin1String("exams")]
                                     .toArray();
        // The full array is compared, so an extra or repeated exam id would fail too.
        QCOMPARE(exams, QJsonArray {QString::fromLatin1(exam.toHex())});
    }

    void examWaitSetting()
    {
        const QByteArray check = QByteArray(1, char(50)) + char(2) + course->lid + onlineExam;
        QCOMPARE(Post(check).wait, QByteArray("0"));
        // A wait set through the settings is keyed by the exam's hex id and applies without any
        // failed result; 95 comes back as set, and -1 below gives "0".
        QVERIFY(server.Settings(QJsonObject {
            {"examWaits", QJsonObject {{QString::fromLatin1(onlineExam.toHex()), 95}}}}));
        const Answer answer = Post(check);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.wait, QByteArray("95"));
        QVERIFY(server.Settings(QJsonObject {
            {"examWaits", QJsonObject {{QString::fromLatin1(onlineExam.toHex()), -1}}}}));
        QCOMPARE(Post(check).wait, QByteArray("0"));

        // A known item that is not an exam gets 404, whereas a check cut short gets 400.
        QCOMPARE(Post(QByteArray(1, char(50)) + char(2) + course->lid + lesson).status, 404);
        QCOMPARE(Post(check.left(20)).status, 400);
    }

    // A post that the fault plan fails is not stored: the player keeps and resends it.
    void faultedUploadNotStored_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("status 500") << QJsonObject {{"host", "api"}, {"status", 500}};
        // Qt itself resends a post whose connection closed without an answer, so a lasting
        // drop is needed for the player to see a failure.
        QTest::newRow("dropped") << QJsonObject {{"host", "api"}, {"drop", true}};
    }
    void faultedUploadNotStored()
    {
        QFETCH(QJsonObject, rule);
        const int before = server.Uploads().size();
        QVERIFY(server.SetFaults(QJsonArray {rule}));
        const QByteArray record
            = Record(110, course->lid, course->cid, Intervals(lesson, {{1, 2}}));
        // The error is tested and not the status, because it covers both rows: a 500 answer and a
        // connection with no answer at all.
        QVERIFY(Post(record).error != QNetworkReply::NoError);
        QCOMPARE(server.Uploads().size(), before);
        // The plan stays in force until it is cleared. The same record then goes through, and the
        // count rises by exactly one, so the failed try left nothing behind.
        QVERIFY(server.SetFaults({}));
        QCOMPARE(Post(record).status, 200);
        QCOMPARE(server.Uploads().size(), before + 1);
    }
};

// Supplies the QCoreApplication that networking and the event loop in Post() rely on, with no need
// for a display.
QTEST_GUILESS_MAIN(TestServeApi)
#include "tst_serve_api.moc"
