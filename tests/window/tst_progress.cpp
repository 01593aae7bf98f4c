// The learner's own progress in the real window: what of a lesson was really played (the
// watched parts on the lesson row, the segment's count, the courses list's share), Continue
// after a restart, and notes at a moment of a lesson. Real packed lessons play from complete
// cache files in the course folder (nothing to fetch, no server), with sound into the
// PulseAudio server of the test's own, over a real database file that outlives each window.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/Notes.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WMedia.h"
#include "library/WNote.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "library/Watched.h"
#include "media/Decoder.h"
#include "model/LibraryText.h"
#include "player/MNote.h"
#include "player/WFoot.h"
#include "support/EngineMedia.h"
#include "support/SoundServer.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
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

// Presses the button of that text in the open dialog under `parent`.
bool ClickDialog(QWidget* parent, const QString& text)
{
    for (WDialog* dialog : parent->findChildren<WDialog*>())
        if (dialog->isVisible())
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == text) {
                    button->click();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return true;
                }
    return false;
}

QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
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

    QList<WNote*> NoteRows(const QByteArray& id) const
    {
        QList<WNote*> rows;
        if (WMedia* lesson = Row(id))
            for (WNote* row : lesson->notesBox->findChildren<WNote*>())
                if (row->isVisibleTo(lesson))
                    rows.append(row);
        return rows;
    }

    WCourse* CourseRow() const
    {
        win->side->courses->Fill();
        return win->side->courses->content->findChild<WCourse*>();
    }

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
    }

    // The course's row in the library (a test deletes it).
    bool AddCourseRow()
    {
        QSqlQuery q;
        q.prepare(QStringLiteral(
            "REPLACE INTO courses (lid, cid, data, info, path) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(course->lid);
        q.addBindValue(course->cid);
        q.addBindValue(QJsonDocument(course->items).toJson(QJsonDocument::Compact));
        q.addBindValue(QString::fromUtf8(QJsonDocument(course->info).toJson()));
        q.addBindValue(library);
        return q.exec();
    }

    void init()
    {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM watched")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM metas")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM notes")));
        CONFS->pcont = 1;
        QVERIFY(AddCourseRow());
        win = new Win;
        Open();
    }

    void cleanup()
    {
        qApp->setLayoutDirection(Qt::LeftToRight); // also after a failed right-to-left case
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
        const int stoppedAt = win->lastPosition; // 6 or a little past it
        win->Stop(false, false);
        QVERIFY(Stored(first).Done(40));

        // The courses list shows the course's share: 0 to the stop and 8-40 of 120 seconds.
        win->side->courses->Fill();
        WCourse* courseRow = win->side->courses->content->findChild<WCourse*>();
        QVERIFY(courseRow);
        QVERIFY(courseRow->shareLabel->isVisibleTo(courseRow));
        const int seconds = qMin(stoppedAt, 8) + 32;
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
        QTRY_VERIFY_WITH_TIMEOUT(win->progress.positioned, Timeout(20000));
        // Where the run really started: the stretch being watched begins there.
        QVERIFY2(qAbs(win->stretchStart - stoppedAt) <= 1,
                 qPrintable(QString::number(win->stretchStart)));
        win->Stop(false, false);

        // The course menu's Continue opens the course from the courses list (the course
        // request finds no server on the player's port: the stored document is shown) and
        // then continues it.
        win->side->course->Back();
        QTRY_VERIFY(!win->courseOpen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WCourse* courseRow = win->side->courses->content->findChild<WCourse*>();
        QVERIFY(courseRow && courseRow->isVisibleTo(win->side->courses));
        std::unique_ptr<QMenu> menu(courseRow->BuildMenu());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Continue"));
        const int again = Win::StoredPosition(third);
        menu->actions().first()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(win->current && win->current->id == third, Timeout(20000));
        QVERIFY(win->side->course->isVisible() || win->side->course->isVisibleTo(win->side));
        QTRY_VERIFY_WITH_TIMEOUT(win->progress.positioned, Timeout(20000));
        QVERIFY2(qAbs(win->stretchStart - again) <= 1,
                 qPrintable(QString::number(win->stretchStart)));
    }

    // Stretches melt into the watched parts: overlapping and touching ones merge, a part
    // played again adds nothing, an empty or reversed stretch adds nothing.
    void partsMerge_data()
    {
        QTest::addColumn<Spans>("added");
        QTest::addColumn<Spans>("parts");
        QTest::addColumn<int>("seconds"); // of a 40-second lesson
        QTest::newRow("apart") << Spans {{20, 30}, {0, 10}} << Spans {{0, 10}, {20, 30}} << 20;
        QTest::newRow("overlapping") << Spans {{0, 10}, {5, 15}} << Spans {{0, 15}} << 15;
        QTest::newRow("touching") << Spans {{0, 10}, {10, 12}} << Spans {{0, 12}} << 12;
        QTest::newRow("bridging") << Spans {{0, 5}, {20, 25}, {3, 22}} << Spans {{0, 25}} << 25;
        QTest::newRow("again") << Spans {{0, 20}, {5, 10}} << Spans {{0, 20}} << 20;
        QTest::newRow("empty and reversed") << Spans {{5, 5}, {9, 3}} << Spans {} << 0;
        QTest::newRow("past the end") << Spans {{30, 50}} << Spans {{30, 50}} << 10;
    }
    void partsMerge()
    {
        QFETCH(Spans, added);
        QFETCH(Spans, parts);
        QFETCH(int, seconds);
        Watched watched;
        for (const auto& span : added)
            watched.Add(span.first, span.second);
        QCOMPARE(Of(watched), parts);
        QCOMPARE(watched.Seconds(40), seconds);
        QCOMPARE(Of(Watched::Decode(watched.Encode())), parts);
    }

    // A damaged stored value loses only what cannot be a part.
    void damagedPartsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<Spans>("parts");
        QTest::newRow("cut-off tail")
            << QByteArray::fromHex("0000000000000008000000") << Spans {{0, 8}};
        QTest::newRow("reversed") << QByteArray::fromHex("000000140000000a0000000000000005")
                                  << Spans {{0, 5}};
        QTest::newRow("negative") << QByteArray::fromHex("fffffff600000004") << Spans {};
        QTest::newRow("unsorted, overlapping")
            << QByteArray::fromHex("0000000a000000140000000000000010") << Spans {{0, 20}};
        QTest::newRow("empty") << QByteArray() << Spans {};
    }
    void damagedPartsAreDropped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(Spans, parts);
        QCOMPARE(Of(Watched::Decode(stored)), parts);
    }

    void noteTimes_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0 << "0:00";
        QTest::newRow("under a minute") << 9 << "0:09";
        QTest::newRow("minutes") << 65 << "1:05";
        QTest::newRow("past an hour") << 4503 << "75:03";
        QTest::newRow("below zero") << -3 << "0:00";
    }
    void noteTimes()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(Notes::Time(seconds), shown);
    }

    // A note made with the key while a lesson plays: playback pauses while the editor is
    // open and goes on after; the note shows under its lesson, plays the lesson from its
    // time, is edited, survives a restart, is exported, and is deleted. The footer's button
    // opens the same editor, and Escape leaves nothing behind.
    void noteAddedShownEditedDeletedExported()
    {
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        win->Start(Row(first), 0);
        QVERIFY(PlayTo(3));
        QTest::keyClick(win, Qt::Key_N);
        const int at = win->lastPosition;
        QPointer<MNote> editor = win->noteEditor;
        QVERIFY(editor && editor->isVisible());
        QVERIFY(!win->playing);
        QTest::qWait(1500);
        QCOMPARE(win->lastPosition, at); // paused
        QVERIFY(editor->editor->hasFocus());
        QTest::keyClicks(editor->editor, QStringLiteral("Main idea"));
        QTest::keyClick(editor->editor, Qt::Key_Return);
        QTest::keyClicks(editor->editor, QStringLiteral("more n text")); // N types, adds no note
        QTest::keyClick(editor->editor, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!editor->isVisible());
        QVERIFY(win->playing);
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition > at, Timeout(5000));

        QList<Notes::Note> notes = Notes::OfCourse(course->lid, course->cid);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].mid, first);
        QCOMPARE(notes[0].time, at);
        QCOMPARE(notes[0].text, QStringLiteral("Main idea\nmore n text"));
        QList<WNote*> rows = NoteRows(first);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->accessibleName(),
                 QStringLiteral("Note at %1: Main idea").arg(Notes::Time(at)));

        // The footer's button, then Escape: no note, playback goes on.
        win->area->foot->noteButton->click();
        QVERIFY(editor->isVisible() && !win->playing);
        QTest::keyClicks(editor->editor, QStringLiteral("dropped"));
        QTest::keyClick(editor->editor, Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        QVERIFY(win->playing);
        QCOMPARE(Notes::Count(course->lid, course->cid), 1);

        // A click on the note while another lesson plays: its lesson from the note's time.
        win->Start(Row(second), 0);
        QVERIFY(PlayTo(1));
        rows = NoteRows(first);
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QCOMPARE(win->current->id, first);
        QTRY_VERIFY_WITH_TIMEOUT(win->progress.positioned, Timeout(20000));
        QVERIFY2(qAbs(win->stretchStart - at) <= 1, qPrintable(QString::number(win->stretchStart)));
        win->Stop(false, false);

        // Edited through its menu; shown anew, and after a restart.
        {
            std::unique_ptr<QMenu> menu(NoteRows(first)[0]->BuildMenu());
            QAction* edit = Entry(menu.get(), QStringLiteral("Edit Note"));
            QVERIFY(edit && Entry(menu.get(), QStringLiteral("Delete Note")));
            edit->trigger();
        }
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->editor->toPlainText(), QStringLiteral("Main idea\nmore n text"));
        editor->editor->selectAll();
        QTest::keyClicks(editor->editor, QStringLiteral("Changed"));
        editor->saveButton->click();
        QCOMPARE(Notes::OfCourse(course->lid, course->cid)[0].text, QStringLiteral("Changed"));
        Restart();
        rows = NoteRows(first);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->text, QStringLiteral("Changed"));

        // Exported as Markdown from the course menu; a note of a lesson the course no longer
        // has comes last.
        QVERIFY(
            Notes::Add(course->lid, course->cid, QByteArray(12, 'x'), 125, QStringLiteral("Old"))
            > 0);
        Notes::Add(course->lid, course->cid, third, 9, QStringLiteral("Third's\nsecond line"));
        WCourse* courseRow = CourseRow();
        {
            std::unique_ptr<QMenu> menu(courseRow->BuildMenu());
            QVERIFY(Entry(menu.get(), QStringLiteral("Export Notes")));
        }
        const QString file = data.filePath(QStringLiteral("notes.md"));
        QVERIFY(courseRow->ExportNotes(file));
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(exported.readAll()),
                 QStringLiteral("# Test course 1\n\n## First\n\n- %1 Changed\n\n"
                                "## Third\n\n- 0:09 Third's\n  second line\n\n"
                                "## Lessons no longer in the course\n\n- 2:05 Old\n\n")
                     .arg(Notes::Time(at)));
        // A folder that does not exist: a dialog says so, nothing is written.
        const QString nowhere = data.filePath(QStringLiteral("missing/notes.md"));
        QVERIFY(!courseRow->ExportNotes(nowhere));
        QVERIFY(!QFile::exists(nowhere));
        QVERIFY(ClickDialog(win, QStringLiteral("Cancel")));

        // Deleted after the question.
        NoteRows(first)[0]->Delete();
        QVERIFY(ClickDialog(win, QStringLiteral("Cancel")));
        QCOMPARE(NoteRows(first).size(), 1);
        NoteRows(first)[0]->Delete();
        QVERIFY(ClickDialog(win, QStringLiteral("Delete Note")));
        QVERIFY(NoteRows(first).isEmpty());
        QCOMPARE(Notes::Count(course->lid, course->cid), 2);
    }

    // A note being written when its course closes (Back) or the window closes (its close
    // button, the media controls' Quit) is stored, not lost; stored at Back while the course is
    // there, it goes with the course when the learner deletes it with its notes. A note is
    // never stored under a course that has left the library.
    void noteBeingWrittenIsKept_data()
    {
        QTest::addColumn<bool>("back"); // the course closes, else the window does
        QTest::newRow("Back, then the course deleted with its notes") << true;
        QTest::newRow("the window closed") << false;
    }
    void noteBeingWrittenIsKept()
    {
        QFETCH(bool, back);
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
        win->Start(Row(first), 0);
        QVERIFY(PlayTo(2));
        QTest::keyClick(win, Qt::Key_N);
        QPointer<MNote> editor = win->noteEditor;
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(editor->editor, QStringLiteral("Typed, never saved"));
        if (back)
            win->side->course->back->click();
        else
            win->close();
        QVERIFY(!editor->isVisible());
        QVERIFY(!win->playing);
        const QList<Notes::Note> notes = Notes::OfCourse(course->lid, course->cid);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].text, QStringLiteral("Typed, never saved"));
        QCOMPARE(notes[0].mid, first);
        if (!back)
            return;
        CourseRow()->DeleteCourse();
        QVERIFY(ClickDialog(win, QStringLiteral("Delete Notes Too")));
        QCOMPARE(Notes::Count(course->lid, course->cid), 0);
        QCOMPARE(Notes::Add(course->lid, course->cid, first, 3, QStringLiteral("Late")), -1);
        QCOMPARE(Notes::Count(course->lid, course->cid), 0);
    }

    // Right to left (Farsi): the note's time comes first from the right, its text starts with
    // the right-to-left mark, the check mark follows the name leftwards, and Continue stands
    // on the title's left, towards the header's end.
    void rightToLeftLayout()
    {
        delete win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Qt::LayoutDirection before = qApp->layoutDirection();
        const bool ltr = CONFS->ltr;
        qApp->setLayoutDirection(Qt::RightToLeft);
        CONFS->ltr = false;
        Watched all;
        all.Add(0, 40);
        QVERIFY(Watched::Store(course->lid, course->cid, first, all));
        QVERIFY(Notes::Add(course->lid, course->cid, first, 65, QStringLiteral("یادداشت")) > 0);
        win = new Win;
        win->resize(1200, 700);
        win->show();
        Open();
        WMedia* lesson = Row(first);
        lesson->segment->SetExpanded(true);
        QTest::qWait(200);
        const QList<WNote*> notes = NoteRows(first);
        QCOMPARE(notes.size(), 1);
        const QList<QLabel*> labels = notes[0]->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QLabel* time = labels[0]->objectName() == QLatin1String("time") ? labels[0] : labels[1];
        QLabel* text = time == labels[0] ? labels[1] : labels[0];
        QCOMPARE(time->text(), QString(QChar(0x200F)) + QStringLiteral("1:05"));
        QCOMPARE(LibraryText::Bare(text->text()), QStringLiteral("یادداشت"));
        QVERIFY2(time->geometry().left() > text->geometry().left(), "the time is not on the right");
        QLabel* name = lesson->findChild<QLabel*>(QStringLiteral("name"));
        QVERIFY(lesson->watchedMark->isVisibleTo(lesson));
        QVERIFY(lesson->watchedMark->mapTo(lesson, QPoint()).x()
                < name->mapTo(lesson, QPoint()).x());
        QPushButton* resume = win->side->course->continueButton;
        QVERIFY(resume->isVisibleTo(win->side->course));
        QVERIFY(resume->mapTo(win->side->course, QPoint()).x()
                < win->side->course->title->mapTo(win->side->course, QPoint()).x());
        qApp->setLayoutDirection(before);
        CONFS->ltr = ltr;
    }

    // Deleting a course with notes asks whether to keep them; its watched parts go with it.
    void deletingACourseAsksAboutItsNotes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("notesLeft");
        QTest::newRow("keep") << "Keep Notes" << 1;
        QTest::newRow("delete too") << "Delete Notes Too" << 0;
    }
    void deletingACourseAsksAboutItsNotes()
    {
        QFETCH(QString, answer);
        QFETCH(int, notesLeft);
        QVERIFY(Notes::Add(course->lid, course->cid, first, 5, QStringLiteral("Mine")) > 0);
        Watched some;
        some.Add(0, 10);
        QVERIFY(Watched::Store(course->lid, course->cid, first, some));
        CourseRow()->DeleteCourse();
        QVERIFY(ClickDialog(win, answer));
        QCOMPARE(Notes::Count(course->lid, course->cid), notesLeft);
        QVERIFY(Watched::Last(course->lid, course->cid).isEmpty());
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM courses"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
