// The course document model: which items become rows, their numbers, durations, gating and
// fields, and the course page's search rules.
#include "base/Configs.h"
#include "library/Icon.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "library/WSegHead.h"
#include "library/WSegment.h"
#include "library/WText.h"
#include "model/LibraryText.h"

#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// Pads to 24 hex digits, the text form of a 12-byte id: Hex(10) is 23 zeros and an "a", and
// Hex(900) ends in "384".
QString Hex(int n)
{
    return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
}

// Segments carry no id. A stat of 0 makes the segment inactive, which hides its heading but not
// the contents that follow it.
QJsonObject Seg(const QString& name, int stat = 1, const QString& desc = QString())
{
    return {{"type", "seg"}, {"name", name}, {"stat", stat}, {"desc", desc}};
}

// The time is in milliseconds here, while texts and exams give minutes. The default cdn has one
// host mask set, which is enough for the lesson to be shown.
QJsonObject Vid(int id, const QString& name, int time = 0, QJsonArray cdn = {1, 0}, int stat = 1)
{
    return {{"_id", Hex(id)}, {"type", "vid"}, {"name", name},
            {"stat", stat},   {"time", time},  {"size", QJsonArray {1000, 0}},
            {"cdn", cdn}};
}

// The gating flag is stored as the number 1 or 0 in "preq", inside the nested "exam" object. The
// two items are the questions, which need no more than an id here.
QJsonObject Exam(int id, const QString& name, bool gating, int stat = 1)
{
    return {
        {"_id", Hex(id)},
        {"type", "exm"},
        {"name", name},
        {"stat", stat},
        {"exam", QJsonObject {{"preq", gating ? 1 : 0}, {"mark", 60}, {"time", 10}, {"wait", 3}}},
        {"items", QJsonArray {QJsonObject {{"_id", Hex(900)}}, QJsonObject {{"_id", Hex(901)}}}}};
}

// Every content record of the page, in document order.
QList<WContent*> Contents(SCourse& page)
{
    // The search is recursive, so contents directly on the page and those inside segment bodies
    // come in one list. Hidden or skipped items have no record, so an index counts shown items,
    // not entries of the JSON array.
    return page.content->findChildren<WContent*>();
}

// Gives the label's raw text, which may hold more than the number and the name; callers strip it
// with Bare and compare the end.
QString Title(WContent* content)
{
    return content->findChild<QLabel*>(QStringLiteral("name"))->text();
}

} // namespace

// Each test makes its own page, hands the items to Course() as JSON and then reads the resulting
// widget tree, with no window or database. Course() takes the folder, the course info, the items
// and the user's state, such as "confs" and "exams". It may be called again on the same page; the
// old records are then freed through deferred deletion, which a test must run by hand before it
// relies on them being gone.
class ModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so the pages below share the same default settings and the
    // loaded icons.
    void initTestCase()
    {
        CONFS = new Configs; // defaults: right to left, low complexity off
        Icon::Fill();
    }

    void contentsBeforeFirstSegmentSitOnThePage()
    {
        SCourse page;
        page.Course(QDir(), {{"name", "Course"}}, {Vid(1, "Intro"), Seg("One"), Vid(2, "Inside")},
                    {});
        const QList<WContent*> contents = Contents(page);
        QCOMPARE(contents.size(), 2);
        QCOMPARE(contents[0]->parentWidget(), page.content);
        QVERIFY(!contents[0]->segment);
        QVERIFY(contents[1]->segment);
        // Inside a segment the parent is the segment's body, not the segment itself, so collapsing
        // the body hides its contents.
        QCOMPARE(contents[1]->parentWidget(), contents[1]->segment->body);
        QCOMPARE(LibraryText::Bare(page.title->text()), QStringLiteral("Course"));
        QVERIFY(!page.isHidden());
    }

    // B is inactive and gets no heading, so b1 and b2 continue under A: one segment with three
    // contents.
    void skippedSegmentJoinsContentsToThePreviousOne()
    {
        SCourse page;
        page.Course(QDir(), {}, {Seg("A"), Vid(1, "a1"), Seg("B", 0), Vid(2, "b1"), Vid(3, "b2")},
                    {});
        const QList<WSegment*> segments = page.content->findChildren<WSegment*>();
        QCOMPARE(segments.size(), 1);
        for (WContent* content : Contents(page))
            QCOMPARE(content->segment, segments[0]);

        // With no shown segment before it, the contents land on the page itself.
        page.Course(QDir(), {}, {Seg("B", 0), Vid(2, "b1")}, {});
        // No event loop runs inside a test slot, so deferred deletions wait until they are sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Contents(page).size(), 1);
        QVERIFY(!Contents(page)[0]->segment);
    }

    // The number counts places in the course, not rows on the page. "First" is 1, the unknown
    // "quiz" takes 2 without a row, the inactive lesson takes none, "Notes" is 3, the lesson
    // without hosts takes none, and "Zero masks" is 4.
    void numberingCountsUnknownTypesAndSkipsHiddenOnes()
    {
        SCourse page;
        const QJsonObject unknown {{"type", "quiz"}, {"name", "?"}, {"stat", 1}};
        const QJsonObject text {{"_id", Hex(3)}, {"type", "txt"}, {"name", "Notes"}, {"stat", 1}};
        page.Course(QDir(), {},
                    {Vid(1, "First"), unknown, Vid(9, "Inactive", 0, {1}, 0), text,
                     Vid(4, "No hosts", 0, {}), Vid(5, "Zero masks", 0, {0, 0})},
                    {});
        const QList<WContent*> contents = Contents(page);
        QCOMPARE(contents.size(), 3);
        QVERIFY(LibraryText::Bare(Title(contents[0])).endsWith(QStringLiteral("1. First")));
        QVERIFY(LibraryText::Bare(Title(contents[1])).endsWith(QStringLiteral("3. Notes")));
        // "cdn" [] hides a lesson; [0, 0] still shows it.
        QVERIFY(LibraryText::Bare(Title(contents[2])).endsWith(QStringLiteral("4. Zero masks")));
    }

    // With bit 0 set, the inactive segment and lesson are shown and counted, so "b" becomes number
    // 2. The value 2 has that bit clear, and just "b" is left.
    void inactiveItemsShowWithConfsBitZero()
    {
        SCourse page;
        const QJsonArray items {Seg("Hidden", 0), Vid(1, "a", 0, {1}, 0), Vid(2, "b")};
        page.Course(QDir(), {}, items, {{"confs", 1}});
        QCOMPARE(page.content->findChildren<WSegment*>().size(), 1);
        const QList<WContent*> contents = Contents(page);
        QCOMPARE(contents.size(), 2);
        QVERIFY(LibraryText::Bare(Title(contents[1])).endsWith(QStringLiteral("2. b")));

        page.Course(QDir(), {}, items, {{"confs", 2}}); // only bit 0 counts
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Contents(page).size(), 1);
    }

    void durations_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<int>("duration");
        // The duration is what the record stores; the label is what the page shows for it.
        QTest::addColumn<QString>("label"); // empty: no time label
        const auto text = [](int minutes) {
            return QJsonObject {{"_id", Hex(2)}, {"type", "txt"}, {"stat", 1}, {"time", minutes}};
        };
        // Milliseconds are divided down to whole seconds and the rest is dropped: 90500 gives 90,
        // and 330999 below gives 330, not 331.
        QTest::newRow("90500 ms") << Vid(1, "v", 90500) << 90 << "1:30";
        QTest::newRow("45 s") << Vid(1, "v", 45000) << 45 << "0:45";
        QTest::newRow("330 s") << Vid(1, "v", 330999) << 330 << "5:30";
        QTest::newRow("900 s") << Vid(1, "v", 900000) << 900 << "15:00";
        // 3723 s is 1 h, 2 min and 3 s. Minutes get two digits once there are hours, but not
        // before: 330 s is "5:30".
        QTest::newRow("3723 s") << Vid(1, "v", 3723000) << 3723 << "1:02:03";
        QTest::newRow("zero") << Vid(1, "v", 0) << 0 << "";
        QJsonObject fraction = Vid(1, "v");
        fraction.insert("time", 1.5); // not a whole number: reads as 0
        QTest::newRow("not whole") << fraction << 0 << "";
        QTest::newRow("text minutes") << text(5) << 300 << "5:00";
        // 1500 minutes are 90000 s, or 25 hours; hours run past 24 and are not turned into days.
        QTest::newRow("a day and more") << text(1500) << 90000 << "25:00:00";
        // Exams differ from the other types: the record keeps 10 as minutes, and only the label
        // turns it into time.
        QJsonObject exam = Exam(3, "e", false);
        QTest::newRow("exam keeps minutes") << exam << 10 << "10:00";
        // Minutes whose seconds do not fit an int: clamped, not overflowed.
        QTest::newRow("text minutes past an int") << text(35791395) << INT_MAX << "596523:14:07";
        // The lower limit is -INT_MAX, not INT_MIN, so the value can still be negated. Like zero,
        // a negative duration gets no label.
        QTest::newRow("negative minutes past an int") << text(-40000000) << -INT_MAX << "";
    }

    void durations()
    {
        QFETCH(QJsonObject, item);
        QFETCH(int, duration);
        QFETCH(QString, label);
        SCourse page;
        page.Course(QDir(), {}, {item}, {});
        QCOMPARE(Contents(page).size(), 1);
        WContent* content = Contents(page)[0];
        QCOMPARE(content->duration, duration);
        auto* time = content->findChild<QLabel*>(QStringLiteral("time"));
        // A missing label is compared as an empty string, which is how the table marks the cases
        // without one.
        QCOMPARE(time ? time->text() : QString(), label);
    }

    // While the items are read in order, the last shown gating exam becomes the prerequisite of
    // what follows, until another one replaces it. Nine items give eight records because the
    // inactive exam is skipped, so "still B" keeps gate B. Exam 10 is in the "exams" list and is
    // therefore passed; gate B is not.
    void gatingFollowsTheNearestShownGatingExam()
    {
        SCourse page;
        page.Course(QDir(), {},
                    {Vid(1, "free"), Exam(10, "gate A", true), Vid(2, "after A"),
                     Exam(11, "plain", false), Vid(3, "still A"), Exam(12, "gate B", true),
                     Vid(4, "after B"), Exam(13, "inactive gate", true, 0), Vid(5, "still B")},
                    {{"exams", QJsonArray {Hex(10)}}});
        const QList<WContent*> c = Contents(page);
        QCOMPARE(c.size(), 8);
        auto* gateA = qobject_cast<WExam*>(c[1]);
        auto* gateB = qobject_cast<WExam*>(c[5]);
        QVERIFY(gateA && gateB);
        QVERIFY(!c[0]->prerequisite);
        QVERIFY(!gateA->prerequisite); // an exam is gated by the gate before it, not itself
        QCOMPARE(c[2]->prerequisite, gateA);
        QCOMPARE(c[3]->prerequisite, gateA); // a non-gating exam is gated too
        QCOMPARE(c[4]->prerequisite, gateA);
        QCOMPARE(gateB->prerequisite, gateA); // chains gate transitively
        QCOMPARE(c[6]->prerequisite, gateB);
        QCOMPARE(c[7]->prerequisite, gateB); // a skipped gate gates nothing
        QVERIFY(gateA->passed);
        QVERIFY(!gateB->passed);

        // The same gate without an "exams" list is not passed, so the state comes from the fourth
        // argument and not from the exam item. The pointers in c belong to the first build and are
        // not used from here on.
        page.Course(QDir(), {}, {Exam(10, "gate A", true), Vid(2, "after")}, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Contents(page)[1]->prerequisite->passed);
    }

    void recordsCarryTheirFields()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        QJsonObject media = Vid(1, "Mixed Case", 61000, {3, 4});
        // insert() replaces the value that Vid() had set; "aud" still makes a media record, but
        // with its audio flag on.
        media.insert("type", "aud");
        media.insert("size", QJsonArray {1234, 567});
        media.insert("img", "cover.jpg");
        media.insert("items",
                     QJsonArray {QJsonObject {{"name", "Start"}, {"time", 0}},
                                 QJsonObject {{"name", "Middle"}, {"time", 30}}});
        const QJsonObject text {{"_id", Hex(2)},
                                {"type", "dls"},
                                {"stat", 1},
                                {"text", "<img src='/img/a.png'><IMG src='/IMG/b.png'>"}};
        // An exam without its settings object is kept as a record. It then gets mark 0 and
        // duration 0, does not gate and shows no time label.
        QJsonObject broken = Exam(3, "No settings", false);
        broken.remove("exam");
        SCourse page;
        page.Course(folder, {}, {media, text, Exam(4, "Quiz", true), broken}, {});
        const QList<WContent*> c = Contents(page);
        QCOMPARE(c.size(), 4);

        auto* m = qobject_cast<WMedia*>(c[0]);
        QVERIFY(m);
        QCOMPARE(m->type, WContent::MEDIA);
        // The 24 hex digits become 12 raw bytes, the form in which the library stores ids.
        QCOMPARE(m->id, QByteArray::fromHex(Hex(1).toLatin1()));
        QCOMPARE(m->id.size(), 12);
        QVERIFY(m->audio);
        QCOMPARE(m->sizes[0], 1234);
        QCOMPARE(m->sizes[1], 567);
        QCOMPARE(m->hostMasks[0], 3);
        QCOMPARE(m->hostMasks[1], 4);
        // The name is kept twice: title as it was written, for display, and name in lower case,
        // for the search.
        QCOMPARE(m->title, QStringLiteral("Mixed Case"));
        QCOMPARE(m->name, QStringLiteral("mixed case"));
        QCOMPARE(m->image, QStringLiteral("cover.jpg"));
        QCOMPARE(m->folder.absolutePath(), folder.absolutePath());
        QCOMPARE(m->chapters.size(), 2);
        QCOMPARE(m->chapters[1].name, QStringLiteral("Middle"));
        QCOMPARE(m->chapters[1].time, 30);

        auto* t = qobject_cast<WText*>(c[1]);
        QVERIFY(t);
        QCOMPARE(t->type, WContent::TEXT);
        // The lower-case /img/ prefix is replaced by the absolute path of the course's data
        // folder, so that images load from disk. The match is case-sensitive: /IMG/ stays as it
        // is.
        QCOMPARE(t->html,
                 QStringLiteral("<img src='") + folder.absoluteFilePath("data")
                     + QStringLiteral("/a.png'><IMG src='/IMG/b.png'>"));

        auto* e = qobject_cast<WExam*>(c[2]);
        QVERIFY(e);
        QCOMPARE(e->type, WContent::EXAM);
        QVERIFY(e->gating);
        QVERIFY(!e->online);
        QCOMPARE(e->mark, 60);
        QCOMPARE(e->wait, 3);
        QCOMPARE(e->questionCount, 2);
        QCOMPARE(e->questions.size(), 2);

        auto* b = qobject_cast<WExam*>(c[3]);
        QVERIFY(!b->gating && !b->online);
        QCOMPARE(b->mark, 0);
        QCOMPARE(b->duration, 0);
        QVERIFY(!b->findChild<QLabel*>(QStringLiteral("time")));
    }

    void descriptionsNeedVisibleText_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("label");
        QTest::newRow("empty") << "" << false;
        // Tags, a non-breaking space entity and line breaks add up to nothing visible, so no label
        // is made.
        QTest::newRow("markup and blanks") << "<p> &nbsp;</p>\n<br/>" << false;
        QTest::newRow("text") << "<b>Watch</b> this" << true;
        // The text inside a style element is not shown to the reader, so it must not count as a
        // description, even with the tag in capitals.
        QTest::newRow("style only") << "<STYLE>p {color: red}</STYLE>" << false;
        QTest::newRow("entity text") << "<p>&lt;</p>" << true;
        // An image has no text but is still something to see, so the label is kept.
        QTest::newRow("image only counts") << "<img src='x.png'>" << true;
        QTest::newRow("plain") << "x" << true;
        QTest::newRow("literal no-break space") << QStringLiteral("<p>\u00a0</p>") << false;
    }

    void namesAreShownAsTheyAreWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a tag in the middle") << "Web <b>basics</b> now";
        QTest::newRow("a block tag") << "The <p> tag";
        QTest::newRow("an element") << "The <div> element";
    }

    // Course, segment and content names are text: a name with a tag is shown with its tag,
    // on one line, and its tooltip shows it the same way.
    void namesAreShownAsTheyAreWritten()
    {
        QFETCH(QString, name);
        QJsonObject item = Vid(1, "v");
        item.insert("name", name);
        SCourse page;
        page.Course(QDir(), {{"name", name}}, {Seg(name, 1), item}, {});
        QCOMPARE(page.title->textFormat(), Qt::PlainText);
        // The first ten characters reach into or past the tag in each case, as in "Web <b>bas" and
        // "The <p> ta", so a tag that was taken for markup would be noticed.
        QVERIFY(page.title->text().contains(name.left(10)));
        WContent* content = Contents(page)[0];
        const QList<QLabel*> names
            = content->segment->findChildren<QLabel*>(QStringLiteral("name"));
        QCOMPARE(names.size(), 2); // the segment head's and the content's
        for (QLabel* label : names) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY2(label->text().contains(name.left(10)), qPrintable(label->text()));
            QTextDocument tip;
            // Tooltips can be read as rich text, so the name has to be escaped there. Reading the
            // tooltip back as HTML must give the name again; without escaping, the tag would
            // vanish from the result.
            tip.setHtml(label->toolTip());
            QCOMPARE(tip.toPlainText(), name);
        }
    }

    void descriptionsNeedVisibleText()
    {
        QFETCH(QString, desc);
        QFETCH(bool, label);
        QJsonObject item = Vid(1, "v");
        item.insert("desc", desc);
        SCourse page;
        // The segment and its lesson get the same description, so one build checks both places.
        page.Course(QDir(), {}, {Seg("s", 1, desc), item}, {});
        WContent* content = Contents(page)[0];
        // Without visible text there is no label at all and the pointer is null, so code that uses
        // descLabel has to test it.
        QCOMPARE(content->descLabel != nullptr, label);
        if (label)
            QVERIFY(content->descLabel->isHidden()); // shown only while current
        WSegment* segment = content->segment;
        // Limited to direct children because the lesson inside the body has a "desc" label of its
        // own, which would be counted as well.
        QCOMPARE(
            segment->body->findChildren<QLabel*>(QStringLiteral("desc"), Qt::FindDirectChildrenOnly)
                .size(),
            label ? 1 : 0);
    }

    void brokenItemsAreSkippedQuietly()
    {
        SCourse page;
        // A number, a bare string and an object without a type are passed over without taking a
        // number, so the lesson after them is still 1. An object with an unknown type does take
        // one.
        page.Course(QDir(), {}, {QJsonValue(3), QJsonValue("seg"), QJsonObject {}, Vid(1, "ok")},
                    {});
        QCOMPARE(Contents(page).size(), 1);
        QVERIFY(LibraryText::Bare(Title(Contents(page)[0])).endsWith(QStringLiteral("1. ok")));
    }

    // Segment 0 holds c[1] and c[2], segment 1 holds c[3], and c[0] is on the page itself.
    // Contents are matched in lower case, segment texts as they are written. A segment stays
    // visible if its own text matches or if one of its contents does.
    void searchRules()
    {
        SCourse page;
        QJsonObject described = Vid(3, "Other");
        described.insert("desc", "<a href='x'>Setup</a> GUIDE");
        page.Course(QDir(), {},
                    {Vid(1, "Intro"), Seg("Intro"), Vid(2, "Basics"), described, Seg("Later"),
                     Vid(4, "Closing intro")},
                    {});
        const QList<WSegment*> segments = page.content->findChildren<WSegment*>();
        const QList<WContent*> c = Contents(page);
        QCOMPARE(c.size(), 4);

        page.Search(QStringLiteral("intro"));
        QVERIFY(!c[0]->isHidden()); // "Intro" matches in lower case
        QVERIFY(segments[0]->isHidden()); // the segment's own "Intro" keeps its case
        QVERIFY(c[1]->isHidden() && c[2]->isHidden());
        QVERIFY(!segments[1]->isHidden()); // one of its contents matches
        QVERIFY(!c[3]->isHidden());

        page.Search(QStringLiteral("Intro")); // segment texts match as written
        QVERIFY(!segments[0]->isHidden());

        // Matches "GUIDE", since the description is searched in lower case.
        page.Search(QStringLiteral("guide")); // descriptions, markup included
        QVERIFY(!c[2]->isHidden());
        // "href" occurs only inside the link tag, which shows that the markup is searched along
        // with the text.
        page.Search(QStringLiteral("href"));
        QVERIFY(!c[2]->isHidden());
        QVERIFY(c[0]->isHidden());

        // An empty search hides nothing, and it must undo what the searches before it hid.
        page.Search(QString());
        for (WContent* content : c)
            QVERIFY(!content->isHidden());
        for (WSegment* segment : segments)
            QVERIFY(!segment->isHidden());
    }

    void markKeepsTheSegmentOpenAndInert()
    {
        SCourse page;
        QJsonObject item = Vid(1, "v");
        item.insert("desc", "<p>About</p>"); // server descriptions come as paragraphs
        page.Course(QDir(), {}, {Seg("s"), item}, {});
        WContent* content = Contents(page)[0];
        WSegment* segment = content->segment;
        QVERIFY(!segment->expanded);
        QVERIFY(segment->body->isHidden());

        // The head reacts to the release, so a click needs no press event here.
        const auto click = [](QWidget* widget, Qt::MouseButton button) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), button, button,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &release);
        };
        click(segment->head, Qt::RightButton);
        QVERIFY(!segment->expanded);
        click(segment->head, Qt::LeftButton);
        QVERIFY(segment->expanded);
        QVERIFY(!segment->body->isHidden());
        click(segment->head, Qt::LeftButton);
        QVERIFY(!segment->expanded);

        // Becoming current opens the segment, so that the content can be seen, and locks its head,
        // so that it cannot be folded away.
        content->Mark(true);
        QVERIFY(segment->expanded);
        QVERIFY(!segment->body->isHidden());
        QVERIFY(!segment->head->clickable);
        // The dimmed arrow tells the user that the head does not react for now.
        QCOMPARE(segment->head->arrowEffect->opacity(), 0.3);
        QVERIFY(!content->descLabel->isHidden());
        QTextDocument shown;
        shown.setHtml(content->descLabel->text());
        // The description's own line comes first: no empty line above it.
        QCOMPARE(shown.firstBlock().text(), QStringLiteral("About"));
        QVERIFY(content->styleSheet().contains(QStringLiteral("#fe8d00")));
        click(segment->head, Qt::LeftButton); // inert while it holds the current content
        QVERIFY(segment->expanded);

        // Losing the mark undoes the highlight, the description and the lock, but the segment is
        // not collapsed; after that, a click closes it as before.
        content->Mark(false);
        QVERIFY(segment->expanded); // stays open
        QVERIFY(segment->head->clickable);
        QCOMPARE(segment->head->arrowEffect->opacity(), 0.999);
        QVERIFY(content->descLabel->isHidden());
        QVERIFY(content->styleSheet().isEmpty());
        click(segment->head, Qt::LeftButton);
        QVERIFY(!segment->expanded);
    }

    void aNewBuildReplacesTheOldRecords()
    {
        SCourse page;
        page.Course(QDir(), {}, {Vid(1, "a"), Vid(2, "b")}, {});
        QPointer<QWidget> old = page.content;
        // The search is opened and filled first, so that the empty field and the hidden bar below
        // must come from the new build and not from the page's initial state.
        page.searchEdit->setText(QStringLiteral("a"));
        page.searchBar->show();
        page.Course(QDir(), {}, {Vid(3, "c")}, {});
        QVERIFY(page.searchEdit->text().isEmpty()); // the search is closed
        QVERIFY(page.searchBar->isHidden());
        // Until this runs, the old content may still exist beside the new one. page.content
        // already points to the new build.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        QCOMPARE(Contents(page).size(), 1);
    }
};

QTEST_MAIN(ModelTest)
#include "tst_model.moc"
