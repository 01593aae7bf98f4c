// The frame player's bounded queue: a pause fills it to its bound and blocks the run, a seek
// while paused shows the new first picture without any sound from before it, and a stop
// releases a run blocked in Push.
#include "DecoderHarness.h"
#include "support/EngineMedia.h"
#include "support/Timeouts.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

class TestPlayer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir work;
    QByteArray av;
    const QByteArray avId = QByteArray::fromHex("0000000000000000000000b1");

private slots:
    void initTestCase();
    void pauseFillsQueueAndBlocksRun();
    void stopReleasesBlockedPush();
};

void TestPlayer::initTestCase()
{
    EngineMedia media(work.path());
    av = media.Lesson("av");
    QVERIFY2(!av.isEmpty(), qPrintable(media.Errors()));
    QFile file(work.filePath(QString::fromLatin1(avId.toHex()) + ".zarn"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(av);
}

void TestPlayer::pauseFillsQueueAndBlocksRun()
{
    DecoderHarness h;
    Player* player = h.decoder->player;
    h.Start(work.path(), avId, av.size() - 184);
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 2), Timeout(10000));

    player->Play(false);
    QTRY_COMPARE_WITH_TIMEOUT(player->Count(), Player::Capacity, Timeout(3000));
    const int paints = h.SettledPaints();
    const qint64 audio = player->audioFrames;
    const int positions = h.Count("Playing");
    QTest::qWait(500);
    // The run is blocked in Push: nothing decoded, nothing played, nothing shown.
    QCOMPARE(player->Count(), Player::Capacity);
    QCOMPARE(player->audioFrames.load(), audio);
    QCOMPARE(h.paints, paints);
    QCOMPARE(h.Count("Playing"), positions);

    // A seek while paused shows the new position's first picture and stays paused; no sound
    // from before that picture reaches the device.
    h.Seek(8);
    QTRY_VERIFY_WITH_TIMEOUT(h.paints > paints, Timeout(3000));
    QTRY_VERIFY_WITH_TIMEOUT(h.events.filter("Playing").last().startsWith("Playing 8 1")
                                 || h.events.filter("Playing").last().startsWith("Playing 7 1"),
                             Timeout(3000));
    QTRY_COMPARE_WITH_TIMEOUT(player->Count(), Player::Capacity, Timeout(3000));
    QTest::qWait(300);
    QVERIFY(!player->playing);
    QCOMPARE(player->audioFrames.load(), audio);
    QCOMPARE(h.paints, paints + 1);

    // Resuming continues from there.
    player->Play(true);
    QTRY_VERIFY_WITH_TIMEOUT(player->audioFrames > audio, Timeout(3000));
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 10), Timeout(5000));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

void TestPlayer::stopReleasesBlockedPush()
{
    DecoderHarness h;
    Player* player = h.decoder->player;
    player->running = true; // thread not started: nothing takes frames
    std::atomic<int> pushed {0};
    std::thread run([&] {
        for (int i = 0; i < Player::Capacity + 1; ++i) {
            AVFrame* frame = av_frame_alloc();
            frame->nb_samples = 1024;
            player->Push(frame);
            ++pushed;
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(pushed.load(), Player::Capacity, Timeout(2000));
    QTest::qWait(200);
    QCOMPARE(pushed.load(), Player::Capacity); // blocked on the full queue
    QCOMPARE(player->Count(), Player::Capacity);
    player->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(pushed.load(), Player::Capacity + 1, Timeout(2000));
    run.join();
    QCOMPARE(player->Count(), 0); // the released frame was freed, not queued
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
