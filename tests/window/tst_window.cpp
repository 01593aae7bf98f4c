// The main window: key table and its bounds, full screen keys, seeks, the narrow-window rule,
// the rate notice, what stopping a lesson stores (resume position, viewing report), and the
// window going away while a lesson streams from the real `quillon serve`.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/Player.h"
#include "player/LTime.h"
#include "player/VView.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WHead.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QDataStream>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

namespace {
const QByteArray LessonId = QByteArray::fromHex("5157a11e0b5e4a1a6e5d2c99");

WMedia* Lesson(const QDir& folder, int duration = 600)
{
    const QJsonObject item
        = QJsonDocument::fromJson(
              QStringLiteral(R"({"_id": "%1", "name": "First Lesson", "type": "vid", "time": %2,
                           "size": [1000, 0], "cdn": [1, 0],
                           "items": [{"name": "Start", "time": 0}, {"name": "Later", "time": 60}]})")
                  .arg(QString::fromLatin1(LessonId.toHex()))
                  .arg(duration * 1000) // milliseconds in the document
                  .toUtf8())
              .object();
    return new WMedia(1, item, nullptr, nullptr, folder);
}

int StoredPosition(const QByteArray& id = LessonId)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

QList<QByteArray> Uploads()
{
    QList<QByteArray> rows;
    QSqlQuery query(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
    while (query.next())
        rows.append(query.value(0).toByteArray());
    return rows;
}

// Plays whole seconds from `from` to `to`; the first one arrives right after a seek if asked.
void Play(Win& win, int from, int to, bool afterSeek = false)
{
    for (int t = from; t <= to; ++t)
        win.Playing(t, afterSeek && t == from);
}
} // namespace

class WindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QTemporaryDir work;
    QByteArray video; // a packed lesson of EngineMedia, made by the first test that plays

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true; // the rate notice has its own test
    }

    void init()
    {
        QSqlQuery().exec(QStringLiteral("DELETE FROM metas"));
        QSqlQuery().exec(QStringLiteral("DELETE FROM uploads"));
        CONFS->prate = 5;
        CONFS->pgain = 50;
        CONFS->pcont = true;
    }

    void keysStopAtTheSliderBounds_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("gainAfter");
        QTest::addColumn<int>("rateAfter");
        QTest::addColumn<QString>("label");
        QTest::newRow("Up") << int(Qt::Key_Up) << 50 << 5 << 51 << 5 << "1.0x";
        QTest::newRow("Up at 100") << int(Qt::Key_Up) << 100 << 5 << 100 << 5 << "1.0x";
        QTest::newRow("Down") << int(Qt::Key_Down) << 50 << 5 << 49 << 5 << "1.0x";
        QTest::newRow("Down at 0") << int(Qt::Key_Down) << 0 << 5 << 0 << 5 << "1.0x";
        QTest::newRow("]") << int(Qt::Key_BracketRight) << 50 << 5 << 50 << 6 << "1.1x";
        QTest::newRow("] at 4.0x") << int(Qt::Key_BracketRight) << 50 << 35 << 50 << 35 << "4.0x";
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << 50 << 5 << 50 << 4 << "0.9x";
        QTest::newRow("[ at 0.5x") << int(Qt::Key_BracketLeft) << 50 << 0 << 50 << 0 << "0.5x";
    }

    void keysStopAtTheSliderBounds()
    {
        QFETCH(int, key);
        QFETCH(int, gain);
        QFETCH(int, rate);
        QFETCH(int, gainAfter);
        QFETCH(int, rateAfter);
        QFETCH(QString, label);
        CONFS->pgain = gain;
        CONFS->prate = rate;
        Win win;
        QTest::keyClick(&win, Qt::Key(key));
        QCOMPARE(win.area->foot->gain->slider->value(), gainAfter);
        QCOMPARE(win.area->foot->rate->slider->value(), rateAfter);
        QCOMPARE(int(CONFS->pgain), gainAfter);
        QCOMPARE(int(CONFS->prate), rateAfter);
        QCOMPARE(win.decoder->gain.load(), gainAfter * 0.01);
        QCOMPARE(win.decoder->rate.load(), 0.5 + 0.1 * rateAfter);
        QCOMPARE(win.area->foot->rate->label->text(), label);
    }

    void escapeLeavesAndReturnTogglesFullScreen()
    {
        Win win;
        QTest::keyClick(&win, Qt::Key_Escape);
        QVERIFY(!win.isFullScreen());
        QTest::keyClick(&win, Qt::Key_Return);
        QVERIFY(win.isFullScreen());
        QVERIFY(win.area->head->isHidden() == false);
        QTest::keyClick(&win, Qt::Key_Return);
        QVERIFY(!win.isFullScreen());
        QTest::keyClick(&win, Qt::Key_Enter);
        QVERIFY(win.isFullScreen());
        QTest::keyClick(&win, Qt::Key_Escape);
        QVERIFY(!win.isFullScreen());
    }

    void stepsNearTheEnds()
    {
        Win win;
        Decoder* decoder = win.decoder;
        decoder->ready = true; // a lesson is open, 300 s playable
        decoder->maxPlayable = 300;

        win.lastPosition = 4;
        QTest::keyClick(&win, Qt::Key_Left);
        QVERIFY(decoder->seekRequested);
        QCOMPARE(decoder->seekTarget.load(), -6); // clamped by the decoder
        QCOMPARE(decoder->seekFlags.load(), 1);

        QTest::keyClick(&win, Qt::Key_Right); // a seek is running: dropped
        QCOMPARE(decoder->seekTarget.load(), -6);

        decoder->seekRequested = false;
        win.lastPosition = 295;
        QTest::keyClick(&win, Qt::Key_Right);
        QVERIFY(!decoder->seekRequested); // beyond the playable time
        QCOMPARE(decoder->seekTarget.load(), 305);

        win.lastPosition = 100;
        QTest::keyClick(&win, Qt::Key_Right);
        QVERIFY(decoder->seekRequested);
        QCOMPARE(decoder->seekTarget.load(), 110);
        QCOMPARE(decoder->seekFlags.load(), 16);

        // A step of any size stays beyond the end (dropped), never wrapped round to the start.
        decoder->seekRequested = false;
        win.Step(std::numeric_limits<int>::max());
        QVERIFY(!decoder->seekRequested);
        QCOMPARE(decoder->seekTarget.load(), std::numeric_limits<int>::max());

        decoder->seekRequested = false;
        win.Jump(42);
        QCOMPARE(decoder->seekTarget.load(), 42);
        QCOMPARE(decoder->seekFlags.load(), 0);

        decoder->seekRequested = false;
        decoder->ready = false; // no lesson open: nothing is asked
        win.Jump(7);
        QCOMPARE(decoder->seekTarget.load(), 42);
        decoder->maxPlayable = -1;
    }

    void narrowWindowPutsTheSidePanelBelow()
    {
        Win win;
        auto cell = [&] {
            int row, column, rows, columns;
            win.grid->getItemPosition(win.grid->indexOf(win.side), &row, &column, &rows, &columns);
            return QPoint(column, row);
        };
        auto iconIs = [&](const QIcon& icon) {
            return win.area->foot->sideButton->icon().cacheKey() == icon.cacheKey()
                && win.area->sideButton->icon().cacheKey() == icon.cacheKey();
        };
        // Beside the player area, after the transcript's column.
        QCOMPARE(cell(), QPoint(2, 0));
        QVERIFY(iconIs(win.area->sideOnIcon));
        QCOMPARE(win.side->maximumWidth(), 350);

        win.resize(650, 600);
        QCOMPARE(win.narrow, 1);
        QCOMPARE(cell(), QPoint(0, 2));
        QVERIFY(iconIs(win.area->sideOnVIcon));
        QCOMPARE(win.side->maximumWidth(), QWIDGETSIZE_MAX);

        win.resize(651, 600);
        QCOMPARE(cell(), QPoint(2, 0));
        QVERIFY(iconIs(win.area->sideOnIcon));

        win.SideTog();
        QVERIFY(win.side->isHidden());
        QVERIFY(iconIs(win.area->sideIcon));
        win.SideTog();
        QVERIFY(iconIs(win.area->sideOnIcon));

        // The first decision always applies, also when it is "narrow".
        win.resize(640, 600);
        win.narrow = -1;
        win.Narrow();
        QCOMPARE(cell(), QPoint(0, 2));
        QCOMPARE(win.grip->pos(), QPoint(win.width() - 16, win.height() - 16));
    }

    void rateNoticeUntilUnderstood()
    {
        CONFS->pratea = false;
        CONFS->prate = 10;
        {
            Win win;
            auto notices = [&] { return win.findChildren<WDialog*>(); };
            QCOMPARE(notices().size(), 1); // shown at start-up for a stored rate above 1.0x
            QCOMPARE(win.area->foot->rate->label->text(), QStringLiteral("1.5x"));

            QTest::keyClick(notices().first(), Qt::Key_Escape);
            QTRY_COMPARE(notices().size(), 0);
            QVERIFY(!CONFS->pratea);
            QTest::keyClick(&win, Qt::Key_BracketRight);
            QCOMPARE(notices().size(), 1); // back at the next raise
            QTest::keyClick(&win, Qt::Key_BracketRight);
            QCOMPARE(notices().size(), 1); // one notice, however far the rate goes

            QPushButton* understand = notices().first()->findChild<QPushButton*>();
            QVERIFY(understand);
            understand->click();
            QVERIFY(CONFS->pratea);
            QCOMPARE(QSqlQuery(QStringLiteral("SELECT val FROM configs WHERE key='pratea'")).next(),
                     true);
            QTRY_COMPARE(notices().size(), 0);
            QTest::keyClick(&win, Qt::Key_BracketRight);
            QCOMPARE(notices().size(), 0);
        }
        CONFS->pratea = true;
    }

    void stopStoresPositionAndReportsWatchedStretches_data()
    {
        QTest::addColumn<QString>("plan"); // "from-to" runs; "s" before a run = after a seek
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("intervals");
        QTest::newRow("watched 0 to 40") << "0-40" << 40 << QList<int> {0, 8};
        QTest::newRow("seek at 100 to 300, stop at 320")
            << "0-100 s300-320" << 320 << QList<int> {0, 20, 60, 64};
        QTest::newRow("a stretch under 6 s leaves nothing")
            << "0-10 s100-104 s200-210" << 210 << QList<int> {0, 2, 40, 42};
        QTest::newRow("under 6 s in all") << "0-5" << 5 << QList<int> {};
    }

    void stopStoresPositionAndReportsWatchedStretches()
    {
        QFETCH(QString, plan);
        QFETCH(int, stored);
        QFETCH(QList<int>, intervals);
        QTemporaryDir course;
        Win win;
        WMedia* lesson = Lesson(QDir(course.path()));
        lesson->setParent(&win);
        win.Open(lesson);
        for (const QString& run : plan.split(' ')) {
            const bool seek = run.startsWith('s');
            const QStringList ends = run.mid(seek ? 1 : 0).split('-');
            Play(win, ends[0].toInt(), ends[1].toInt(), seek);
        }
        win.Stop(true, false);

        QCOMPARE(StoredPosition(), stored);
        QVERIFY(!win.current);
        QVERIFY(win.views.isEmpty());
        QCOMPARE(win.lastPosition, 0);
        QCOMPARE(win.area->foot->slider->value(), 0);

        const QList<QByteArray> rows = Uploads();
        if (intervals.isEmpty()) {
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(rows.size(), 1);
        QByteArray expected;
        expected.append(char(110)).append(char(2)); // viewing report, format 2, no course open
        expected.append(LessonId);
        for (int value : intervals)
            expected.append(char(value >> 8)).append(char(value & 0xFF)); // big-endian
        QCOMPARE(rows.first(), expected);
    }

    void resumeOnlyWhenContinuing()
    {
        QTemporaryDir course;
        Win win;
        WMedia* lesson = Lesson(QDir(course.path()));
        lesson->setParent(&win);
        QCOMPARE(win.Resume(lesson), 0); // no row
        QSqlQuery store;
        store.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
        store.addBindValue(LessonId);
        store.addBindValue(77);
        QVERIFY(store.exec());
        QCOMPARE(win.Resume(lesson), 77);
        CONFS->pcont = false;
        QCOMPARE(win.Resume(lesson), 0);

        // Off, the position is still stored at the stop.
        win.Open(lesson);
        Play(win, 0, 12);
        win.Stop(true, false);
        QCOMPARE(StoredPosition(), 12);
    }

    void startedFillsTheFooter()
    {
        QTemporaryDir course;
        Win win;
        WMedia* lesson = Lesson(QDir(course.path()), 300);
        lesson->setParent(&win);
        win.Open(lesson);
        win.Started(640, 360);
        WFoot* foot = win.area->foot;
        QCOMPARE(foot->slider->maximum(), 300);
        QCOMPARE(foot->slider->downloaded, 0.0);
        QVERIFY(foot->title->text().contains(QStringLiteral("First Lesson")));
        QCOMPARE(foot->time->text(), QStringLiteral("0:00/5:00"));
        win.Downloading(150);
        QCOMPARE(foot->slider->downloaded, 0.5);
        win.Playing(65, false);
        QCOMPARE(foot->time->text(), QStringLiteral("1:05/5:00"));
        QCOMPARE(foot->slider->value(), 65);
        QVERIFY(!foot->chapterLabel->isHidden());
        QVERIFY(foot->chapterLabel->text().contains(QStringLiteral("Later")));
        win.Stop(true, false);
    }

    void deletingThePlayingWindowStopsPlayback_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("right after the start, the run still queued") << 0;
        QTest::newRow("after seconds of playing, still downloading") << 7;
    }

    // Deleted without its close handling while a lesson streams and plays (an embedding, or a
    // quit with the window still playing): the run must end before the lesson and the player
    // area it reports to go, the engine's threads must end with the window, and the position
    // and the viewing report must be stored as a stop stores them.
    void deletingThePlayingWindowStopsPlayback()
    {
        QFETCH(int, seconds);
        if (video.isEmpty()) {
            QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("media"))));
            EngineMedia engine(work.filePath(QStringLiteral("media")));
            video = engine.Lesson(QStringLiteral("av"));
            QVERIFY2(video.size() > 1048576, qPrintable(engine.Errors()));
        }
        ServeProcess server;
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        TestCourse course(server.Root() + QStringLiteral("/c1"));
        const QByteArray id = course.AddLesson(QStringLiteral("Video"), video.size() - 184);
        QVERIFY(course.Write());
        QFile served(course.folder + QLatin1Char('/') + TestCourse::LessonName(id));
        QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(served.write(video), qint64(video.size()));
        served.close();
        // A little faster than the lesson plays: the download is still under way at the end.
        QVERIFY(server.SetFaults({QJsonObject {{QStringLiteral("rate"), 300000}}}));

        QTemporaryDir local;
        auto* win = new Win;
        win->contentPrefix = QStringLiteral("/%1/%2/%3/")
                                 .arg(QString::fromLatin1(course.lid.toHex()), course.access,
                                      QString::fromLatin1(course.cid.toHex()));
        win->decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        // As the course page's rows: owned by the window's widgets, gone with them.
        auto* lesson
            = new WMedia(1, course.items.first().toObject(), nullptr, nullptr, QDir(local.path()));
        lesson->setParent(win->side);
        win->Start(lesson);
        if (seconds > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= seconds, 60000);
            QVERIFY(!win->decoder->stop);
        }

        const QPointer<Decoder> decoder = win->decoder;
        const QPointer<Player> player = win->decoder->player;
        const QPointer<Downloader> downloader = win->decoder->downloader;
        const int position = win->lastPosition;
        delete win;
        // Late signals of the engine would reach deleted receivers here.
        QTest::qWait(1000);

        for (QThread* thread : std::initializer_list<QThread*> {decoder, player, downloader})
            QVERIFY(!thread || thread->isFinished());
        // Left before its first played second, the lesson keeps what it had stored (nothing).
        QCOMPARE(StoredPosition(id), seconds > 0 ? position : -1);
        const QList<QByteArray> rows = Uploads();
        QCOMPARE(rows.size(), seconds > 5 ? 1 : 0); // stretches under 6 s are not reported
        if (!rows.isEmpty())
            QVERIFY(rows.first().mid(2, 12) == id); // the viewing report of this lesson
    }

    // The surface is made when a course opens; a lesson's frames are made for that surface,
    // even when the setting changed since (the OpenGL surface takes YUV frames of the video's
    // size, the software one RGB frames of its own size: either kind on the other shows
    // nothing).
    void framesAreMadeForTheSurfaceShowingThem()
    {
        if (video.isEmpty()) {
            QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("media"))));
            EngineMedia engine(work.filePath(QStringLiteral("media")));
            video = engine.Lesson(QStringLiteral("av"));
            QVERIFY2(video.size() > 1048576, qPrintable(engine.Errors()));
        }
        QTemporaryDir local;
        TestCourse course(work.filePath(QStringLiteral("surface")));
        const QByteArray id = course.AddLesson(QStringLiteral("Video"), video.size() - 184);
        QFile cached(local.filePath(TestCourse::LessonName(id)));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        QCOMPARE(cached.write(video), qint64(video.size())); // complete: nothing to fetch
        cached.close();

        CONFS->vgpu = false;
        Win win;
        win.area->Surface(); // as a course opening makes it
        QVERIFY(!win.area->surfaceGpu);
        CONFS->vgpu = true; // switched on in the settings page afterwards
        auto* lesson
            = new WMedia(1, course.items.first().toObject(), nullptr, nullptr, QDir(local.path()));
        lesson->setParent(win.side);
        win.Start(lesson);
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= 1, 30000);
        CONFS->vgpu = false;
        // The run scales and converts for the software surface.
        QVERIFY(win.decoder->ready);
        QVERIFY2(win.decoder->videoScaleArgs.startsWith(QLatin1String("w=")),
                 qPrintable(win.decoder->videoScaleArgs));
        win.Stop(true, false);
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
