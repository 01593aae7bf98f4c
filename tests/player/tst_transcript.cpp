// The transcript panel on its own: which track it shows, the current cue marked and kept in view
// until the learner scrolls by hand (then only Follow brings it back), a click and Enter asking
// for playback from a cue's start, the search moving between marked hits, each line's accessible
// name, a Farsi track laid out right to left, a lesson without captions, a caption file fetched
// after the lesson opened, and the keyboard alone.
#include "captions/CaptionTrack.h"
#include "player/WTranscript.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

// Drives a real transcript panel inside a small host window, feeding it caption files written to a
// temporary course folder and checking its state, its signals and the pixels it paints. The
// caption files are written once, while host and panel are rebuilt around each test and each data
// row, so a test starts with the 60-cue English track and nothing scrolled. Tests move the lesson
// by calling Position with milliseconds and read playback requests from signal spies, as no player
// is attached. The macro lets a list of tracks travel through QVariant, which the test data
// columns need.
Q_DECLARE_METATYPE(QList<CaptionTrack>)

namespace {

// 60 cues of two seconds each, "Line N about colour" every tenth, from 0:00.
QByteArray English()
{
    QByteArray vtt = "WEBVTT\n\n";
    for (int i = 0; i < 60; ++i) {
        const int s = i * 2;
        vtt += QString::asprintf("00:%02d:%02d.000 --> 00:%02d:%02d.500\n", s / 60, s % 60,
                                 (s + 1) / 60, (s + 1) % 60)
                   .toUtf8();
        vtt += QByteArray("Line ") + QByteArray::number(i)
            + QByteArray(i % 10 == 3 ? " about <i>colour</i>\n\n" : "\n\n");
    }
    return vtt;
}

const QByteArray Farsi = "WEBVTT\n\n00:01.000 --> 00:03.000\nسلام\n\n"
                         "00:16.000 --> 00:18.000\nکتاب یک\n";

// Records the keys the panel passes on to the window it is in.
class Host : public QWidget
{
public:
    QList<int> keys;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            keys.append(static_cast<QKeyEvent*>(event)->key());
            return true;
        }
        return QWidget::event(event);
    }
};

} // namespace

class TranscriptTest : public QObject
{
    Q_OBJECT

    QTemporaryDir course;
    CaptionTrack en {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("l.en.vtt")};
    CaptionTrack fa {QStringLiteral("fa"), QStringLiteral("فارسی"), QStringLiteral("l.fa.vtt")};
    std::unique_ptr<Host> host;
    // Owned by host as its child widget; the pointer is valid only between init and cleanup.
    WTranscript* panel = nullptr;

    // Creates the folder first because QFile does not make missing parent directories. Truncating
    // means a shorter text leaves no tail of an earlier one.
    void Put(const CaptionTrack& track, const QByteArray& bytes)
    {
        QVERIFY(QDir(course.path()).mkpath(QStringLiteral("cap")));
        QFile file(track.PathIn(QDir(course.path())));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // Whether the line of `cue` lies inside the list's viewport.
    bool InView(int cue) const
    {
        // Both rectangles are in viewport coordinates, and the whole line has to fit: one cut off
        // at an edge counts as out of view. Rows and cues share one numbering.
        const QRect line = panel->list->visualItemRect(panel->list->item(cue));
        return panel->list->viewport()->rect().contains(line);
    }

private slots:
    void initTestCase()
    {
        Put(en, English());
        Put(fa, Farsi);
    }

    void init()
    {
        host = std::make_unique<Host>();
        // The small fixed size matters: 60 lines cannot fit in 260 pixels, so the checks that a
        // line is out of view have something to prove.
        host->resize(320, 260);
        panel = new WTranscript(host.get());
        panel->resize(320, 260);
        host->show();
        // Visibility and line positions are only meaningful once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        panel->Lesson(QDir(course.path()), {en}, 120000, QString(), QStringLiteral("en"));
        QCOMPARE(panel->list->count(), 60);
    }

    // Deletes the panel along with its host, and runs after a failed test as well, so no scroll
    // position, search or focus reaches the next one.
    void cleanup() { host.reset(); }

    // Apart from the last two rows, the expected index is 1, so an answer that simply fell back to
    // the first track would fail. In the first row the interface language points at index 0, which
    // shows that the shown language outranks it.
    void choosesTheTrack_data()
    {
        QTest::addColumn<QList<CaptionTrack>>("tracks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<int>("chosen");
        const CaptionTrack faIr {QStringLiteral("fa-IR"), QStringLiteral("x"), QStringLiteral("f")};
        const CaptionTrack de {QStringLiteral("de"), QStringLiteral("Deutsch"),
                               QStringLiteral("d")};
        QTest::newRow("the shown track first") << QList<CaptionTrack> {en, fa} << "fa"
                                               << "en" << 1;
        QTest::newRow("else the interface's") << QList<CaptionTrack> {en, fa} << ""
                                              << "fa" << 1;
        QTest::newRow("regions compare by language") << QList<CaptionTrack> {en, faIr} << ""
                                                     << "fa" << 1;
        QTest::newRow("a shown language the lesson lacks") << QList<CaptionTrack> {en, fa} << "de"
                                                           << "fa" << 1;
        QTest::newRow("else the first") << QList<CaptionTrack> {de, fa} << ""
                                        << "en" << 0;
        QTest::newRow("no track") << QList<CaptionTrack> {} << "fa"
                                  << "fa" << -1;
    }

    void choosesTheTrack()
    {
        QFETCH(QList<CaptionTrack>, tracks);
        QFETCH(QString, shown);
        QFETCH(QString, interface);
        QFETCH(int, chosen);
        QCOMPARE(WTranscript::Choose(tracks, shown, interface), chosen);
    }

    // Several tracks: the chooser shows and switching reads the other track.
    void switchesTracks()
    {
        // With the single track loaded by init there is nothing to choose, so the chooser stays
        // hidden.
        QVERIFY(panel->tracks->isHidden());
        panel->Lesson(QDir(course.path()), {en, fa}, 120000, QString(), QStringLiteral("fa"));
        QVERIFY(panel->tracks->isVisible());
        QCOMPARE(panel->tracks->currentIndex(), 1);
        QCOMPARE(panel->list->count(), 2);
        // Changing the index reloads the list within the call: the checks below run without
        // waiting for events.
        panel->tracks->setCurrentIndex(0);
        QCOMPARE(panel->Track().lang, QStringLiteral("en"));
        QCOMPARE(panel->list->count(), 60);
    }

    void followsUntilScrolledByHand_data()
    {
        QTest::addColumn<int>("hand"); // 0 the scroll bar, 1 the wheel, 2 the Up key
        QTest::newRow("scroll bar") << 0;
        QTest::newRow("wheel") << 1;
        QTest::newRow("arrow key in the list") << 2;
    }

    // Each way of scrolling has to end following by itself. The test first lets the panel follow
    // to cue 40, scrolls by hand, lets the lesson play on, and then returns through the Follow
    // button.
    void followsUntilScrolledByHand()
    {
        QFETCH(int, hand);
        QListWidget* list = panel->list;
        panel->Position(80500); // cue 40 (1:20 to 1:21.5)
        QCOMPARE(panel->CurrentCue(), 40);
        QVERIFY(panel->Following());
        QVERIFY(InView(40));
        QVERIFY(!InView(0));
        QVERIFY(panel->follow->isHidden());
        // Cue 40 ended at 81500 and cue 41 starts at 82000, so 81900 falls in the gap.
        panel->Position(81900); // between cues: the last one started stays current
        QCOMPARE(panel->CurrentCue(), 40);

        const int following = list->verticalScrollBar()->value();
        if (hand == 0) {
            // triggerAction announces itself as a user's action on the bar does; setValue would
            // report only a changed value.
            list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        } else if (hand == 1) {
            const QPoint at = list->viewport()->rect().center();
            // An angle delta of 1200 is ten notches of 120, and a positive one scrolls up, towards
            // the earlier lines.
            QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 1200),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(list->viewport(), &wheel);
        } else {
            list->setFocus();
            list->setCurrentRow(2);
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(list->currentRow(), 1);
        }
        // The bar may settle only after further events, hence the polling. The key case has
        // already been checked by its current row.
        if (hand != 2)
            QTRY_VERIFY(list->verticalScrollBar()->value() < following);
        QVERIFY(!panel->Following());
        QVERIFY(panel->follow->isVisible());

        // The lesson plays on: the mark moves, the view stays where the learner put it.
        const int value = list->verticalScrollBar()->value();
        // 100000 ms is the start of cue 50, far below the lines now in view, so a panel still
        // following would have to scroll.
        panel->Position(100000);
        QCOMPARE(panel->CurrentCue(), 50);
        QCOMPARE(list->verticalScrollBar()->value(), value);
        QVERIFY(!InView(50));

        QTest::mouseClick(panel->follow, Qt::LeftButton);
        QVERIFY(panel->Following());
        QVERIFY(InView(50));
        QVERIFY(panel->follow->isHidden());
        // Being in view at cue 50 could come from the click alone; moving on to cue 58 (116 s)
        // shows that following has really resumed.
        panel->Position(116000);
        QVERIFY(InView(58));
    }

    void clickAndEnterPlayFromTheCue()
    {
        QSignalSpy seeks(panel, &WTranscript::SeekTo);
        QListWidget* list = panel->list;
        const QRect line = list->visualItemRect(list->item(2));
        // The line's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
        QCOMPARE(seeks.count(), 1);
        // Cue 2 starts at 2 × 2 s = 4000 ms. takeFirst also empties the spy, so the count after
        // Enter starts from zero again.
        QCOMPARE(seeks.takeFirst().at(0).toLongLong(), qint64(4000));
        // Position has not been called in this test, so the mark can only come from the click.
        QCOMPARE(panel->CurrentCue(), 2); // marked at once

        list->setFocus();
        list->setCurrentRow(7);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.takeFirst().at(0).toLongLong(), qint64(14000));
        QVERIFY(panel->Following()); // playing from a line follows from there
    }

    void searchMovesBetweenHits()
    {
        panel->find->setFocus();
        QTest::keyClicks(panel->find, QStringLiteral("COLOUR"));
        // Cues 3, 13, 23, 33, 43 and 53 hold the word (markup and case aside).
        QCOMPARE(panel->Hits(), 6);
        QCOMPARE(panel->count->text(), QStringLiteral("1 of 6"));
        QCOMPARE(panel->HitCue(panel->CurrentHit()), 3);
        // Two colours tell the current hit (strong) from the other hits (marked). The word is
        // expected in the cue's own lower case although the search was typed in capitals.
        const QString strong
            = QStringLiteral("<span style='background: #FF5A00; color: #FFF'>colour");
        const QString marked
            = QStringLiteral("<span style='background: #FFD400; color: #000'>colour");
        QVERIFY2(panel->LineHtml(3).contains(strong), qPrintable(panel->LineHtml(3)));
        QVERIFY(panel->LineHtml(13).contains(marked));
        QVERIFY(!panel->LineHtml(4).contains(QStringLiteral("<span style='background")));

        // The steps build on each other, starting from cue 3. Return, Enter and Down go forward
        // and Up goes back, wrapping at both ends: Up from hit 1 lands on hit 6 (cue 53), and
        // Enter from there returns to cue 3.
        const struct
        {
            Qt::Key key;
            int cue;
            const char* count;
        } steps[] = {{Qt::Key_Return, 13, "2 of 6"}, {Qt::Key_Down, 23, "3 of 6"},
                     {Qt::Key_Up, 13, "2 of 6"},     {Qt::Key_Up, 3, "1 of 6"},
                     {Qt::Key_Up, 53, "6 of 6"},     {Qt::Key_Enter, 3, "1 of 6"}};
        for (const auto& step : steps) {
            QTest::keyClick(panel->find, step.key);
            QCOMPARE(panel->HitCue(panel->CurrentHit()), step.cue);
            QCOMPARE(panel->count->text(), QLatin1String(step.count));
            QVERIFY(InView(step.cue));
            QVERIFY(panel->LineHtml(step.cue).contains(strong));
        }
        QVERIFY(!panel->Following()); // looking at hits is not following the lesson

        panel->find->setText(QStringLiteral("nowhere"));
        QCOMPARE(panel->Hits(), 0);
        QCOMPARE(panel->count->text(), QStringLiteral("No Matches"));
        // An empty search is not a failed one: the count goes blank instead of saying there are no
        // matches, and the marks disappear.
        panel->find->clear();
        QVERIFY(panel->count->text().isEmpty());
        QVERIFY(!panel->LineHtml(3).contains(QStringLiteral("<span style='background")));
    }

    void screenReadersGetTimeAndText()
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(panel->list);
        QVERIFY(list);
        QCOMPARE(list->childCount(), 60);
        // Cue 8 starts at 16 s and cue 33 at 66 s, read as 1:06. The italic tags around the word
        // in cue 33 must not be read out.
        QCOMPARE(list->child(8)->text(QAccessible::Name), QStringLiteral("0:16 Line 8"));
        QCOMPARE(list->child(33)->text(QAccessible::Name),
                 QStringLiteral("1:06 Line 33 about colour"));
        // 16200 lies within cue 8, which runs from 16 to 17.5 s. The playing state goes into the
        // description, leaving the name unchanged.
        panel->Position(16200);
        QCOMPARE(list->child(8)->text(QAccessible::Description), QStringLiteral("Now Playing"));
        QVERIFY(list->child(7)->text(QAccessible::Description).isEmpty());
    }

    // The lines are drawn where their direction puts them: the Farsi track's ink on the right of
    // the list, the English one's on the left.
    void farsiReadsRightToLeft_data()
    {
        QTest::addColumn<bool>("farsi");
        QTest::newRow("English") << false;
        QTest::newRow("Farsi") << true;
    }

    void farsiReadsRightToLeft()
    {
        QFETCH(bool, farsi);
        panel->Lesson(QDir(course.path()), {farsi ? fa : en}, 120000, QString(), QString());
        QListWidget* list = panel->list;
        QCOMPARE(list->layoutDirection(), farsi ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect line = list->visualItemRect(list->item(0));
        const QImage shot = list->viewport()->grab(line).toImage();
        // The middle of the top edge is taken as background, which holds as long as no text is
        // drawn there.
        const QRgb ground = shot.pixel(shot.width() / 2, 0);
        // Starting values that any ink pixel replaces; if none is found, right stays below left
        // and the check after the loop fails.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > qGray(ground) + 60) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY2(right > left, "no text was drawn");
        const int width = shot.width();
        // Both ends of the ink are checked: it has to begin within 40 pixels of its own side and
        // stay within that half. Text that is centred or spans the line fails in either direction.
        if (farsi)
            QVERIFY2(left > width / 2 && right > width - 40, qPrintable(QString::number(left)));
        else
            QVERIFY2(left < 40 && right < width / 2, qPrintable(QString::number(right)));
    }

    void withoutCaptions()
    {
        // Replaces the track loaded by init, so this also checks that the old lines and the old
        // current cue are gone.
        panel->Lesson(QDir(course.path()), {}, 120000, QString(), QStringLiteral("en"));
        QVERIFY(panel->list->isHidden());
        QVERIFY(panel->message->isVisible());
        QCOMPARE(panel->message->text(), QStringLiteral("This lesson has no captions."));
        QVERIFY(!panel->find->isEnabled());
        panel->Position(5000); // nothing to mark, nothing breaks
        QCOMPARE(panel->CurrentCue(), -1);
    }

    // A track whose file is not in the course folder yet: the panel asks for it, then reads it.
    void readsAFileFetchedLater()
    {
        const CaptionTrack later {QStringLiteral("en"), QStringLiteral("E"),
                                  QStringLiteral("later.vtt")};
        // The spy has to exist before Lesson is called, because the request is sent during that
        // call.
        QSignalSpy missing(panel, &WTranscript::Missing);
        panel->Lesson(QDir(course.path()), {later}, 120000, QString(), QString());
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).toString(), later.file);
        QVERIFY(panel->list->isHidden());
        panel->Reload(true); // the fetch failed
        QVERIFY(panel->message->text().contains(QStringLiteral("could not be fetched")));
        Put(later, Farsi);
        panel->Reload();
        QVERIFY(panel->list->isVisible());
        QCOMPARE(panel->list->count(), 2);
        // The course folder is shared by all tests, so the file is removed to leave it as it was
        // found.
        QFile::remove(later.PathIn(QDir(course.path())));
    }

    void keyboardOnly()
    {
        QSignalSpy seeks(panel, &WTranscript::SeekTo);
        QSignalSpy leave(panel, &WTranscript::Leave);
        host->activateWindow();
        // Keyboard focus is only given to widgets of the active window, so the focus check below
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        panel->find->setFocus();
        QTest::keyClick(panel->find, Qt::Key_Tab); // Follow is hidden: the list is next
        QTRY_VERIFY(panel->list->hasFocus());
        panel->list->setCurrentRow(0);
        // Two steps down from row 0 reach cue 2, hence the 4000 ms.
        QTest::keyClick(panel->list, Qt::Key_Down);
        QTest::keyClick(panel->list, Qt::Key_Down);
        QTest::keyClick(panel->list, Qt::Key_Enter);
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.first().at(0).toLongLong(), qint64(4000));
        // The player's keys reach the window the panel is in, letters too.
        QTest::keyClick(panel->list, Qt::Key_Space);
        QTest::keyClick(panel->list, Qt::Key_Right);
        QTest::keyClick(panel->list, Qt::Key_T);
        // Comparing the whole list also proves that the earlier Tab, Down and Enter were used up
        // inside the panel. A list view would normally take letters for its own type-to-find, so T
        // arriving here shows that it is passed on.
        QCOMPARE(host->keys, (QList<int> {Qt::Key_Space, Qt::Key_Right, Qt::Key_T}));
        QTest::keyClick(panel->list, Qt::Key_Escape);
        QCOMPARE(leave.count(), 1);
        // Escape has to ask to leave from the search field just as it does from the list.
        panel->find->setFocus();
        QTest::keyClick(panel->find, Qt::Key_Escape);
        QCOMPARE(leave.count(), 2);
    }
};

QTEST_MAIN(TranscriptTest)
#include "tst_transcript.moc"
