// The exam panel inside the real main window: scoring and the pass mark, the header, the
// shuffled options, the countdown, the retake wait kept in `metas`, what is recorded and
// uploaded, the passed list of the user document with the gating of later contents, the
// window refusing to leave a running exam, and the end of a long exam clear of the player
// area's corner overlays. The online check and the uploads' arrival at the
// server are in tst_server.
#include "app/Startup.h"
#include "exams/BLoad.h"
#include "exams/BLoadAccess.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "exams/WQuestion.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "library/WText.h"
#include "player/MError.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QDataStream>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// Runs on the default database connection and gives the first column of the first row. A statement
// that fails, a result without rows and a NULL column all come back as a null value, so a caller
// using toInt() reads 0 in each case.
QVariant Scalar(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query;
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// The tests share one database and its rows pile up from test to test, so callers compare this
// count before and after an attempt instead of expecting a fixed number.
int Uploads()
{
    return Scalar(QStringLiteral("SELECT count(*) FROM uploads")).toInt();
}

// The time of the failed attempt, in seconds, that the retake wait is counted from. A null value
// means no row was found for this exam, which is how the tests check that no wait was started.
QVariant StoredWait(const QByteArray& exam)
{
    return Scalar(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"), {exam});
}

// Used only in failure messages. A label's text is added because several parts of the panel are
// plain labels that the class name alone would not tell apart.
QString Name(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    return name;
}

} // namespace

// Qt Test runs the slots in declaration order around one window, one exam panel and one temporary
// database, so state carries over between tests. Each test makes exams with fresh ids and drives
// the panel either directly through Begin, Answer and End, or through the window's Start. A test
// that uses the window's Start must call Stop when done, so that the next one finds no current
// content.
class ExamTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    // Has to live as long as its texts are needed: an installed translator is not copied by the
    // application, and it takes itself out when destroyed.
    QTranslator english;
    std::unique_ptr<Win> win;
    // Borrowed from the window's player area, so it must not be used once the window has been
    // reset.
    MExam* panel = nullptr;
    // Owns every exam and page the tests make. They are kept to the very end because the panel or
    // the window may still point at one after its test has returned.
    std::vector<std::unique_ptr<WContent>> records;
    // The time the panel sees, in seconds. It stands still unless a test moves it, which makes the
    // stored attempt time and the remaining wait exact.
    qint64 clock = 1700000000;
    int serial = 0;

    // Twelve bytes, which is 24 hexadecimal digits: a fixed first byte, zeros, then the serial
    // with its high byte first. Serial 1 ends in 00 01 and serial 256 in 01 00. The serial must be
    // raised before its high byte is taken, or the two bytes would belong to different numbers.
    // Ids stay distinct up to serial 65535.
    QByteArray NextId()
    {
        QByteArray id(12, '\0');
        id[0] = char(0x5e);
        id[11] = char(++serial);
        id[10] = char(serial >> 8);
        return id;
    }

    // Builds the course entry an exam is read from. Option 0 is the right answer to every
    // question, and each option's text carries its index, so a test can still recognise an option
    // after the panel has shuffled them. Wait and duration are in minutes, and 0 leaves the exam
    // without a retake wait or a countdown.
    QJsonObject ExamItem(int questions, int mark, int wait, int minutes, bool gating, bool online,
                         int options = 4)
    {
        const QByteArray id = NextId();
        QJsonArray list;
        for (int i = 0; i < questions; ++i) {
            QJsonArray opts;
            for (int j = 0; j < options; ++j)
                opts.append(QStringLiteral("option %1").arg(j));
            list.append(
                QJsonObject {{QStringLiteral("_id"), QString::fromLatin1(NextId().toHex())},
                             {QStringLiteral("desc"), QStringLiteral("Question %1?").arg(i)},
                             {QStringLiteral("opts"), opts}});
        }
        return QJsonObject {{QStringLiteral("_id"), QString::fromLatin1(id.toHex())},
                            {QStringLiteral("type"), QStringLiteral("exm")},
                            {QStringLiteral("name"), QStringLiteral("Check Point")},
                            {QStringLiteral("stat"), 1},
                            {QStringLiteral("exam"),
                             QJsonObject {{QStringLiteral("mark"), mark},
                                          {QStringLiteral("time"), minutes},
                                          {QStringLiteral("wait"), wait},
                                          {QStringLiteral("preq"), gating ? 1 : 0},
                                          {QStringLiteral("online"), online ? 1 : 0}}},
                            {QStringLiteral("items"), list}};
    }

    // The exam counts as passed when its own id is in the list given to the constructor, just as
    // an id from the user document would be. The returned pointer is borrowed, since the record
    // list keeps ownership.
    WExam* Exam(int questions, int mark, int wait = 0, int minutes = 0, bool gating = false,
                bool online = false, bool passed = false, int options = 4)
    {
        const QJsonObject item = ExamItem(questions, mark, wait, minutes, gating, online, options);
        QJsonArray passedExams;
        if (passed)
            passedExams.append(item.value(QLatin1String("_id")));
        auto* exam = new WExam(1, item, nullptr, nullptr, passedExams);
        records.emplace_back(exam);
        return exam;
    }

    // Shows the exam and starts an attempt by clicking Start Exam.
    void Begin(WExam* exam)
    {
        // Showing comes first because the panel acts on the exam it shows. The start button must
        // be visible here, so Begin does not suit an exam whose retake wait is still running.
        panel->Show(exam);
        QVERIFY(panel->start->isVisible());
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QVERIFY(exam->running);
    }

    // One character per question: the option index, or '-' for no answer.
    void Answer(const QString& choices)
    {
        // A string of the wrong length makes this comparison return from the helper before the
        // loop could index past the questions.
        QCOMPARE(choices.size(), panel->questions.size());
        // Buttons are looked up by option id and not by their place in the grid, so "0" picks the
        // right answer wherever the shuffle has put it.
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i] != QLatin1Char('-'))
                panel->questions[i]->group->button(choices[i].digitValue())->click();
    }

    void End() { QTest::mouseClick(panel->end, Qt::LeftButton); }

    // Scrolls the panel to the end of its range once its layout has settled.
    void ScrollToEnd()
    {
        // The maximum keeps changing while the layout settles, so this waits until two readings 20
        // ms apart agree. With readings of 300, 480 and 480 it stops after two waits. Starting
        // from -1 forces at least one wait, and 20 rounds bound the whole at about 400 ms.
        QScrollBar* bar = panel->verticalScrollBar();
        int last = -1;
        for (int i = 0; i < 20 && bar->maximum() != last; ++i) {
            last = bar->maximum();
            QTest::qWait(20);
        }
        bar->setValue(bar->maximum());
        // Lets pending move and paint events run, so that positions measured afterwards are those
        // of the scrolled content.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // The translator goes in before the window is built, so that texts set during construction
        // are translated too. A later test looks for an English word in the error message.
        QVERIFY(english.load(QStringLiteral(":/qm/English")));
        QCoreApplication::installTranslator(&english);
        // The database must be open before the window is made and before any helper here runs a
        // query. It lies in the temporary folder, so each run starts from nothing.
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        win = std::make_unique<Win>();
        // Both ids are exactly 12 bytes because the result record holds them raw, without a
        // length. The licence row inserted below carries the same lid, so that there is a stored
        // user document for a pass to update. Its "confs" field is there to show later that an
        // update keeps the other fields.
        win->lid = QByteArray::fromHex("0102030405060708090a0b0c");
        win->cid = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac");
        win->user = QJsonObject {{QStringLiteral("confs"), 0}};
        QSqlQuery owner;
        owner.prepare(QStringLiteral("INSERT INTO licenses (lid, user) VALUES (?, ?)"));
        owner.addBindValue(win->lid);
        owner.addBindValue(QByteArray("{\"confs\":0}"));
        QVERIFY(owner.exec());
        panel = win->area->exam;
        QVERIFY(panel);
        // Replaces the panel's time source. The lambda reads the member at each call, so a test
        // only has to change the clock to move time on.
        panel->now = [this] { return clock; };
    }

    // The order matters: the panel first lets go of the exam it shows, then the records are
    // destroyed, and the window goes last.
    void cleanupTestCase()
    {
        panel->Show(nullptr);
        records.clear();
        win.reset();
    }

    // In the answer strings 0 is right, any other digit is wrong and a dash is unanswered. The
    // percentage is rounded, so 2 of 3 is 67 and 1 of 3 is 33, and reaching the mark exactly is a
    // pass, as with 6 of 10 against 60.
    void scoring_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("correct");
        QTest::addColumn<bool>("passed");

        QTest::newRow("mark 60, 6 of 10 right: 60 passes") << 10 << 60 << "0000001111" << 6 << true;
        QTest::newRow("mark 50, 2 of 3 right: 67 passes") << 3 << 50 << "001" << 2 << true;
        QTest::newRow("mark 50, 1 of 3 right: 33 fails") << 3 << 50 << "021" << 1 << false;
        QTest::newRow("unanswered counts as wrong") << 3 << 50 << "0--" << 1 << false;
        QTest::newRow("mark 100, every question right") << 4 << 100 << "0000" << 4 << true;
        QTest::newRow("mark 100, one short") << 4 << 100 << "0003" << 3 << false;
    }

    // An offline exam without a wait: a pass is recorded and uploaded, a failure is neither.
    void scoring()
    {
        QFETCH(int, questions);
        QFETCH(int, mark);
        QFETCH(QString, answers);
        QFETCH(int, correct);
        QFETCH(bool, passed);

        WExam* exam = Exam(questions, mark);
        const int uploadsBefore = Uploads();
        Begin(exam);
        Answer(answers);
        End();

        QVERIFY(!exam->running);
        QCOMPARE(exam->passed, passed);
        QVERIFY(panel->result->isVisible());
        QVERIFY2(panel->result->text().contains(
                     QStringLiteral("پاسخ صحیح به %1 از %2 سوال").arg(correct).arg(questions)),
                 qPrintable(panel->result->text()));
        QCOMPARE(panel->result->text().contains(QStringLiteral("#098")), passed);
        QCOMPARE(panel->container->isVisible(), passed); // the right options in green
        QCOMPARE(panel->start->isVisible(), !passed); // no wait: retake at once
        QVERIFY(!panel->end->isVisible());
        // Without a wait even a failure stores no attempt time, which fits the start button being
        // back at once.
        QVERIFY(StoredWait(exam->id).isNull());
        QCOMPARE(Uploads(), uploadsBefore + (passed ? 1 : 0));
    }

    // The queued result: kind 111, format 2, owner and course, then the exam id, the number of
    // right answers and each answered question with its choice, in display order.
    void resultRecordBytes()
    {
        // The failed first attempt chooses an option for question 2, while the second leaves that
        // question open. The expected bytes below therefore also show that no choice from the
        // first attempt leaks into the record.
        WExam* exam = Exam(4, 50);
        Begin(exam);
        Answer(QStringLiteral("0-2-")); // 25: failed offline, not reported
        End();
        QVERIFY(!exam->passed);
        Begin(exam);
        Answer(QStringLiteral("03-0")); // 50: passed
        End();
        QVERIFY(exam->passed);

        QByteArray expected;
        // writeRawData puts down just the bytes, whereas streaming a byte array with << would add
        // a length before it. The single-byte integers do not depend on byte order. With three
        // answers the record is 2 + 36 + 1 + 3 × 13 = 78 bytes long.
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << quint8(111) << quint8(2);
        out.writeRawData(win->lid.constData(), 12);
        out.writeRawData(win->cid.constData(), 12);
        out.writeRawData(exam->id.constData(), 12);
        out << qint8(2);
        // Question 2 was left open and so has no entry at all. Question 1 carries its wrong choice
        // 3, the other two the right choice 0.
        for (int i : {0, 1, 3}) {
            out.writeRawData(panel->questions[i]->id.constData(), 12);
            out << qint8(i == 1 ? 3 : 0);
        }
        // The newest row is the one with the highest id. Earlier tests have left their own uploads
        // in the same table.
        const QByteArray stored
            = Scalar(QStringLiteral("SELECT body FROM uploads ORDER BY id DESC LIMIT 1"))
                  .toByteArray();
        QCOMPARE(stored.toHex(), expected.toHex());
    }

    // The cases cover a wrong length in both directions, the right length with wrong characters,
    // and no id at all. The 26-character one is valid hexadecimal, so only its length gives it
    // away. A null string stands for removing the key.
    void malformedQuestionIdRefusesTheExam_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("short") << "abc";
        QTest::newRow("not hex") << QString(24, 'z');
        QTest::newRow("too long") << QString(26, 'a');
        QTest::newRow("missing") << QString();
    }

    // A question whose id is not 24 hexadecimal digits would shift every later field of the
    // result record: the exam is shown as damaged and cannot be started.
    void malformedQuestionIdRefusesTheExam()
    {
        QFETCH(QString, id);
        // Only the second question is damaged, so a check that stopped at the first one would not
        // pass this test.
        QJsonObject item = ExamItem(2, 50, 0, 0, false, false, 4);
        QJsonArray questions = item.value(QLatin1String("items")).toArray();
        QJsonObject second = questions[1].toObject();
        if (id.isNull())
            second.remove(QStringLiteral("_id"));
        else
            second.insert(QStringLiteral("_id"), id);
        questions[1] = second;
        item.insert(QStringLiteral("items"), questions);
        auto* exam = new WExam(1, item, nullptr, nullptr, {});
        records.emplace_back(exam);
        panel->Show(exam);
        // isHidden() tells whether the button itself was hidden, whatever the visibility of its
        // parents.
        QVERIFY(panel->start->isHidden());
        const QList<QLabel*> errors = panel->body->findChildren<QLabel*>(QStringLiteral("error"));
        QVERIFY(std::any_of(errors.begin(), errors.end(), [](QLabel* label) {
            return label->isVisibleTo(label->parentWidget())
                && label->text().contains(QStringLiteral("آسیب"));
        }));
        // The refusal belongs to the damaged exam and must not stick to the panel.
        panel->Show(Exam(2, 50)); // a sound exam after it can be started
        QVERIFY(!panel->start->isHidden());
    }

    // The exam has every feature the status line can mention: passed before, gating, mark 70, 45
    // minutes long and a 30-minute wait.
    void headerParts()
    {
        WExam* exam = Exam(1, 70, 30, 45, true, false, true);
        panel->Show(exam);
        auto* feature = panel->body->findChild<QLabel*>(QStringLiteral("feature"));
        QVERIFY(feature);
        const QString text = feature->text();
        const QList<QChar> glyphs {QChar(0xE004), QChar(0xE001), QChar(0xE002), QChar(0xE000),
                                   QChar(0xE003)};
        // Each glyph has to be found after the one before it. A missing glyph gives -1, which is
        // never greater than the last position, so absence and wrong order fail the same check.
        int at = -1;
        for (QChar glyph : glyphs) { // passed, prerequisite, mark, duration, retake
            const int next = text.indexOf(glyph);
            QVERIFY2(next > at, qPrintable(QStringLiteral("glyph %1").arg(glyph.unicode(), 0, 16)));
            at = next;
        }
        QVERIFY(text.contains(QStringLiteral("حداقل درصد صحیح: 70")));
        QVERIFY(text.contains(QStringLiteral("مدت آزمون: 45 دقیقه")));
        QVERIFY(text.contains(QStringLiteral("شرکت مجدد: 30 دقیقه")));
        QVERIFY(text.contains(QStringLiteral("     "))); // parts apart by five spaces
        QVERIFY(panel->body->findChild<QWidget*>(QStringLiteral("head"))->isVisible());

        // Nothing to say: no status line at all.
        panel->Show(Exam(1, 0));
        // With mark 0, no duration, no wait and no gating there is no part to show, and the label
        // is not even created, rather than left empty.
        QVERIFY(!panel->body->findChild<QLabel*>(QStringLiteral("feature")));
    }

    // The larger unit takes over only above 60 minutes and above 1440 minutes, so exactly one hour
    // still reads as minutes and exactly one day as hours. Fractions become whole units: 90
    // minutes are 1.5 hours, shown as 2, and 2160 minutes are 1.5 days, shown as 2.
    void waitFormats_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("header");
        QTest::newRow("30 minutes") << 30 << QStringLiteral("30 دقیقه");
        QTest::newRow("60 minutes") << 60 << QStringLiteral("60 دقیقه");
        QTest::newRow("90 minutes: 2 hours") << 90 << QStringLiteral("2 ساعت");
        QTest::newRow("1440 minutes: 24 hours") << 1440 << QStringLiteral("24 ساعت");
        QTest::newRow("2160 minutes: 2 days") << 2160 << QStringLiteral("2 روز");
    }

    void waitFormats()
    {
        QFETCH(int, minutes);
        QFETCH(QString, header);
        QCOMPARE(MExam::WaitPart(minutes), header);
    }

    // Fields are not padded, and leading units that are zero are dropped, but zeros below the
    // largest unit stay: 60 gives "1:0". 3725 is 3600 + 2 × 60 + 5, and 90061 is 86400 + 3600 + 60
    // + 1.
    void remainingWaitText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("3725 s") << 3725 << "1:2:5";
        QTest::newRow("90061 s") << 90061 << "1d/1:1:1";
        QTest::newRow("59 s") << 59 << "59";
        QTest::newRow("one minute") << 60 << "1:0";
        QTest::newRow("one hour") << 3600 << "1:0:0";
        QTest::newRow("one day") << 86400 << "1d/0:0:0";
    }

    void remainingWaitText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(MExam::WaitText(seconds), text);
    }

    // Unlike the wait text, this keeps all three fields at two digits, even at zero. Whole days go
    // in front, so 90061 seconds do not turn into 25 hours or start again at 01.
    void countdownText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("45 minutes") << 2700 << "00:45:00";
        QTest::newRow("just under a day") << 86399 << "23:59:59";
        QTest::newRow("a day and more does not wrap") << 90061 << "1d/01:01:01";
    }

    void countdownText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(MExam::Clock(seconds), text);
    }

    // A screen reader finds Start Exam and End Exam as buttons by their words, and its press
    // does what a click does.
    void startAndEndAreButtonsForScreenReaders()
    {
        BLoadAccess::Install(); // as the window does
        WExam* exam = Exam(2, 50);
        panel->Show(exam);
        QAccessibleInterface* start = QAccessible::queryAccessibleInterface(panel->start);
        QVERIFY(start);
        QCOMPARE(start->role(), QAccessible::Button);
        QCOMPARE(start->text(QAccessible::Name), panel->start->label->text()); // its shown words
        QVERIFY(start->actionInterface());
        QVERIFY(start->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // The press has to take effect within the call, since the running state is checked right
        // after it without waiting for events.
        start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(exam->running);
        QAccessibleInterface* end = QAccessible::queryAccessibleInterface(panel->end);
        QCOMPARE(end->role(), QAccessible::Button);
        QCOMPARE(end->text(QAccessible::Name), panel->end->label->text());
        end->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!exam->running);
    }

    // Options take the places of a random permutation of the 2 × 2 grid.
    void optionsAreShuffledOverTheGrid()
    {
        // Collects the cells in which option 0 turns up. 40 rounds of two questions make 80
        // shuffles, so with an even shuffle the chance that one of the four cells is never hit is
        // about 4 × 0.75^80, well under one in a billion.
        QSet<int> placesOfFirst;
        for (int round = 0; round < 40; ++round) {
            panel->Show(Exam(2, 50, 0, 0, false, false, false, round % 2 ? 4 : 2));
            for (WQuestion* question : qAsConst(panel->questions)) {
                auto* grid = question->findChild<QWidget*>(QStringLiteral("answers"));
                auto* layout = qobject_cast<QGridLayout*>(grid->layout());
                QSet<int> cells;
                for (QAbstractButton* button : question->group->buttons()) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    // The layout holds the widget around each radio button, not the button, hence
                    // the parent. Row and column become one cell number from 0 to 3.
                    layout->getItemPosition(layout->indexOf(button->parentWidget()), &row, &column,
                                            &rows, &columns);
                    QVERIFY(row < 2 && column < 2);
                    cells.insert(row * 2 + column);
                    if (question->group->id(button) == 0)
                        placesOfFirst.insert(row * 2 + column);
                    // A screen reader reads the option's own words for its radio.
                    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                             QStringLiteral("option %1").arg(question->group->id(button)));
                }
                // A set drops duplicates, so a smaller count would mean that two options share a
                // cell.
                QCOMPARE(cells.size(), question->group->buttons().size());
            }
        }
        // Rounds with two options count here as well: these must also spread over the whole grid
        // and not just fill its first row.
        QCOMPARE(placesOfFirst.size(), 4);
    }

    // A one-minute exam shows 00:01:00, counts down once a second and ends on the tick after
    // 00:00:00 was shown: 61 seconds after its start.
    void countdownEndsTheAttempt()
    {
        WExam* exam = Exam(2, 50, 0, 1);
        Begin(exam);
        Answer(QStringLiteral("0-"));
        QVERIFY(panel->clockLabel->isVisible());
        QCOMPARE(panel->clockLabel->text(), QStringLiteral("00:01:00"));
        QVERIFY(panel->countdown->isActive());
        QCOMPARE(panel->countdown->interval(), 1000);
        // The slot is called directly, so the test need not last a minute. No event loop runs in
        // between, so the real timer adds no ticks of its own. The attempt has to survive 60 ticks
        // and end on the 61st.
        for (int second = 1; second <= 60; ++second)
            panel->Tick();
        QVERIFY(exam->running);
        QCOMPARE(panel->clockLabel->text(), QStringLiteral("00:00:01"));
        panel->Tick();
        QVERIFY(!exam->running);
        QCOMPARE(panel->clockLabel->text(), QStringLiteral("00:00:00"));
        QVERIFY(!panel->clockLabel->isVisible());
        QVERIFY(!panel->countdown->isActive());
        QVERIFY(panel->timeOver->isVisible());
        QVERIFY(exam->passed); // scored as if End Exam had been pressed: 1 of 2 is 50
    }

    // 1500 minutes are 90000 seconds, which is one day and 3600 seconds.
    void longExamCountdownShowsDays()
    {
        WExam* exam = Exam(1, 50, 0, 1500);
        Begin(exam);
        QCOMPARE(panel->clockLabel->text(), QStringLiteral("1d/01:00:00"));
        End();
    }

    // A failure starts the retake wait: stored as the time of the attempt, counted down in the
    // wait label, and still running when the exam is shown again later.
    void failedAttemptWaitsBeforeRetake()
    {
        WExam* exam = Exam(1, 100, 2);
        Begin(exam);
        Answer(QStringLiteral("1"));
        End();
        QCOMPARE(StoredWait(exam->id).toLongLong(), clock);
        QVERIFY(!panel->start->isVisible());
        QVERIFY(panel->waitLabel->isVisible());
        QVERIFY2(panel->waitLabel->text().endsWith(QStringLiteral(": 2:0")),
                 qPrintable(panel->waitLabel->text()));
        QVERIFY(panel->waiting->isActive());
        // 118 ticks take the 120 seconds down to 2, shown without a minutes field. The test clock
        // does not move meanwhile, so the label is counted down by ticks alone.
        for (int i = 0; i < 118; ++i)
            panel->WaitTick();
        QVERIFY(panel->waitLabel->text().endsWith(QStringLiteral(": 2")));
        QVERIFY(!panel->start->isVisible());
        panel->WaitTick();
        QVERIFY(!panel->waitLabel->isVisible());
        QVERIFY(!panel->result->isVisible());
        QVERIFY(panel->start->isVisible());
        QVERIFY(!panel->waiting->isActive());

        // Shown again 30 s after the attempt: 90 s are left.
        clock += 30;
        // Another exam is shown in between because showing the same one again only clears its
        // choices. Coming back works out the wait afresh from the stored attempt time and the
        // clock: 120 - 30 leaves 90 seconds, although the ticks above had already run the wait
        // out.
        panel->Show(Exam(1, 0));
        panel->Show(exam);
        QVERIFY(!panel->start->isVisible());
        QVERIFY2(panel->waitLabel->text().endsWith(QStringLiteral(": 1:30")),
                 qPrintable(panel->waitLabel->text()));
        // Shown once the wait is over: Start at once.
        clock += 90;
        // The clock is now exactly 120 seconds past the attempt, so a remainder of zero already
        // counts as over.
        panel->Show(Exam(1, 0));
        panel->Show(exam);
        QVERIFY(panel->start->isVisible());
        QVERIFY(!panel->waitLabel->isVisible());
    }

    // An exam passed before may be practised: a failure neither waits nor reports.
    void failingAPassedExamChangesNothing()
    {
        // The exam has a wait and asks for the online check, so both would show if having passed
        // did not suppress them. One right of two is 50 against a mark of 100, a clear failure.
        WExam* exam = Exam(2, 100, 5, 0, false, true, true);
        const int uploadsBefore = Uploads();
        Begin(exam); // passed exams skip the online check
        Answer(QStringLiteral("01"));
        End();
        QVERIFY(exam->passed);
        QVERIFY(StoredWait(exam->id).isNull());
        QCOMPARE(Uploads(), uploadsBefore);
        QVERIFY(panel->start->isVisible());
        QVERIFY(!panel->waitLabel->isVisible());
    }

    void showingTheSameExamClearsOnlyTheChoices()
    {
        WExam* exam = Exam(2, 50);
        Begin(exam);
        Answer(QStringLiteral("01"));
        End();
        QVERIFY(exam->passed);
        // The same body pointer after the second Show means the questions were not built anew, so
        // the options keep their places and the result stays on screen.
        QWidget* body = panel->body;
        panel->Show(exam);
        QCOMPARE(panel->body, body);
        for (WQuestion* question : qAsConst(panel->questions))
            QCOMPARE(question->group->checkedId(), -1);
        QVERIFY(panel->result->isVisible());
        QVERIFY(!panel->start->isVisible());
        QVERIFY(panel->container->isVisible());
    }

    // Passing the gating exam lists it in the user document, stores the document and lets the
    // contents behind it start.
    void passingUnlocksGatedContents()
    {
        WExam* exam = Exam(1, 100, 0, 0, true);
        const QJsonObject pageItem {{QStringLiteral("_id"), QString::fromLatin1(NextId().toHex())},
                                    {QStringLiteral("type"), QStringLiteral("txt")},
                                    {QStringLiteral("name"), QStringLiteral("Reading Page")},
                                    {QStringLiteral("stat"), 1},
                                    {QStringLiteral("text"), QStringLiteral("<p>body</p>")}};
        // The exam given here is the page's gate: the page is refused until that exam has been
        // passed.
        auto* page = new WText(2, pageItem, nullptr, exam, QDir(data.path()));
        records.emplace_back(page);

        win->Start(page);
        QVERIFY(win->area->error->isVisibleTo(win->area));
        QVERIFY(win->area->error->message->text().contains(QStringLiteral("prerequisite")));
        // Holds because the earlier tests show exams on the panel directly and never make one the
        // window's current content.
        QVERIFY(!win->current);

        win->Start(exam);
        QCOMPARE(win->current.data(), static_cast<WContent*>(exam));
        QVERIFY(panel->isVisibleTo(win->area));
        QTest::mouseClick(panel->start, Qt::LeftButton);
        Answer(QStringLiteral("0"));
        End();
        QVERIFY(exam->passed);
        const QString hex = QString::fromLatin1(exam->id.toHex());
        QVERIFY(win->user.value(QLatin1String("exams")).toArray().contains(hex));
        // Read back from the table, because the check above only proves that the document in
        // memory was changed.
        const QJsonObject stored
            = QJsonDocument::fromJson(
                  Scalar(QStringLiteral("SELECT user FROM licenses WHERE lid=?"), {win->lid})
                      .toByteArray())
                  .object();
        QVERIFY(stored.value(QLatin1String("exams")).toArray().contains(hex));
        // The default of -1 tells a lost field from a kept 0.
        QCOMPARE(stored.value(QLatin1String("confs")).toInt(-1), 0); // the rest is kept

        win->Start(page);
        QCOMPARE(win->current.data(), static_cast<WContent*>(page));
        QVERIFY(!win->area->error->isVisibleTo(win->area));
        QVERIFY(win->area->text->isVisibleTo(win->area));
        // The heading is the content's search name.
        QCOMPARE(win->area->text->document()->begin().text(), QStringLiteral("reading page"));
        win->Stop(false, false);
    }

    void endOfTheExamIsClearOfTheOverlays_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("stage");
        QTest::newRow("attempt running") << QSize(900, 600) << "running";
        QTest::newRow("attempt running, low window") << QSize(900, 420) << "running";
        QTest::newRow("attempt running, wide window") << QSize(1500, 700) << "running";
        QTest::newRow("failed, waiting for the retake, lowest window")
            << QSize(900, 200) << "waiting";
        QTest::newRow("passed, right options shown") << QSize(900, 420) << "passed";
    }

    // Scrolled to its end, a long exam's last parts (the last question's options, End Exam and
    // the messages under them) lie wholly in view and clear of the player area's corner
    // overlays, which would take their clicks: the side toggle and the countdown.
    void endOfTheExamIsClearOfTheOverlays()
    {
        QFETCH(QSize, window);
        QFETCH(QString, stage);
        win->resize(window);
        WExam* exam = Exam(6, 100, 5, 10);
        // Runs on every way out, including a failed check. A running exam has to be ended first,
        // because the window refuses to leave it. The size is put back for the tests that follow.
        const auto restore = qScopeGuard([this, exam] {
            if (exam->running)
                End();
            win->Stop(false, false);
            win->resize(900, 600);
        });
        win->Start(exam);
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QVERIFY(exam->running);
        if (stage != QLatin1String("running")) {
            // All zeros is full marks. All ones is no right answer, which starts the five-minute
            // wait.
            Answer(stage == QLatin1String("passed") ? QStringLiteral("000000")
                                                    : QStringLiteral("111111"));
            End();
            QCOMPARE(panel->waitLabel->isVisible(), stage == QLatin1String("waiting"));
        }
        ScrollToEnd();
        // If everything fitted without scrolling, the checks below would say nothing about the end
        // of a long exam.
        QVERIFY(panel->verticalScrollBar()->maximum() > 0); // long enough to scroll

        WMain* area = win->area;
        // The parts and the overlays have different parents, so all rectangles are brought into
        // the player area's coordinates before they are compared.
        auto place = [area](const QWidget* widget) {
            return QRect(widget->mapTo(area, QPoint(0, 0)), widget->size());
        };
        // The side toggle counts at every stage. The countdown joins it only during an attempt, as
        // it is hidden afterwards.
        QList<QWidget*> overlays {area->sideButton};
        if (stage == QLatin1String("running"))
            overlays << panel->clockLabel;
        for (QWidget* overlay : qAsConst(overlays))
            QVERIFY(overlay->isVisible());

        QList<QWidget*> parts;
        // After a failure the questions are hidden and only the messages remain. Otherwise the
        // last question is the lowest one, and both the radio button and the label of each option
        // must be reachable.
        if (panel->container->isVisible())
            for (QAbstractButton* option : panel->questions.last()->group->buttons())
                parts << option << option->parentWidget()->findChild<QLabel*>();
        for (QWidget* part :
             std::initializer_list<QWidget*> {panel->end, panel->start, panel->connection,
                                              panel->timeOver, panel->result, panel->waitLabel})
            if (part->isVisible())
                parts << part;
        // Keeps the loop below from passing merely because hardly anything was visible.
        QVERIFY(parts.size() >= 2);

        // The viewport leaves out the scroll bars, so a part lying under one does not count as in
        // view.
        const QRect view = place(panel->viewport());
        for (QWidget* part : qAsConst(parts)) {
            const QRect at = place(part);
            QVERIFY2(view.contains(at), qPrintable(Name(part)));
            for (QWidget* overlay : qAsConst(overlays))
                QVERIFY2(!at.intersects(place(overlay)),
                         qPrintable(Name(part) + QStringLiteral(" under ") + Name(overlay)));
            // Nothing else lies over it either.
            for (const QPoint& point :
                 {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight(), at.center()}) {
                // Asks for the topmost widget at the point, which also catches a cover not listed
                // among the overlays. The part's own children are accepted. The corner points of a
                // QRect are its last pixels inside, so a neighbour that merely touches it does not
                // count.
                QWidget* there = QApplication::widgetAt(area->mapToGlobal(point));
                QVERIFY2(there == part || part->isAncestorOf(there),
                         qPrintable(Name(part) + QStringLiteral(" under ")
                                    + (there ? Name(there) : QStringLiteral("nothing"))));
            }
        }
    }

    // While an exam runs, neither the close request nor the course page's back button leaves it.
    void runningExamHoldsTheWindow()
    {
        WExam* exam = Exam(1, 50, 0, 3);
        win->Start(exam);
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QVERIFY(exam->running);
        // Counts only visible dialogs, each adding 1. The checks compare with the count taken
        // before, so a dialog left open by an earlier test does no harm.
        auto notices = [this] {
            int open = 0;
            for (WDialog* dialog : win->findChildren<WDialog*>())
                open += dialog->isVisible();
            return open;
        };
        const int before = notices();

        win->close();
        QCoreApplication::processEvents();
        QVERIFY(win->isVisible());
        QVERIFY(exam->running);
        QCOMPARE(notices(), before + 1);

        // Set by hand, since the test opens no course. It gives the back button something to
        // leave, and the flag staying true shows that the click was refused.
        win->courseOpen = true;
        win->side->course->back->click();
        QCoreApplication::processEvents();
        QVERIFY(win->courseOpen);
        QVERIFY(exam->running);
        QCOMPARE(win->current.data(), static_cast<WContent*>(exam));
        QVERIFY(panel->isVisibleTo(win->area));
        QVERIFY(panel->countdown->isActive());
        QCOMPARE(notices(), before + 2);

        // The notices are closed before the attempt is ended, so that none is left over the
        // window.
        for (WDialog* dialog : win->findChildren<WDialog*>())
            dialog->close();
        End();
        QVERIFY(!exam->running);
        win->courseOpen = false;
        win->Stop(false, false);
    }
};

QTEST_MAIN(ExamTest)
#include "tst_exam.moc"
