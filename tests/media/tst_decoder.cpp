// The decoder run with real packed lessons, a real PulseAudio sink and the engine's own
// threads: resume rules, end of media, rate and scale commands, video output formats, and
// stops and seeks while the byte source waits for data.
#include "DecoderHarness.h"
#include "media/Downloader.h"
#include "media/ThreadOrder.h"
#include "support/EngineMedia.h"
#include "support/Timeouts.h"

#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/pixfmt.h>
}

class TestDecoder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir work;
    QString library; // complete cache files
    QByteArray av, audio;
    const QByteArray avId = QByteArray::fromHex("0000000000000000000000a1");
    const QByteArray audioId = QByteArray::fromHex("0000000000000000000000a2");
    int MediaSize(const QByteArray& lesson) const { return lesson.size() - 184; }
    // A folder holding the first `bytes` of a lesson as its cache file.
    QString Partial(const QByteArray& id, const QByteArray& lesson, int bytes);
    // The downloader of a partial file asks a port where nobody listens: it retries quietly.
    static void Offline(DecoderHarness& h)
    {
        h.decoder->downloader->hostTemplate = QStringLiteral("http://127.0.0.1:9/dl%1");
    }

private slots:
    void initTestCase();
    void resumeRules_data();
    void resumeRules();
    void endOfMediaRewindsAndWaitsPaused();
    void audioOnlyLessonPaintsNothing();
    void rateChangeReachesTempo();
    void softwareFramesFollowTheArea();
    void gpuFramesKeepTheirSizeAndFormat();
    void qualityPicksTheScaler();
    void stopDuringHeaderWaitIsQuiet();
    void stopDuringDataWaitIsQuiet();
    void seekReleasesAWaitingRead();
    void stopRunTellsOnceWhenNoRunIsLeft();
};

void TestDecoder::initTestCase()
{
    QVERIFY(work.isValid());
    EngineMedia media(work.path());
    av = media.Lesson("av");
    audio = media.Lesson("a");
    QVERIFY2(!av.isEmpty() && !audio.isEmpty(), qPrintable(media.Errors()));
    library = work.filePath("library");
    QDir().mkpath(library);
    for (const auto& [id, bytes] : {std::pair {avId, av}, std::pair {audioId, audio}}) {
        QFile file(library + "/" + QString::fromLatin1(id.toHex()) + ".zarn");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
}

QString TestDecoder::Partial(const QByteArray& id, const QByteArray& lesson, int bytes)
{
    const QString folder = work.filePath("partial-" + QString::number(bytes));
    QDir().mkpath(folder);
    QFile file(folder + "/" + QString::fromLatin1(id.toHex()) + ".zarn");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(lesson.left(bytes));
    return folder;
}

void TestDecoder::resumeRules_data()
{
    // The audio lesson lasts 40 s; the partial file holds about its first half.
    QTest::addColumn<int>("resume");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("first"); // first position reported after the start
    QTest::addColumn<bool>("seek");
    QTest::newRow("0 starts at 0") << 0 << false << 0 << false;
    QTest::newRow("5 resumes") << 5 << false << 5 << true;
    QTest::newRow("within the last 30 s") << 15 << false << 0 << false;
    QTest::newRow("beyond the end") << 90 << false << 0 << false;
    QTest::newRow("downloaded part resumes") << 6 << true << 6 << true;
    QTest::newRow("beyond what is playable") << 30 << true << 0 << false;
}

void TestDecoder::resumeRules()
{
    QFETCH(int, resume);
    QFETCH(bool, partial);
    QFETCH(int, first);
    QFETCH(bool, seek);
    DecoderHarness h;
    Offline(h);
    const QString folder = partial ? Partial(audioId, audio, audio.size() / 2) : library;
    h.Start(folder, audioId, MediaSize(audio), resume);
    QTRY_VERIFY_WITH_TIMEOUT(h.Count("Playing") >= 2, Timeout(10000));
    QCOMPARE(h.Values("Playing").first(), -1);
    const QString line = h.events.filter(QRegularExpression("^Playing [0-9]")).first();
    // Packet times are whole-second durations divided evenly, so a seek may land on the packet
    // that starts just before the target second.
    const int position = line.section(' ', 1, 1).toInt();
    QVERIFY2(position == first || (seek && position == first - 1), qPrintable(line));
    QCOMPARE(line.section(' ', 2, 2), QString(seek ? "1" : "0"));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

void TestDecoder::endOfMediaRewindsAndWaitsPaused()
{
    DecoderHarness h;
    h.decoder->rate = 4;
    h.Start(library, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", -2), Timeout(30000));
    QCOMPARE(h.Values("Downloading"), QList<int> {12});
    // After the end: back at 0 (reported as after a seek), paused, first picture shown and the
    // queue filled up to its bound.
    QTRY_VERIFY_WITH_TIMEOUT(h.events.contains("Playing 0 1"), Timeout(5000));
    QVERIFY(h.events.indexOf("Playing 0 1") > h.events.indexOf("Playing -2 0"));
    QVERIFY(!h.decoder->player->playing);
    QVERIFY(h.decoder->player->running);
    QTRY_COMPARE_WITH_TIMEOUT(h.decoder->player->Count(), 31, Timeout(5000));
    const int paints = h.SettledPaints();
    QTest::qWait(300);
    QCOMPARE(h.paints, paints);
    QCOMPARE(h.Count("Error"), 0);
    // Play again from the start.
    h.decoder->player->Play(true);
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 3), Timeout(10000));
    QVERIFY(h.Stop());
}

void TestDecoder::audioOnlyLessonPaintsNothing()
{
    DecoderHarness h;
    h.decoder->rate = 4;
    h.Start(library, audioId, MediaSize(audio));
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 6), Timeout(15000));
    QCOMPARE(h.events.filter("Started"), QStringList {"Started 0 0"});
    QVERIFY(h.decoder->player->audioFrames > 0);
    QCOMPARE(h.paints, 0);
    QVERIFY(h.Stop());
}

void TestDecoder::rateChangeReachesTempo()
{
    DecoderHarness h;
    h.Start(library, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 1), Timeout(10000));
    QCOMPARE(h.decoder->Option("atempo", "tempo").toDouble(), 1.0);
    h.decoder->rate = 1.5;
    h.decoder->tempoChanged = true;
    QTRY_VERIFY_WITH_TIMEOUT(!h.decoder->tempoChanged, Timeout(2000));
    QCOMPARE(h.decoder->Option("atempo", "tempo").toDouble(), 1.5);
    // Amplification doubles the volume: gain 0.5 becomes 1.
    h.settings.amplify = true;
    h.decoder->gain = 0.5;
    h.decoder->volumeChanged = true;
    QTRY_VERIFY_WITH_TIMEOUT(!h.decoder->volumeChanged, Timeout(2000));
    QCOMPARE(h.decoder->Option("avolume", "volume"), QByteArray("1"));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

void TestDecoder::softwareFramesFollowTheArea()
{
    DecoderHarness h;
    h.decoder->targetWidth = 320;
    h.decoder->targetHeight = 320;
    h.Start(library, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.paints > 0, Timeout(10000));
    QCOMPARE(h.lastPaintFormat, int(AV_PIX_FMT_RGB32));
    QCOMPARE(QSize(h.lastPaintWidth, h.lastPaintHeight), QSize(320, 180)); // aspect kept
    h.decoder->targetWidth = 160;
    h.decoder->targetHeight = 400;
    h.decoder->scaleChanged = true;
    QTRY_VERIFY_WITH_TIMEOUT(!h.decoder->scaleChanged, Timeout(2000));
    QTRY_COMPARE_WITH_TIMEOUT(QSize(h.lastPaintWidth, h.lastPaintHeight), QSize(160, 90),
                              Timeout(5000));
    QVERIFY(h.Stop());
}

void TestDecoder::gpuFramesKeepTheirSizeAndFormat()
{
    DecoderHarness h;
    h.settings.gpu = true;
    h.decoder->targetWidth = 200;
    h.decoder->targetHeight = 200;
    h.Start(library, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.paints > 0, Timeout(10000));
    QCOMPARE(h.decoder->videoScaleArgs, QString());
    h.decoder->targetWidth = 100;
    h.decoder->scaleChanged = true;
    const int paints = h.paints;
    QTRY_VERIFY_WITH_TIMEOUT(h.paints > paints + 10, Timeout(10000));
    // No scale command was sent: the flag stays raised and frames keep the video's own size.
    QVERIFY(h.decoder->scaleChanged);
    QCOMPARE(h.lastPaintFormat, int(AV_PIX_FMT_YUV420P));
    QCOMPARE(QSize(h.lastPaintWidth, h.lastPaintHeight), QSize(640, 360));
    // The settings page turns the GPU mode off while the run plays: the run keeps the graph it
    // built, which has no scaler to command (error 702 when the live setting was read).
    h.settings.gpu = false;
    const int later = h.paints;
    QTRY_VERIFY_WITH_TIMEOUT(h.paints > later + 10, Timeout(10000));
    QCOMPARE(h.Count("Error"), 0);
    QVERIFY(h.Stop());
}

void TestDecoder::qualityPicksTheScaler()
{
    for (const auto& [quality, scaler] :
         {std::pair {1, "bicubic"}, std::pair {2, "bilinear"}, std::pair {3, "neighbor"}}) {
        DecoderHarness h;
        h.settings.quality = quality;
        h.Start(library, avId, MediaSize(av));
        QTRY_VERIFY_WITH_TIMEOUT(h.Count("Started") == 1, Timeout(10000));
        QVERIFY2(h.decoder->videoScaleArgs.endsWith(QStringLiteral("flags=") + scaler),
                 qPrintable(h.decoder->videoScaleArgs));
        QVERIFY(h.Stop());
    }
}

void TestDecoder::stopDuringHeaderWaitIsQuiet()
{
    DecoderHarness h;
    Offline(h);
    const QString folder = Partial(avId, av, 0);
    h.Start(folder, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.Count("Loading") >= 2, Timeout(5000));
    QCOMPARE(h.Count("Started"), 0);
    QVERIFY(h.decoder->downloader->running);
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
    QVERIFY(!h.decoder->downloader->running);
    QVERIFY(!h.decoder->file.isOpen());
}

void TestDecoder::stopDuringDataWaitIsQuiet()
{
    DecoderHarness h;
    Offline(h);
    h.Start(Partial(audioId, audio, audio.size() / 2), audioId, MediaSize(audio));
    QTRY_VERIFY_WITH_TIMEOUT(h.Count("Started") == 1, Timeout(5000));
    // Plays the downloaded half, then waits for more.
    QTRY_VERIFY_WITH_TIMEOUT(!h.events.isEmpty() && h.events.last().startsWith("Loading 0"),
                             Timeout(40000));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
    QVERIFY(!h.decoder->downloader->running);
    QVERIFY(!h.decoder->file.isOpen());
}

void TestDecoder::seekReleasesAWaitingRead()
{
    DecoderHarness h;
    Offline(h);
    h.decoder->rate = 4;
    h.Start(Partial(audioId, audio, audio.size() / 2), audioId, MediaSize(audio));
    QTRY_VERIFY_WITH_TIMEOUT(!h.events.isEmpty() && h.events.last().startsWith("Loading 0"),
                             Timeout(40000));
    h.events.clear();
    h.Seek(3);
    // The read gives way at once: the buffering ends and playback restarts at the target.
    // (The packet that plays at 3 s may start just before it.)
    const QRegularExpression target("^Playing [23] 1$");
    QTRY_VERIFY2_WITH_TIMEOUT(h.events.indexOf(target) >= 0, qPrintable(h.events.join(", ")),
                              Timeout(1500));
    QVERIFY(h.events.indexOf("Loading 1") < h.events.indexOf(target));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

// StopRun stops the run under way and the one queued behind it (which never starts) and calls
// its function once, when both have ended; once also when its own check and the run's Ended
// both find no run left; at once when nothing runs; never for a context that is gone.
void TestDecoder::stopRunTellsOnceWhenNoRunIsLeft()
{
    DecoderHarness h;
    Offline(h);
    QList<quint64> ended;
    connect(h.decoder, &Decoder::Ended, &h, [&](quint64 run) { ended << run; });
    h.Start(Partial(audioId, audio, audio.size() / 2), audioId, MediaSize(audio));
    QTRY_VERIFY_WITH_TIMEOUT(h.Count("Started") == 1, Timeout(5000));
    h.Start(library, avId, MediaSize(av));
    QCOMPARE(h.decoder->pending.load(), 2);
    QObject context;
    int calls = 0, pendingAtCall = -1;
    h.decoder->StopRun(&context, [&] {
        ++calls;
        pendingAtCall = h.decoder->pending;
    });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, Timeout(10000));
    QCOMPARE(pendingAtCall, 0); // both runs are over
    QTRY_COMPARE_WITH_TIMEOUT(ended, (QList<quint64> {1, 2}), Timeout(5000));
    QCOMPARE(calls, 1);
    QCOMPARE(h.Count("Started"), 1); // the queued run never started
    QVERIFY(!h.decoder->file.isOpen());
    QCOMPARE(h.Count("Error"), 0);

    // The run ends before this thread takes the check queued by the call: that check and the
    // run's Ended both find no run left.
    h.Start(library, avId, MediaSize(av));
    QTRY_VERIFY_WITH_TIMEOUT(h.Count("Started") == 2, Timeout(10000));
    calls = 0;
    h.decoder->StopRun(&context, [&] { ++calls; });
    std::atomic<bool> emitted {false};
    QElapsedTimer clock;
    clock.start();
    while (h.decoder->pending > 0 && clock.elapsed() < Timeout(10000))
        QThread::msleep(5); // no events taken meanwhile
    // Runs on the decoder thread after the run's Ended was emitted (its events posted here).
    {
        const ThreadOrder post;
        QMetaObject::invokeMethod(h.decoder, [&emitted] { emitted = true; });
    }
    while (!emitted && clock.elapsed() < Timeout(20000))
        QThread::msleep(5);
    QVERIFY(emitted);
    QCOMPARE(calls, 0);
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 3);
    QCOMPARE(calls, 1);

    // Nothing runs: told at once. A context gone first is never called.
    calls = 0;
    int dropped = 0;
    {
        QObject gone;
        h.decoder->StopRun(&gone, [&] { ++dropped; });
    }
    h.decoder->StopRun(&context, [&] { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, Timeout(5000));
    QCOMPARE(dropped, 0);
}

QTEST_MAIN(TestDecoder)
#include "tst_decoder.moc"
