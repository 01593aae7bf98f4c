// The progressive downloader against the real `quillon serve` over loopback: whole and
// resumed downloads, host rotation with its pauses, the status rules (3xx, 500, 501 and above),
// host masks, the free-space refusal, a server that ignores the requested offset and one that
// falls silent in the middle of an answer.
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/EX.h"
#include "media/FreeSpace.h"
#include "media/ThreadOrder.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

class TestDownloader : public QObject
{
    Q_OBJECT

private:
    // One download of `lesson` into `folder` by the real downloader thread; the test thread
    // plays the decoder thread's part. Returns the error code (EX or the downloader's).
    struct Run
    {
        Decoder decoder;
        int error = 0;
        QString text;
    };
    std::unique_ptr<Run> Download(const QString& folder, const QByteArray& lesson, int size,
                                  int mask, int waitMs = 15000);

    ServeProcess server;
    std::unique_ptr<TestCourse> course;

    // Query values of every logged content request, in order.
    QList<QUrlQuery> Queries(QStringList* paths = nullptr, QList<qint64>* times = nullptr,
                             QList<int>* statuses = nullptr);

private slots:
    void initTestCase();
    void init();
    void wholeFileFromEmpty();
    void resumesPartialFileInItsVersion();
    void completeFileStartsNoRequest();
    void hostRotationAndPauses();
    void statusRules_data();
    void statusRules();
    void redirectDropsHostPair();
    void status500EmptiesAndRestartsInVersion3();
    void hostMasks_data();
    void hostMasks();
    void unknownVersionOnDisk();
    void fullVolumeIsRefused();
    void serverIgnoringOffsetWritesNothing();
    void stopAbortsTransfer();
    void silentTransferTimesOut();
};

void TestDownloader::initTestCase()
{
    QVERIFY2(server.Start(), qPrintable(server.Errors()));
    course = std::make_unique<TestCourse>(server.Root() + "/c1");
}

void TestDownloader::init()
{
    QVERIFY(server.SetFaults(QJsonArray()));
    QVERIFY(server.ClearLog());
}

std::unique_ptr<TestDownloader::Run> TestDownloader::Download(const QString& folder,
                                                              const QByteArray& lesson, int size,
                                                              int mask, int waitMs)
{
    auto run = std::make_unique<Run>();
    Decoder& d = run->decoder;
    Downloader* dl = d.downloader;
    const QString prefix = QStringLiteral("/%1/%2/%3/")
                               .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                    QString::fromLatin1(course->cid.toHex()));
    dl->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
    const QString name = TestCourse::LessonName(lesson);
    d.file.setFileName(folder + "/" + name);
    if (!d.file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        run->error = -1;
        return run;
    }
    try {
        dl->Start(prefix, name, size, mask);
    } catch (const EX& e) {
        run->error = e.code;
        run->text = QString::number(e.sub) + " " + e.text;
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    while (dl->running && clock.elapsed() < waitMs)
        QTest::qWait(20);
    run->error = dl->error;
    return run;
}

QList<QUrlQuery> TestDownloader::Queries(QStringList* paths, QList<qint64>* times,
                                         QList<int>* statuses)
{
    QList<QUrlQuery> out;
    for (const QJsonValue& v : server.Log()) {
        const QJsonObject e = v.toObject();
        if (!e.value("path").toString().startsWith("/dl"))
            continue;
        out.append(QUrlQuery(e.value("query").toString()));
        if (paths)
            paths->append(e.value("path").toString().section('/', 1, 1));
        if (times)
            times->append(qint64(e.value("time").toDouble()));
        if (statuses)
            statuses->append(e.value("status").toInt());
    }
    return out;
}

void TestDownloader::wholeFileFromEmpty()
{
    const QByteArray id = course->AddLesson("Whole", 300000);
    QVERIFY(course->Write());
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 300000, 1);
    QCOMPARE(run->error, 0);
    QVERIFY(!run->decoder.downloader->running);
    run->decoder.file.close();
    QFile file(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == course->Lesson(id));
    const QList<QUrlQuery> q = Queries();
    QCOMPARE(q.size(), 1);
    QCOMPARE(q[0].queryItemValue("bytes"), QString("0"));
    QCOMPARE(q[0].queryItemValue("r"), QString("0"));
    QCOMPARE(q[0].queryItemValue("f"), QString("3"));
    QCOMPARE(q[0].queryItemValue("v"), QString("33"));
}

void TestDownloader::resumesPartialFileInItsVersion()
{
    // A version-1 file (184-byte header) cut after 5000 bytes resumes from there with f=1.
    const QByteArray id = course->AddLesson("Partial", 200000, 1, 0, 1, false, -1, 1);
    QVERIFY(course->Write());
    const QByteArray whole = course->Lesson(id);
    QCOMPARE(whole.size(), 200000 + 184);
    QTemporaryDir dir;
    QFile part(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(whole.left(5000));
    part.close();
    auto run = Download(dir.path(), id, 200000, 1);
    QCOMPARE(run->error, 0);
    QVERIFY(run->decoder.downloader->dataReady);
    run->decoder.file.close();
    QVERIFY(part.open(QIODevice::ReadOnly));
    QVERIFY(part.readAll() == whole);
    const QList<QUrlQuery> q = Queries();
    QCOMPARE(q.size(), 1);
    QCOMPARE(q[0].queryItemValue("bytes"), QString("5000"));
    QCOMPARE(q[0].queryItemValue("f"), QString("1"));
}

void TestDownloader::completeFileStartsNoRequest()
{
    const QByteArray id = course->AddLesson("Complete", 1000);
    QVERIFY(course->Write());
    QTemporaryDir dir;
    QFile file(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(course->Lesson(id) + QByteArray(10, 'x')); // larger than expected: complete too
    file.close();
    auto run = Download(dir.path(), id, 1000, 1);
    QCOMPARE(run->error, 0);
    QVERIFY(run->decoder.downloader->dataReady);
    QTest::qWait(100);
    QCOMPARE(Queries().size(), 0);
}

void TestDownloader::hostRotationAndPauses()
{
    // Pairs 3 and 7: the first five requests fail (404; a dropped connection would be resent
    // by the network layer itself and blur the order).
    const QByteArray id = course->AddLesson("Rotation", 50000, (1 << 3) | (1 << 7));
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 5}, {"status", 404}}}));
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 50000, (1 << 3) | (1 << 7));
    QCOMPARE(run->error, 0);
    QStringList hosts;
    QList<qint64> times;
    const QList<QUrlQuery> q = Queries(&hosts, &times);
    QCOMPARE(q.size(), 6);
    // dl(2a), dl(2b), dl(2a+1), dl(2b+1), dl(2a), dl(2b) with {a, b} = {3, 7} in random order.
    const int a = hosts[0].mid(2).toInt() / 2;
    const int b = a == 3 ? 7 : 3;
    QCOMPARE(hosts[0].mid(2).toInt() % 2, 0);
    const QStringList expected = {QString("dl%1").arg(2 * a),     QString("dl%1").arg(2 * b),
                                  QString("dl%1").arg(2 * a + 1), QString("dl%1").arg(2 * b + 1),
                                  QString("dl%1").arg(2 * a),     QString("dl%1").arg(2 * b)};
    QCOMPARE(hosts, expected);
    for (int i = 0; i < q.size(); ++i)
        QCOMPARE(q[i].queryItemValue("r"), QString::number(i));
    // 200 ms after each of the first three failures, 400 ms after the fourth.
    const int pauses[] = {200, 200, 200, 400, 400};
    for (int i = 0; i < 5; ++i) {
        const qint64 gap = times[i + 1] - times[i];
        QVERIFY2(gap >= pauses[i] - 30 && gap < pauses[i] + 600,
                 qPrintable(QString("gap %1: %2 ms").arg(i).arg(gap)));
    }
    QVERIFY(times[4] - times[3] > times[3] - times[2] + 100);
}

void TestDownloader::statusRules_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("501 ends") << 501 << 501;
    QTest::newRow("580 no file") << 580 << 580;
    QTest::newRow("581 too new") << 581 << 581;
    QTest::newRow("582 incomplete") << 582 << 582;
    QTest::newRow("404 retried") << 404 << 0;
}

void TestDownloader::statusRules()
{
    QFETCH(int, status);
    QFETCH(int, error);
    const QByteArray id = course->AddLesson("Status", 20000);
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 2}, {"status", status}}}));
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 20000, 1);
    QCOMPARE(run->error, error);
    QList<int> statuses;
    Queries(nullptr, nullptr, &statuses);
    if (error) {
        QCOMPARE(statuses, QList<int> {status});
        QCOMPARE(run->decoder.file.size(), 0);
    } else {
        // Client errors are retried until the file is whole.
        QCOMPARE(statuses, (QList<int> {status, status, 200}));
        QCOMPARE(run->decoder.file.size(), 20000 + 184);
    }
}

void TestDownloader::redirectDropsHostPair()
{
    // Pairs 0 and 1; the first answer is a redirect, so its pair is never asked again.
    const QByteArray id = course->AddLesson("Redirect", 20000, 3);
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 1}, {"status", 302}}}));
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 20000, 3);
    QCOMPARE(run->error, 0);
    QStringList hosts;
    QList<int> statuses;
    Queries(&hosts, nullptr, &statuses);
    QCOMPARE(statuses, (QList<int> {302, 200}));
    QVERIFY(hosts[1].mid(2).toInt() / 2 != hosts[0].mid(2).toInt() / 2);

    // With one pair only, a redirect leaves no host: 580.
    QVERIFY(server.ClearLog());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"status", 301}}}));
    QTemporaryDir other;
    auto lone = Download(other.path(), id, 20000, 1);
    QCOMPARE(lone->error, 580);
}

void TestDownloader::status500EmptiesAndRestartsInVersion3()
{
    // A partial version-0 file whose server now has version 3: the server answers 500 and the
    // downloader empties the file and fetches it whole in version 3.
    const QByteArray id = course->AddLesson("Restart", 30000);
    QVERIFY(course->Write());
    QTemporaryDir dir;
    QFile part(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(QByteArray(1, '\0') + QByteArray(999, 'z'));
    part.close();
    auto run = Download(dir.path(), id, 30000, 1);
    QCOMPARE(run->error, 0);
    QList<int> statuses;
    const QList<QUrlQuery> q = Queries(nullptr, nullptr, &statuses);
    QCOMPARE(statuses, (QList<int> {500, 200}));
    QCOMPARE(q[0].queryItemValue("f"), QString("0"));
    QCOMPARE(q[1].queryItemValue("bytes"), QString("0"));
    QCOMPARE(q[1].queryItemValue("f"), QString("3"));
    run->decoder.file.close();
    QVERIFY(part.open(QIODevice::ReadOnly));
    QVERIFY(part.readAll() == course->Lesson(id));
}

void TestDownloader::hostMasks_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("host");
    QTest::newRow("0 uses pair 0") << 0 << 0 << "dl0";
    QTest::newRow("negative uses pair 0") << -5 << 0 << "dl0";
    QTest::newRow("bit 9 only") << (1 << 9) << 0 << "dl18";
    QTest::newRow("no bit 0 to 9") << (1 << 12) << 580 << "";
}

void TestDownloader::hostMasks()
{
    QFETCH(int, mask);
    QFETCH(int, error);
    QFETCH(QString, host);
    const QByteArray id = course->AddLesson("Mask", 10000, mask < 1 ? 1 : mask);
    QVERIFY(course->Write());
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 10000, mask);
    QCOMPARE(run->error, error);
    QStringList hosts;
    Queries(&hosts);
    QCOMPARE(hosts, host.isEmpty() ? QStringList() : QStringList {host});
}

void TestDownloader::unknownVersionOnDisk()
{
    const QByteArray id = course->AddLesson("Version", 10000);
    QVERIFY(course->Write());
    QTemporaryDir dir;
    QFile part(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(QByteArray(1, '\x04') + QByteArray(300, 'v'));
    part.close();
    auto run = Download(dir.path(), id, 10000, 1);
    QCOMPARE(run->error, 581);
    QCOMPARE(Queries().size(), 0);
}

void TestDownloader::fullVolumeIsRefused()
{
    const QByteArray id = course->AddLesson("Space", 5 * 1048576);
    QVERIFY(course->Write());
    // 2.5 MiB free for a 5 MiB file that has 1 MiB on disk: 1.5 MiB missing, 1 MiB reported.
    const FreeSpace::Fixed full(5 * 1048576 / 2, "Lessons");
    FreeSpace::Install(&full);
    QTemporaryDir dir;
    QFile part(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(course->Lesson(id).left(1048576));
    part.close();
    auto run = Download(dir.path(), id, 5 * 1048576, 1);
    FreeSpace::Install(nullptr);
    QCOMPARE(run->error, 14);
    QCOMPARE(run->text, QString("1 Lessons") + QChar(0x200E));
    QCOMPARE(Queries().size(), 0);
    QCOMPARE(QFileInfo(part).size(), 1048576);
}

void TestDownloader::serverIgnoringOffsetWritesNothing()
{
    // The first answer carries the whole file although the request asked from byte 2000: its
    // length does not match the missing tail, so nothing is written and the next attempt
    // (an honest answer) completes the file.
    const QByteArray id = course->AddLesson("Whole answer", 40000);
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 1}, {"whole", true}}}));
    QTemporaryDir dir;
    QFile part(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(course->Lesson(id).left(2000));
    part.close();
    auto run = Download(dir.path(), id, 40000, 1);
    QCOMPARE(run->error, 0);
    const QList<QUrlQuery> q = Queries();
    QCOMPARE(q.size(), 2);
    QCOMPARE(q[1].queryItemValue("bytes"), QString("2000"));
    run->decoder.file.close();
    QVERIFY(part.open(QIODevice::ReadOnly));
    QVERIFY(part.readAll() == course->Lesson(id));
}

void TestDownloader::stopAbortsTransfer()
{
    const QByteArray id = course->AddLesson("Slow", 2000000);
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"rate", 100000}}}));
    QTemporaryDir dir;
    auto run = Download(dir.path(), id, 2000000, 1, 600);
    Downloader* dl = run->decoder.downloader;
    QVERIFY(dl->running);
    QVERIFY(dl->written > 0);
    dl->stopRequested = true;
    {
        const ThreadOrder post; // as the engine posts it, so ThreadSanitizer sees the order
        QMetaObject::invokeMethod(dl, &Downloader::Stop, Qt::QueuedConnection);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dl->running, Timeout(3000));
    const int at = dl->written;
    QTest::qWait(300);
    QCOMPARE(int(dl->written), at);
    QCOMPARE(dl->error.load(), 0);
    QVERIFY(at < 2000000);
}

// A server that stops sending in the middle of an answer: after one second without bytes the
// request is given up (the first pass's transfer time-out) and the next attempt goes on from
// what was written, long before the server would have sent again.
void TestDownloader::silentTransferTimesOut()
{
    const QByteArray id = course->AddLesson("Silent", 60000);
    QVERIFY(course->Write());
    QVERIFY(server.SetFaults(
        QJsonArray {QJsonObject {{"count", 1}, {"stall", 8000}, {"stallAt", 20000}}}));
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    auto run = Download(dir.path(), id, 60000, 1);
    const qint64 took = clock.elapsed();
    QCOMPARE(run->error, 0);
    QVERIFY2(took >= 1000 && took < Timeout(4000), qPrintable(QString::number(took)));
    // The log lists an answer when it ends: the silent one may come last, or not yet.
    QStringList asked;
    for (const QUrlQuery& q : Queries())
        asked.append(q.queryItemValue("r") + " " + q.queryItemValue("bytes"));
    asked.sort();
    QVERIFY2(asked == QStringList({"0 0", "1 20000"}) || asked == QStringList({"1 20000"}),
             qPrintable(asked.join(", ")));
    run->decoder.file.close();
    QFile file(dir.filePath(TestCourse::LessonName(id)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == course->Lesson(id));
}

QTEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
