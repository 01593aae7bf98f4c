// The A-B repeat in the real window on the X server: a lesson streamed from `quillon serve` on a
// free loopback port, played by the real engine with sound into the test's PulseAudio server.
// The repeat is marked with its key and its footer button, returns to its start again and
// again (through a pause and a rate change), plays on once cleared, ends with the lesson, and
// the viewing report holds the repeated passage once. The engine keeps the rate set while the
// repeat runs across its jumps, measured in media seconds per wall second.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "player/WFoot.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "widgets/BButton.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

class RepeatTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QByteArray id; // the 12-second lesson's

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true; // no rate notice over the window
        CONFS->pcont = true;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia engine(data.filePath(QStringLiteral("media")));
        const QByteArray video = engine.Lesson(QStringLiteral("av"));
        QVERIFY2(video.size() > 1048576, qPrintable(engine.Errors()));
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
        id = course->AddLesson(QStringLiteral("Video"), video.size() - 184);
        QVERIFY(course->Write());
        QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(id));
        QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(served.write(video), qint64(video.size()));
    }

    void init()
    {
        QSqlQuery().exec(QStringLiteral("DELETE FROM metas"));
        QSqlQuery().exec(QStringLiteral("DELETE FROM uploads"));
        CONFS->prate = 5;
    }

    void repeatLoopsUntilCleared_data()
    {
        QTest::addColumn<int>("rateStep"); // set once the repeat runs
        QTest::addColumn<bool>("escape"); // cleared by Escape, else by a third press
        QTest::newRow("rate 1.0x, cleared by a third press") << 5 << false;
        QTest::newRow("rate 2.0x, cleared by Escape") << 15 << true;
    }

    void repeatLoopsUntilCleared()
    {
        QFETCH(int, rateStep);
        QFETCH(bool, escape);
        QTemporaryDir local; // the lesson streams anew into an empty course folder
        // Every position the window is given, in order (after its own handler has run); made
        // before the window, so it outlives the window's last signals.
        struct Step
        {
            int position;
            bool afterSeek;
            qint64 ms; // wall time at which the window was given it
        };
        QList<Step> steps;
        QElapsedTimer wall;
        wall.start();
        Win win;
        win.resize(900, 560);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        win.contentPrefix = QStringLiteral("/%1/%2/%3/")
                                .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                     QString::fromLatin1(course->cid.toHex()));
        win.decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        auto* lesson
            = new WMedia(1, course->items.first().toObject(), nullptr, nullptr, QDir(local.path()));
        lesson->setParent(win.side);

        connect(win.decoder, &Decoder::Playing, &win,
                [&](int position, bool afterSeek, quint64 run) {
                    if (run == win.opened.run && position >= 0)
                        steps.append({position, afterSeek, wall.elapsed()});
                });

        WFoot* foot = win.area->foot;
        win.Start(lesson);
        QTRY_VERIFY_WITH_TIMEOUT(win.playing && win.lastPosition >= 1, Timeout(30000));

        // Start by the key, end by the footer button.
        QCOMPARE(foot->repeatButton->accessibleName(), QStringLiteral("Set Repeat Start"));
        QTest::keyClick(&win, Qt::Key_L);
        const int start = win.opened.repeatStart;
        QVERIFY(start >= 1);
        QCOMPARE(foot->slider->repeatStart, start);
        QCOMPARE(foot->slider->repeatEnd, -1);
        QCOMPARE(foot->repeatButton->accessibleName(), QStringLiteral("Set Repeat End"));
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= start + 6, Timeout(15000));
        const int marked = steps.size();
        QTest::mouseClick(foot->repeatButton, Qt::LeftButton);
        const int end = win.opened.repeatEnd;
        QVERIFY2(end >= start + 6 && end <= 9, qPrintable(QString::number(end)));
        QCOMPARE(foot->slider->repeatStart, start);
        QCOMPARE(foot->slider->repeatEnd, end);
        QCOMPARE(foot->repeatButton->accessibleName(), QStringLiteral("Clear Repeat"));
        QVERIFY(foot->repeatButton->accessibleDescription().contains(QStringLiteral("0:0")));
        foot->rate->slider->setValue(rateStep);

        // Returns to the start: the first positions after the repeat's jumps back.
        auto isReturn = [&](int i) { return steps[i].afterSeek && steps[i].position <= start; };
        auto returns = [&] {
            int count = 0;
            for (int i = marked; i < steps.size(); ++i)
                count += isReturn(i);
            return count;
        };
        // Marked at the end, the first return comes at once; one pause in the second round.
        QTRY_VERIFY_WITH_TIMEOUT(returns() >= 1, Timeout(5000));
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= start + 2 && returns() == 1, Timeout(10000));
        win.PlayToggle();
        QVERIFY(!win.playing);
        QTest::qWait(1500);
        const int paused = win.lastPosition;
        QTest::qWait(1500);
        QCOMPARE(win.lastPosition, paused); // holds still: the decoder waits for the player
        QCOMPARE(win.opened.repeatStart, start);
        QCOMPARE(win.opened.repeatEnd, end);
        win.PlayToggle();
        QVERIFY(win.playing);
        QTRY_VERIFY_WITH_TIMEOUT(returns() >= 4, Timeout(rateStep == 5 ? 50000 : 30000));
        QCOMPARE(win.opened.repeatStart, start);

        // The engine plays at the rate across the jumps: media seconds per wall second over the
        // rounds after the pause (from the second return on), each measured from the second
        // position after its return (the engine decodes ahead of the sound right after a jump)
        // to the last one before the next.
        int media = 0;
        qint64 ms = 0;
        int returnsSeen = 0;
        for (int i = marked; i < steps.size(); ++i) {
            if (!isReturn(i) || ++returnsSeen < 2)
                continue;
            int last = i + 1;
            while (last + 1 < steps.size() && !steps[last + 1].afterSeek)
                ++last;
            if (last + 1 >= steps.size() || last - (i + 1) < 2)
                continue; // the round still plays, or too short to measure
            media += steps[last].position - steps[i + 1].position;
            ms += steps[last].ms - steps[i + 1].ms;
        }
        QVERIFY2(ms >= 1000, qPrintable(QStringLiteral("%1 ms measured").arg(ms)));
        const double speed = media * 1000.0 / ms;
        const double rate = rateStep == 5 ? 1.0 : 2.0;
        qInfo("the passage played at %.2fx (%d s in %lld ms), set %.1fx", speed, media, qint64(ms),
              rate);
        QVERIFY2(speed > rate * 0.75 && speed < rate * 1.3,
                 qPrintable(QStringLiteral("played %1 s of the passage in %2 ms: %3x, set %4x")
                                .arg(media)
                                .arg(ms)
                                .arg(speed, 0, 'f', 2)
                                .arg(rate)));
        // Never on past the end: at most the second the engine decodes ahead of the sound.
        for (int i = marked; i < steps.size(); ++i)
            QVERIFY2(steps[i].position <= end + 1,
                     qPrintable(QStringLiteral("played %1 with the end at %2")
                                    .arg(steps[i].position)
                                    .arg(end)));

        QTest::keyClick(&win, escape ? Qt::Key_Escape : Qt::Key_L);
        QCOMPARE(win.opened.repeatStart, -1);
        QCOMPARE(win.opened.repeatEnd, -1);
        QCOMPARE(foot->slider->repeatStart, -1);
        QCOMPARE(foot->repeatButton->accessibleName(), QStringLiteral("Set Repeat Start"));
        const int cleared = returns();
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= end + 2, Timeout(20000)); // plays on
        QVERIFY(returns() <= cleared + 1); // at most the jump already on its way
        QVERIFY(returns() >= 3);

        // A marked start ends with the lesson too.
        QTest::keyClick(&win, Qt::Key_L);
        QVERIFY(foot->slider->repeatStart >= 0);
        const int stoppedAt = win.lastPosition;
        win.Stop(true, false);
        QCOMPARE(win.opened.repeatStart, -1);
        QCOMPARE(foot->slider->repeatStart, -1);
        QCOMPARE(foot->slider->repeatEnd, -1);
        QCOMPARE(foot->repeatButton->accessibleName(), QStringLiteral("Set Repeat Start"));

        // One stretch from the first second to the stop: each repeat of the passage and the
        // play on after it are held in the stretch that first covered it.
        QSqlQuery query(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
        QVERIFY(query.next());
        const QByteArray report = query.value(0).toByteArray();
        QVERIFY(!query.next());
        QByteArray expected;
        expected.append(char(110)).append(char(2)).append(id); // viewing report, no course open
        expected.append(char(0)).append(char(0));
        expected.append(char(0)).append(char(std::lround(stoppedAt * 0.2)));
        QCOMPARE(report.toHex(), expected.toHex());
    }
};

QTEST_MAIN(RepeatTest)
#include "tst_repeat.moc"
