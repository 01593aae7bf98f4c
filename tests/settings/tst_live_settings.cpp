// The settings page changing the audio settings while a lesson plays through the real engine
// (its threads, the PulseAudio server of the suite). Its own executable so that the
// ThreadSanitizer run (scripts/sanitize thread) can run it without the whole settings suite,
// whose device listing is slow there.
#include "app/Startup.h"
#include "base/Configs.h"
#include "downloads/SDownloads.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "settings/SSettings.h"
#include "support/EngineMedia.h"
#include "support/Timeouts.h"
#include "window/Win.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The volumes the running graph's "avolume" filter applies, as it reports them to FFmpeg's log
// each time it sets one (the filter's option keeps its first text after a command).
std::mutex volumesLock;
QList<double> volumes;

void CaptureVolume(void* object, int level, const char* format, va_list args)
{
    if (level > AV_LOG_VERBOSE || !object)
        return;
    const AVClass* type = *static_cast<const AVClass**>(object);
    if (!type || !type->item_name || std::strcmp(type->item_name(object), "avolume") != 0)
        return;
    char line[256];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (std::strncmp(line, "volume:", 7) != 0)
        return;
    std::lock_guard<std::mutex> lock(volumesLock);
    volumes << std::atof(line + 7);
}

QList<double> Volumes()
{
    std::lock_guard<std::mutex> lock(volumesLock);
    return volumes;
}

} // namespace

class TestLiveSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<SSettings> page;

    template<typename T> T* Control(const QString& key) { return page->findChild<T*>(key); }

    // The sample rates of this process's playback streams, as the sound server plays them.
    static QList<int> StreamRates()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        if (!pactl.waitForFinished(Timeout(10000)))
            return {};
        const QString mine = QStringLiteral("application.process.id = \"%1\"")
                                 .arg(QCoreApplication::applicationPid());
        // The stream's sample format line, as "s16le 2ch 44100Hz".
        const QRegularExpression sampleFormat(QStringLiteral("\\S+ \\d+ch (\\d+)Hz"));
        QList<int> rates;
        const QString all = QString::fromLocal8Bit(pactl.readAllStandardOutput());
        for (const QString& stream : all.split(QStringLiteral("Sink Input #"))) {
            const QRegularExpressionMatch match = sampleFormat.match(stream);
            if (stream.contains(mine) && match.hasMatch())
                rates << match.captured(1).toInt();
        }
        return rates;
    }

private slots:
    // The audio controls changed over and over while a lesson plays, as a learner trying
    // devices does: the run plays on with the settings it started with (its own copy; the
    // engine's threads never read what the settings page writes): its sound stream keeps its
    // rate, and a volume change, which the run applies at once, doubles only if Amplify Audio
    // was on when the lesson started. The next lesson takes the new ones. Also run under
    // ThreadSanitizer (scripts/sanitize thread), which reports a thread of the engine reading
    // the settings page's strings.
    void audioChangedWhileALessonPlays()
    {
        QVERIFY(Startup::OpenDatabase(dir->filePath(QStringLiteral("zr5.db"))));
        CONFS->Load();
        SDownloads downloads;
        page = std::make_unique<SSettings>(&downloads);
        EngineMedia media(dir->path());
        const QByteArray lesson = media.Lesson(QStringLiteral("a"));
        QVERIFY2(!lesson.isEmpty(), qPrintable(media.Errors()));
        Media played;
        played.contentId = QByteArray::fromHex("0123456789abcdef01234567");
        played.sizes[0] = lesson.size() - 184;
        played.hostMasks[0] = 1;
        QVERIFY(QFile::copy(media.LessonPath(QStringLiteral("a")),
                            dir->filePath(QStringLiteral("0123456789abcdef01234567.zarn"))));
        QComboBox* device = Control<QComboBox>(QStringLiteral("adevice"));
        QComboBox* sample = Control<QComboBox>(QStringLiteral("asample"));
        QComboBox* rate = Control<QComboBox>(QStringLiteral("arate"));
        QCheckBox* amplify = Control<QCheckBox>(QStringLiteral("aamp"));
        QVERIFY(device && sample && rate && amplify);
        rate->setCurrentText(QStringLiteral("Auto"));
        sample->setCurrentText(QStringLiteral("Auto"));

        av_log_set_callback(CaptureVolume);
        Decoder decoder;
        QList<int> seconds;
        int errors = 0, starts = 0;
        connect(&decoder, &Decoder::Playing, this, [&](int s, bool) { seconds << s; });
        connect(&decoder, &Decoder::Started, this, [&] { ++starts; });
        connect(&decoder, &Decoder::Error, this, [&] { ++errors; });
        connect(&decoder, &Decoder::Paint, this, [](AVFrame* frame) { av_frame_free(&frame); });
        decoder.Start(played, 0, Win::RunFor(dir->path(), QStringLiteral("/")));
        QTRY_VERIFY_WITH_TIMEOUT(seconds.contains(1), Timeout(20000));
        const QString first = decoder.audioFormatArgs; // set before Started
        QVERIFY2(!first.contains(QStringLiteral("22050")), qPrintable(first));
        const QList<int> rates = StreamRates();
        QCOMPARE(rates.size(), 1);
        QVERIFY(rates.first() != 22050);
        QVERIFY(!amplify->isChecked());
        QCOMPARE(Volumes(), QList<double> {1.0});

        device->addItem(QStringLiteral("A headset")); // a name the running lesson never takes
        for (int i = 0; i < 41; ++i) { // Amplify Audio ends switched on
            device->setCurrentIndex(i % device->count());
            sample->setCurrentIndex(i % sample->count());
            rate->setCurrentIndex(i % rate->count());
            amplify->click();
            QTest::qWait(25);
        }
        rate->setCurrentText(QStringLiteral("22050"));
        const int reached = seconds.last();
        QTRY_VERIFY_WITH_TIMEOUT(seconds.last() >= reached + 2, Timeout(10000));
        QCOMPARE(errors, 0);
        QCOMPARE(StreamRates(), rates);
        // A volume change makes the run send its volume again: with the amplification it
        // started with (off), not the one switched on since.
        QVERIFY(amplify->isChecked());
        QCOMPARE(int(CONFS->aamp), 1);
        decoder.gain = 0.5;
        decoder.volumeChanged = true;
        QTRY_VERIFY_WITH_TIMEOUT(Volumes().size() == 2, Timeout(5000));
        QCOMPARE(Volumes().last(), 0.5);
        QCOMPARE(errors, 0);

        // The next lesson plays with the settings as they are now.
        decoder.Cancel();
        decoder.player->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(decoder.pending == 0, Timeout(10000));
        decoder.Start(played, 0, Win::RunFor(dir->path(), QStringLiteral("/")));
        QTRY_COMPARE_WITH_TIMEOUT(starts, 2, Timeout(20000));
        QVERIFY2(decoder.audioFormatArgs.contains(QStringLiteral("sample_rates=22050")),
                 qPrintable(decoder.audioFormatArgs));
        decoder.Cancel();
        decoder.player->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(decoder.pending == 0, Timeout(10000));
        QCOMPARE(errors, 0);
        av_log_set_callback(av_log_default_callback);
        page.reset(); // before the download list it was made with
    }
};

QTEST_MAIN(TestLiveSettings)
#include "tst_live_settings.moc"
