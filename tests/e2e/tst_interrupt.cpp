// A learner who keeps interrupting the player while its server comes and goes: the real window
// under the real X server (Xvfb), real X input through xdotool, sound into the PulseAudio null
// sink, and the real `quillon serve` with a demo course made by `quillon course new`, stopped
// and started again at random and given fault plans that make answers slow.
//
// Each seed is one session of random actions chosen by a seeded generator (the seed is printed
// first; QUILLON_INTERRUPT_SEED=N replays one seed, QUILLON_INTERRUPT_ACTIONS=N changes the
// number of actions of a seed): clicks on the course row, segment heads, lessons, the text
// pages and the exam, Back, Start Exam, answers and End Exam, keys (space, arrows, Escape), a
// second lesson started while the first still loads, the course reopened, the position slider,
// the server stopped and started on its port, and fault plans switched (slow content, a
// stalled application server, none). Between actions the event loop runs for 0-1.5 s.
//
// After every action:
//  - the window is still there and shown, and no dialog stays open (the "Exam Active." notice
//    is closed with its button; any other dialog fails the session);
//  - every upload record, queued in the player's database or stored by the server, is well
//    formed for the open course (viewing reports of its lessons with ordered stretches, exam
//    results of its exam whose count matches the answers);
//  - every stored value that is new or changed since the last look lies in what the engine
//    reported for its lesson: a resume point (`metas`) within the lowest and highest position
//    that a run of that lesson reported, the seconds a lesson's watched parts gained within
//    them too, and no row for anything else. The reports are taken on the decoder's thread as
//    the run emits them, with the lesson the run plays; the runs that count are those that
//    reported since the last look and the one the window had open then (it stores its last
//    position when the window stops it). So a position stored under the wrong lesson, a new row
//    of a lesson that never played, or a stop before the first played second that stores
//    anything, fails; so do a resume point or watched parts that vanish.
// A session must reach what it checks: an exam attempt started, an "Exam Active." notice
// closed, an upload stored by the server and stored values checked. The actions lean towards
// what is still missing (the exam, a content clicked during an attempt, the server started),
// and a session that ends without all of it fails, as one that runs past its time limit does.
// Each session ends as a learner quits, with the header's close button: the window hides, the
// event loop ends and the window is deleted. A failing session saves a screenshot and prints
// its action log.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "exams/BLoad.h"
#include "exams/MExam.h"
#include "exams/WQuestion.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "library/WText.h"
#include "library/Watched.h"
#include "media/Decoder.h"
#include "media/Media.h"
#include "player/LTime.h"
#include "player/WFoot.h"
#include "player/WHead.h"
#include "player/WSlider.h"
#include "support/DemoCourse.h"
#include "support/EndToEnd.h"
#include "support/ScrollIntoView.h"
#include "support/Skip.h"
#include "support/Timeouts.h"
#include "support/XInput.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_UNDER_ASAN 1
#endif
#endif

namespace {

// The sessions: three seeds of 80 actions under AddressSanitizer, where the run is slowed and
// its memory checked; one seed of 50 in the normal build, which keeps the suite short there.
#ifdef QUILLON_UNDER_ASAN
const QList<quint32> DefaultSeeds {1, 2, 3};
constexpr int DefaultActions = 80;
#else
const QList<quint32> DefaultSeeds {1};
constexpr int DefaultActions = 50;
#endif

QList<quint32> Seeds()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("QUILLON_INTERRUPT_SEED").toUInt(&ok);
    return ok ? QList<quint32> {seed} : DefaultSeeds;
}

int Actions()
{
    bool ok = false;
    const int count = qEnvironmentVariable("QUILLON_INTERRUPT_ACTIONS").toInt(&ok);
    return ok && count > 0 ? count : DefaultActions;
}

// splitmix64: the same numbers from the same seed with any compiler and library.
class Random
{
public:
    explicit Random(quint64 seed)
        : state(seed)
    {
    }
    quint64 Next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return n <= 0 ? 0 : int(Next() % quint64(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }

private:
    quint64 state;
};

using ScrollIntoView::Reveal;
using XInput::ClickAt;
using XInput::Key;
using XInput::Xdotool;

template<typename T> QList<T*> Shown(QWidget* root)
{
    QList<T*> shown;
    if (!root)
        return shown;
    const auto all = root->findChildren<T*>();
    for (T* widget : all)
        if (widget->isVisible())
            shown.append(widget);
    return shown;
}

// What the decoder reported, taken on its own thread as it emits: for each run (by its number)
// the lesson it plays (the run's own copy, read on the decoder thread) and the lowest and
// highest position it reported. A report belongs to the run that emitted it, so that a late
// report of a stopped run is never counted for the lesson started after it.
struct EngineReports
{
    struct Range
    {
        QByteArray lesson;
        int low = INT_MAX;
        int high = INT_MIN;
    };

    std::mutex mutex;
    QHash<quint64, Range> runs;
    QSet<quint64> fresh; // runs that reported since the last look

    void Position(quint64 run, const QByteArray& lesson, int seconds)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Range& range = runs[run];
        range.lesson = lesson;
        range.low = std::min(range.low, seconds);
        range.high = std::max(range.high, seconds);
        fresh.insert(run);
    }
    // The ranges of the runs that may have stored something since the last look: those that
    // reported since then, and `kept`, the run the window had open at the last look.
    QList<Range> Take(quint64 kept)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        QSet<quint64> live = fresh;
        fresh.clear();
        if (kept != 0)
            live.insert(kept);
        QList<Range> taken;
        for (quint64 run : qAsConst(live))
            if (runs.contains(run))
                taken << runs.value(run);
        return taken;
    }
};

// The stored values the checks follow: resume points and exam times (`metas`, by id and
// key) and the watched parts of lessons (by owner, course and lesson id).
struct Stored
{
    QHash<QPair<QByteArray, int>, qint64> metas; // every row but the pending reports
    QHash<QByteArray, QByteArray> pending; // lesson id -> its pending report (`metas` key 1)
    QHash<QByteArray, Watched> watched;

    static Stored Read()
    {
        Stored stored;
        QSqlQuery metas(QStringLiteral("SELECT id, key, num, buf FROM metas"));
        while (metas.next()) {
            if (metas.value(1).toInt() == 1)
                stored.pending.insert(metas.value(0).toByteArray(), metas.value(3).toByteArray());
            else
                stored.metas.insert({metas.value(0).toByteArray(), metas.value(1).toInt()},
                                    metas.value(2).toLongLong());
        }
        QSqlQuery watched(QStringLiteral("SELECT lid, cid, mid, spans FROM watched"));
        while (watched.next())
            stored.watched.insert(watched.value(0).toByteArray() + watched.value(1).toByteArray()
                                      + watched.value(2).toByteArray(),
                                  Watched::Decode(watched.value(3).toByteArray()));
        return stored;
    }
};

bool Covers(const Watched& watched, int second)
{
    for (const Watched::Span& span : watched.spans)
        if (span.start <= second && second < span.end)
            return true;
    return false;
}

} // namespace

class InterruptTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    QString demo;
    QString courseFolder; // the player's folder of the course (cache files)
    int port = 0;
    QPointer<Win> win;

    // The course as the server publishes it.
    QByteArray lid, cid, examId;
    QHash<QByteArray, QString> lessons; // id: title
    QHash<QByteArray, int> questionOptions; // question id: option count
    int questionCount = 0;

    // Per session.
    std::shared_ptr<EngineReports> reports;
    Stored stored; // at the last look
    quint64 kept = 0; // the run the window had open at the last look
    QStringList log;
    QElapsedTimer clock;
    QString plan = QStringLiteral("none");
    int dialogsClosed = 0;
    int queuedChecked = 0; // upload rows in the player's database, counted at each look
    int serverBefore = 0; // upload records the server had stored when the session began
    int serverStored = 0; // the most the server has had stored since (all checked)
    int valuesChecked = 0; // new or changed stored values
    bool examStarted = false;

    // Printed as it happens too: a sanitizer report ends the process before any summary.
    void Log(const QString& line)
    {
        log << QStringLiteral("%1s %2").arg(clock.elapsed() / 1000.0, 0, 'f', 1).arg(line);
        qInfo("%s", qPrintable(log.constLast()));
    }

    bool StartServer()
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (e2e.server.Start(demo, {QStringLiteral("--port"), QString::number(port)}))
                return true;
            QTest::qWait(300); // the port of the process just stopped may still be taken
        }
        return false;
    }

    bool SetPlan(const QString& name)
    {
        QJsonArray rules;
        if (name == QLatin1String("slow content"))
            rules = {QJsonObject {{"path", "/dl"}, {"rate", 60000}}};
        else if (name == QLatin1String("stalled api"))
            rules = {QJsonObject {{"host", "api"}, {"stall", 4000}}};
        else if (name == QLatin1String("both"))
            rules = {QJsonObject {{"path", "/dl"}, {"rate", 60000}},
                     QJsonObject {{"host", "api"}, {"stall", 4000}}};
        if (!e2e.server.SetFaults(rules))
            return false;
        plan = name;
        return true;
    }

    // Clicks a widget at a point of its own (its centre by default) after scrolling it into
    // view. A widget covered by another one (an overlay of the player area) is not clicked.
    bool Click(QWidget* widget, QPoint at = QPoint(-1, -1), bool reveal = true)
    {
        if (!widget || !widget->isVisible())
            return false;
        if (reveal)
            Reveal(widget, 50); // the session's quick pace
        if (at.x() < 0)
            at = widget->rect().center();
        const QPoint global = widget->mapToGlobal(at);
        QWidget* there = QApplication::widgetAt(global);
        if (there != widget && !widget->isAncestorOf(there)) {
            Log(QStringLiteral("  (covered by %1, not clicked)")
                    .arg(there ? QString::fromLatin1(there->metaObject()->className())
                               : QStringLiteral("nothing")));
            return false;
        }
        return ClickAt(global);
    }

    QString Name(WContent* content) const
    {
        if (auto* media = qobject_cast<WMedia*>(content))
            return media->title;
        return content->name;
    }

    QList<WContent*> Contents() const
    {
        return win && win->side->course->isVisible() ? win->side->course->findChildren<WContent*>()
                                                     : QList<WContent*>();
    }

    // Opens the segment of a content when it is closed; true when the content is then shown.
    bool OpenSegment(WContent* content)
    {
        WSegment* segment = content->segment;
        if (!segment || segment->expanded)
            return content->isVisible();
        Log(QStringLiteral("  open segment for %1").arg(Name(content)));
        return Click(segment->head) && QTest::qWaitFor([&] { return content->isVisible(); }, 3000);
    }

    bool ClickContent(WContent* content)
    {
        Log(QStringLiteral("click content '%1'").arg(Name(content)));
        return OpenSegment(content) && Click(content);
    }

    bool Focus()
    {
        if (win->isActiveWindow())
            return true;
        win->activateWindow();
        return QTest::qWaitForWindowActive(win, 3000);
    }

    bool ShowControls()
    {
        const QPoint centre = win->area->mapToGlobal(win->area->rect().center());
        for (int dx : {0, 7}) {
            if (!Xdotool({QStringLiteral("mousemove"), QString::number(centre.x() + dx),
                          QString::number(centre.y())}))
                return false;
            QTest::qWait(50);
        }
        return QTest::qWaitFor([this] { return win->area->head->isVisible(); }, 3000);
    }

    bool CoursePageShown() const
    {
        return win->courseOpen && win->side->isVisible() && win->side->isEnabled()
            && win->side->course->isVisible();
    }

    bool StartWindow()
    {
        win = new Win;
        // Every report of the decoder, on its thread, before the window sees it, with the
        // decoder thread's copy of the run's lesson.
        std::shared_ptr<EngineReports> r = reports;
        Decoder* decoder = win->decoder;
        connect(
            decoder, &Decoder::Playing, decoder,
            [r, decoder](int seconds, bool, quint64 run) {
                if (seconds >= 0)
                    r->Position(run, decoder->lesson.contentId, seconds);
            },
            Qt::DirectConnection);
        return EndToEnd::Activate(win);
    }

    // Closes the window with its header's close button, as a learner quits, and checks that the
    // window hides, that the program's event loop then ends, and that the window is deleted.
    void Quit()
    {
        QVERIFY(ShowControls());
        QVERIFY(Click(win->area->head->close));
        QVERIFY2(QTest::qWaitFor([this] { return win->isHidden(); }, 10000),
                 "the close button did not close the window");
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        watchdog.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        watchdog.stop();
        QElapsedTimer deletion;
        deletion.start();
        delete win;
        QVERIFY(win.isNull());
        QVERIFY2(
            deletion.elapsed() < 10000,
            qPrintable(QStringLiteral("deleting the window took %1 ms").arg(deletion.elapsed())));
    }

    // ---- checks after every action ----

    // No dialog stays in the way: the "Exam Active." notice is closed with its own button.
    void CloseDialogs()
    {
        for (int round = 0; round < 5; ++round) {
            WDialog* dialog = nullptr;
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget* top : tops)
                if (auto* d = qobject_cast<WDialog*>(top); d && d->isVisible())
                    dialog = d;
            if (!dialog)
                return;
            auto* label = qobject_cast<QLabel*>(dialog->body);
            const QString text = label ? label->text() : QString();
            // The window's notice, in the language in use.
            const QString notice = QCoreApplication::translate("Win", "Exam Active.");
            QVERIFY2(text.contains(notice),
                     qPrintable(QStringLiteral("unexpected dialog: ") + text));
            QPushButton* close = dialog->findChild<QPushButton*>();
            QVERIFY(close);
            QPointer<WDialog> guard(dialog);
            // A busy machine shows the dialog a while after it exists: its button is clicked
            // once it is on the screen where the click lands.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return !guard
                                 || (close->isVisible()
                                     && QApplication::widgetAt(
                                            close->mapToGlobal(close->rect().center()))
                                         == close);
                         },
                         Timeout(5000)),
                     "the 'Exam Active.' dialog's Close button never showed");
            if (!guard)
                continue;
            Log(QStringLiteral("  close dialog '%1'").arg(notice));
            QVERIFY(Click(close, QPoint(-1, -1), false));
            QVERIFY2(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 5000),
                     "the 'Exam Active.' dialog stays open after its Close button");
            ++dialogsClosed;
        }
        QFAIL("dialogs keep opening");
    }

    // One queued upload record: kind, format 2, the course's owner and course ids, then a
    // viewing report of one of its lessons (ordered stretches) or an exam result of its exam
    // (the count of right answers, option 0, matches the answers it carries).
    QString BadRecord(const QByteArray& r) const
    {
        if (r.size() < 26 || r[1] != 2)
            return QStringLiteral("short record or format not 2");
        if (r.mid(2, 12) != lid || r.mid(14, 12) != cid)
            return QStringLiteral("owner or course id is not the course's");
        const QByteArray payload = r.mid(26);
        const int kind = quint8(r[0]);
        if (kind == 110) {
            if (payload.size() < 12 || !lessons.contains(payload.left(12)))
                return QStringLiteral("viewing report of no lesson of the course");
            const QByteArray stretches = payload.mid(12);
            if (stretches.size() % 4 != 0)
                return QStringLiteral("viewing report with a broken stretch");
            for (int i = 0; i < stretches.size(); i += 4) {
                const int start = qint16((quint8(stretches[i]) << 8) | quint8(stretches[i + 1]));
                const int end = qint16((quint8(stretches[i + 2]) << 8) | quint8(stretches[i + 3]));
                if (start < 0 || start >= end)
                    return QStringLiteral("viewing report stretch %1-%2").arg(start).arg(end);
            }
            return QString();
        }
        if (kind == 111) {
            if (payload.size() < 13 || payload.left(12) != examId)
                return QStringLiteral("exam result of no exam of the course");
            const int correct = qint8(payload[12]);
            const QByteArray answers = payload.mid(13);
            if (correct < 0 || correct > questionCount || answers.size() % 13 != 0)
                return QStringLiteral("exam result with %1 right of %2 questions, %3 answer bytes")
                    .arg(correct)
                    .arg(questionCount)
                    .arg(answers.size());
            int right = 0;
            QSet<QByteArray> seen;
            for (int i = 0; i < answers.size(); i += 13) {
                const QByteArray question = answers.mid(i, 12);
                const int option = qint8(answers[i + 12]);
                if (!questionOptions.contains(question) || seen.contains(question))
                    return QStringLiteral("exam result answering an unknown or repeated question");
                if (option < 0 || option > 3 || option >= questionOptions.value(question))
                    return QStringLiteral("exam result with option %1").arg(option);
                seen.insert(question);
                right += option == 0;
            }
            if (right != correct)
                return QStringLiteral("exam result counting %1 right, its answers have %2")
                    .arg(correct)
                    .arg(right);
            return QString();
        }
        return QStringLiteral("kind %1").arg(kind);
    }

    // The rows still queued in the player's database and the records the server has stored
    // (while it runs): with the server up, a record leaves the queue at once.
    void CheckUploads()
    {
        QSqlQuery query(QStringLiteral("SELECT id, body FROM uploads"));
        while (query.next()) {
            const QByteArray body = query.value(1).toByteArray();
            const QString bad = BadRecord(body);
            QVERIFY2(bad.isEmpty(),
                     qPrintable(QStringLiteral("upload row %1: %2: %3")
                                    .arg(query.value(0).toInt())
                                    .arg(bad, QString::fromLatin1(body.toHex()))));
            ++queuedChecked;
        }
        if (!e2e.server.Running())
            return;
        const QJsonArray records = e2e.server.Uploads();
        for (const QJsonValue& record : records) {
            const QByteArray body = QByteArray::fromHex(
                record.toObject().value(QLatin1String("body")).toString().toLatin1());
            const QString bad = BadRecord(body);
            QVERIFY2(bad.isEmpty(),
                     qPrintable(QStringLiteral("upload stored by the server: %1: %2")
                                    .arg(bad, QString::fromLatin1(body.toHex()))));
        }
        if (records.size() > serverStored) {
            Log(QStringLiteral("  the server has stored %1 upload records")
                    .arg(records.size() - serverBefore));
            serverStored = int(records.size());
        }
    }

    QString Lesson(const QByteArray& id) const
    {
        return lessons.contains(id) ? QStringLiteral("'%1'").arg(lessons.value(id))
                                    : QStringLiteral("id %1").arg(QString::fromLatin1(id.toHex()));
    }

    // Every stored value that is new or changed since the last look lies within what a run
    // of its lesson that may have stored it reported (see the file's comment).
    void CheckStored()
    {
        // The reports first: a value stored after this read was reported before it.
        const QList<EngineReports::Range> live = reports->Take(kept);
        kept = win ? win->opened.run : 0;
        auto reported = [&](const QByteArray& lesson, int second, bool end) {
            for (const EngineReports::Range& range : live)
                if (range.lesson == lesson && range.low <= second
                    && (end ? second <= range.high : second < range.high))
                    return true;
            return false;
        };
        auto ranges = [&](const QByteArray& lesson) {
            QStringList all;
            for (const EngineReports::Range& range : live)
                if (range.lesson == lesson)
                    all << QStringLiteral("%1-%2").arg(range.low).arg(range.high);
            return all.isEmpty() ? QStringLiteral("none") : all.join(QStringLiteral(", "));
        };
        const Stored now = Stored::Read();

        for (auto it = stored.metas.cbegin(); it != stored.metas.cend(); ++it)
            QVERIFY2(
                now.metas.contains(it.key()),
                qPrintable(
                    QStringLiteral("the stored value of %1 is gone").arg(Lesson(it.key().first))));
        for (auto it = now.metas.cbegin(); it != now.metas.cend(); ++it) {
            const QByteArray& id = it.key().first;
            const qint64 value = it.value();
            if (stored.metas.value(it.key(), -1) == value && stored.metas.contains(it.key()))
                continue;
            ++valuesChecked;
            QVERIFY2(it.key().second == 0,
                     qPrintable(QStringLiteral("a stored value of key %1 for %2")
                                    .arg(it.key().second)
                                    .arg(Lesson(id))));
            if (id == examId) {
                // The exam's retake time: a time near now.
                const qint64 seconds = QDateTime::currentSecsSinceEpoch();
                QVERIFY2(qAbs(value - seconds) < 86400,
                         qPrintable(QStringLiteral("the exam's stored time is %1").arg(value)));
                continue;
            }
            QVERIFY2(lessons.contains(id),
                     qPrintable(QStringLiteral("a resume point stored for %1, no lesson of the "
                                               "course")
                                    .arg(Lesson(id))));
            QVERIFY2(reported(id, int(value), true),
                     qPrintable(QStringLiteral("the resume point of %1 is now %2 (it was %3), "
                                               "and the runs of that lesson reported %4")
                                    .arg(Lesson(id))
                                    .arg(value)
                                    .arg(stored.metas.contains(it.key())
                                             ? QString::number(stored.metas.value(it.key()))
                                             : QStringLiteral("none"))
                                    .arg(ranges(id))));
            Log(QStringLiteral("  stored position of %1: %2").arg(Lesson(id)).arg(value));
        }

        // A pending viewing report belongs to the lesson that is open (a stop turns it into an
        // upload) and is a well-formed report of that lesson.
        for (auto it = now.pending.cbegin(); it != now.pending.cend(); ++it) {
            QVERIFY2(win && win->opened.IsMedia() && win->opened.id == it.key(),
                     qPrintable(QStringLiteral("a pending report of %1, which is not open")
                                    .arg(Lesson(it.key()))));
            const QString bad = BadRecord(it.value());
            QVERIFY2(bad.isEmpty() && it.value().mid(2 + 24, 12) == it.key(),
                     qPrintable(
                         QStringLiteral("the pending report of %1: %2: %3")
                             .arg(Lesson(it.key()), bad, QString::fromLatin1(it.value().toHex()))));
        }

        for (auto it = stored.watched.cbegin(); it != stored.watched.cend(); ++it)
            QVERIFY2(now.watched.contains(it.key()),
                     qPrintable(QStringLiteral("the watched parts of %1 are gone")
                                    .arg(Lesson(it.key().right(12)))));
        for (auto it = now.watched.cbegin(); it != now.watched.cend(); ++it) {
            const Watched before = stored.watched.value(it.key());
            const Watched& after = it.value();
            if (before.Encode() == after.Encode())
                continue;
            ++valuesChecked;
            const QByteArray lesson = it.key().right(12);
            QVERIFY2(it.key() == lid + cid + lesson && lessons.contains(lesson),
                     qPrintable(QStringLiteral("watched parts stored for %1 of another course")
                                    .arg(Lesson(lesson))));
            QStringList spans;
            for (const Watched::Span& span : after.spans)
                spans << QStringLiteral("%1-%2").arg(span.start).arg(span.end);
            for (const Watched::Span& span : before.spans)
                for (int second = span.start; second < span.end; ++second)
                    QVERIFY2(Covers(after, second),
                             qPrintable(QStringLiteral("the watched parts of %1 lost second %2: "
                                                       "now %3")
                                            .arg(Lesson(lesson))
                                            .arg(second)
                                            .arg(spans.join(QStringLiteral(", ")))));
            for (const Watched::Span& span : after.spans)
                for (int second = span.start; second < span.end; ++second)
                    QVERIFY2(Covers(before, second) || reported(lesson, second, false),
                             qPrintable(QStringLiteral("the watched parts of %1 gained second "
                                                       "%2 (now %3), and the runs of that lesson "
                                                       "reported %4")
                                            .arg(Lesson(lesson))
                                            .arg(second)
                                            .arg(spans.join(QStringLiteral(", ")))
                                            .arg(ranges(lesson))));
            Log(QStringLiteral("  watched parts of %1: %2")
                    .arg(Lesson(lesson), spans.join(QStringLiteral(", "))));
        }
        stored = now;
    }

    void AfterAction()
    {
        QVERIFY2(!win.isNull(), "the window is gone");
        QVERIFY2(win->isVisible(), "the window closed by itself");
        CloseDialogs();
        if (QTest::currentTestFailed())
            return;
        CheckUploads();
        if (QTest::currentTestFailed())
            return;
        CheckStored();
        MExam* exam = win->area->exam;
        if (!examStarted && exam->isVisible() && exam->exam && exam->exam->running) {
            Log(QStringLiteral("  an exam attempt runs"));
            examStarted = true;
        }
    }

    // ---- the actions ----

    enum Action {
        CourseRow,
        SegmentHead,
        Content,
        QuickSecond,
        Back,
        Reopen,
        StartExam,
        Answer,
        EndExam,
        KeyPress,
        Slider,
        Watch,
        ServerToggle,
        Plan,
        ActionCount
    };

    // Weights of the actions that apply now (0 for the others). What the session has not
    // reached yet weighs more: Start Exam before the first attempt, a content clicked during
    // an attempt before the first "Exam Active." notice, the server started and the attempt
    // ended before the server has stored an upload of the session, a lesson watched before a
    // value was stored.
    QVector<int> Weights() const
    {
        QVector<int> w(ActionCount, 0);
        const bool page = CoursePageShown();
        MExam* exam = win->area->exam;
        const bool running = exam->isVisible() && exam->exam && exam->exam->running;
        const bool noUpload = serverStored == serverBefore;
        w[CourseRow] = !win->courseOpen && win->side->courses->isVisible() ? 20 : 0;
        w[SegmentHead] = page ? 4 : 0;
        w[Content] = page ? (running && dialogsClosed == 0 ? 30 : 16) : 0;
        w[QuickSecond] = page ? 6 : 0;
        w[Back] = page ? 3 : 0;
        w[Reopen] = page ? 3 : 0;
        w[StartExam] = exam->isVisible() && exam->start && exam->start->isVisible()
            ? (examStarted ? 8 : 40)
            : 0;
        w[Answer] = running ? 10 : 0;
        w[EndExam] = running ? (dialogsClosed > 0 && noUpload ? 12 : 4) : 0;
        w[KeyPress] = 12;
        w[Slider] = qobject_cast<WMedia*>(win->current) ? 3 : 0;
        w[Watch] = qobject_cast<WMedia*>(win->current) ? (valuesChecked == 0 ? 20 : 6) : 0;
        w[ServerToggle] = e2e.server.Running() ? 5 : (noUpload ? 20 : 5);
        w[Plan] = e2e.server.Running() ? 4 : 0;
        return w;
    }

    void Act(Random& random)
    {
        const QVector<int> weights = Weights();
        int total = 0;
        for (int w : weights)
            total += w;
        int pick = random.Below(total);
        int action = 0;
        while (pick >= weights[action])
            pick -= weights[action++];

        switch (Action(action)) {
        case CourseRow: {
            WCourse* row = nullptr;
            for (WCourse* c : Shown<WCourse>(win->side->courses))
                row = c;
            Log(QStringLiteral("click course row"));
            Click(row);
            break;
        }
        case SegmentHead: {
            const QList<WSegment*> segments = Shown<WSegment>(win->side->course);
            if (segments.isEmpty())
                break;
            WSegment* segment = segments[random.Below(segments.size())];
            Log(QStringLiteral("click segment head '%1' (%2)")
                    .arg(segment->name,
                         segment->expanded ? QStringLiteral("open") : QStringLiteral("closed")));
            Click(segment->head);
            break;
        }
        case Content: {
            const QList<WContent*> contents = Contents();
            if (contents.isEmpty())
                break;
            WContent* content = contents[random.Below(contents.size())];
            // Until an attempt has started, the exam half of the time; then, until a value was
            // stored, a lesson half of the time.
            if (random.Below(2) == 0) {
                QList<WContent*> wanted;
                for (WContent* c : contents)
                    if (!examStarted ? c->id == examId
                                     : valuesChecked == 0 && qobject_cast<WMedia*>(c))
                        wanted << c;
                if (!wanted.isEmpty())
                    content = wanted[random.Below(wanted.size())];
            }
            ClickContent(content);
            break;
        }
        case QuickSecond: {
            // A lesson, then another content while the first one still loads.
            QList<WContent*> media;
            const QList<WContent*> contents = Contents();
            for (WContent* c : contents)
                if (qobject_cast<WMedia*>(c))
                    media.append(c);
            if (media.isEmpty())
                break;
            WContent* first = media[random.Below(media.size())];
            WContent* second = contents[random.Below(contents.size())];
            const int gap = random.Between(30, 400);
            if (!OpenSegment(first) || !OpenSegment(second))
                break;
            Log(QStringLiteral("click content '%1', then '%2' %3 ms later")
                    .arg(Name(first), Name(second))
                    .arg(gap));
            Reveal(first, 50);
            if (Click(first, QPoint(-1, -1), false)) {
                QTest::qWait(gap);
                Click(second, QPoint(-1, -1), second->segment != first->segment);
            }
            break;
        }
        case Back:
            Log(QStringLiteral("click Back"));
            Click(win->side->course->back);
            break;
        case Reopen: {
            Log(QStringLiteral("reopen the course: Back, then the course row"));
            if (!Click(win->side->course->back))
                break;
            if (!QTest::qWaitFor(
                    [this] { return !win->courseOpen && win->side->courses->isVisible(); }, 5000)) {
                Log(QStringLiteral("  the courses list did not come back (an exam runs?)"));
                break;
            }
            const QList<WCourse*> rows = Shown<WCourse>(win->side->courses);
            if (!rows.isEmpty())
                Click(rows.last());
            break;
        }
        case StartExam:
            Log(QStringLiteral("click Start Exam (plan: %1, server %2)")
                    .arg(plan,
                         e2e.server.Running() ? QStringLiteral("up") : QStringLiteral("down")));
            Click(win->area->exam->start);
            break;
        case Answer: {
            MExam* exam = win->area->exam;
            if (exam->questions.isEmpty())
                break;
            // Mostly the right answer (option 0), so that the exam is passed now and then and
            // the lessons behind it open.
            WQuestion* question = exam->questions[random.Below(exam->questions.size())];
            const QList<QAbstractButton*> options = question->group->buttons();
            QAbstractButton* option = random.Below(3) < 2
                ? question->group->button(0)
                : options.value(random.Below(options.size()));
            if (!option)
                break;
            Log(QStringLiteral("answer a question with option %1")
                    .arg(question->group->id(option)));
            Click(option, QPoint(qMin(12, option->width() / 2), option->height() / 2));
            break;
        }
        case EndExam:
            Log(QStringLiteral("click End Exam"));
            Click(win->area->exam->end);
            break;
        case KeyPress: {
            static const QStringList keys {QStringLiteral("space"), QStringLiteral("Left"),
                                           QStringLiteral("Right"), QStringLiteral("Up"),
                                           QStringLiteral("Down"),  QStringLiteral("Escape")};
            const QString key = keys[random.Below(keys.size())];
            Log(QStringLiteral("key %1").arg(key));
            if (Focus())
                Key(key);
            else
                Log(QStringLiteral("  (the window is not active)"));
            break;
        }
        case Slider: {
            const int permille = random.Between(0, 1000);
            Log(QStringLiteral("click the position slider at %1%").arg(permille / 10.0));
            if (!ShowControls())
                break;
            WSlider* slider = win->area->foot->slider;
            Click(slider,
                  QPoint(qBound(1, slider->width() * permille / 1000, slider->width() - 2),
                         slider->height() / 2));
            break;
        }
        case Watch: {
            // The lesson plays on for a while, so that positions grow past the first seconds.
            const int ms = random.Between(2000, 5000);
            Log(QStringLiteral("watch for %1 ms").arg(ms));
            QTest::qWait(ms);
            break;
        }
        case ServerToggle:
            if (e2e.server.Running()) {
                Log(QStringLiteral("stop the server"));
                e2e.server.Stop();
            } else {
                Log(QStringLiteral("start the server"));
                QVERIFY2(StartServer(), qPrintable(e2e.server.Errors()));
                plan = QStringLiteral("none");
            }
            break;
        case Plan: {
            static const QStringList plans {QStringLiteral("none"), QStringLiteral("slow content"),
                                            QStringLiteral("stalled api"), QStringLiteral("both")};
            const QString next = plans[random.Below(plans.size())];
            Log(QStringLiteral("fault plan: %1").arg(next));
            QVERIFY(SetPlan(next));
            break;
        }
        case ActionCount:
            break;
        }
    }

    void Session(quint32 seed, int actions)
    {
        Random random(seed);
        reports = std::make_shared<EngineReports>();
        log.clear();
        clock.start();
        dialogsClosed = 0;
        queuedChecked = 0;
        valuesChecked = 0;
        examStarted = false;
        kept = 0;
        stored = Stored::Read();

        // Each session begins with the server up and no faults, and with some lessons' cache
        // files gone, so that some stored positions are not in the cache when they start.
        if (!e2e.server.Running())
            QVERIFY2(StartServer(), qPrintable(e2e.server.Errors()));
        QVERIFY(SetPlan(QStringLiteral("none")));
        serverBefore = serverStored = int(e2e.server.Uploads().size());
        const QStringList cached
            = QDir(courseFolder).entryList({QStringLiteral("*.zarn")}, QDir::Files);
        for (const QString& file : cached)
            if (random.Below(2) == 0 && QFile::remove(QDir(courseFolder).filePath(file)))
                Log(QStringLiteral("removed the cache file %1").arg(file));

        QVERIFY(StartWindow());
        QVERIFY(QTest::qWaitFor([this] { return win->side->courses->isVisible(); }, 10000));
        // Bounded: a session that runs too long fails rather than checking less.
        const qint64 limit = qint64(Timeout(actions * 6000));
        int done = 0;
        for (; done < actions; ++done) {
            QVERIFY2(clock.elapsed() < limit,
                     qPrintable(QStringLiteral("the session ran past its %1 s after %2 of %3 "
                                               "actions")
                                    .arg(limit / 1000)
                                    .arg(done)
                                    .arg(actions)));
            Act(random);
            if (QTest::currentTestFailed())
                return;
            QTest::qWait(random.Between(0, 1500));
            AfterAction();
            if (QTest::currentTestFailed())
                return;
        }
        Log(QStringLiteral("%1 actions done").arg(done));

        // The way out: an attempt under way would keep the window open ("Exam Active.").
        MExam* exam = win->area->exam;
        if (exam->isVisible() && exam->exam && exam->exam->running) {
            Log(QStringLiteral("click End Exam before quitting"));
            QVERIFY(Click(exam->end));
            QVERIFY(QTest::qWaitFor([exam] { return !exam->exam || !exam->exam->running; }, 5000));
        }
        Log(QStringLiteral("quit with the header's close button"));
        Quit();
        if (QTest::currentTestFailed())
            return;
        CheckStored();
        if (QTest::currentTestFailed())
            return;
        CheckUploads(); // the records of the last stop too, queued or taken by the server
        if (QTest::currentTestFailed())
            return;
        const QString summary
            = QStringLiteral("seed %1: %2 actions in %3 s, exam attempt %4, %5 dialogs closed, "
                             "%6 upload records stored by the server, %7 queued rows and %8 "
                             "stored values checked")
                  .arg(seed)
                  .arg(done)
                  .arg(clock.elapsed() / 1000)
                  .arg(examStarted ? QStringLiteral("started") : QStringLiteral("never started"))
                  .arg(dialogsClosed)
                  .arg(serverStored - serverBefore)
                  .arg(queuedChecked)
                  .arg(valuesChecked);
        qInfo("%s", qPrintable(summary));
        QVERIFY2(examStarted && dialogsClosed > 0 && serverStored > serverBefore
                     && valuesChecked > 0,
                 qPrintable(summary
                            + QStringLiteral(": the session never reached all it checks "
                                             "(more actions, or another seed)")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        QVERIFY2(Xdotool({QStringLiteral("version")}),
                 "xdotool is needed (scripts/setup installs it)");
        qInfo("interrupt seeds %s (QUILLON_INTERRUPT_SEED replays one), %d actions a seed "
              "(QUILLON_INTERRUPT_ACTIONS)",
              qPrintable([] {
                  QStringList s;
                  for (quint32 seed : Seeds())
                      s << QString::number(seed);
                  return s.join(QLatin1Char(','));
              }()),
              Actions());
        demo = e2e.Demo();
        const QString made = DemoCourse::Make(demo, 90);
        QVERIFY2(made.isEmpty(), qPrintable(made));

        // The course as published; the exam may be retaken at once (a wait would hold the
        // session up for minutes).
        QJsonObject course = DemoCourse::Read(demo);
        QJsonArray items = course.value(QLatin1String("items")).toArray();
        for (int i = 0; i < items.size(); ++i) {
            QJsonObject item = items[i].toObject();
            const QString type = item.value(QLatin1String("type")).toString();
            if (type == QLatin1String("vid") || type == QLatin1String("aud"))
                lessons.insert(DemoCourse::Id(item), item.value(QLatin1String("name")).toString());
            if (type != QLatin1String("exm"))
                continue;
            examId = DemoCourse::Id(item);
            QJsonObject exam = item.value(QLatin1String("exam")).toObject();
            QVERIFY(exam.value(QLatin1String("online")).toInt() == 1);
            exam.insert(QStringLiteral("wait"), 0);
            item.insert(QStringLiteral("exam"), exam);
            items[i] = item;
            for (const QJsonValue& q : item.value(QLatin1String("items")).toArray())
                questionOptions.insert(DemoCourse::Id(q.toObject()),
                                       q.toObject().value(QLatin1String("opts")).toArray().size());
            questionCount = questionOptions.size();
        }
        course.insert(QStringLiteral("items"), items);
        QVERIFY(DemoCourse::Write(demo, course));
        QCOMPARE(lessons.size(), 4);
        QCOMPARE(examId.size(), 12);
        QCOMPARE(questionCount, 3);

        // The program's start-up steps, with English chosen.
        const QString started = e2e.StartUp(EndToEnd::Language::English);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(demo);
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QSqlQuery query(QStringLiteral("SELECT lid, cid, path FROM courses"));
        QVERIFY(query.next());
        lid = query.value(0).toByteArray();
        cid = query.value(1).toByteArray();
        courseFolder = query.value(2).toString();
        QVERIFY(!query.next());
        QCOMPARE(lid.size(), 12);
        QCOMPARE(cid.size(), 12);

        port = QUrl(API).port();
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, demo);
    }

    void randomSessions_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : Seeds())
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void randomSessions()
    {
        QFETCH(quint32, seed);
        qInfo("seed %u (QUILLON_INTERRUPT_SEED=%u replays it), %d actions", seed, seed, Actions());
        Session(seed, Actions());
    }

    void cleanup()
    {
        if (!QTest::currentTestFailed())
            return;
        EndToEnd::ScreenOnFailure(QStringLiteral("e2e-interrupt-%1")
                                      .arg(QString::fromLatin1(QTest::currentDataTag())
                                               .replace(QLatin1Char(' '), QLatin1Char('-'))),
                                  "session");
        qWarning("the last actions of the failed session (plan %s, server %s):\n%s",
                 qPrintable(plan), e2e.server.Running() ? "up" : "down",
                 qPrintable(log.mid(std::max(0, int(log.size()) - 12)).join(QLatin1Char('\n'))));
        // The next session starts a window of its own.
        delete win;
    }

    void cleanupTestCase()
    {
        delete win;
        e2e.End();
    }
};

int main(int argc, char** argv)
{
    Startup::BeforeApplication();
    QApplication app(argc, argv);
    InterruptTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_interrupt.moc"
