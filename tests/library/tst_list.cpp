// The courses list and its course menu, the lesson menu, and leaving a course, in the real
// window over a temporary library.
#include "app/Startup.h"
#include "base/Configs.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WAction.h"
#include "library/WCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "model/LibraryText.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// Makes a 12-byte binary id, eleven zero bytes and then n: Id(102) ends in 0x66, and the hex form
// has 24 digits. Just the low byte of n is kept, so ids are distinct for n from 0 to 255.
QByteArray Id(int n)
{
    return QByteArray(11, '\0') + char(n);
}

// Writes straight to the tables, so a new course has no row widget until the list is rebuilt.
// Course n gets cid Id(n) and lid Id(100 + n): course 2 is stored as Id(2) under Id(102). By
// default a failed QVERIFY in here leaves this helper and marks the test failed, but the calling
// test runs on.
void AddCourse(int n, const QString& name, const QString& desc, const QVariant& last,
               const QString& path, bool owner = true)
{
    QSqlQuery q;
    if (owner) {
        q.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO licenses (lid, user, info) VALUES (?, '{}', '{}')"));
        q.addBindValue(Id(100 + n));
        QVERIFY(q.exec());
    }
    q.prepare(
        QStringLiteral("INSERT INTO courses (lid, cid, info, path, last) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(Id(100 + n));
    q.addBindValue(Id(n));
    // Bound as a QString so that SQLite stores text; a QByteArray would be stored as a blob.
    q.addBindValue(QString::fromUtf8(QJsonDocument(QJsonObject {{"name", name}, {"desc", desc}})
                                         .toJson(QJsonDocument::Compact)));
    q.addBindValue(path);
    // An invalid QVariant is stored as NULL, which stands for a course that was not opened yet.
    q.addBindValue(last);
    QVERIFY(q.exec());
}

// Reads the first column of the first row. A query that fails or gives no row returns -1, so it
// cannot pass for a count of zero.
int Count(const QString& sql)
{
    QSqlQuery q(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// Keeps the menu's own order, so comparing the result checks the order of the entries as well as
// their texts.
QStringList Entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// The text must match exactly, case included; without a match the result is null.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Clicks the button of that text in the newest open message dialog.
bool ClickDialog(QWidget* parent, const QString& text)
{
    // The visibility test passes over a dialog that was answered earlier but not destroyed yet,
    // which matters when one test opens the same question twice.
    for (WDialog* dialog : parent->findChildren<WDialog*>())
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text && dialog->isVisible()) {
                // Return right after the click: its handler may close or delete the dialog whose
                // children the loops are walking.
                button->click();
                return true;
            }
    return false;
}

// Delivers a lone release, with no press before it, directly to the widget and before returning.
// QWidget::event still drops mouse input for a disabled widget, so the tests of disabled rows and
// lessons are meaningful.
void Release(QWidget* widget, Qt::MouseButton button)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and these share one window and
// one database. listOrderAndSearch adds the five courses that the later slots index and count,
// changeStorageLocation moves course 3, and deleteCourse takes course 2 away. Moving a slot, or
// running one by itself, can therefore change its result. A slot that alters shared state, such as
// the enabled flag, has to put it back.
class ListTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    // Created in initTestCase and deleted in cleanupTestCase, while the temporary folder with the
    // database still exists: that folder goes with the test object.
    Win* win = nullptr;

    // Looked up afresh on each call because a rebuild replaces the content widget and its rows. A
    // row pointer must not be kept across a rebuild. The index follows the order in which the rows
    // were built.
    QList<WCourse*> Rows() { return win->side->courses->content->findChildren<WCourse*>(); }

    QStringList Names()
    {
        QStringList names;
        for (WCourse* row : Rows())
            names << row->name;
        return names;
    }

private slots:
    void accessSegmentIsAlwaysThirtyTwoDigits_data()
    {
        QTest::addColumn<QJsonValue>("access");
        QTest::addColumn<QByteArray>("segment");
        const QByteArray zeros(32, '0');
        QTest::newRow("valid") << QJsonValue(QString(32, 'a')) << QByteArray(32, 'a');
        // Capitals are not folded to lower case: 32 times 'A' is refused and becomes 32 zeros.
        QTest::newRow("upper case") << QJsonValue(QString(32, 'A')) << zeros;
        QTest::newRow("short") << QJsonValue(QStringLiteral("abc")) << zeros;
        QTest::newRow("missing") << QJsonValue() << zeros;
        QTest::newRow("a number") << QJsonValue(7) << zeros;
    }

    // Playback, the download list and the course menu put one segment into their addresses:
    // never an empty one ("/lid//cid/").
    void accessSegmentIsAlwaysThirtyTwoDigits()
    {
        QFETCH(QJsonValue, access);
        QFETCH(QByteArray, segment);
        QJsonObject info;
        // The null value of the "missing" case stands for an absent key, so nothing is inserted
        // and the object stays empty.
        if (!access.isNull())
            info.insert(QStringLiteral("access"), access);
        QCOMPARE(WCourse::AccessSegment(info), segment);
    }

    void initTestCase()
    {
        // The window is built while the courses table is still empty, so its first state can be
        // checked before any course is added.
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        win = new Win;
        QVERIFY(win->side->courses->isHidden()); // an empty library shows no list
    }

    void cleanupTestCase() { delete win; }

    // The order is by last opening, newest first: 3000, 2000, 1000, then NULL. The orphan's 9000
    // would put it on top, so its absence shows that a course without a licence row is left out of
    // the list.
    void listOrderAndSearch()
    {
        AddCourse(1, "Never opened", "", QVariant(), data.filePath("c1"));
        AddCourse(2, "Older", "About <b>Cooking</b>", 1000, data.filePath("c2"));
        AddCourse(3, "Newest", "", 3000, data.filePath("c3"));
        AddCourse(4, "Orphan", "", 9000, data.filePath("c4"), false); // no owner record
        AddCourse(5, "", "", 2000, data.filePath("c5"));
        // AddCourse touched just the database; Home() is what makes the list read it again.
        win->side->Home();
        QVERIFY(!win->side->courses->isHidden());
        // The names come back in lower case because the row's name field is the folded form used
        // for searching.
        QCOMPARE(Names(), (QStringList {"newest", "", "older", "never opened"}));

        WCourse* nameless = Rows()[1];
        QCOMPARE(LibraryText::Bare(nameless->nameLabel->text()), QString()); // nothing to read
        QVERIFY(nameless->findChild<QLabel*>(QStringLiteral("desc"))); // even when empty

        // Matches "Cooking" in the description of "Older", which is row 2, despite the markup
        // around it and the capital.
        win->side->courses->Search(QStringLiteral("cooking"));
        QList<WCourse*> rows = Rows();
        // isHidden() tells whether the row itself was hidden, whatever the state of its parents,
        // unlike isVisible().
        QCOMPARE(rows[2]->isHidden(), false);
        QCOMPARE(rows[0]->isHidden() && rows[1]->isHidden() && rows[3]->isHidden(), true);
        win->side->courses->Search(QString());
        for (WCourse* row : Rows())
            QVERIFY(!row->isHidden());
    }

    void descriptionOpensWithItsFirstLine_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("first");
        QTest::newRow("paragraph") << "<p>Lessons <b>and</b> a quiz.</p>"
                                   << "Lessons and a quiz.";
        // The leading blank, the div and the upper-case P must add no line of their own, so "Two"
        // is still the first one.
        QTest::newRow("nested blocks") << " <div class='x'> <P>Two</P></div><p>Three</p>"
                                       << "Two";
        QTest::newRow("plain text") << "About <b>Cooking</b>"
                                    << "About Cooking";
        QTest::newRow("empty") << ""
                               << "";
    }

    void descriptionOpensWithItsFirstLine()
    {
        QFETCH(QString, desc);
        QFETCH(QString, first);
        // Built directly rather than through the database, and on the stack, so it is gone before
        // a later slot calls Rows().
        WCourse row(win, Id(9), Id(9), data.filePath("c9"),
                    QJsonObject {{"name", "Nine"}, {"desc", desc}});
        auto* label = row.findChild<QLabel*>(QStringLiteral("desc"));
        QVERIFY(label);
        // Parsing the label's rich text gives the lines as they are laid out. An extra empty
        // paragraph would come out as an empty first block.
        QTextDocument shown;
        shown.setHtml(label->text());
        // The block that gives the text its direction adds no empty line above it.
        QCOMPARE(shown.firstBlock().text(), first);
    }

    void courseMenuEntries()
    {
        WCourse* row = Rows().first();
        // The caller owns the menu that BuildMenu returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(row->BuildMenu());
        QCOMPARE(Entries(menu.get()),
                 (QStringList {"Support Page", "Download Page", "Show Storage Location",
                               "Change Storage Location", "Delete Files", "Delete Course"}));
        for (QAction* action : menu->actions())
            QVERIFY(qobject_cast<WAction*>(action));
    }

    // The first row is course 3. A file is put in its old folder, then the path changes: the row
    // and the database must both hold the new path while c3/a.zarn stays where it was.
    void changeStorageLocationUpdatesTheRowOnly()
    {
        WCourse* row = Rows().first();
        QVERIFY(QDir().mkpath(row->path));
        QFile lesson(row->path + QStringLiteral("/a.zarn"));
        QVERIFY(lesson.open(QIODevice::WriteOnly));
        lesson.close();
        row->ChangePath(data.filePath(QStringLiteral("moved")));
        QCOMPARE(row->path, data.filePath(QStringLiteral("moved")));
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT path FROM courses WHERE cid = ?"));
        q.addBindValue(row->cid);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), data.filePath(QStringLiteral("moved")));
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("c3/a.zarn")))); // files stay
    }

    void deleteFilesRemovesTheFolderAndKeepsTheCourse()
    {
        // Row 2 is "older", with the folder c2. deleteCourseRemovesOnlyTheRowAndRebuilds creates
        // that folder again because this test removes it.
        WCourse* row = Rows()[2];
        // A file inside a subfolder makes sure that the removal is recursive; removing an empty
        // folder would prove less.
        QVERIFY(QDir().mkpath(row->path + QStringLiteral("/data")));
        QFile file(row->path + QStringLiteral("/data/x.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The question does not block: DeleteFiles returns with the dialog open, and the files are
        // touched only after an answer. Cancel is tried first, while there is still something to
        // lose.
        row->DeleteFiles();
        QVERIFY(ClickDialog(row, QStringLiteral("Cancel")));
        QVERIFY(QDir(row->path).exists());
        row->DeleteFiles();
        QVERIFY(ClickDialog(row, QStringLiteral("Delete Files")));
        QVERIFY(!QDir(row->path).exists());
        QCOMPARE(Count("SELECT count(*) FROM courses"), 5);
    }

    void deleteCourseRemovesOnlyTheRowAndRebuilds()
    {
        QSqlQuery q;
        // A download of course 2 is stored first, to show that it outlives the course.
        q.prepare(QStringLiteral(
            "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, 0, 10, 'x')"));
        q.addBindValue(Id(102));
        q.addBindValue(Id(2));
        q.addBindValue(Id(50));
        QVERIFY(q.exec());
        QVERIFY(QDir().mkpath(data.filePath("c2")));
        WCourse* row = Rows()[2];
        QCOMPARE(row->name, QStringLiteral("older"));
        // QPointer turns null when the widget is destroyed, which lets the test see that the old
        // list is really freed.
        QPointer<QWidget> oldContent = win->side->courses->content;
        row->DeleteCourse();
        QVERIFY(ClickDialog(row, QStringLiteral("Delete Course")));
        // The database changes at once, from five courses to four, but the widgets do not: the
        // four old rows remain until events are processed, which QTRY_COMPARE does while it waits.
        QCOMPARE(Count("SELECT count(*) FROM courses"), 4);
        QCOMPARE(Names().size(), 4); // not yet rebuilt
        QTRY_COMPARE(Names(), (QStringList {"newest", "", "never opened"}));
        QTRY_VERIFY(oldContent.isNull());
        // Courses 1, 2, 3 and 5 were given a licence, so four means that the licence of the
        // deleted course 2 is still there.
        QCOMPARE(Count("SELECT count(*) FROM licenses"), 4); // the orphan course has none
        QCOMPARE(Count("SELECT count(*) FROM downloads"), 1);
        QVERIFY(QDir(data.filePath("c2")).exists());
    }

    void disabledRowsIgnoreClicks()
    {
        // Disabling the side panel disables the rows inside it too. It is enabled again below
        // because later slots click in the same window.
        win->side->setEnabled(false);
        Release(Rows().first(), Qt::LeftButton);
        QVERIFY(!win->courseOpen);
        win->side->setEnabled(true);
    }

    // The entries depend on the expected size and on the length of the file found. With 100
    // expected, a file of 100 can just be deleted, one of 40 can be added or deleted, and no file
    // can just be added. In low mode the second size and the "L.zarn" file are compared instead,
    // unless that size is 0: then the normal pair applies again.
    void lessonMenuFollowsTheFileOnDisk_data()
    {
        QTest::addColumn<int>("size0");
        QTest::addColumn<int>("size1");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("file"); // file written in the course folder
        QTest::addColumn<int>("bytes"); // its length; -1 writes none
        QTest::addColumn<QStringList>("entries");
        const QStringList add {"Add to Download List"};
        const QStringList del {"Delete File"};
        const QStringList both {"Add to Download List", "Delete File"};
        QTest::newRow("complete") << 100 << 0 << false << ".zarn" << 100 << del;
        QTest::newRow("partial") << 100 << 0 << false << ".zarn" << 40 << both;
        QTest::newRow("none") << 100 << 0 << false << "" << -1 << add;
        QTest::newRow("nothing expected") << 0 << 0 << false << "" << -1 << QStringList();
        QTest::newRow("low: second file") << 100 << 50 << true << "L.zarn" << 50 << del;
        QTest::newRow("low: normal file ignored") << 100 << 50 << true << ".zarn" << 100 << add;
        QTest::newRow("low without a low file") << 100 << 0 << true << ".zarn" << 100 << del;
    }

    void lessonMenuFollowsTheFileOnDisk()
    {
        QFETCH(int, size0);
        QFETCH(int, size1);
        QFETCH(bool, low);
        QFETCH(QString, file);
        QFETCH(int, bytes);
        QFETCH(QStringList, entries);
        // A new folder for each data row, so that a file written for one case is not found by the
        // next.
        QTemporaryDir folder;
        const QJsonObject item {{"_id", QString::fromLatin1(Id(7).toHex())},
                                {"type", "vid"},
                                {"name", "Lesson"},
                                {"stat", 1},
                                {"cdn", QJsonArray {1, 1}},
                                {"size", QJsonArray {size0, size1}}};
        win->side->course->Course(QDir(folder.path()), {}, {item}, {});
        WMedia* media = win->side->course->content->findChild<WMedia*>();
        QVERIFY(media);
        if (bytes >= 0) {
            // The file is named by the lesson's hex id plus the suffix, such as
            // 000000000000000000000007L.zarn. It closes at the end of this block, so its full
            // length is on disk before the menu is built.
            QFile out(folder.filePath(QString::fromLatin1(Id(7).toHex()) + file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(bytes, 'z'));
        }
        // This setting is global. It is reset before the comparison because a failing QCOMPARE
        // returns at once and would leave low mode on for the tests after it.
        CONFS->vlow = low;
        std::unique_ptr<QMenu> menu(media->BuildMenu());
        CONFS->vlow = false;
        QCOMPARE(Entries(menu.get()), entries);
    }

    void addingALessonTwiceQueuesItOnce()
    {
        QTemporaryDir folder;
        // The page is filled directly, without opening the course through the window, so the ids
        // that the queued row must carry are set by hand.
        win->lid = Id(103);
        win->cid = Id(3);
        const QJsonObject item {{"_id", QString::fromLatin1(Id(8).toHex())},
                                {"type", "vid"},
                                {"name", "Queued Lesson"},
                                {"stat", 1},
                                {"cdn", QJsonArray {1, 1}},
                                {"size", QJsonArray {300, 0}}};
        win->side->course->Course(QDir(folder.path()), {}, {item}, {});
        WMedia* media = win->side->course->content->findChild<WMedia*>();
        // The table is not empty here: the download of the deleted course 2 is still in it, so the
        // test counts from the present number.
        const int before = Count("SELECT count(*) FROM downloads");
        for (int i = 0; i < 2; ++i) {
            // The menu is built anew on each pass, so the second add comes from a menu made when
            // the lesson is already queued.
            std::unique_ptr<QMenu> menu(media->BuildMenu());
            Entry(menu.get(), QStringLiteral("Add to Download List"))->trigger();
        }
        QCOMPARE(Count("SELECT count(*) FROM downloads"), before + 1);
        // The highest id comes first, which makes the row just added the one that is read.
        QSqlQuery q(QStringLiteral(
            "SELECT lid, cid, mid, low, size, name, id FROM downloads ORDER BY id DESC"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), Id(103));
        QCOMPARE(q.value(1).toByteArray(), Id(3));
        QCOMPARE(q.value(2).toByteArray(), Id(8));
        QCOMPARE(q.value(3).toInt(), 0);
        QCOMPARE(q.value(4).toInt(), 300);
        QCOMPARE(q.value(5).toString(), QStringLiteral("Queued Lesson"));
        // The download list shows the new row once, for the queued lesson.
        int rows = 0;
        // Both the lesson id and the database id must match, so a widget for another download of
        // the same lesson would not count.
        for (WDownload* row : win->side->downloads->Rows())
            rows += row->mid == Id(8) && row->id == q.value(6).toInt() ? 1 : 0;
        QCOMPARE(rows, 1);
    }

    void textsAndExamsHaveNoMenuAndDisabledLessonsIgnoreClicks()
    {
        const QJsonObject text {{"_id", QString(24, '1')}, {"type", "txt"}, {"stat", 1}};
        const QJsonObject lesson {{"_id", QString(24, '2')},
                                  {"type", "vid"},
                                  {"stat", 1},
                                  {"cdn", QJsonArray {1}},
                                  {"size", QJsonArray {10, 0}}};
        win->side->course->Course(QDir(data.path()), {}, {text, lesson}, {});
        // The first content is the text item. A right click on it must leave no menu among its
        // children.
        WContent* page = win->side->course->content->findChildren<WContent*>()[0];
        Release(page, Qt::RightButton);
        QVERIFY(!page->findChild<QMenu*>());
        WMedia* media = win->side->course->content->findChild<WMedia*>();
        media->setEnabled(false);
        Release(media, Qt::LeftButton);
        // The left click would have made the lesson current; with the lesson disabled, nothing may
        // be set.
        QVERIFY(!win->current);
        media->setEnabled(true);
    }

    void backButtonLeavesTheCourseUnlessAnExamRuns()
    {
        const QJsonObject exam {{"_id", QString(24, '3')}, {"type", "exm"}, {"stat", 1}};
        win->side->course->Course(QDir(data.path()), {{"name", "Open"}}, {exam}, {});
        // Puts the window by hand in the state of an open course: list hidden, flag set, and the
        // exam as the next content.
        win->side->courses->hide();
        win->courseOpen = true;
        auto* record = win->side->course->content->findChild<WExam*>();
        record->running = true;
        win->next = record;
        win->side->course->back->click();
        QVERIFY(win->courseOpen);
        QVERIFY(!win->side->course->isHidden());

        record->running = false;
        // The side panel is hidden first to show that leaving a course also brings the panel back,
        // along with the list.
        win->side->hide();
        win->side->course->back->click();
        QVERIFY(!win->courseOpen);
        QVERIFY(win->side->course->isHidden());
        QVERIFY(!win->side->courses->isHidden());
        QVERIFY(!win->side->isHidden());
        QVERIFY(win->area->sideVisible);
        // The record belongs to the course page and goes with it, so the window must not keep a
        // pointer to it.
        win->next = nullptr;

        win->side->course->back->click(); // no course open: nothing
        QVERIFY(win->side->course->isHidden());
    }
};

QTEST_MAIN(ListTest)
#include "tst_list.moc"
