// The open lesson's progress without a window, on a real database file: the stretches a run's
// positions make (seeks, the 6 s rule, the repeat's merge), the exact bytes of the viewing
// report and its upload record, the resume point and watched parts going round the database,
// checkpoints and the stop, and what the next start queues when the program died in between.
#include "library/LessonProgress.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QByteArray Lesson(12, '\x0a');
const QByteArray Owner(12, '\x01');
const QByteArray Course(12, '\x02');
const QByteArray Exam(12, '\x0e');

// A run's positions: runs "from-to" of whole seconds, separated by spaces; "s" before a run
// marks its first second as landed after a seek, "r" after the repeat's jump back.
void Play(LessonProgress& progress, const QString& plan)
{
    for (const QString& run : plan.split(' ')) {
        const bool seek = run.startsWith('s') || run.startsWith('r');
        const bool repeats = run.startsWith('r');
        const QStringList ends = run.mid(seek ? 1 : 0).split('-');
        for (int t = ends[0].toInt(); t <= ends[1].toInt(); ++t)
            progress.Played(t, seek && t == ends[0].toInt(), repeats);
    }
}

// The report as the server reads it, written out byte by byte: the lesson's id, then each
// stretch's ends in units of 5 s as 16-bit big-endian numbers.
QByteArray Report(const QList<int>& units)
{
    if (units.isEmpty())
        return QByteArray();
    QByteArray report = Lesson;
    for (int value : units)
        report.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
    return report;
}

// Its upload record: kind byte 110 (a viewing report), format 2, owner and course ids.
QByteArray Record(const QList<int>& units)
{
    return QByteArray(1, char(110)) + char(2) + Owner + Course + Report(units);
}

LessonProgress Opened(int resume = 0)
{
    LessonProgress progress;
    progress.Open(Owner, Course, Lesson);
    progress.ResumeAt(resume);
    return progress;
}

} // namespace

class LessonProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void stretchesMakeTheReport_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QList<int>>("units"); // the report's stretches, start and end
        QTest::addColumn<int>("watched"); // seconds of the lesson played, each once
        QTest::newRow("one stretch") << "0-40" << QList<int> {0, 8} << 40;
        QTest::newRow("a seek ends a stretch")
            << "0-100 s300-320" << QList<int> {0, 20, 60, 64} << 120;
        QTest::newRow("5 s is dropped, 6 s counts")
            << "0-10 s100-105 s200-206" << QList<int> {0, 2, 40, 41} << 16;
        QTest::newRow("nothing over 5 s") << "0-5" << QList<int> {} << 0;
        QTest::newRow("ends rounded to the nearest unit") << "7-18" << QList<int> {1, 4} << 11;
        // The learner's own seek back plays the passage again and reports it again; the
        // repeat's jump back does not.
        QTest::newRow("seek back is reported twice")
            << "0-30 s10-30" << QList<int> {0, 6, 2, 6} << 30;
        QTest::newRow("repeat merges into the last stretch")
            << "0-30 r10-30 r10-30" << QList<int> {0, 6} << 30;
        QTest::newRow("repeat merges past a stretch too short to count")
            << "0-30 s40-43 r10-30" << QList<int> {0, 6} << 30;
        QTest::newRow("repeat widens the stretch it overlaps")
            << "20-40 r10-30" << QList<int> {2, 8} << 30;
        QTest::newRow("repeat apart from the last stretch is its own")
            << "0-20 r100-120" << QList<int> {0, 4, 20, 24} << 40;
        QTest::newRow("a seek after a repeat no longer merges")
            << "0-30 r10-30 s10-30" << QList<int> {0, 6, 2, 6} << 30;
    }

    void stretchesMakeTheReport()
    {
        QFETCH(QString, plan);
        QFETCH(QList<int>, units);
        QFETCH(int, watched);
        TestDatabase db;
        QVERIFY(db.isOpen());
        LessonProgress progress = Opened();
        Play(progress, plan);
        // The open stretch counts as closing it would, before it is closed.
        QCOMPARE(progress.Report(true), Report(units));
        QCOMPARE(progress.Parts().Seconds(0), watched);

        ProgressStore::State state;
        const int upload = progress.Finish(&state);
        QCOMPARE(progress.Report(), Report(units));
        QCOMPARE(state.record, units.isEmpty() ? QByteArray() : Record(units));
        QCOMPARE(upload > 0, !units.isEmpty());
        QCOMPARE(TestDatabase::Column("SELECT body FROM uploads"),
                 units.isEmpty() ? QList<QByteArray> {} : QList<QByteArray> {Record(units)});
        const int last = plan.section('-', -1).toInt();
        QCOMPARE(ProgressStore::Position(Lesson), last);
        QCOMPARE(Watched::Load(Owner, Course, Lesson).Seconds(0), watched);
    }

    // The stored resume point and watched parts come back when the lesson opens again; before
    // the run's first position nothing is written over them; the exam's row under the same key
    // keeps a time in seconds since the epoch.
    void resumePointAndPartsGoRoundTheDatabase()
    {
        TestDatabase db;
        {
            LessonProgress progress = Opened();
            Play(progress, "0-20 s50-61");
            ProgressStore::State state;
            QVERIFY(progress.Finish(&state) > 0);
        }
        QCOMPARE(ProgressStore::Position(Lesson), 61);

        LessonProgress again = Opened(ProgressStore::Position(Lesson));
        QCOMPARE(again.lastPosition, 61);
        QCOMPARE(again.Parts().Encode(), Watched::Load(Owner, Course, Lesson).Encode());
        QCOMPARE(again.Parts().Seconds(0), 31);
        QVERIFY(again.Report(true).isEmpty()); // a new opening reports only its own stretches
        // Asked to start elsewhere (a note's time) and stopped before the run reported a
        // position: the stored state stays.
        again.ResumeAt(5);
        QVERIFY(again.Checkpoint());
        ProgressStore::State state;
        QCOMPARE(again.Finish(&state), 0);
        QCOMPARE(ProgressStore::Position(Lesson), 61);
        QVERIFY(ProgressStore::Pending(Lesson).isEmpty());
        QCOMPARE(TestDatabase::Column("SELECT count(*) FROM uploads"), {"1"});

        // The run could not resume there: the stretch begins where it really started.
        Play(again, "0-7");
        QCOMPARE(again.stretchStart, 0);
        QCOMPARE(again.Report(true), Report({0, 1}));
        QCOMPARE(again.Parts().Seconds(0), 31); // 0-7 lies within 0-20: counted once

        QCOMPARE(ProgressStore::WaitFrom(Exam), 0);
        const qint64 later = qint64(3) << 32; // beyond 32 bits
        ProgressStore::SetWaitFrom(Exam, later);
        QCOMPARE(ProgressStore::WaitFrom(Exam), later);
    }

    // Each checkpoint replaces the pending report with the whole report so far; the stop queues
    // the final one and removes the pending one. A stop that fails keeps the pending one and
    // says so, so that the window does not post the report twice.
    void checkpointsThenTheStop()
    {
        TestDatabase db;
        LessonProgress progress = Opened();
        Play(progress, "0-12");
        QVERIFY(progress.Checkpoint());
        QVERIFY(progress.pendingStored);
        QCOMPARE(ProgressStore::Pending(Lesson), Record({0, 2}));
        QCOMPARE(ProgressStore::Position(Lesson), 12);
        QCOMPARE(Watched::Load(Owner, Course, Lesson).Seconds(0), 12);
        QVERIFY(TestDatabase::Column("SELECT body FROM uploads").isEmpty());

        Play(progress, "13-20 s60-70");
        QVERIFY(progress.Checkpoint());
        QCOMPARE(ProgressStore::Pending(Lesson), Record({0, 4, 12, 14}));
        QCOMPARE(ProgressStore::Position(Lesson), 70);

        Play(progress, "71-80");
        QVERIFY(QSqlQuery().exec("CREATE TRIGGER fail BEFORE INSERT ON uploads BEGIN SELECT "
                                 "RAISE(ABORT, 'database or disk is full'); END"));
        ProgressStore::State state;
        QSqlError error;
        QCOMPARE(progress.Finish(&state, &error), -1);
        QVERIFY(error.isValid());
        QVERIFY(progress.pendingStored);
        QCOMPARE(state.record, Record({0, 4, 12, 16}));
        QCOMPARE(ProgressStore::Pending(Lesson), Record({0, 4, 12, 14}));
        QCOMPARE(ProgressStore::Position(Lesson), 70);

        QVERIFY(QSqlQuery().exec("DROP TRIGGER fail"));
        QVERIFY(ProgressStore::Finish(state) > 0); // the window's Retry stores the same state
        QCOMPARE(TestDatabase::Column("SELECT body FROM uploads"), {Record({0, 4, 12, 16})});
        QVERIFY(ProgressStore::Pending(Lesson).isEmpty());
        QCOMPARE(ProgressStore::Position(Lesson), 80);
        QCOMPARE(ProgressStore::QueueLeftBehind(), 0);
    }

    // The program dies while the lesson plays: the next start queues the last checkpoint's
    // report once, the seconds played after it are lost, and a checkpoint with nothing to
    // report leaves nothing to queue.
    void aRestartQueuesTheLastCheckpoint()
    {
        TestDatabase db;
        {
            LessonProgress progress = Opened();
            Play(progress, "0-30");
            QVERIFY(progress.Checkpoint());
            Play(progress, "31-45"); // never stored
        }
        QCOMPARE(ProgressStore::QueueLeftBehind(), 1);
        QCOMPARE(TestDatabase::Column("SELECT body FROM uploads"), {Record({0, 6})});
        QCOMPARE(ProgressStore::Position(Lesson), 30);
        QCOMPARE(ProgressStore::QueueLeftBehind(), 0);

        {
            LessonProgress progress = Opened(30);
            Play(progress, "30-34");
            QVERIFY(progress.Checkpoint()); // nothing to report yet: no pending row
            QVERIFY(!progress.pendingStored);
        }
        QCOMPARE(ProgressStore::Position(Lesson), 34);
        QCOMPARE(ProgressStore::QueueLeftBehind(), 0);
        QCOMPARE(TestDatabase::Column("SELECT count(*) FROM uploads"), {"1"});
    }
};

QTEST_GUILESS_MAIN(LessonProgressTest)
#include "tst_lesson_progress.moc"
