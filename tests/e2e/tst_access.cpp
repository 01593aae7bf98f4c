// The window for screen readers and for the keyboard alone, on the real X server (Xvfb) with
// the real `quillon serve` and the demo course made by `quillon course new`:
//   - what Qt's accessibility layer (the one the AT-SPI bridge reads) says of the controls:
//     names, roles, states, the position slider's "m:ss of m:ss";
//   - the journey of a keyboard user, with real X key events only (xdotool, no pointer):
//     Tab to the courses list, Enter opens the course, arrows and Enter to a lesson, Enter
//     plays it, Space pauses it while the row keeps the focus, Escape goes back;
//   - the keyboard beyond the rows: header buttons pressed with Enter and Space, the settings
//     page's controls walked with the arrows, the download list's rows moved through and
//     deleted with Delete, and an exam started, answered and ended without the pointer;
//   - the same journey through the accessibility layer alone: the course and the lesson are
//     found by their accessible names and pressed by their press action.
#include "base/Configs.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "exams/BLoad.h"
#include "exams/MExam.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "player/LTime.h"
#include "player/WFoot.h"
#include "player/WHead.h"
#include "player/WSlider.h"
#include "settings/SSettings.h"
#include "support/DemoCourse.h"
#include "support/EndToEnd.h"
#include "support/Skip.h"
#include "support/XInput.h"
#include "widgets/BButton.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>
#include <functional>

namespace {

const QRegularExpression TimeOfTime(QStringLiteral("^(\\d+):(\\d\\d) of (\\d+):(\\d\\d)$"));

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Depth-first search of the accessible tree for an element, a shown one unless `hidden`
// (the footer hides while a lesson plays, and a screen reader still reads its slider).
QAccessibleInterface* FindAccessible(QAccessibleInterface* root,
                                     const std::function<bool(QAccessibleInterface*)>& match,
                                     bool hidden = false)
{
    if (!root || (root->state().invisible && !hidden))
        return nullptr;
    if (match(root))
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = FindAccessible(root->child(i), match, hidden))
            return found;
    return nullptr;
}

// The pixels of the focus mark's colour on screen inside a widget.
int MarkPixels(QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QImage image
        = QGuiApplication::primaryScreen()
              ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 240 && qAbs(qGreen(p) - 0xD4) < 12 && qBlue(p) < 40;
        }
    return count;
}

} // namespace

class AccessTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    Win* win = nullptr;

    // Presses a key (real X input) until `done` holds; at most `times` presses.
    static bool PressUntil(const QString& key, const std::function<bool()>& done, int times)
    {
        for (int i = 0; i < times; ++i) {
            if (!XInput::Key(key))
                return false;
            if (QTest::qWaitFor(done, 1000))
                return true;
        }
        return false;
    }

    template<typename T> static T* Focused()
    {
        return qobject_cast<T*>(QApplication::focusWidget());
    }

    // The length of the demo course's lessons, as the course is made.
    static constexpr int LessonSeconds = 20;

    bool CourseOpen() const
    {
        return win->courseOpen && win->side->isEnabled() && win->side->course->isVisible();
    }

    // Waits until the lesson plays and its clock has passed `seconds`.
    bool PlaysPast(WMedia* lesson, int seconds) const
    {
        return QTest::qWaitFor(
            [&] {
                return win->current == lesson && win->playing
                    && win->area->foot->time->position > seconds;
            },
            30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
                 "xdotool is needed (scripts/setup installs it)");
        const QString made = DemoCourse::Make(e2e.Demo(), LessonSeconds);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QString started = e2e.StartUp(EndToEnd::Language::English);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(e2e.Demo());
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, e2e.Demo());

        win = new Win;
        QVERIFY(EndToEnd::Activate(win));
        QTRY_VERIFY_WITH_TIMEOUT(win->side->courses->isVisible(), 10000);
    }

    void cleanupTestCase()
    {
        if (win) {
            win->Stop(true, true);
            delete win;
            win = nullptr;
        }
        e2e.End();
    }

    // Names and roles in the interface language, as the accessibility layer reports them.
    void controlsHaveNamesAndRoles()
    {
        struct Case
        {
            QWidget* widget;
            QString name;
            QAccessible::Role role;
        };
        const Case cases[] = {
            {win->area->head->close, QStringLiteral("Exit"), QAccessible::Button},
            {win->area->head->full, QStringLiteral("Full Screen"), QAccessible::Button},
            {win->area->foot->playButton, QStringLiteral("Play/Pause"), QAccessible::Button},
            {win->area->foot->sideButton, QStringLiteral("Open Sidebar"), QAccessible::Button},
            {win->area->foot->slider, QStringLiteral("Position"), QAccessible::Slider},
            {win->side->courses->settingButton, QStringLiteral("Settings"), QAccessible::Button},
        };
        for (const Case& c : cases) {
            QAccessibleInterface* a = Accessible(c.widget);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), c.name);
            QCOMPARE(a->role(), c.role);
        }

        // A settings box says its value as its name; its label is its Label relation.
        QAccessibleInterface* language
            = Accessible(win->side->settings->findChild<QComboBox*>(QStringLiteral("plang")));
        QVERIFY(language);
        QCOMPARE(language->role(), QAccessible::ComboBox);
        QStringList labels;
        for (const auto& relation : language->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList {QStringLiteral("Language")});

        WCourse* course = win->side->courses->findChild<WCourse*>();
        QVERIFY(course);
        QAccessibleInterface* row = Accessible(course);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name).toLower(), QStringLiteral("quillon demo course"));
        QVERIFY(row->state().focusable);
        QVERIFY(row->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    // A keyboard user's journey, with X key events only.
    void keyboardAlone()
    {
        // Tab reaches the courses list, whose focused row carries the visible mark.
        WCourse* course = win->side->courses->findChild<WCourse*>();
        QVERIFY(course);
        QCOMPARE(MarkPixels(course), 0);
        QVERIFY(PressUntil(
            QStringLiteral("Tab"), [] { return Focused<WCourse>(); }, 20));
        QCOMPARE(Focused<WCourse>(), course);
        QTRY_VERIFY(MarkPixels(course) > 20);

        // Enter opens the course; the focus lands on its first row.
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(CourseOpen(), 20000);
        QTRY_VERIFY(Focused<WSegHead>() || Focused<WContent>());
        QVERIFY(win->side->course->isAncestorOf(QApplication::focusWidget()));

        // Down walks the rows; Enter opens a closed segment and keeps the focus on its head.
        WMedia* welcome = nullptr;
        for (int step = 0; step < 12 && !welcome; ++step) {
            if (auto* head = Focused<WSegHead>(); head && !head->segment->expanded) {
                QVERIFY(!Accessible(head)->state().expanded);
                QVERIFY(Accessible(head)->state().collapsed);
                QVERIFY(XInput::Key(QStringLiteral("Return")));
                QTRY_VERIFY(head->segment->expanded);
                QVERIFY(Accessible(head)->state().expanded);
                QCOMPARE(Focused<WSegHead>(), head);
            }
            auto* media = Focused<WMedia>();
            if (media && media->title == QLatin1String("Welcome")) {
                welcome = media;
                break;
            }
            QWidget* before = QApplication::focusWidget();
            QVERIFY(XInput::Key(QStringLiteral("Down")));
            QTRY_VERIFY(QApplication::focusWidget() != before);
        }
        QVERIFY2(welcome, "Down never reached the lesson");
        const QString description = Accessible(welcome)->text(QAccessible::Description);
        QVERIFY2(description.startsWith(QStringLiteral("Video, 0:")), qPrintable(description));

        // Up goes back one row and Down returns.
        QVERIFY(XInput::Key(QStringLiteral("Up")));
        QTRY_VERIFY(QApplication::focusWidget() != welcome);
        QVERIFY(XInput::Key(QStringLiteral("Down")));
        QTRY_COMPARE(Focused<WMedia>(), welcome);

        // Enter plays the lesson; the slider's value is read as time.
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        QVERIFY(PlaysPast(welcome, 1));
        QAccessibleInterface* slider = Accessible(win->area->foot->slider);
        const QRegularExpressionMatch time
            = TimeOfTime.match(slider->text(QAccessible::Description));
        QVERIFY2(time.hasMatch(), qPrintable(slider->text(QAccessible::Description)));
        QVERIFY(time.captured(1).toInt() * 60 + time.captured(2).toInt() >= 1);
        QCOMPARE(time.captured(3).toInt() * 60 + time.captured(4).toInt(), LessonSeconds);

        // The playback keys still reach the player while the row has the focus.
        QCOMPARE(Focused<WMedia>(), welcome);
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY(!win->playing);
        QCOMPARE(win->current.data(), static_cast<WContent*>(welcome));
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY(win->playing);

        // Escape goes back to the courses list, focused on its row.
        QVERIFY(XInput::Key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!win->courseOpen && win->side->courses->isVisible(), 10000);
        QTRY_VERIFY(Focused<WCourse>());
    }

    // The keyboard reaches the header buttons, the settings, the download list and an exam.
    void keyboardBeyondTheRows()
    {
        QTRY_VERIFY(Focused<WCourse>());
        SSettings* settings = win->side->settings;
        SDownloads* downloads = win->side->downloads;

        // A header button: Tab reaches it, it carries the mark, Enter presses it (and is not
        // the window's full screen); the focus lands on the page's first control.
        BButton* settingButton = win->side->courses->settingButton;
        QVERIFY(PressUntil(
            QStringLiteral("Tab"), [&] { return settingButton->hasFocus(); }, 20));
        QTRY_VERIFY(MarkPixels(settingButton) > 10);
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        QTRY_VERIFY(settings->isVisible());
        QVERIFY(!win->isFullScreen());
        QTRY_VERIFY(settings->content->isAncestorOf(QApplication::focusWidget()));

        // Settings: Tab to the buffer slider, whose arrows change and store its value; Tab to
        // the next check box, then Down and Up walk the controls, each one marked.
        auto* buffer = settings->content->findChild<WSlider*>(QStringLiteral("pcache"));
        QVERIFY(buffer);
        QVERIFY(PressUntil(
            QStringLiteral("Tab"), [&] { return buffer->hasFocus(); }, 20));
        QTRY_VERIFY(MarkPixels(buffer) > 10);
        const int size = buffer->value();
        QVERIFY(XInput::Key(QStringLiteral("Right")));
        QTRY_COMPARE(buffer->value(), size + 1);
        QCOMPARE(CONFS->pcache.load(), size + 1);
        QVERIFY(XInput::Key(QStringLiteral("Tab")));
        QTRY_VERIFY(Focused<QCheckBox>());
        auto* low = Focused<QCheckBox>();
        QVERIFY(XInput::Key(QStringLiteral("Down")));
        QTRY_VERIFY(QApplication::focusWidget() != low);
        QWidget* below = QApplication::focusWidget();
        QVERIFY(settings->content->isAncestorOf(below));
        QVERIFY(below->mapTo(settings->content, QPoint()).y()
                > low->mapTo(settings->content, QPoint()).y());
        QVERIFY(XInput::Key(QStringLiteral("Up")));
        QTRY_COMPARE(Focused<QCheckBox>(), low);
        QTRY_VERIFY(MarkPixels(low) > 10);
        buffer->setValue(size); // as it was, for the rest of the test
        QCOMPARE(CONFS->pcache.load(), size);

        // Escape goes back to the list, focused on its row.
        QVERIFY(XInput::Key(QStringLiteral("Escape")));
        QTRY_VERIFY(win->side->courses->isVisible());
        QTRY_VERIFY(Focused<WCourse>()); // the list is filled anew: a new row

        // The download list (paused: nothing is fetched): Space on its header button opens it
        // on its first row; Down moves, Delete removes the row and the focus stays in the list.
        downloads->Pause(true, QByteArray());
        const QByteArray lid(12, '\1'), cid(12, '\2');
        downloads->Add(9001, lid, cid, QByteArray(12, '\3'), 0, 1000, QStringLiteral("First file"));
        downloads->Add(9002, lid, cid, QByteArray(12, '\4'), 0, 1000,
                       QStringLiteral("Second file"));
        BButton* downloadButton = win->side->courses->downloadButton;
        QVERIFY(PressUntil(
            QStringLiteral("Tab"), [&] { return downloadButton->hasFocus(); }, 20));
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY(downloads->isVisible());
        QList<WDownload*> rows = downloads->Rows();
        QCOMPARE(rows.size(), 2);
        QTRY_COMPARE(Focused<WDownload>(), rows[0]);
        QTRY_VERIFY(MarkPixels(rows[0]) > 10);
        QVERIFY(XInput::Key(QStringLiteral("Down")));
        QTRY_COMPARE(Focused<WDownload>(), rows[1]);
        QVERIFY(XInput::Key(QStringLiteral("Delete")));
        QTRY_COMPARE(downloads->Rows().size(), 1);
        QCOMPARE(Focused<WDownload>(), rows[0]);
        QVERIFY(XInput::Key(QStringLiteral("Delete")));
        QTRY_VERIFY(downloads->Rows().isEmpty());
        QVERIFY(downloads->isAncestorOf(QApplication::focusWidget()));
        downloads->Pause(false, QByteArray());
        QVERIFY(XInput::Key(QStringLiteral("Escape")));
        QTRY_VERIFY(win->side->courses->isVisible());
        QTRY_VERIFY(Focused<WCourse>()); // the list is filled anew: a new row

        // An exam by keys: Enter on its row lands on Start, Space starts it (after the server's
        // check) on the first question's options, Space picks one, Tab reaches End Exam and
        // Space ends it.
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(CourseOpen(), 20000);
        QTRY_VERIFY(Focused<WSegHead>() || Focused<WContent>());
        WExam* quiz = nullptr;
        for (int step = 0; step < 16 && !quiz; ++step) {
            if (auto* head = Focused<WSegHead>(); head && !head->segment->expanded) {
                QVERIFY(XInput::Key(QStringLiteral("Return")));
                QTRY_VERIFY(head->segment->expanded);
            }
            quiz = Focused<WExam>();
            if (quiz)
                break;
            QWidget* before = QApplication::focusWidget();
            QVERIFY(XInput::Key(QStringLiteral("Down")));
            QTRY_VERIFY(QApplication::focusWidget() != before);
        }
        QVERIFY2(quiz, "Down never reached the exam");
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        MExam* panel = win->area->exam;
        QTRY_VERIFY(panel->isVisible() && panel->start && panel->start->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->start));
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY_WITH_TIMEOUT(quiz->running, 10000);
        QTRY_VERIFY(Focused<QRadioButton>() && panel->isAncestorOf(Focused<QRadioButton>()));
        QRadioButton* option = Focused<QRadioButton>();
        QVERIFY(!option->isChecked());
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY(option->isChecked());
        QVERIFY(PressUntil(
            QStringLiteral("Tab"),
            [&] { return QApplication::focusWidget() == static_cast<QWidget*>(panel->end); }, 12));
        QVERIFY(XInput::Key(QStringLiteral("space")));
        QTRY_VERIFY(!quiz->running);
        // Back to the rows with Tab, where Escape leaves the course.
        QVERIFY(PressUntil(
            QStringLiteral("Tab"), [] { return Focused<WContent>() || Focused<WSegHead>(); }, 30));
        QVERIFY(XInput::Key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!win->courseOpen && win->side->courses->isVisible(), 10000);
    }

    // The same journey through the accessibility layer: found by names, pressed by actions.
    void accessibleNamesAndActions()
    {
        QAccessibleInterface* root = Accessible(win);
        QAccessibleInterface* course = FindAccessible(root, [](QAccessibleInterface* a) {
            return a->role() == QAccessible::ListItem
                && a->text(QAccessible::Name).toLower() == QLatin1String("quillon demo course");
        });
        QVERIFY(course);
        course->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(CourseOpen(), 20000);

        auto welcomeRow = [](QAccessibleInterface* a) {
            return a->role() == QAccessible::ListItem
                && a->text(QAccessible::Name).endsWith(QLatin1String(". Welcome"));
        };
        QAccessibleInterface* lesson = FindAccessible(root, welcomeRow);
        // A closed segment hides its rows: open them all by their heads' press actions.
        for (int i = 0; !lesson && i < 5; ++i) {
            QAccessibleInterface* closed = FindAccessible(root, [](QAccessibleInterface* a) {
                return a->role() == QAccessible::ListItem && a->state().collapsed;
            });
            QVERIFY(closed);
            closed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(closed->state().expanded);
            lesson = FindAccessible(root, welcomeRow);
        }
        QVERIFY(lesson);
        auto* welcome = qobject_cast<WMedia*>(lesson->object());
        QVERIFY(welcome);
        lesson->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(PlaysPast(welcome, 2));

        QAccessibleInterface* slider = FindAccessible(
            root,
            [](QAccessibleInterface* a) {
                return a->role() == QAccessible::Slider
                    && a->text(QAccessible::Name) == QLatin1String("Position");
            },
            true);
        QVERIFY(slider);
        const QRegularExpressionMatch time
            = TimeOfTime.match(slider->text(QAccessible::Description));
        QVERIFY2(time.hasMatch(), qPrintable(slider->text(QAccessible::Description)));
        QVERIFY(time.captured(1).toInt() * 60 + time.captured(2).toInt() >= 2);
        QVERIFY(slider->valueInterface());
        QVERIFY(slider->valueInterface()->currentValue().toInt() >= 2);
    }
};

QUILLON_TEST_MAIN(AccessTest)
#include "tst_access.moc"
