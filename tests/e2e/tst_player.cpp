// The whole player as a learner meets it, under a real X server (Xvfb), a PulseAudio null sink
// and the real `quillon serve` with a demo course made by `quillon course new`. The program's
// own start-up steps build the real window in this process; every action is a real X input
// event sent with xdotool at the place where the widget is on screen, and every check of the
// picture reads the screen's pixels. The steps run in order and build on each other, as one
// learner's session does:
//   first start (language question), courses list and course page, playing a video lesson
//   (pictures move, time runs, chapters, pause, seeks, rate notice), resume after a stop, the
//   gating exam (fail, wait, pass) that opens the lesson behind it, a note typed at a moment of
//   that lesson and Continue after a restart, and a restart without the
//   server: the watched lesson plays offline and the queued viewing reports reach the server
//   once it is back. A failing step saves a screenshot into the working folder.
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
#include "library/WNote.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "media/Decoder.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/MLoad.h"
#include "player/MNote.h"
#include "player/WFoot.h"
#include "player/WHead.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "support/DemoCourse.h"
#include "support/EndToEnd.h"
#include "support/ScreenPixels.h"
#include "support/ScrollIntoView.h"
#include "support/Skip.h"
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
#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

namespace {

using ScrollIntoView::Reveal;
using XInput::ClickAt;
using XInput::Key;
using XInput::Xdotool;

// A point where a button takes a click and is not covered by another widget, or (-1, -1).
struct ButtonHit : QAbstractButton
{
    using QAbstractButton::hitButton;
};
QPoint Uncovered(QAbstractButton* button)
{
    const QRect r = button->rect();
    // Rows from the middle outwards: centre, one above, one below, two above, ...
    for (int d = 0; d <= r.height(); ++d) {
        const int y = r.center().y() + ((d & 1) ? -(d + 1) / 2 : d / 2);
        for (int x = 1; x < r.width(); x += 2) {
            const QPoint at(x, y);
            if (static_cast<ButtonHit*>(button)->hitButton(at)
                && QApplication::widgetAt(button->mapToGlobal(at)) == button)
                return at;
        }
    }
    return QPoint(-1, -1);
}

// Clicks a widget at a point of its own (its centre by default), after scrolling it into view.
bool Click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    if (!widget || !widget->isVisible())
        return false;
    Reveal(widget);
    if (at.x() < 0)
        at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    QWidget* there = QApplication::widgetAt(global);
    if (there != widget && !widget->isAncestorOf(there)) {
        QStringList chain;
        for (QWidget* w = there; w; w = w->parentWidget())
            chain << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#')
                    + w->objectName();
        qWarning("%s lies over the %s to click at %d,%d",
                 qPrintable(chain.join(QLatin1String(" < "))), widget->metaObject()->className(),
                 global.x(), global.y());
    }
    return ClickAt(global);
}

bool Black(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 24)
                return false;
    return true;
}

template<typename T> T* Find(QWidget* root, const std::function<bool(T*)>& match)
{
    const auto all = root->findChildren<T*>();
    for (T* widget : all)
        if (match(widget))
            return widget;
    return nullptr;
}

// Sets the retake wait (minutes) of the exams of a course folder's document.
bool SetExamWait(const QString& folder, int minutes)
{
    QJsonObject course = DemoCourse::Read(folder);
    QJsonArray items = course.value(QLatin1String("items")).toArray();
    for (int i = 0; i < items.size(); ++i) {
        QJsonObject item = items[i].toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("exm"))
            continue;
        QJsonObject exam = item.value(QLatin1String("exam")).toObject();
        exam.insert(QStringLiteral("wait"), minutes);
        item.insert(QStringLiteral("exam"), exam);
        items[i] = item;
    }
    course.insert(QStringLiteral("items"), items);
    return DemoCourse::Write(folder, course);
}

int Rows(const QString& sql)
{
    QSqlQuery q(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class PlayerTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    QString demo;
    Win* win = nullptr;
    QByteArray welcomeId, examId;
    int stoppedAt = -1; // where the first lesson was left

    // The exam results the server stored, passed or failed.
    int Results(bool passed)
    {
        int count = 0;
        for (const QJsonValue& upload : e2e.server.Uploads()) {
            const QJsonObject record = upload.toObject();
            count += record.value(QLatin1String("kind")).toInt() == 111
                && record.value(QLatin1String("passed")).toBool() == passed;
        }
        return count;
    }

    WMedia* Lesson(const QString& title) const
    {
        return win ? Find<WMedia>(win->side->course, [&](WMedia* m) { return m->title == title; })
                   : nullptr;
    }

    // Clicks a content of the course page, opening its segment first when it is closed.
    bool ClickContent(WContent* content)
    {
        if (!content)
            return false;
        WSegment* segment = content->segment;
        if (segment && !segment->expanded
            && !(Click(segment->head)
                 && QTest::qWaitFor([&] { return content->isVisible(); }, 5000)))
            return false;
        return Click(content);
    }

    // One attempt of the exam on show: Start Exam, an answer to every question (the right one
    // or a wrong one), End Exam.
    void Attempt(MExam* panel, bool right)
    {
        QTRY_VERIFY_WITH_TIMEOUT(panel->start && panel->start->isVisible(), 10000);
        QVERIFY(Click(panel->start));
        QTRY_VERIFY_WITH_TIMEOUT(panel->container->isVisible() && panel->exam->running, 10000);
        QCOMPARE(panel->questions.size(), 3);
        for (WQuestion* question : qAsConst(panel->questions)) {
            QAbstractButton* option = question->group->button(right ? 0 : 1);
            QVERIFY(option);
            // Only the indicator and the text take a click, not the whole row; the player
            // area's side toggle and the countdown may cover a part of them at the bottom.
            // A click that a busy machine delivered while the panel still moved is made again.
            for (int attempt = 0; attempt < 3 && !option->isChecked(); ++attempt) {
                Reveal(option);
                QPoint at = Uncovered(option);
                for (int wheel = 0; wheel < 3 && at.x() < 0; ++wheel) {
                    // Covered: turn the wheel over the panel (either way) and look again.
                    const QPoint centre = panel->mapToGlobal(panel->rect().center());
                    Xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                             QString::number(centre.y()), QStringLiteral("click"),
                             QStringLiteral("--repeat"), QStringLiteral("2"),
                             wheel == 1 ? QStringLiteral("4") : QStringLiteral("5")});
                    QTest::qWait(300);
                    at = Uncovered(option);
                }
                if (at.x() < 0)
                    qWarning(
                        "covered option at %d,%d; scrolled %d of %d",
                        option->mapTo(win, QPoint(0, 0)).x(), option->mapTo(win, QPoint(0, 0)).y(),
                        panel->verticalScrollBar()->value(), panel->verticalScrollBar()->maximum());
                QVERIFY2(at.x() >= 0, "the option is covered");
                QVERIFY(Click(option, at));
                if (QTest::qWaitFor([&] { return option->isChecked(); }, 3000))
                    break;
            }
            QVERIFY(option->isChecked());
        }
        QVERIFY(Click(panel->end));
        QTRY_VERIFY(!panel->exam->running);
    }

    // The window as the program builds it after its start-up steps, focused for the keys.
    bool StartWindow()
    {
        win = new Win;
        return EndToEnd::Activate(win);
    }

    // Saves the window's pixels as NAME.png in the working folder: pictures of the session
    // (the documentation's screenshots come from here).
    bool Picture(const QString& name) const
    {
        const QRect frame = win->frameGeometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QDir::current().filePath(name + QStringLiteral(".png")));
    }

    // Moves the pointer over the player area, which brings back the controls that hide while
    // a lesson plays.
    bool ShowControls()
    {
        const QPoint centre = win->area->mapToGlobal(win->area->rect().center());
        for (int dx : {0, 7}) {
            if (!Xdotool({QStringLiteral("mousemove"), QString::number(centre.x() + dx),
                          QString::number(centre.y())}))
                return false;
            QTest::qWait(50);
        }
        return QTest::qWaitFor(
            [this] {
                return win->area->head->isVisible()
                    && (!win->playing || win->area->foot->isVisible());
            },
            5000);
    }

    // Closes the window with its header's close button, as a learner quits.
    bool Quit()
    {
        if (!ShowControls() || !Click(win->area->head->close))
            return false;
        const bool hidden = QTest::qWaitFor([this] { return win->isHidden(); }, 10000);
        // The close asked the application to quit, which ends the program's event loop: run
        // that loop to its end here, as the program's main does, so that it is over.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        delete win;
        win = nullptr;
        return hidden;
    }

    bool OpenDemoCourse()
    {
        WCourse* row = Find<WCourse>(win->side->courses, [](WCourse* c) {
            return c->name == QLatin1String("quillon demo course");
        });
        return Click(row)
            && QTest::qWaitFor(
                   [this] {
                       return win->courseOpen && win->side->isEnabled()
                           && win->side->course->isVisible();
                   },
                   20000);
    }

    // Clicks a lesson and waits until its clock runs and its pictures move on screen.
    bool PlayUntilPictures(const QString& title)
    {
        if (!ClickContent(Lesson(title)))
            return false;
        WMain* area = win->area;
        if (!QTest::qWaitFor(
                [area] {
                    return area->surfaceWidget && area->surfaceWidget->isVisible()
                        && area->loading->hidden;
                },
                30000)) {
            qWarning("%s: no picture area, or still loading", qPrintable(title));
            return false;
        }
        const int from = area->foot->time->position;
        if (!QTest::qWaitFor([area, from] { return area->foot->time->position > from; }, 20000)) {
            qWarning("%s: the clock stays at %d", qPrintable(title), from);
            return false;
        }
        const QImage first = ScreenPixels::Centre(area->surfaceWidget);
        if (!QTest::qWaitFor([&] { return ScreenPixels::Centre(area->surfaceWidget) != first; },
                             10000)) {
            qWarning("%s: the picture does not change (clock at %d)", qPrintable(title),
                     area->foot->time->position);
            return false;
        }
        return !Black(ScreenPixels::Centre(area->surfaceWidget));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
                 "xdotool is needed (scripts/setup installs it)");
        demo = e2e.Demo();
        const QString made = DemoCourse::Make(demo, 40);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QJsonObject course = DemoCourse::Read(demo);
        welcomeId = DemoCourse::IdOf(course, QStringLiteral("Welcome"));
        for (const QJsonValue& item : course.value(QLatin1String("items")).toArray())
            if (item.toObject().value(QLatin1String("type")).toString() == QLatin1String("exm"))
                examId = DemoCourse::Id(item.toObject());
        QCOMPARE(welcomeId.size(), 12);
        QCOMPARE(examId.size(), 12);
        // The demo exam asks for two minutes before a retake. Here the wait is left to the
        // server (its per-exam wait setting), so that the test sees a wait run out in seconds.
        QVERIFY(SetExamWait(demo, 0));

        // The database stays closed: the first step is the first start's language question.
        const QString started = e2e.StartUp(EndToEnd::Language::Asked);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(demo);
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, demo);
    }

    void cleanup()
    {
        EndToEnd::ScreenOnFailure(
            QStringLiteral("e2e-%1").arg(QString::fromLatin1(QTest::currentTestFunction())),
            "step");
    }

    void cleanupTestCase()
    {
        // A learner's way out, which also ends playback and its threads.
        if (win && !Quit()) {
            delete win;
            win = nullptr;
        }
        e2e.End();
    }

    void firstStartAsksTheLanguage()
    {
        QVERIFY(Startup::OpenDatabase());
        QVERIFY(CONFS->plang.isEmpty());
        QString preselected;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = nullptr;
            const bool shown = QTest::qWaitFor(
                [&] { return (dialog = QApplication::activeModalWidget()) && dialog->isVisible(); },
                10000);
            if (!shown)
                return;
            auto* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
            auto* select = dialog
                ? Find<QPushButton>(
                    dialog, [](QPushButton* b) { return b->text() == QLatin1String("Select"); })
                : nullptr;
            if (list && select && list->currentItem()) {
                preselected = list->currentItem()->text();
                const auto english = list->findItems(QStringLiteral("English"), Qt::MatchExactly);
                if (!english.isEmpty()
                    && Click(list->viewport(), list->visualItemRect(english.first()).center())
                    && QTest::qWaitFor([&] { return list->currentItem() == english.first(); },
                                       5000))
                    answered = Click(select);
            }
            if (!answered && dialog)
                static_cast<QDialog*>(dialog)->done(0);
        });
        Startup::AskLanguage();
        QCOMPARE(preselected, QStringLiteral("Farsi"));
        QVERIFY(answered);
        QCOMPARE(CONFS->plang, QStringLiteral("English"));
        e2e.Translate();
        QVERIFY(CONFS->ltr);
        QVERIFY(StartWindow());
    }

    void coursesListOpensTheCoursePage()
    {
        QVERIFY(win);
        QTRY_VERIFY_WITH_TIMEOUT(win->side->courses->isVisible(), 10000);
        QVERIFY(OpenDemoCourse());
        const auto segments = win->side->course->findChildren<WSegment*>();
        QCOMPARE(segments.size(), 3);
        QVERIFY(Lesson(QStringLiteral("Welcome")));
        WSegment* further = Find<WSegment>(win->side->course, [](WSegment* s) {
            return !s->expanded && !s->findChildren<WMedia*>().isEmpty();
        });
        QVERIFY(further);
        QVERIFY(Click(further->head));
        QTRY_VERIFY(further->expanded && further->body->isVisible());
    }

    void videoLessonPlays()
    {
        QVERIFY(win && win->courseOpen);
        QVERIFY(ClickContent(Lesson(QStringLiteral("Welcome"))));
        // The loading ring comes first, while the lesson's file starts to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!win->area->loading->hidden || win->area->foot->time->position > 0,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(win->area->surfaceWidget && win->area->surfaceWidget->isVisible(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(win->area->loading->hidden, 30000);
        QWidget* video = win->area->surfaceWidget;

        // Moving pictures and a running clock.
        QImage last = ScreenPixels::Centre(video);
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(ScreenPixels::Centre(video) != last, 10000);
            last = ScreenPixels::Centre(video);
        }
        QVERIFY(!Black(last));
        const QString shownTime = win->area->foot->time->text();
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->text() != shownTime, 10000);
        QCOMPARE(win->area->foot->slider->chapters.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 7, 20000);

        // Space pauses: the picture holds still.
        QVERIFY(win->isActiveWindow());
        QVERIFY(Key(QStringLiteral("space")));
        QTRY_VERIFY(!win->playing);
        QTest::qWait(500);
        const QImage paused = ScreenPixels::Centre(video);
        const int pausedAt = win->area->foot->time->position;
        QTest::qWait(1500);
        QCOMPARE(ScreenPixels::Centre(video), paused);
        QCOMPARE(win->area->foot->time->position, pausedAt);
        QVERIFY(Key(QStringLiteral("space")));
        QTRY_VERIFY(win->playing);

        // Right seeks ten seconds on, once the file is all there.
        QTRY_VERIFY_WITH_TIMEOUT(win->decoder->maxPlayable.load() >= 38, 30000);
        const int before = win->area->foot->time->position;
        QVERIFY(Key(QStringLiteral("Right")));
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= before + 8, 10000);

        // A click on the position slider jumps there.
        WSlider* slider = win->area->foot->slider;
        QVERIFY(ShowControls());
        const QRect groove = slider->rect();
        const bool ltr = slider->layoutDirection() == Qt::LeftToRight;
        QVERIFY(Click(
            slider,
            QPoint(ltr ? groove.width() / 10 : groove.width() * 9 / 10, groove.center().y())));
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position <= 10, 10000);

        // "]" raises the rate and shows the notice about it once.
        QVERIFY(Key(QStringLiteral("bracketright")));
        QTRY_COMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.1x"));
        QTRY_VERIFY(win->rateNotice && win->rateNotice->isVisible());
        QPushButton* understand = win->rateNotice->findChild<QPushButton*>();
        QVERIFY(understand);
        QVERIFY(Click(understand));
        QTRY_VERIFY(!win->rateNotice || !win->rateNotice->isVisible());
        QVERIFY(CONFS->pratea);
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        QVERIFY(Key(QStringLiteral("bracketright")));
        QTRY_COMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.2x"));
        QTest::qWait(300);
        QVERIFY(!win->rateNotice || !win->rateNotice->isVisible());
        QVERIFY(Key(QStringLiteral("bracketleft")));
        QVERIFY(Key(QStringLiteral("bracketleft")));
        QTRY_COMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.0x"));
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 8, 10000);
        QVERIFY(Picture(QStringLiteral("playing")));
    }

    void resumesWhereItStopped()
    {
        QVERIFY(win && win->playing);
        QVERIFY(PlayUntilPictures(QStringLiteral("A closer look")));
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
        q.addBindValue(welcomeId);
        QVERIFY(q.exec() && q.next());
        stoppedAt = q.value(0).toInt();
        QVERIFY2(stoppedAt >= 8, qPrintable(QString::number(stoppedAt)));
        // The stop sent the viewing report of the first lesson.
        QTRY_VERIFY_WITH_TIMEOUT(e2e.server.Uploads().size() >= 1, 10000);

        QVERIFY(PlayUntilPictures(QStringLiteral("Welcome")));
        QVERIFY2(win->area->foot->time->position >= stoppedAt - 2,
                 qPrintable(win->area->foot->time->text()));
    }

    void gatedLessonNeedsTheExam()
    {
        QVERIFY(win && win->courseOpen);
        QVERIFY(ClickContent(Lesson(QStringLiteral("After the checkpoint"))));
        MError* error = win->area->error;
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        QVERIFY(error->exam->isVisible());
        QCOMPARE(error->exam->text(), QStringLiteral("Go to Exam"));
        QTest::qWait(500); // the panel's first paint, for the picture below
        QVERIFY(Picture(QStringLiteral("error-panel")));
        QVERIFY(Click(error->exam));
        MExam* panel = win->area->exam;
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->exam && panel->exam->id == examId,
                                 10000);

        // A failed attempt: every question answered wrongly.
        Attempt(panel, false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!panel->exam->passed);
        QTRY_VERIFY_WITH_TIMEOUT(Results(false) == 1, 10000);

        // The retake wait comes from the server at Start Exam and runs out on screen.
        const QString exam = QString::fromLatin1(examId.toHex());
        QVERIFY(e2e.server.Settings(QJsonObject {{"examWaits", QJsonObject {{exam, 3}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->start->isVisible(), 10000);
        QVERIFY(Click(panel->start));
        QTRY_VERIFY_WITH_TIMEOUT(panel->waitLabel->isVisible() && !panel->start->isVisible(),
                                 10000);
        QVERIFY(!panel->exam->running);
        QVERIFY(e2e.server.Settings(QJsonObject {{"examWaits", QJsonObject {{exam, -1}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->start->isVisible() && !panel->waitLabel->isVisible(),
                                 20000);

        Attempt(panel, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(panel->exam->passed);

        // The lesson behind the exam now plays.
        QVERIFY(PlayUntilPictures(QStringLiteral("After the checkpoint")));
        QVERIFY(!error->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 7, 20000);
        // Both results reached the server, the second one passed.
        QTRY_VERIFY_WITH_TIMEOUT(Results(true) == 1, 10000);
    }

    // A note at the moment of the lesson that plays, made with its key and typed into the
    // editor over the player area while playback waits; after a restart, the course page's
    // Continue plays that lesson again from where it stopped.
    void noteThenContinue()
    {
        QVERIFY(win && win->playing && win->current);
        const QByteArray lessonId = win->current->id;
        QVERIFY(Key(QStringLiteral("n")));
        QTRY_VERIFY_WITH_TIMEOUT(win->noteEditor && win->noteEditor->isVisible(), 5000);
        QTRY_VERIFY(!win->playing);
        const int at = win->lastPosition;
        QVERIFY(Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                         QStringLiteral("Gate passed")}));
        QTRY_COMPARE_WITH_TIMEOUT(win->noteEditor->editor->toPlainText(),
                                  QStringLiteral("Gate passed"), 5000);
        QVERIFY(Picture(QStringLiteral("note-editor")));
        QVERIFY(Key(QStringLiteral("ctrl+Return")));
        QTRY_VERIFY(!win->noteEditor->isVisible());
        QTRY_VERIFY(win->playing); // the lesson goes on after the note
        WMedia* lesson = Lesson(QStringLiteral("After the checkpoint"));
        QVERIFY(lesson && lesson->id == lessonId);
        QTRY_VERIFY(lesson->findChild<WNote*>());
        WNote* note = lesson->findChild<WNote*>();
        Reveal(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->time, at);
        QCOMPARE(note->text, QStringLiteral("Gate passed"));

        QVERIFY(Quit());
        QVERIFY(StartWindow());
        QVERIFY(OpenDemoCourse());
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
        q.addBindValue(lessonId);
        QVERIFY(q.exec() && q.next());
        const int stored = q.value(0).toInt();
        // The engine resumes only with more than 30 seconds of the 40 left.
        const int expected = 40 - stored > 30 ? stored : 0;
        QPushButton* resume = win->side->course->continueButton;
        QTRY_VERIFY(resume->isVisible());
        QVERIFY(Click(resume));
        QTRY_VERIFY_WITH_TIMEOUT(win->current && win->current->id == lessonId, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(win->progress.positioned, 30000);
        QVERIFY2(qAbs(win->stretchStart - expected) <= 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(win->stretchStart).arg(stored)));
        QTRY_VERIFY_WITH_TIMEOUT(win->playing, 10000);
        // The note is still under its lesson.
        QTRY_VERIFY(Lesson(QStringLiteral("After the checkpoint"))->findChild<WNote*>());
        // Played long enough for a viewing report, which the next step counts in the queue.
        const int from = win->stretchStart;
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= from + 7, 20000);
    }

    void watchedLessonPlaysOfflineAndReportsFollow()
    {
        QVERIFY(win);
        const QString welcomeHex = QString::fromLatin1(welcomeId.toHex());
        auto welcomeReports = [&] {
            int count = 0;
            for (const QJsonValue& upload : e2e.server.Uploads()) {
                const QJsonObject record = upload.toObject();
                count += record.value(QLatin1String("kind")).toInt() == 110
                    && record.value(QLatin1String("item")).toString() == welcomeHex;
            }
            return count;
        };
        const int reportsBefore = welcomeReports();
        QVERIFY(reportsBefore >= 1);
        QVERIFY(Quit()); // the report of the lesson on show waits for the next start
        e2e.server.Stop();

        // Offline: the course opens from its stored document and the watched lesson plays
        // from its file.
        QVERIFY(StartWindow());
        QVERIFY(OpenDemoCourse());
        QVERIFY(PlayUntilPictures(QStringLiteral("Welcome")));
        const int from = win->area->foot->time->position;
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= from + 7, 30000);
        QVERIFY(Quit());
        // Both reports wait in the queue: the one of the first close, whose post failed at this
        // start, and the one of this close.
        const int queued = Rows(QStringLiteral("SELECT count(*) FROM uploads"));
        QVERIFY2(queued >= 2, qPrintable(QString::number(queued)));

        // Back online: the next start posts the queue and empties it.
        QVERIFY2(
            e2e.server.Start(demo, {QStringLiteral("--port"), QString::number(QUrl(API).port())}),
            qPrintable(e2e.server.Errors()));
        const int storedBefore = int(e2e.server.Uploads().size());
        QVERIFY(StartWindow());
        QTRY_COMPARE_WITH_TIMEOUT(Rows(QStringLiteral("SELECT count(*) FROM uploads")), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(int(e2e.server.Uploads().size()), storedBefore + queued, 10000);
        QCOMPARE(welcomeReports(), reportsBefore + 1);
    }

    void coursePageInFarsi()
    {
        // The language is a start-up choice: store it, then start as the program does.
        QVERIFY(win);
        QVERIFY(Quit());
        CONFS->Lang(QStringLiteral("Farsi"));
        e2e.Translate();
        QVERIFY(!CONFS->ltr);
        QVERIFY(StartWindow());
        QCOMPARE(win->side->layoutDirection(), Qt::RightToLeft);
        QVERIFY(OpenDemoCourse());
        QVERIFY(PlayUntilPictures(QStringLiteral("Welcome")));
        QVERIFY(Picture(QStringLiteral("course-page-fa")));
        QVERIFY(Quit());
    }
};

int main(int argc, char** argv)
{
    Startup::BeforeApplication();
    QApplication app(argc, argv);
    PlayerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_player.moc"
