// A lesson's stored progress on a real database file: checkpoints replace the pending viewing
// report, a stop turns it into one upload, a report left behind by a program that died is
// queued once at the next start, and a transaction that fails part-way writes nothing of it
// (a trigger makes one statement fail as a full disk would).
#include "library/ProgressStore.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QByteArray Lesson(12, '\x0a');
const QByteArray Other(12, '\x0b');
const QByteArray Owner(12, '\x01');
const QByteArray Course(12, '\x02');

ProgressStore::State State(const QByteArray& id, int position, const QByteArray& record)
{
    ProgressStore::State state;
    state.id = id;
    state.lid = Owner;
    state.cid = Course;
    state.position = position;
    state.watched.Add(0, position);
    state.record = record;
    return state;
}

bool Exec(const QString& sql)
{
    QSqlQuery query;
    return query.exec(sql);
}

} // namespace

class ProgressStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void checkpointsReplaceThePendingReportAndAStopQueuesIt()
    {
        TestDatabase db;
        QVERIFY(db.isOpen());
        QVERIFY(ProgressStore::Save(State(Lesson, 12, "first")));
        QVERIFY(ProgressStore::Save(State(Lesson, 25, "second")));
        QCOMPARE(ProgressStore::Position(Lesson), 25);
        QCOMPARE(ProgressStore::Pending(Lesson), QByteArray("second"));
        QCOMPARE(TestDatabase::Column("SELECT count(*) FROM metas WHERE key=1"), {"1"});
        const Watched watched = Watched::Load(Owner, Course, Lesson);
        QCOMPARE(watched.Seconds(0), 25);
        QVERIFY(TestDatabase::Column("SELECT body FROM uploads").isEmpty());

        // A checkpoint with nothing to report yet removes what an earlier one left.
        QVERIFY(ProgressStore::Save(State(Other, 3, "other")));
        QVERIFY(ProgressStore::Save(State(Other, 4, QByteArray())));
        QVERIFY(ProgressStore::Pending(Other).isEmpty());

        const int upload = ProgressStore::Finish(State(Lesson, 31, "final"));
        QVERIFY(upload > 0);
        QCOMPARE(TestDatabase::Column(
                     QStringLiteral("SELECT body FROM uploads WHERE id=%1").arg(upload)),
                 {"final"});
        QVERIFY(ProgressStore::Pending(Lesson).isEmpty());
        QCOMPARE(ProgressStore::Position(Lesson), 31);
        // Nothing is left for the next start to queue.
        QCOMPARE(ProgressStore::QueueLeftBehind(), 0);
        QCOMPARE(TestDatabase::Column("SELECT body FROM uploads"), {"final"});

        // A stop with nothing to report stores the position and queues nothing.
        QCOMPARE(ProgressStore::Finish(State(Other, 9, QByteArray())), 0);
        QCOMPARE(ProgressStore::Position(Other), 9);
        QCOMPARE(TestDatabase::Column("SELECT count(*) FROM uploads"), {"1"});
    }

    void reportsLeftBehindAreQueuedOnce()
    {
        TestDatabase db;
        QVERIFY(ProgressStore::Save(State(Lesson, 40, "lesson report")));
        QVERIFY(ProgressStore::Save(State(Other, 20, "other report")));
        // An empty pending row (written by hand: no checkpoint makes one) is only removed.
        QVERIFY(Exec("INSERT INTO metas (id, key, num, buf) VALUES (x'0c', 1, 0, x'')"));
        QCOMPARE(ProgressStore::QueueLeftBehind(), 2);
        QList<QByteArray> bodies = TestDatabase::Column("SELECT body FROM uploads");
        std::sort(bodies.begin(), bodies.end());
        QCOMPARE(bodies, (QList<QByteArray> {"lesson report", "other report"}));
        QVERIFY(TestDatabase::Column("SELECT id FROM metas WHERE key=1").isEmpty());
        // The resume points stay.
        QCOMPARE(ProgressStore::Position(Lesson), 40);
        QCOMPARE(ProgressStore::QueueLeftBehind(), 0);
        QCOMPARE(TestDatabase::Column("SELECT count(*) FROM uploads"), {"2"});
    }

    // One statement failing (as on a full disk) writes nothing of its transaction: the stored
    // state stays the last one that was complete, and a report is never both pending and
    // queued.
    void aFailedStatementWritesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("checkpointFails"); // it writes watched parts too
        QTest::addColumn<bool>("queueingFails"); // it inserts uploads and removes pending rows
        QTest::newRow("watched parts") << "watched"
                                       << "INSERT" << true << false;
        QTest::newRow("upload queue") << "uploads"
                                      << "INSERT" << false << true;
        QTest::newRow("pending removal") << "metas"
                                         << "DELETE" << false << true;
    }

    void aFailedStatementWritesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, action);
        QFETCH(bool, checkpointFails);
        QFETCH(bool, queueingFails);
        TestDatabase db;
        QVERIFY(ProgressStore::Save(State(Lesson, 12, "pending")));
        QVERIFY(Exec(QStringLiteral("CREATE TRIGGER fail BEFORE %1 ON %2 BEGIN SELECT "
                                    "RAISE(ABORT, 'database or disk is full'); END")
                         .arg(action, table)));

        QSqlError error;
        QCOMPARE(ProgressStore::Finish(State(Lesson, 50, "final"), &error), -1);
        QVERIFY(error.isValid());
        QCOMPARE(ProgressStore::Position(Lesson), 12);
        QCOMPARE(ProgressStore::Pending(Lesson), QByteArray("pending"));
        QVERIFY(TestDatabase::Column("SELECT body FROM uploads").isEmpty());
        QCOMPARE(Watched::Load(Owner, Course, Lesson).Seconds(0), 12);

        if (checkpointFails) {
            // A checkpoint that fails keeps the last complete one.
            QVERIFY(!ProgressStore::Save(State(Lesson, 30, "later"), &error));
            QCOMPARE(ProgressStore::Position(Lesson), 12);
            QCOMPARE(ProgressStore::Pending(Lesson), QByteArray("pending"));
        }
        if (queueingFails) {
            // Queueing what was left behind fails as a whole too, and works once it can.
            QCOMPARE(ProgressStore::QueueLeftBehind(), 0);
            QCOMPARE(ProgressStore::Pending(Lesson), QByteArray("pending"));
            QVERIFY(TestDatabase::Column("SELECT body FROM uploads").isEmpty());
        }
        QVERIFY(Exec("DROP TRIGGER fail"));
        QCOMPARE(ProgressStore::QueueLeftBehind(), 1);
        QCOMPARE(TestDatabase::Column("SELECT body FROM uploads"), {"pending"});
        QVERIFY(ProgressStore::Pending(Lesson).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProgressStoreTest)
#include "tst_progress_store.moc"
