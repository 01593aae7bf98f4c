// The learner's own progress in the real window: what of a lesson was really played (the
// watched parts on the lesson row, the segment's count, the courses list's share), Continue
// after a restart, and notes at a moment of a lesson. Real packed lessons play from complete
// cache files in the course folder (nothing to fetch, no server), with sound into the
// PulseAudio server of the test's own, over a real database file that outlives each window.
#include "app/Configs.h"
#include "app/Startup.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WMedia.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "library/WSide.h"
#include "library/Watched.h"
#include "media/Decoder.h"
#include "support/EngineMedia.h"
#include "support/SoundServer.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/Win.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Spans = QVector<QPair<int, int>>;

Spans Of(const Watched& watched)
{
    Spans spans;
    for (const Watched::Span& s : watched.spans)
        spans.append({s.start, s.end});
    return spans;
}

} // namespace

Q_DECLARE_METATYPE(Spans)

class ProgressTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    SoundServer sound;
    std::unique_ptr<TestCourse> course;
    QString library; // the course's folder in the library, with complete cache files
    QByteArray first, second, third; // 40-second audio lessons; the third in segment two
    Win* win = nullptr;

    // Opens the course as a course opening does once the server could not be reached: the
    // stored document, the course folder, the page.
    void Open()
    {
        win->lid = course->lid;
        win->cid = course->cid;
        win->courseOpen = true;
        win->CourseFolder(library);
        Win::CourseDocument document;
        document.info = course->info;
        document.items = course->items;
        document.user = course->user;
        win->CourseShow(document);
    }

    // A new window over the same database, as a restart makes it.
    void Restart()
    {
        delete win; // stops the lesson that plays, as the close handling does
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        win = new Win;
        Open();
    }

    WMedia* Row(const QByteArray& id) const { return win->side->course->Lesson(id); }

    bool PlayTo(int seconds)
    {
        return QTest::qWaitFor([&] { return win->playing && win->lastPosition >= seconds; },
                               Timeout(30000));
    }

    static Watched Stored(const QByteArray& lid, const QByteArray& cid, const QByteArray& id)
    {
        return Watched::Load(lid, cid, id);
    }
    Watched Stored(const QByteArray& id) const { return Stored(course->lid, course->cid, id); }

private slots:
    void initTestCase()
    {
        QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
        sound.Use(); // before the first audio call of this process
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia media(data.filePath(QStringLiteral("media")));
        const QByteArray audio = media.Lesson(QStringLiteral("a"));
        QVERIFY2(!audio.isEmpty(), qPrintable(media.Errors()));
        QCOMPARE(media.Duration(QStringLiteral("a")), 40);

        course = std::make_unique<TestCourse>(data.filePath(QStringLiteral("published")));
        course->items.append(QJsonObject {{"type", "seg"}, {"name", "Part one"}, {"stat", 1}});
        first = course->AddLesson(QStringLiteral("First"), audio.size() - 184, 1, 0, 1, true);
        second = course->AddLesson(QStringLiteral("Second"), audio.size() - 184, 1, 0, 1, true);
        course->items.append(QJsonObject {{"type", "seg"}, {"name", "Part two"}, {"stat", 1}});
        third = course->AddLesson(QStringLiteral("Third"), audio.size() - 184, 1, 0, 1, true);
        for (int i = 0; i < course->items.size(); ++i) {
            QJsonObject item = course->items[i].toObject();
            if (item.value(QLatin1String("type")) == QLatin1String("aud"))
                item.insert(QStringLiteral("time"), 40000);
            course->items[i] = item;
        }
        library = data.filePath(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(library));
        for (const QByteArray& id : {first, second, third}) {
            QFile cached(library + QLatin1Char('/') + TestCourse::LessonName(id));
            QVERIFY(cached.open(QIODevice::WriteOnly));
            QCOMPARE(cached.write(audio), qint64(audio.size())); // complete: nothing to fetch
        }
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO licenses (lid, user, info) VALUES (?, ?, '{}')"));
        q.addBindValue(course->lid);
        q.addBindValue(QJsonDocument(course->user).toJson(QJsonDocument::Compact));
        QVERIFY(q.exec());
        q.prepare(QStringLiteral(
            "INSERT INTO courses (lid, cid, data, info, path) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(course->lid);
        q.addBindValue(course->cid);
        q.addBindValue(QJsonDocument(course->items).toJson(QJsonDocument::Compact));
        q.addBindValue(QString::fromUtf8(QJsonDocument(course->info).toJson()));
        q.addBindValue(library);
        QVERIFY(q.exec());
    }

    void init()
    {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM watched")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM metas")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM notes")));
        CONFS->pcont = 1;
        win = new Win;
        Open();
    }

    void cleanup()
    {
        delete win;
        win = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What of a lesson counts as watched after one way of playing it. `before` is stored
    // first; the lesson starts at `from` (the engine resumes only with more than 30 seconds
    // left), plays to `to`, then either stops or seeks to `seek`
    // and plays to `to2`. The stored parts must cover exactly what was heard (a position
    // signal may come a second late, so ends are compared within a second).
    void watchedParts_data()
    {
        QTest::addColumn<Spans>("before");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("seek"); // -1: no seek
        QTest::addColumn<int>("to2");
        QTest::addColumn<Spans>("expected");
        QTest::newRow("played from the start") << Spans {} << 0 << 8 << -1 << 0 << Spans {{0, 8}};
        QTest::newRow("a seek over a part leaves it out")
            << Spans {} << 0 << 7 << 25 << 32 << Spans {{0, 7}, {25, 32}};
        QTest::newRow("a part played again counts once")
            << Spans {{0, 20}} << 0 << 8 << -1 << 0 << Spans {{0, 20}};
        QTest::newRow("played on from a watched part")
            << Spans {{0, 12}} << 6 << 16 << -1 << 0 << Spans {{0, 16}};
        QTest::newRow("under six seconds is not a stretch")
            << Spans {{30, 38}} << 0 << 3 << -1 << 0 << Spans {{30, 38}};
    }
    void watchedParts()
    {
        QFETCH(Spans, before);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, seek);
        QFETCH(int, to2);
        QFETCH(Spans, expected);
        Watched stored;
        for (const auto& span : before)
            stored.Add(span.first, span.second);
        if (!before.isEmpty()) {
            QVERIFY(Watched::Store(course->lid, course->cid, first, stored));
            Restart(); // the page shows what is stored
        }
        win->Start(Row(first), from);
        QVERIFY(PlayTo(to));
        if (seek >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(win->decoder->ready, Timeout(10000));
            win->Jump(seek);
            QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= seek && win->lastPosition < seek + 3,
                                     Timeout(10000));
            QVERIFY(PlayTo(to2));
        }
        win->Stop(false, false);
        const Spans got = Of(Stored(first));
        QStringList shown;
        for (const auto& span : got)
            shown << QStringLiteral("%1-%2").arg(span.first).arg(span.second);
        QVERIFY2(got.size() == expected.size(), qPrintable(shown.join(QLatin1Char(' '))));
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(
                qAbs(got[i].first - expected[i].first) <= 1 && got[i].second >= expected[i].second
                    && got[i].second <= expected[i].second + 1,
                qPrintable(
                    QStringLiteral("span %1: %2-%3").arg(i).arg(got[i].first).arg(got[i].second)));
        }
        // The row shows what is stored, and shows it again after a restart.
        for (int pass = 0; pass < 2; ++pass) {
            WMedia* row = Row(first);
            QVERIFY(row);
            QCOMPARE(Of(row->watched), got);
            QVERIFY(row->watchedBar->isVisibleTo(row));
            QCOMPARE(row->watchedBar->value(), qRound(Stored(first).Seconds(40) * 1000 / 40.0));
            QVERIFY(!row->watchedMark->isVisibleTo(row));
            Restart();
        }
    }

    // While a lesson plays the row follows (at most once a second); from 90 % of the
    // duration on it has the check mark, and its segment counts it.
    void rowFollowsPlayAndCountsAtNinetyPercent()
    {
        WMedia* row = Row(first);
        QVERIFY(row && row->segment);
        QCOMPARE(row->segment->head->count->text(), QStringLiteral("0 of 2 watched"));
        Watched most;
        most.Add(8, 40);
        QVERIFY(Watched::Store(course->lid, course->cid, first, most)); // 80 %: not yet
        Restart();
        row = Row(first);
        QVERIFY(!row->Done());
        win->Start(row, 0);
        QVERIFY(PlayTo(2));
        const QPointer<WMedia> guard = row;
        QTRY_VERIFY_WITH_TIMEOUT(guard->watched.Seconds(40) >= 32 + 5, Timeout(10000)); // live
        QVERIFY(PlayTo(6)); // 0-6 and 8-40: 38 of 40 seconds
        QTRY_VERIFY_WITH_TIMEOUT(guard->watchedMark->isVisibleTo(guard), Timeout(5000));
        QVERIFY(!guard->watchedBar->isVisibleTo(guard));
        QCOMPARE(guard->segment->head->count->text(), QStringLiteral("1 of 2 watched"));
        QVERIFY(guard->Describe().endsWith(QStringLiteral(", Watched")));
        win->Stop(false, false);
        QVERIFY(Stored(first).Done(40));

        // The courses list shows the course's share: 38 of 120 seconds.
        win->side->courses->Fill();
        WCourse* courseRow = win->side->courses->content->findChild<WCourse*>();
        QVERIFY(courseRow);
        QVERIFY(courseRow->shareLabel->isVisibleTo(courseRow));
        const int seconds = Stored(first).Seconds(40);
        QCOMPARE(courseRow->shareLabel->text().mid(1),
                 QStringLiteral("%1 % watched").arg(seconds * 100 / 120));
    }

    // The parts stay when the lesson's file is deleted or fetched again: they are the
    // learner's, not the file's.
    void partsOutliveTheLessonsFile()
    {
        win->Start(Row(second), 0);
        QVERIFY(PlayTo(7));
        win->Stop(false, false);
        const Spans played = Of(Stored(second));
        QCOMPARE(played.size(), 1);
        const QString file = library + QLatin1Char('/') + TestCourse::LessonName(second);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        kept.close();
        win->Remove(Row(second));
        QVERIFY(!QFile::exists(file));
        Restart();
        QCOMPARE(Of(Row(second)->watched), played);
        QFile again(file); // as the download list writes it back
        QVERIFY(again.open(QIODevice::WriteOnly));
        QCOMPARE(again.write(bytes), qint64(bytes.size()));
        again.close();
        Restart();
        QCOMPARE(Of(Row(second)->watched), played);
        QCOMPARE(Of(Stored(second)), played);
    }

    // Continue is hidden until a lesson was played; after a restart it starts the lesson
    // last played at its resume position, through the start a click makes. The courses
    // list's course menu has the same entry.
    void continueAfterRestart()
    {
        QVERIFY(!win->side->course->continueButton->isVisibleTo(win->side->course));
        {
            win->side->courses->Fill();
            WCourse* courseRow = win->side->courses->content->findChild<WCourse*>();
            std::unique_ptr<QMenu> menu(courseRow->BuildMenu());
            QVERIFY(menu->actions().first()->text() != QLatin1String("Continue"));
        }
        win->Start(Row(first), 0);
        QVERIFY(PlayTo(2));
        win->Start(Row(third), 0);
        QVERIFY(PlayTo(9));
        QVERIFY(win->side->course->continueButton->isVisibleTo(win->side->course));
        Restart();
        const int stoppedAt = Win::StoredPosition(third);
        QVERIFY2(stoppedAt >= 9, qPrintable(QString::number(stoppedAt)));
        QPushButton* button = win->side->course->continueButton;
        QVERIFY(button->isVisibleTo(win->side->course));
        QCOMPARE(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(),
                 QStringLiteral("Continue"));
        CONFS->pcont = 0; // a click would start from the beginning; Continue resumes
        button->click();
        QVERIFY(win->current);
        QCOMPARE(win->current->id, third);
        QTRY_VERIFY_WITH_TIMEOUT(win->opened.positioned, Timeout(20000));
        // Where the run really started: the stretch being watched begins there.
        QVERIFY2(qAbs(win->stretchStart - stoppedAt) <= 1,
                 qPrintable(QString::number(win->stretchStart)));
        win->Stop(false, false);

        win->side->courses->Fill();
        WCourse* courseRow = win->side->courses->content->findChild<WCourse*>();
        std::unique_ptr<QMenu> menu(courseRow->BuildMenu());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Continue"));
    }
};

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
