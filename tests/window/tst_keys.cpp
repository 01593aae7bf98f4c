// The player's keys in the real window over a real database file: the learner's notes as ticks
// on the position slider and the keys to the next and previous note and chapter, the speed kept
// per course, keys changed on the settings page (a taken key refused, back to the defaults),
// and the keys overlay. Real packed lessons play from complete cache files in the course
// folders (nothing to fetch, no server), with sound into the test's own PulseAudio server. A
// restart is a new configuration record read from the file and a new window.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/Notes.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "player/KeyMap.h"
#include "player/MKeys.h"
#include "player/WFoot.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "settings/SSettings.h"
#include "support/EngineMedia.h"
#include "support/SoundServer.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

class KeysTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    SoundServer sound;
    // Two courses of one 40-second audio lesson each; the first lesson has chapters at 12 and
    // 30 seconds.
    struct Course
    {
        std::unique_ptr<TestCourse> course;
        QString library;
        QByteArray lesson;
    };
    Course one, two;
    Win* win = nullptr;

    bool MakeCourse(Course* made, int seed, const QByteArray& audio, const QJsonArray& chapters)
    {
        made->course = std::make_unique<TestCourse>(
            data.filePath(QStringLiteral("published%1").arg(seed)), seed);
        made->course->items.append(
            QJsonObject {{"type", "seg"}, {"name", "Part one"}, {"stat", 1}});
        made->lesson = made->course->AddLesson(QStringLiteral("Lesson %1").arg(seed),
                                               audio.size() - 184, 1, 0, 1, true);
        QJsonObject item = made->course->items.last().toObject();
        item.insert(QStringLiteral("time"), 40000);
        item.insert(QStringLiteral("items"), chapters);
        made->course->items[made->course->items.size() - 1] = item;
        made->library = data.filePath(QStringLiteral("library%1").arg(seed));
        QFile cached(made->library + QLatin1Char('/') + TestCourse::LessonName(made->lesson));
        return QDir().mkpath(made->library) && cached.open(QIODevice::WriteOnly)
            && cached.write(audio) == audio.size();
    }

    // Opens a course as a course opening does without the server, and plays its lesson from
    // `at` seconds.
    bool Play(const Course& course, int at)
    {
        win->lid = course.course->lid;
        win->cid = course.course->cid;
        win->courseOpen = true;
        win->CourseFolder(course.library);
        Win::CourseDocument document;
        document.info = course.course->info;
        document.items = course.course->items;
        document.user = course.course->user;
        win->CourseShow(document);
        WMedia* row = win->side->course->Lesson(course.lesson);
        if (!row)
            return false;
        win->Start(row, at);
        return QTest::qWaitFor(
            [&] { return win->playing && win->progress.positioned && win->lastPosition >= at; },
            Timeout(30000));
    }

    // A restart: the configuration record read again from the file, a new window.
    void Restart()
    {
        delete win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Configs* old = CONFS;
        CONFS = new Configs;
        CONFS->Load();
        CONFS->pratea = true;
        CONFS->ltr = true;
        delete old;
        win = new Win;
    }

    // Presses a key in the window and waits for the lesson to play from a second in
    // [from, to]; false when it does not within a few seconds.
    bool JumpsTo(int key, int from, int to)
    {
        QTest::keyClick(win, Qt::Key(key));
        return QTest::qWaitFor([&] { return win->lastPosition >= from && win->lastPosition <= to; },
                               Timeout(8000));
    }

    // Presses a key in a key editor, which takes it once the learner stops pressing keys.
    static bool Press(QKeySequenceEdit* edit, Qt::Key key)
    {
        QSignalSpy finished(edit, &QKeySequenceEdit::editingFinished);
        QTest::keyClick(edit, key);
        return finished.wait(Timeout(5000));
    }

    QKeySequenceEdit* Edit(KeyMap::Action action) const
    {
        return win->side->settings->findChild<QKeySequenceEdit*>(QLatin1String("key:")
                                                                 + KeyMap::Name(action));
    }

    static QString Stored(const QString& key)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT val FROM configs WHERE key = ?"));
        q.addBindValue(key);
        return q.exec() && q.next() ? QString::fromUtf8(q.value(0).toByteArray()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
        sound.Use();
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true; // no rate notice over the window
        CONFS->ltr = true; // the English interface
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia media(data.filePath(QStringLiteral("media")));
        const QByteArray audio = media.Lesson(QStringLiteral("a"));
        QVERIFY2(!audio.isEmpty(), qPrintable(media.Errors()));
        QVERIFY(MakeCourse(&one, 1, audio,
                           {QJsonObject {{"name", "Start"}, {"time", 0}},
                            QJsonObject {{"name", "Middle"}, {"time", 12}},
                            QJsonObject {{"name", "End"}, {"time", 30}}}));
        QVERIFY(MakeCourse(&two, 2, audio, {}));
        for (const Course* course : {&one, &two}) {
            QSqlQuery q;
            q.prepare(
                QStringLiteral("INSERT INTO licenses (lid, user, info) VALUES (?, '{}', '{}')"));
            q.addBindValue(course->course->lid);
            QVERIFY(q.exec());
            q.prepare(QStringLiteral(
                "INSERT INTO courses (lid, cid, data, info, path) VALUES (?, ?, ?, ?, ?)"));
            q.addBindValue(course->course->lid);
            q.addBindValue(course->course->cid);
            q.addBindValue(QJsonDocument(course->course->items).toJson(QJsonDocument::Compact));
            q.addBindValue(QString::fromUtf8(QJsonDocument(course->course->info).toJson()));
            q.addBindValue(course->library);
            QVERIFY(q.exec());
        }
    }

    void init()
    {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM notes")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM metas")));
        QVERIFY(KeyMap::Reset());
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM configs WHERE key LIKE 'rate:%'")));
        Restart();
    }

    void cleanup()
    {
        delete win;
        win = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The notes of the playing lesson are ticks on the slider (another lesson's are not) with
    // their text as tooltip, follow adding, editing and deleting, and the note keys jump to
    // their seconds; at the last note the key does nothing.
    void noteTicksAndKeys()
    {
        win->resize(900, 560);
        win->show();
        QVERIFY(Notes::Add(one.course->lid, one.course->cid, one.lesson, 10, "Slide three") >= 0);
        const qint64 late = Notes::Add(one.course->lid, one.course->cid, one.lesson, 25,
                                       QString::fromUtf8("یادداشت"));
        QVERIFY(late >= 0);
        QVERIFY(Notes::Add(two.course->lid, two.course->cid, two.lesson, 18, "Elsewhere") >= 0);
        QVERIFY(Play(one, 0));
        WSlider* slider = win->area->foot->slider;
        QCOMPARE(slider->notes.size(), 2);

        // Painted: the note colour in the tick's column, never at the other lesson's second.
        const QImage shot = slider->grab().toImage();
        const int mid = slider->height() / 2;
        auto tickAt = [&](int seconds) {
            const int x = slider->Column(seconds);
            return shot.pixelColor(x, mid - 3) == slider->note
                || shot.pixelColor(x - 1, mid - 3) == slider->note;
        };
        QVERIFY(tickAt(10));
        QVERIFY(tickAt(25));
        QVERIFY(!tickAt(18));
        win->area->foot->grab().save(QStringLiteral("note-ticks.png")); // for the documentation

        // The tooltip over a tick is its note, in its own direction.
        auto tip = [&](int seconds) {
            const QPoint at(slider->Column(seconds), mid);
            QHelpEvent help(QEvent::ToolTip, at, slider->mapToGlobal(at));
            QCoreApplication::sendEvent(slider, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QVERIFY2(tip(10).contains(QLatin1String("Slide three")), qPrintable(tip(10)));
        QVERIFY(tip(25).contains(QLatin1String("dir=\"rtl\"")));

        // Edited and deleted notes, and a new one, show at once.
        QVERIFY(Notes::Edit(late, QStringLiteral("Edited")));
        win->NotesChanged();
        QVERIFY(tip(25).contains(QLatin1String("Edited")));
        QVERIFY(Notes::Remove(late));
        const qint64 added = Notes::Add(one.course->lid, one.course->cid, one.lesson, 22, "Added");
        win->NotesChanged();
        QCOMPARE(slider->notes.size(), 2);
        QCOMPARE(slider->notes.last().time, 22);

        // Next, next, nothing past the last; back again.
        QVERIFY2(JumpsTo(Qt::Key_Period, 10, 12), qPrintable(QString::number(win->lastPosition)));
        QVERIFY2(JumpsTo(Qt::Key_Period, 22, 24), qPrintable(QString::number(win->lastPosition)));
        QTest::qWait(500);
        const int atLast = win->lastPosition;
        QTest::keyClick(win, Qt::Key_Period);
        QTest::qWait(1500);
        QVERIFY(win->lastPosition >= atLast && win->lastPosition <= atLast + 3);
        // Back from past the last: the last; pressed again at its moment, the one before.
        win->Jump(35);
        QVERIFY(QTest::qWaitFor([&] { return win->lastPosition >= 35; }, Timeout(8000)));
        QVERIFY2(JumpsTo(Qt::Key_Comma, 22, 24), qPrintable(QString::number(win->lastPosition)));
        QVERIFY2(JumpsTo(Qt::Key_Comma, 10, 12), qPrintable(QString::number(win->lastPosition)));
        QVERIFY(Notes::Remove(added));

        // Chapters: to the next one's start, and back to the one before.
        win->Jump(3);
        QVERIFY(QTest::qWaitFor([&] { return win->lastPosition >= 3 && win->lastPosition <= 5; },
                                Timeout(8000)));
        QVERIFY2(JumpsTo(Qt::Key_PageDown, 12, 14), qPrintable(QString::number(win->lastPosition)));
        QVERIFY2(JumpsTo(Qt::Key_PageDown, 30, 32), qPrintable(QString::number(win->lastPosition)));
        QVERIFY2(JumpsTo(Qt::Key_PageUp, 12, 14), qPrintable(QString::number(win->lastPosition)));

        // The ticks go with the lesson.
        win->Stop(false, false);
        QVERIFY(slider->notes.isEmpty());
    }

    // Each course keeps its own speed across a restart; a course without one starts at the
    // global speed; the reset key brings the course back to 1.0x, and the footer shows it.
    void speedPerCourse()
    {
        QLabel* label = win->area->foot->rate->label;
        QVERIFY(Play(one, 0));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(win, Qt::Key_BracketRight);
        QCOMPARE(label->text(), QStringLiteral("1.5x"));
        QVERIFY(Play(two, 0));
        QCOMPARE(label->text(), QStringLiteral("1.5x")); // no speed of its own yet: the global
        QTest::keyClick(win, Qt::Key_BracketLeft);
        QTest::keyClick(win, Qt::Key_BracketLeft);
        QCOMPARE(label->text(), QStringLiteral("1.3x"));

        Restart();
        label = win->area->foot->rate->label;
        QVERIFY(Play(one, 0));
        QCOMPARE(label->text(), QStringLiteral("1.5x"));
        QCOMPARE(win->decoder->rate.load(), 1.5);
        QVERIFY(Play(two, 0));
        QCOMPARE(label->text(), QStringLiteral("1.3x"));
        QCOMPARE(win->decoder->rate.load(), 1.3);

        // Back to 1.0x by its key: for this course, which keeps it.
        QTest::keyClick(win, Qt::Key_Backslash);
        QCOMPARE(label->text(), QStringLiteral("1.0x"));
        QCOMPARE(win->decoder->rate.load(), 1.0);
        Restart();
        QVERIFY(Play(two, 0));
        QCOMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.0x"));
        QVERIFY(Play(one, 0));
        QCOMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.5x"));
    }

    // A key changed on the settings page is stored, works after a restart in place of the old
    // one; a key another action has, or a fixed one, is refused with a message naming who has
    // it; the defaults come back with their button.
    void changedKeys()
    {
        QKeySequenceEdit* next = Edit(KeyMap::NoteNext);
        QVERIFY(next);
        QVERIFY(Press(next, Qt::Key_J));
        QCOMPARE(next->keySequence(), QKeySequence(Qt::Key_J));
        QCOMPARE(Stored(QStringLiteral("key:notenext")), QStringLiteral("J"));
        auto* message = win->side->settings->findChild<QLabel*>(QStringLiteral("keymsg"));
        QVERIFY(message);
        QVERIFY(message->isHidden());

        // Refused: another action's key, and a fixed key.
        struct Refused
        {
            KeyMap::Action action;
            Qt::Key key;
            QString names; // what the message must name
        };
        const QList<Refused> refused {
            {KeyMap::NotePrevious, Qt::Key_C, KeyMap::Text(KeyMap::Captions)},
            {KeyMap::NotePrevious, Qt::Key_J, KeyMap::Text(KeyMap::NoteNext)},
            {KeyMap::Repeat, Qt::Key_F1, QStringLiteral("F1")},
            {KeyMap::Repeat, Qt::Key_Escape, QStringLiteral("Esc")},
        };
        for (const Refused& r : refused) {
            QKeySequenceEdit* edit = Edit(r.action);
            const QKeySequence before = edit->keySequence();
            QVERIFY(Press(edit, r.key));
            QVERIFY2(!message->isHidden(), qPrintable(KeyMap::Name(r.action)));
            QVERIFY2(message->text().contains(r.names), qPrintable(message->text()));
            QCOMPARE(edit->keySequence(), before);
            QCOMPARE(KeyMap::Key(r.action), before);
            QVERIFY(Stored(QLatin1String("key:") + KeyMap::Name(r.action)).isEmpty());
        }

        // After a restart: J jumps to the next note, "." no longer does.
        Restart();
        QCOMPARE(Edit(KeyMap::NoteNext)->keySequence(), QKeySequence(Qt::Key_J));
        QVERIFY(Notes::Add(one.course->lid, one.course->cid, one.lesson, 20, "Twenty") >= 0);
        QVERIFY(Play(one, 0));
        QTest::keyClick(win, Qt::Key_Period);
        QTest::qWait(1000);
        QVERIFY(win->lastPosition < 5);
        QVERIFY2(JumpsTo(Qt::Key_J, 20, 22), qPrintable(QString::number(win->lastPosition)));

        // Back to the defaults: stored, shown, and "." works again.
        win->side->settings->findChild<QPushButton*>(QStringLiteral("keyreset"))->click();
        QVERIFY(Stored(QStringLiteral("key:notenext")).isEmpty());
        QCOMPARE(Edit(KeyMap::NoteNext)->keySequence(), QKeySequence(Qt::Key_Period));
        win->Jump(2);
        QVERIFY(QTest::qWaitFor([&] { return win->lastPosition >= 2 && win->lastPosition <= 4; },
                                Timeout(8000)));
        QVERIFY2(JumpsTo(Qt::Key_Period, 20, 22), qPrintable(QString::number(win->lastPosition)));
    }

    // F1 and "?" open the overlay listing the player's keys as they are now (a changed one
    // too) and the keys of the side panel's page; Escape, F1, "?" and a click close it, and it
    // follows the interface's direction.
    void overlay()
    {
        QString refusal;
        QVERIFY(KeyMap::Set(KeyMap::Captions, QKeySequence(Qt::CTRL + Qt::Key_K), &refusal));
        win->resize(900, 560);
        win->show();
        win->activateWindow(); // the X server's window manager-less screen activates on request
        QVERIFY(QTest::qWaitForWindowActive(win, 10000));
        auto rows = [&] {
            QStringList texts;
            QTableWidget* table = win->keysOverlay->table;
            for (int r = 0; r < table->rowCount(); ++r)
                texts.append(table->item(r, 0)->text() + QLatin1Char('=')
                             + (table->item(r, 1) ? table->item(r, 1)->text() : QString()));
            return texts;
        };
        const QList<QPair<int, int>> openClose {{Qt::Key_F1, Qt::Key_Escape},
                                                {Qt::Key_Question, Qt::Key_F1},
                                                {Qt::Key_F1, Qt::Key_Question}};
        for (const auto& keys : openClose) {
            QTest::keyClick(win, Qt::Key(keys.first));
            QVERIFY(win->keysOverlay && win->keysOverlay->isVisible());
            QVERIFY(win->keysOverlay->table->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(keys.second));
            QVERIFY(!win->keysOverlay->isVisible());
        }
        QTest::keyClick(win, Qt::Key_F1);
        const QStringList listed = rows();
        for (const QString& expected :
             QStringList {QStringLiteral(".=") + KeyMap::Text(KeyMap::NoteNext),
                          QStringLiteral("PgDown=") + KeyMap::Text(KeyMap::ChapterNext),
                          QStringLiteral("\\=") + KeyMap::Text(KeyMap::RateReset),
                          KeyMap::Shown(QKeySequence(Qt::CTRL + Qt::Key_K)) + QLatin1Char('=')
                              + KeyMap::Text(KeyMap::Captions),
                          QStringLiteral("Escape, Backspace=Back to the previous page")})
            QVERIFY2(listed.contains(expected), qPrintable(listed.join(QLatin1Char('\n'))));
        QVERIFY(!listed.contains(QStringLiteral("C=") + KeyMap::Text(KeyMap::Captions)));
        win->grab().save(QStringLiteral("keys-overlay.png")); // kept for the documentation
        // A player key waits while the list shows: Space does not start anything.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(win->keysOverlay->isVisible());
        QTest::mouseClick(win->keysOverlay->table->viewport(), Qt::LeftButton);
        QVERIFY(!win->keysOverlay->isVisible());

        CONFS->ltr = false;
        QTest::keyClick(win, Qt::Key_F1);
        CONFS->ltr = true;
        QCOMPARE(win->keysOverlay->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(win->keysOverlay->table->accessibleName(), QStringLiteral("Keys"));
    }
};

QTEST_MAIN(KeysTest)
#include "tst_keys.moc"
