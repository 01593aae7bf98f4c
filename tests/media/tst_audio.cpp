// The audio path: output format normalisation and the filter arguments, as pure functions over
// a table, and as built by a real run for stereo, mono and 5.1 lessons on the PulseAudio sink.
#include "DecoderHarness.h"
#include "media/FilterArgs.h"
#include "support/EngineMedia.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class TestAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputFormat_data();
    void outputFormat();
    void numbersAndSources();
    void runBuildsTheGraph_data();
    void runBuildsTheGraph();
    void missingDeviceUsesDefault();
    void heardFollowsTheSound();

private:
    QTemporaryDir work;
    std::unique_ptr<EngineMedia> media;
    QString Place(const QString& kind, QByteArray* id, int* size);
};

void TestAudio::initTestCase()
{
    media = std::make_unique<EngineMedia>(work.path());
}

void TestAudio::outputFormat_data()
{
    QTest::addColumn<int>("type"); // QAudioFormat::SampleType of the device
    QTest::addColumn<int>("size"); // its sample size
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("bytes"); // sample size after normalisation
    using F = QAudioFormat;
    QTest::newRow("Auto s16") << int(F::SignedInt) << 16 << "Auto" << 0 << false
                              << "sample_rates=44100:sample_fmts=s16:channel_layouts=2c" << 16;
    QTest::newRow("Auto on 24-bit")
        << int(F::SignedInt) << 24 << "Auto" << 0 << false
        << "sample_rates=44100:sample_fmts=s16:channel_layouts=2c" << 16;
    QTest::newRow("Auto unknown") << int(F::Unknown) << 0 << "Auto" << 0 << false
                                  << "sample_rates=44100:sample_fmts=s16:channel_layouts=2c" << 16;
    QTest::newRow("Float") << int(F::SignedInt) << 16 << "Float" << 0 << false
                           << "sample_rates=44100:sample_fmts=flt:channel_layouts=2c" << 32;
    QTest::newRow("Int32") << int(F::Float) << 32 << "Int32" << 0 << false
                           << "sample_rates=44100:sample_fmts=s32:channel_layouts=2c" << 32;
    QTest::newRow("Int16") << int(F::Float) << 32 << "Int16" << 0 << false
                           << "sample_rates=44100:sample_fmts=s16:channel_layouts=2c" << 16;
    QTest::newRow("UInt8") << int(F::SignedInt) << 16 << "UInt8" << 0 << false
                           << "sample_rates=44100:sample_fmts=u8:channel_layouts=2c" << 8;
    QTest::newRow("rate and mono") << int(F::SignedInt) << 16 << "Auto" << 22050 << true
                                   << "sample_rates=22050:sample_fmts=s16:channel_layouts=1c" << 16;
}

void TestAudio::outputFormat()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QString, sample);
    QFETCH(int, rate);
    QFETCH(bool, mono);
    QFETCH(QString, args);
    QFETCH(int, bytes);
    QAudioFormat device;
    device.setSampleRate(44100);
    device.setChannelCount(6);
    device.setSampleType(QAudioFormat::SampleType(type));
    device.setSampleSize(size);
    const QAudioFormat out = FilterArgs::Output(device, 2, sample, rate, mono);
    QCOMPARE(FilterArgs::AudioFormat(out), args);
    QCOMPARE(out.sampleSize(), bytes);
    QCOMPARE(out.codec(), QString("audio/pcm"));
}

void TestAudio::numbersAndSources()
{
    QCOMPARE(FilterArgs::Number(1.0), QString("1"));
    QCOMPARE(FilterArgs::Number(1.0 / 3), QString("0.333333"));
    QCOMPARE(FilterArgs::Number(0.5 * 2), QString("1"));
    QCOMPARE(FilterArgs::AudioSource(44100, "fltp", 0x3f, 1, 1000000),
             QString("sample_rate=44100:sample_fmt=fltp:channel_layout=0x3f:time_base=1/1000000"));
    QCOMPARE(FilterArgs::Scaler(1), QString("bicubic"));
    QCOMPARE(FilterArgs::Scaler(2), QString("bilinear"));
    QCOMPARE(FilterArgs::Scaler(3), QString("neighbor"));
    QCOMPARE(FilterArgs::Scaler(7), QString("bicubic"));
}

QString TestAudio::Place(const QString& kind, QByteArray* id, int* size)
{
    const QByteArray lesson = media->Lesson(kind);
    *id = QByteArray::fromHex("0000000000000000000000c0");
    (*id)[11] = char(0xc0 + kind.size() + kind.at(0).unicode());
    *size = lesson.size() - 184;
    const QString folder = work.filePath("lib-" + kind);
    QDir().mkpath(folder);
    QFile file(folder + "/" + QString::fromLatin1(id->toHex()) + ".zarn");
    file.open(QIODevice::WriteOnly);
    file.write(lesson);
    return lesson.isEmpty() ? QString() : folder;
}

void TestAudio::runBuildsTheGraph_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("format");
    QTest::newRow("stereo") << "a" << false << "Auto"
                            << "channel_layout=0x3"
                            << ":channel_layouts=2c";
    QTest::newRow("mono lesson") << "mono" << false << "Float"
                                 << "channel_layout=0x4"
                                 << "sample_fmts=flt:channel_layouts=1c";
    QTest::newRow("5.1 lesson") << "51" << false << "Int32"
                                << "channel_layout=0x3f"
                                << "sample_fmts=s32:channel_layouts=6c";
    QTest::newRow("mono output") << "51" << true << "Auto"
                                 << "channel_layout=0x3f"
                                 << ":channel_layouts=1c";
}

void TestAudio::runBuildsTheGraph()
{
    QFETCH(QString, kind);
    QFETCH(bool, mono);
    QFETCH(QString, sample);
    QFETCH(QString, layout);
    QFETCH(QString, format);
    QByteArray id;
    int size = 0;
    const QString folder = Place(kind, &id, &size);
    QVERIFY2(!folder.isEmpty(), qPrintable(media->Errors()));
    DecoderHarness h;
    h.settings.mono = mono;
    h.settings.sample = sample;
    h.Start(folder, id, size);
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 1), 10000);
    QVERIFY2(h.decoder->audioSourceArgs.contains(layout), qPrintable(h.decoder->audioSourceArgs));
    QVERIFY2(h.decoder->audioFormatArgs.contains(format), qPrintable(h.decoder->audioFormatArgs));
    QCOMPARE(h.decoder->player->audioFormat.channelCount(),
             mono ? 1 : format.right(2).left(1).toInt());
    QVERIFY(h.decoder->player->audioFrames > 0);
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

void TestAudio::missingDeviceUsesDefault()
{
    QByteArray id;
    int size = 0;
    const QString folder = Place("mono", &id, &size);
    QVERIFY2(!folder.isEmpty(), qPrintable(media->Errors()));
    DecoderHarness h;
    h.settings.device = QStringLiteral("A device that was unplugged");
    h.Start(folder, id, size);
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 1), 10000);
    QCOMPARE(h.decoder->player->audioDevice, QString()); // the default output
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

// What the player says is heard follows the sound the output plays, not the decoder: the decoder
// runs a full queue (most of a second) ahead, and an audio lesson's captions, which followed the
// decoder's second, showed that much early.
void TestAudio::heardFollowsTheSound()
{
    QByteArray id;
    int size = 0;
    const QString folder = Place("a", &id, &size);
    QVERIFY2(!folder.isEmpty(), qPrintable(media->Errors()));
    DecoderHarness h;
    h.Start(folder, id, size);
    const Player* player = h.decoder->player;
    // Once sound flows (the output may hold its first period a while on a loaded machine).
    QTRY_VERIFY_WITH_TIMEOUT(player->heardMs >= 1000, 15000);
    const qint64 start = player->heardMs;
    QElapsedTimer played;
    played.start();
    qint64 latest = start;
    int ahead = 0, samples = 0;
    while (played.elapsed() < 3000) {
        const qint64 heard = player->heardMs;
        const qint64 since = played.elapsed();
        // At the pace of the clock: never faster (a period's slack), behind by no more than a
        // loaded machine's stall.
        QVERIFY2(heard - start <= since + 80 && heard - start >= since - 700,
                 qPrintable(QStringLiteral("%1 ms heard in %2 ms").arg(heard - start).arg(since)));
        QVERIFY(heard >= latest); // onward only
        latest = heard;
        // The decoder's latest second lies ahead of what is heard.
        const QList<int> seconds = h.Values(QStringLiteral("Playing"));
        if (!seconds.isEmpty()) {
            ++samples;
            ahead += qint64(seconds.last()) * 1000 > heard;
        }
        QTest::qWait(10);
    }
    // Mostly ahead: the decoder reports a second when it starts decoding it, so at the start of
    // each second the heard time can still be past the second before.
    QVERIFY2(samples > 50 && ahead > samples / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(ahead).arg(samples)));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

QTEST_MAIN(TestAudio)
#include "tst_audio.moc"
