// `quillon play` while the sound server changes under it, on a private PulseAudio server: the
// server killed and started again, stopped and continued, gone for good, and the chosen output
// unplugged. The lesson must go on from where it was with pictures and sound together, or end
// with the audio error; it must never freeze silently. Last, in this process: what the player
// thread of a stopped lesson still says while the next one starts.
#include "DecoderHarness.h"
#include "support/EngineMedia.h"
#include "support/SoundServer.h"
#include "support/Timeouts.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

namespace {

// A running `quillon play` whose output lines are read as they come.
class Playing
{
public:
    Playing(const SoundServer& sound, const QString& folder, const QString& lesson,
            const QStringList& extra)
    {
        process.setProcessEnvironment(sound.Environment());
        process.start(QStringLiteral(QUILLON_TOOL),
                      QStringList {"play"} + extra + QStringList {folder, lesson});
        clock.start();
    }
    ~Playing()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until a line starting with `prefix` has come; false after `ms`.
    bool WaitFor(const QString& prefix, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < Timeout(ms)) {
            Read();
            for (const QString& line : lines)
                if (line.startsWith(prefix))
                    return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
        return false;
    }
    bool Finish(int ms)
    {
        const bool done = process.waitForFinished(Timeout(ms));
        Read();
        elapsed = clock.elapsed();
        return done && process.exitStatus() == QProcess::NormalExit;
    }
    // "Paint count N", printed at the end.
    int Paints() const
    {
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("Paint count ")))
                return line.section(' ', 2, 2).toInt();
        return -1;
    }
    int Count(const QString& prefix) const
    {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return l.startsWith(prefix); }));
    }
    // The positions reported, in order (the end, -2, and the opening, -1, left out).
    QList<int> Seconds() const
    {
        QList<int> out;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("Playing ")) && line.section(' ', 1, 1).toInt() >= 0)
                out.append(line.section(' ', 1, 1).toInt());
        return out;
    }

    QProcess process;
    QStringList lines;
    qint64 elapsed = 0;

private:
    void Read()
    {
        partial += QString::fromUtf8(process.readAllStandardOutput());
        const int end = partial.lastIndexOf('\n');
        if (end < 0)
            return;
        lines += partial.left(end).split('\n', Qt::SkipEmptyParts);
        partial = partial.mid(end + 1);
    }
    QString partial;
    QElapsedTimer clock;
};

} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void outputComesBack_data();
    void outputComesBack();
    void outputGoneForGood();
    void chosenOutputUnplugged();
    void stoppedPlayerKeepsItsRunNumber();

private:
    QTemporaryDir work;
    std::unique_ptr<EngineMedia> media;
    std::unique_ptr<SoundServer> sound;
    QString folder, lesson;
    int duration = 0;
    int frames = 0; // pictures of the lesson
};

void TestSoundServer::initTestCase()
{
    media = std::make_unique<EngineMedia>(work.path());
    QVERIFY2(!media->Lesson("av").isEmpty(), qPrintable(media->Errors()));
    // A course folder holding the lesson under a content identifier, as the player keeps it.
    folder = work.filePath(QStringLiteral("course"));
    lesson = QStringLiteral("5a17e55e0b5e55ed0000a0a1");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(media->LessonPath("av"), folder + '/' + lesson + ".zarn"));
    duration = media->Duration("av");
    sound = std::make_unique<SoundServer>();
    QVERIFY2(sound->Start(), qPrintable(sound->Errors()));

    QProcess probe;
    probe.start(QStringLiteral(QUILLON_TOOL), {"probe", media->LessonPath("av")});
    QVERIFY(probe.waitForFinished(30000));
    const QRegularExpression count(QStringLiteral("video: stream .* (\\d+) packets"));
    const QRegularExpressionMatch match
        = count.match(QString::fromUtf8(probe.readAllStandardOutput()));
    QVERIFY(match.hasMatch());
    frames = match.captured(1).toInt();
    QVERIFY(frames > 100);
}

void TestSoundServer::cleanup()
{
    sound->Pause(false);
    sound->Kill();
    QVERIFY2(sound->Start(), qPrintable(sound->Errors()));
}

void TestSoundServer::outputComesBack_data()
{
    QTest::addColumn<bool>("kill"); // killed and started again, or stopped and continued
    QTest::addColumn<int>("away"); // ms the server is away
    QTest::newRow("server restarted") << true << 3000;
    QTest::newRow("server hung, then goes on")
        << false << 4000; // longer than the 2 s that tell a hang
}

void TestSoundServer::outputComesBack()
{
    QFETCH(bool, kill);
    QFETCH(int, away);
    Playing play(*sound, folder, lesson, {});
    QVERIFY2(play.WaitFor(QStringLiteral("Playing 3 "), 30000), qPrintable(play.lines.join('\n')));
    if (kill)
        sound->Kill();
    else
        QVERIFY(sound->Pause(true));
    // The run notices: the loading ring with its notice, no silent wait.
    QVERIFY2(play.WaitFor(QStringLiteral("Loading 0.000 "), 10000),
             qPrintable(play.lines.join('\n')));
    const QString notice = play.lines.filter(QStringLiteral("Loading 0.000 ")).first();
    QVERIFY2(notice.contains(QStringLiteral("Sound")), qPrintable(notice));
    QTest::qWait(away);
    if (kill)
        QVERIFY2(sound->Start(), qPrintable(sound->Errors()));
    else
        QVERIFY(sound->Pause(false));

    QVERIFY(play.Finish(60000));
    const QString all = play.lines.join('\n');
    QCOMPARE(play.process.exitCode(), 0);
    QVERIFY2(!all.contains(QStringLiteral("Error")), qPrintable(all));
    QVERIFY2(play.lines.contains(QStringLiteral("Loading 1.000")), qPrintable(all));
    QVERIFY2(play.lines.contains(QStringLiteral("Playing -2 0")), qPrintable(all));
    // From the same place: every second once, in order, none skipped; every picture painted.
    QList<int> expected;
    for (int s = 0; s < duration; ++s)
        expected.append(s);
    QCOMPARE(play.Seconds(), expected);
    // A run leaves out a picture now and then when the machine is busy (it keeps in step
    // rather than fall behind), never a stretch: 4 s away would be 100 pictures.
    QVERIFY2(play.Paints() <= frames && play.Paints() >= frames - 15,
             qPrintable(QStringLiteral("%1 of %2 pictures").arg(play.Paints()).arg(frames)));
    // The clock waited for the sound: the run took the lesson plus most of the time away.
    QVERIFY2(play.elapsed >= duration * 1000 + away / 2,
             qPrintable(QStringLiteral("%1 ms").arg(play.elapsed)));
}

void TestSoundServer::outputGoneForGood()
{
    Playing play(*sound, folder, lesson, {"--sound-wait", "1500"});
    QVERIFY(play.WaitFor(QStringLiteral("Playing 2 "), 30000));
    sound->Kill();
    QVERIFY(play.Finish(30000));
    const QString all = play.lines.join('\n');
    QCOMPARE(play.process.exitCode(), 1);
    QVERIFY2(play.Count(QStringLiteral("Error 4 ")) == 1, qPrintable(all));
    QVERIFY2(play.Count(QStringLiteral("Loading 0.000 ")) >= 1, qPrintable(all));
    QVERIFY2(play.Seconds().last() < duration - 1, qPrintable(all)); // it did not run on silently
}

void TestSoundServer::chosenOutputUnplugged()
{
    Playing play(*sound, folder, lesson, {"--device", "second"});
    QVERIFY(play.WaitFor(QStringLiteral("Playing 2 "), 30000));
    QCOMPARE(sound->StreamOutputs(), QStringList {"second"});
    QVERIFY(sound->UnloadSecond());
    // Two seconds played after the notice: the stream has moved to the default output.
    QVERIFY2(play.WaitFor(QStringLiteral("Notice 1"), 10000), qPrintable(play.lines.join('\n')));
    const int at = play.Seconds().last();
    QVERIFY2(at + 2 < duration, qPrintable(play.lines.join('\n')));
    QVERIFY2(play.WaitFor(QStringLiteral("Playing %1 ").arg(at + 2), 30000),
             qPrintable(play.lines.join('\n')));
    QCOMPARE(sound->StreamOutputs(), QStringList {"null"});
    QVERIFY(play.Finish(60000));
    const QString all = play.lines.join('\n');
    QCOMPARE(play.process.exitCode(), 0);
    QCOMPARE(play.Count(QStringLiteral("Notice 1")), 1); // told once
    QVERIFY2(play.lines.contains(QStringLiteral("Playing -2 0")), qPrintable(all));
    QCOMPARE(play.Seconds().size(), duration);

    // Plugged in again: the next lesson plays on it, by its name.
    QVERIFY(sound->LoadSecond());
    Playing next(*sound, folder, lesson, {"--device", "second", "--seconds", "3"});
    QVERIFY(next.WaitFor(QStringLiteral("Playing 1 "), 30000));
    QCOMPARE(sound->StreamOutputs(), QStringList {"second"});
    QVERIFY(next.Finish(30000));
    QCOMPARE(next.Count(QStringLiteral("Notice")), 0);
}

void TestSoundServer::stoppedPlayerKeepsItsRunNumber()
{
    // The sound server goes away while a lesson plays: its player thread waits for it with the
    // "Sound Lost." ring. The learner opens the next lesson meanwhile, and the server comes
    // back just as the old thread gives up: the ring's end it still reports carries the old
    // run's number (the window drops it), not the new run's (where it would hide the new
    // lesson's ring). The thread is held inside its report here (a direct connection runs on
    // the player thread) until the next lesson had the time to begin.
    sound->Use(); // this process's first sound: from here on it plays on the private server
    DecoderHarness h;
    std::mutex lock;
    QList<QPair<double, quint64>> said; // the player thread's Loading: progress, run
    std::atomic<bool> holding {false}, release {false};
    struct Release // also when a check fails: the decoder cannot end before
    {
        std::atomic<bool>& release;
        ~Release() { release = true; }
    } releaseAtEnd {release};
    connect(
        h.decoder, &Decoder::Loading, h.decoder,
        [&](double progress, const QString& text, quint64 run) {
            if (QThread::currentThread() != h.decoder->player)
                return;
            {
                const std::lock_guard<std::mutex> guard(lock);
                said.append({progress, run});
            }
            if (!text.isEmpty() && !holding.exchange(true))
                while (!release)
                    QThread::msleep(5);
        },
        Qt::DirectConnection);
    const QByteArray id = QByteArray::fromHex(lesson.toLatin1());
    const int size = static_cast<int>(QFileInfo(media->LessonPath("av")).size()) - 184;
    h.Start(folder, id, size);
    QTRY_VERIFY_WITH_TIMEOUT(h.Has("Playing", 2), Timeout(30000));
    const quint64 first = h.decoder->run;
    sound->Kill();
    QTRY_VERIFY_WITH_TIMEOUT(holding, Timeout(10000));
    QVERIFY2(sound->Start(), qPrintable(sound->Errors()));
    // The window opens the next lesson: the run is cancelled without waiting, the next queued.
    h.decoder->Cancel();
    h.decoder->player->Stop();
    const int from = h.events.size();
    h.Start(folder, id, size);
    QElapsedTimer clock;
    clock.start();
    while (h.decoder->run == first && clock.elapsed() < 1000)
        QTest::qWait(10);
    release = true;
    const auto playsOn = [&h, from] {
        for (int i = from; i < h.events.size(); ++i)
            if (h.events[i] == QLatin1String("Playing 1 0"))
                return true;
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(playsOn(), qPrintable(h.events.join(", ")), Timeout(30000));
    QVERIFY(h.Stop());
    const std::lock_guard<std::mutex> guard(lock);
    QVERIFY(said.size() >= 2); // the ring shown, and its end once the server was back
    for (const auto& [progress, run] : said)
        QVERIFY2(
            run == first,
            qPrintable(
                QStringLiteral("Loading %1 of run %2, not %3").arg(progress).arg(run).arg(first)));
    QCOMPARE(h.Count("Error"), 0);
}

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_sound_server.moc"
