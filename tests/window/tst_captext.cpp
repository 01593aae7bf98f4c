// Captions as text in the real window: the transcript panel (key T, the footer's button)
// follows the playing lesson and seeks from a line, beside the player area or below it in the
// narrow arrangement; the course page's search finds words in the lessons' captions, those kept
// in the course folder and, after its fetch action, those the real `quillon serve` at the
// player's server port has; a hit plays its lesson from its second, and a hit in a lesson behind
// an exam not passed shows the lock as the lesson's row does; a note made while a cue shows
// starts with the cue's words, selected.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCaptionHit.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "player/MError.h"
#include "player/MNote.h"
#include "player/WFoot.h"
#include "player/WTranscript.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "widgets/BButton.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray Kept = "WEBVTT\n\n00:00.000 --> 00:03.000\nColour bars\n\n"
                        "00:04.000 --> 00:09.000\nThe <b>spectrum</b> shows\n";
const QByteArray Served = "WEBVTT\n\n00:06.000 --> 00:08.000\nA far SPECTRUM line\n";
const QByteArray Gated = "WEBVTT\n\n00:02.000 --> 00:04.000\nspectrum behind the exam\n";

bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace

class CaptionTextTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QByteArray cached, fetched, gated; // the three lessons' ids
    bool servesCaptions = false;

    // A window with the course open on its page from a player course folder `local`.
    std::unique_ptr<Win> Open(const QString& local)
    {
        auto win = std::make_unique<Win>();
        win->resize(1000, 600);
        win->show();
        win->contentPrefix = QStringLiteral("/%1/%2/%3/")
                                 .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                      QString::fromLatin1(course->cid.toHex()));
        win->decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        win->lid = course->lid;
        win->cid = course->cid;
        win->folder = QDir(local);
        win->courseOpen = true;
        SCourse* page = win->side->course;
        page->lid = course->lid;
        page->cid = course->cid;
        win->side->courses->hide();
        page->Course(QDir(local), course->info, course->items, QJsonObject());
        return win;
    }

    QList<WCaptionHit*> Hits(Win* win) const
    {
        QList<WCaptionHit*> hits;
        for (WCaptionHit* hit : win->side->course->captionRows->findChildren<WCaptionHit*>())
            if (!hit->isHidden())
                hits.append(hit);
        return hits;
    }

    WCaptionHit* HitIn(Win* win, const QByteArray& mid) const
    {
        for (WCaptionHit* hit : Hits(win))
            if (hit->mid == mid)
                return hit;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true;
        CONFS->pcont = false;
        CONFS->ltr = true;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia engine(data.filePath(QStringLiteral("media")));
        const QByteArray video = engine.Lesson(QStringLiteral("av"));
        QVERIFY2(video.size() > 1048576, qPrintable(engine.Errors()));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("root"))));
        if (!server.StartOnPort(QUrl(API).port(), data.filePath(QStringLiteral("root")))) {
            if (server.PortTaken())
                QUILLON_SKIP(Precondition::ServerPort, "another program listens on the port");
            QFAIL(qPrintable(server.Errors()));
        }
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
        cached = course->AddLesson(QStringLiteral("Bars"), video.size() - 184);
        fetched = course->AddLesson(QStringLiteral("Far"), video.size() - 184);
        course->AddExam(QStringLiteral("Gate"), 2, 50, 0, true);
        gated = course->AddLesson(QStringLiteral("Locked"), video.size() - 184);
        const QStringList files {"bars.en.vtt", "far.en.vtt", "locked.en.vtt"};
        for (int i = 0, lesson = 0; i < course->items.size(); ++i) {
            QJsonObject item = course->items[i].toObject();
            if (item.value(QLatin1String("type")).toString() != QLatin1String("vid"))
                continue;
            item.insert(QStringLiteral("caps"),
                        QJsonArray {QJsonObject {
                            {"lang", "en"}, {"label", "English"}, {"file", files[lesson++]}}});
            course->items[i] = item;
        }
        QVERIFY(course->Write());
        for (const QByteArray& id : {cached, fetched, gated}) {
            QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(id));
            QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(served.write(video), qint64(video.size()));
        }
        // On the server: every track, where the content host keeps them (beside "img/").
        QVERIFY(Write(course->folder + QStringLiteral("/cap/bars.en.vtt"), Kept));
        QVERIFY(Write(course->folder + QStringLiteral("/cap/far.en.vtt"), Served));
        QVERIFY(Write(course->folder + QStringLiteral("/cap/locked.en.vtt"), Gated));

        // Whether this build's server serves caption files (the publishing side's part).
        QNetworkAccessManager probe;
        QNetworkReply* reply = probe.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/cap/far.en.vtt").arg(QUrl(API).port()))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(Timeout(10000)));
        servesCaptions = reply->error() == QNetworkReply::NoError;
        delete reply;
    }

    void cleanupTestCase() { server.Stop(); }

    void init() { QSqlQuery().exec(QStringLiteral("DELETE FROM metas")); }

    // The player's folder holds the first and the locked lesson's captions; the second
    // lesson's come from the server once the learner asks.
    void courseSearchPlaysFromTheSecond()
    {
        QTemporaryDir local;
        QVERIFY(Write(local.filePath(QStringLiteral("cap/bars.en.vtt")), Kept));
        QVERIFY(Write(local.filePath(QStringLiteral("cap/locked.en.vtt")), Gated));
        auto win = Open(local.path());
        SCourse* page = win->side->course;
        page->searchEdit->setText(QStringLiteral("spectrum"));
        QTRY_VERIFY_WITH_TIMEOUT(HitIn(win.get(), cached), Timeout(10000));
        WCaptionHit* hit = HitIn(win.get(), cached);
        QCOMPARE(hit->seconds, 4);
        QVERIFY2(hit->text.contains(QStringLiteral("#000'>spectrum</span>")),
                 qPrintable(hit->text));
        QCOMPARE(hit->accessibleName(), QStringLiteral("Bars at 0:04: The spectrum shows"));
        QVERIFY(!HitIn(win.get(), fetched));
        QVERIFY(page->fetch->isVisible());

        QVERIFY2(servesCaptions, "`quillon serve` does not serve the course's cap/ files");
        QTest::mouseClick(page->fetch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(HitIn(win.get(), fetched), Timeout(15000));
        QVERIFY(QFile::exists(local.filePath(QStringLiteral("cap/far.en.vtt"))));
        QTRY_VERIFY(page->fetch->isHidden());
        hit = HitIn(win.get(), fetched);
        QCOMPARE(hit->seconds, 6);

        // The lesson plays from 0:06: its first position there, or a seek landing there.
        QList<int> positions;
        bool landed = false;
        connect(win->decoder, &Decoder::Playing, win.get(),
                [&](int position, bool afterSeek, quint64 run) {
                    if (run != win->opened.run || position < 0)
                        return;
                    if ((positions.isEmpty() || afterSeek) && position >= 6 && position <= 7)
                        landed = true;
                    positions.append(position);
                });
        QTest::mouseClick(hit, Qt::LeftButton);
        QCOMPARE(win->opened.id, fetched);
        QTRY_VERIFY_WITH_TIMEOUT(landed, Timeout(30000));
        // Nothing played past the second before it landed there.
        for (int position : positions)
            QVERIFY2(position <= 7, qPrintable(QString::number(position)));
    }

    // A hit in the lesson behind the exam: what a click on its row does (the lock panel), and
    // no lesson opens.
    void gatedHitRefusesAsItsRow()
    {
        QTemporaryDir local;
        QVERIFY(Write(local.filePath(QStringLiteral("cap/locked.en.vtt")), Gated));
        auto win = Open(local.path());
        win->side->course->searchEdit->setText(QStringLiteral("behind"));
        QTRY_VERIFY_WITH_TIMEOUT(HitIn(win.get(), gated), Timeout(10000));
        QVERIFY(win->side->course->Lesson(gated)->prerequisite);
        QTest::mouseClick(HitIn(win.get(), gated), Qt::LeftButton);
        QVERIFY(win->area->error->isVisible());
        const QString byHit = win->area->error->findChild<QLabel*>()->text();
        QVERIFY(!win->opened.Open());
        win->area->error->hide();
        win->side->course->Search(QString()); // the row shows again
        QTest::mouseClick(win->side->course->Lesson(gated), Qt::LeftButton);
        QVERIFY(win->area->error->isVisible());
        QCOMPARE(win->area->error->findChild<QLabel*>()->text(), byHit);
        QVERIFY(!win->opened.Open());
    }

    // The transcript with a playing lesson, then a note made while a cue shows.
    void transcriptFollowsAndNoteStartsWithTheCue()
    {
        QTemporaryDir local;
        QVERIFY(Write(local.filePath(QStringLiteral("cap/bars.en.vtt")), Kept));
        auto win = Open(local.path());
        WTranscript* panel = win->transcript;
        QVERIFY(panel->isHidden());
        QTest::keyClick(win.get(), Qt::Key_T);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->message->text(), QStringLiteral("This lesson has no captions."));
        // Beside the player area, and below it in the narrow arrangement.
        QTRY_VERIFY(panel->geometry().left() >= win->area->geometry().right());
        win->resize(600, 700);
        QTRY_VERIFY(panel->geometry().top() >= win->area->geometry().bottom());
        QVERIFY(panel->geometry().bottom() < win->side->geometry().top());
        win->resize(1000, 600);
        QTRY_VERIFY(panel->geometry().left() >= win->area->geometry().right());

        win->Start(win->side->course->Lesson(cached));
        QCOMPARE(panel->list->count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && win->lastPosition >= 4, Timeout(30000));
        QTRY_COMPARE(panel->CurrentCue(), 1); // 0:04 "The spectrum shows"

        // A click on the first line plays from its start.
        QTest::mouseClick(panel->list->viewport(), Qt::LeftButton, {},
                          panel->list->visualItemRect(panel->list->item(0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition <= 1, Timeout(10000));
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= 4 && win->lastPosition <= 6, Timeout(15000));
        win->Play(false, Playback::Hold::Learner);

        // The note starts with the words on show, selected: typing replaces them.
        QTest::keyClick(win.get(), Qt::Key_N);
        MNote* note = win->noteEditor;
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->editor->toPlainText(), QStringLiteral("The spectrum shows"));
        QCOMPARE(note->editor->textCursor().selectedText(), QStringLiteral("The spectrum shows"));
        QTest::keyClicks(note->editor, QStringLiteral("mine"));
        QCOMPARE(note->editor->toPlainText(), QStringLiteral("mine"));
        QTest::keyClick(note->editor, Qt::Key_Escape);
        QVERIFY(note->isHidden());

        // Where no cue shows the note starts empty.
        QVERIFY(win->Seek(10, 0));
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= 10, Timeout(15000));
        QTest::keyClick(win.get(), Qt::Key_N);
        QVERIFY(note->isVisible());
        QVERIFY(note->editor->toPlainText().isEmpty());
        QTest::keyClick(note->editor, Qt::Key_Escape);

        // The footer's button hides the panel again.
        win->area->foot->show();
        QTest::mouseClick(win->area->foot->transcriptButton, Qt::LeftButton);
        QVERIFY(panel->isHidden());
    }
};

QUILLON_TEST_MAIN(CaptionTextTest)
#include "tst_captext.moc"
