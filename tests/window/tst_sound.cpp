// The lesson's sound settings in the real window on the X server, with lessons streamed from
// `quillon serve` on a free loopback port and played by the real engine into a private
// PulseAudio server whose null sink's monitor the test records:
// - "Skip silences" jumps over the silences the course document stores for a lesson (the
//   seconds inside them are never played), shows its notice at the first jump only (its
//   acknowledgement is stored), and the lesson played through with its silences skipped is
//   watched as a whole: stored parts, the course's share and the viewing report alike.
// - "Even out loudness" switched on the settings page while a lesson without a measured gain
//   plays reaches it at once: the same run plays on without a seek or an error, and what the
//   sound server plays grows louder (the speech leveller lifts the quiet lesson).
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "library/Watched.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "settings/SSettings.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/SoundServer.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// The visible notices under `parent` (WDialog children), by their text.
QList<WDialog*> OpenDialogs(QWidget* parent)
{
    QList<WDialog*> open;
    for (WDialog* dialog : parent->findChildren<WDialog*>())
        if (dialog->isVisible())
            open.append(dialog);
    return open;
}

// Level (dBFS, RMS) of the samples [from, to).
double Level(const QVector<float>& samples, qint64 from, qint64 to)
{
    double sum = 0;
    for (qint64 i = qMax<qint64>(0, from); i < qMin<qint64>(to, samples.size()); ++i)
        sum += double(samples[int(i)]) * samples[int(i)];
    return to > from && sum > 0 ? 10 * std::log10(sum / double(to - from)) : -200;
}

} // namespace

class SoundTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    SoundServer sound;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QByteArray gaps, tone; // the lesson with silences (stored), the quiet tone (no gain stored)

    struct Step
    {
        int position;
        bool afterSeek;
    };

    // A window showing `item`'s lesson streamed into an empty folder, positions (to the end,
    // -2) and errors of its runs collected in `steps` / `errors` (made before the window, so they
    // outlive it).
    std::unique_ptr<Win> Window(const QJsonObject& item, const QString& local, QList<Step>* steps,
                                QStringList* errors, WMedia** lesson)
    {
        auto win = std::make_unique<Win>();
        win->resize(900, 560);
        win->show();
        if (!QTest::qWaitForWindowExposed(win.get()))
            return nullptr;
        win->lid = course->lid;
        win->cid = course->cid;
        win->contentPrefix = QStringLiteral("/%1/%2/%3/")
                                 .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                      QString::fromLatin1(course->cid.toHex()));
        win->decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        *lesson = new WMedia(1, item, nullptr, nullptr, QDir(local));
        (*lesson)->setParent(win->side);
        Win* w = win.get();
        connect(w->decoder, &Decoder::Playing, w,
                [w, steps](int position, bool afterSeek, quint64 run) {
                    // Positions up to the end (-2), after which the engine rewinds to the start.
                    if (run == w->opened.run && (position >= 0 || position == -2)
                        && (steps->isEmpty() || steps->last().position != -2))
                        steps->append({position, afterSeek});
                });
        connect(w->decoder, &Decoder::Error, w,
                [errors](int code, int sub, const QString& text, quint64) {
                    errors->append(QStringLiteral("%1/%2 %3").arg(code).arg(sub).arg(text));
                });
        return win;
    }

    QJsonObject Item(const QByteArray& id) const
    {
        for (const QJsonValue& v : course->items)
            if (v.toObject().value(QLatin1String("_id")).toString()
                == QString::fromLatin1(id.toHex()))
                return v.toObject();
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
        sound.Use(); // before the first audio call of this process
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true; // no rate notice over the window
        CONFS->pcont = true;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia engine(data.filePath(QStringLiteral("media")));
        const QByteArray withGaps = engine.Lesson(QStringLiteral("gaps"));
        const QByteArray quiet = engine.Lesson(QStringLiteral("a"));
        QVERIFY2(!withGaps.isEmpty() && !quiet.isEmpty(), qPrintable(engine.Errors()));
        QCOMPARE(engine.Duration(QStringLiteral("gaps")), 23);
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
        gaps = course->AddLesson(QStringLiteral("Gaps"), withGaps.size() - 184, 1, 0, 1, true);
        tone = course->AddLesson(QStringLiteral("Tone"), quiet.size() - 184, 1, 0, 1, true);
        for (int i = 0; i < course->items.size(); ++i) {
            QJsonObject item = course->items[i].toObject();
            if (item.value(QLatin1String("_id")).toString() == QString::fromLatin1(gaps.toHex())) {
                item.insert(QStringLiteral("time"), 23000);
                // As `course make` stores them (milliseconds).
                item.insert(QStringLiteral("sil"),
                            QJsonArray {QJsonArray {3000, 10000}, QJsonArray {13000, 20000}});
            } else {
                item.insert(QStringLiteral("time"), 40000);
            }
            course->items[i] = item;
        }
        QVERIFY(course->Write());
        for (const auto& lesson : {qMakePair(gaps, withGaps), qMakePair(tone, quiet)}) {
            QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(lesson.first));
            QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(served.write(lesson.second), qint64(lesson.second.size()));
        }
    }

    void init()
    {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM watched")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM metas")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM uploads")));
    }

    // Played through with "Skip silences": the jumps, the notice once, the whole lesson watched.
    void skipsStoredSilences()
    {
        CONFS->pskip = true;
        CONFS->pskipseen = false;
        QSqlQuery().exec(QStringLiteral("DELETE FROM configs WHERE key='pskipseen'"));
        QTemporaryDir local;
        QList<Step> steps;
        QStringList errors;
        WMedia* row = nullptr;
        std::unique_ptr<Win> win = Window(Item(gaps), local.path(), &steps, &errors, &row);
        QVERIFY(win);
        win->Start(row);

        // The first jump: from the silence's second second (3-10 s) to just before its end,
        // with the notice.
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= 9, Timeout(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!OpenDialogs(win.get()).isEmpty(), Timeout(5000));
        QCOMPARE(OpenDialogs(win.get()).size(), 1);
        QPushButton* understand = nullptr;
        for (QPushButton* button : OpenDialogs(win.get()).first()->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Understand"))
                understand = button;
        QVERIFY(understand);
        understand->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(CONFS->pskipseen);
        QSqlQuery stored(QStringLiteral("SELECT val FROM configs WHERE key='pskipseen'"));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toInt(), 1);

        // On to the end through the second silence (13-20 s): no notice this time.
        QTRY_VERIFY_WITH_TIMEOUT(!steps.isEmpty() && steps.last().position == -2, Timeout(30000));
        QVERIFY(OpenDialogs(win.get()).isEmpty());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QStringList shown;
        QList<int> jumps;
        if (!steps.isEmpty() && steps.last().position == -2)
            steps.removeLast();
        for (int i = 0; i < steps.size(); ++i) {
            shown
                << QStringLiteral("%1%2").arg(steps[i].position).arg(steps[i].afterSeek ? "*" : "");
            if (steps[i].afterSeek && i > 0)
                jumps << steps[i - 1].position << steps[i].position;
        }
        // Each silence jumped once from its first seconds (the second the jump was asked at,
        // or the one the engine had decoded ahead), landing at the second asked for (9, 19) or
        // the one before it (the seek lands on the packet that holds the target); nothing in
        // between was played.
        QCOMPARE(jumps.size(), 4);
        QVERIFY2(jumps[0] >= 4 && jumps[0] <= 5 && jumps[1] >= 8 && jumps[1] <= 9 && jumps[2] >= 14
                     && jumps[2] <= 15 && jumps[3] >= 18 && jumps[3] <= 19,
                 qPrintable(shown.join(' ')));
        for (const Step& s : steps)
            QVERIFY2(!((s.position > jumps[0] && s.position < jumps[1])
                       || (s.position > jumps[2] && s.position < jumps[3])),
                     qPrintable(shown.join(' ')));
        const int stoppedAt = steps.last().position; // the last second played
        QVERIFY2(stoppedAt >= 22, qPrintable(shown.join(' ')));
        win->Stop(true, false);

        // Watched as a lesson played straight through to its end: one part from the start to
        // the end, the course's share 100 %, a viewing report of one stretch.
        const Watched watched = Watched::Load(course->lid, course->cid, gaps);
        QCOMPARE(watched.spans.size(), 1);
        QCOMPARE(watched.spans.first().start, 0);
        QCOMPARE(watched.spans.first().end, 23);
        QCOMPARE(watched.Share(23), 1.0);
        QCOMPARE(Watched::CourseShare(course->lid, course->cid, QJsonArray {Item(gaps)}), 1.0);
        QSqlQuery report(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
        QVERIFY(report.next());
        const QByteArray body = report.value(0).toByteArray();
        QVERIFY(!report.next());
        // The lesson, then one stretch (two 16-bit numbers) from the start to the stop, as
        // the repeat's report counts it.
        QByteArray stretch = gaps;
        stretch.append(char(0)).append(char(0));
        stretch.append(char(0)).append(char(std::lround(stoppedAt * 0.2)));
        QVERIFY2(body.endsWith(stretch), qPrintable(body.toHex()));
    }

    // "Even out loudness" switched on while a quiet lesson without a gain plays.
    void levelsAPlayingLesson()
    {
        CONFS->alevel = false;
        CONFS->pskip = false;
        QTemporaryDir local;
        QList<Step> steps;
        QStringList errors;
        WMedia* row = nullptr;
        std::unique_ptr<Win> win = Window(Item(tone), local.path(), &steps, &errors, &row);
        QVERIFY(win);
        QVERIFY(win->side->settings);
        auto* box = win->side->settings->findChild<QCheckBox*>(QStringLiteral("alevel"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Even out loudness"));
        QVERIFY(!box->isChecked());

        // What the sound server plays, from its null sink's monitor.
        MonitorRecording heard(sound, local.filePath(QStringLiteral("heard.f32")));
        QVERIFY(heard.Start());

        win->Start(row);
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && win->lastPosition >= 5, Timeout(30000));
        const quint64 run = win->opened.run;
        const int before = steps.size();
        const qint64 switchedAt = heard.Bytes();
        box->click();
        QVERIFY(CONFS->alevel);
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= 13, Timeout(20000));
        const qint64 heardTo = heard.Bytes();
        QVERIFY(heard.Stop(0));

        // The same run played on, second after second, with no seek and no error.
        QCOMPARE(win->opened.run, run);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        for (int i = before; i < steps.size(); ++i) {
            QVERIFY(!steps[i].afterSeek);
            if (i > 0)
                QVERIFY(steps[i].position - steps[i - 1].position <= 1);
        }
        // Louder: the 2 s before the switch against the last 2 s heard (48 kHz, 2 floats).
        const qint64 twoSeconds = 2 * 48000 * 8;
        QVERIFY(switchedAt > twoSeconds && heardTo - switchedAt > 3 * twoSeconds);
        const QVector<float> samples = heard.Samples();
        const double off = Level(samples, switchedAt / 4 - twoSeconds / 4, switchedAt / 4);
        const double on = Level(samples, heardTo / 4 - twoSeconds / 4, heardTo / 4);
        qInfo("heard at %.1f dBFS, then %.1f dBFS with the leveller", off, on);
        QVERIFY2(off > -40, qPrintable(QStringLiteral("heard at %1 dBFS").arg(off)));
        QVERIFY2(on > off + 3, qPrintable(QStringLiteral("%1 dBFS, then %2").arg(off).arg(on)));
        win->Stop(true, false);
        CONFS->alevel = false;
    }
};

QTEST_MAIN(SoundTest)
#include "tst_sound.moc"
