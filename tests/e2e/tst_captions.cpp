// Captions in the real window under the X server, the demo course served by the real `quillon
// serve` at the player's port. Its first lesson carries three tracks: English and Farsi files
// in the served folder's "cap/", and a German one the server does not have.
//   - the files come with the lesson into the course folder; the menu lists Off, each track,
//     the missing one as unavailable, and the pairs;
//   - the caption's pixels are on screen in the cue's time and gone after it;
//   - key C cycles Off and the tracks; the choice is stored for the course and comes back when
//     the course opens again (two tracks at once: the second above the first);
//   - with the server stopped, the cached lesson shows its captions.
#include "base/Configs.h"
#include "captions/CaptionTrack.h"
#include "captions/WebVtt.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "player/LTime.h"
#include "player/MCaption.h"
#include "player/WFoot.h"
#include "settings/SSettings.h"
#include "support/CaptionPixels.h"
#include "support/EndToEnd.h"
#include "support/Files.h"
#include "support/XInput.h"
#include "widgets/BButton.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QComboBox>
#include <QJsonArray>
#include <QMenu>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Adds `caps` to the item named `name` anywhere in `items`.
bool AddCaps(QJsonArray* items, const QString& name, const QJsonArray& caps)
{
    for (int i = 0; i < items->size(); ++i) {
        QJsonObject item = items->at(i).toObject();
        QJsonArray inner = item.value(QLatin1String("items")).toArray();
        if (item.value(QLatin1String("name")).toString() == name) {
            item.insert(QStringLiteral("caps"), caps);
            items->replace(i, item);
            return true;
        }
        if (AddCaps(&inner, name, caps)) {
            item.insert(QStringLiteral("items"), inner);
            items->replace(i, item);
            return true;
        }
    }
    return false;
}

bool WriteVtt(const QString& path, const QList<Cue>& cues)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(WebVtt::Write(cues)) > 0;
}

} // namespace

class CaptionsTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    Win* win = nullptr;
    QByteArray lid, cid, welcome, closer;

    WMedia* Welcome() const
    {
        for (WMedia* m : win->side->course->findChildren<WMedia*>())
            if (m->id == welcome)
                return m;
        return nullptr;
    }

    void OpenCourse()
    {
        win->Course(lid, cid);
        QTRY_VERIFY_WITH_TIMEOUT(
            win->courseOpen && win->side->isEnabled() && win->side->course->isVisible(), 30000);
    }

    // Plays the lesson from its start until every track's file is known.
    void PlayWelcome()
    {
        QVERIFY(Welcome());
        win->Start(Welcome(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && win->area->foot->time->position >= 0
                                     && win->opened.captionState.size() == 3
                                     && !win->opened.captionState.contains(0),
                                 30000);
    }

    QAction* MenuEntry(const QString& text)
    {
        for (QMenu* menu : win->findChildren<QMenu*>(QStringLiteral("captionsMenu")))
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    void CloseMenus()
    {
        for (QMenu* menu : win->findChildren<QMenu*>(QStringLiteral("captionsMenu")))
            menu->close();
        QTRY_VERIFY(win->findChildren<QMenu*>(QStringLiteral("captionsMenu")).isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        const QString demo = e2e.Demo();
        const QString made = DemoCourse::Make(demo, 20);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QJsonObject document = DemoCourse::Read(demo);
        welcome = DemoCourse::IdOf(document, QStringLiteral("Welcome"));
        QCOMPARE(welcome.size(), 12);
        const QString hex = QString::fromLatin1(welcome.toHex());
        QJsonArray items = document.value(QLatin1String("items")).toArray();
        const QJsonArray caps
            = CaptionTrack::ToJson({{"en", "English", hex + ".en.vtt"},
                                    {"fa", QStringLiteral(u"فارسی"), hex + ".fa.vtt"},
                                    {"de", "Deutsch", hex + ".de.vtt"}});
        QVERIFY(AddCaps(&items, QStringLiteral("Welcome"), caps));
        closer = DemoCourse::IdOf(document, QStringLiteral("A closer look"));
        QCOMPARE(closer.size(), 12);
        QVERIFY(AddCaps(&items, QStringLiteral("A closer look"),
                        CaptionTrack::ToJson({{"en", "English", "closer.en.vtt"}})));
        document.insert(QStringLiteral("items"), items);
        QVERIFY(DemoCourse::Write(demo, document));
        QVERIFY(QDir(demo).mkpath(QStringLiteral("cap")));
        // One cue from 2 s to 4.5 s in each track (and a later one in English); the German file is
        // never published.
        QVERIFY(
            WriteVtt(demo + "/cap/" + hex + ".en.vtt",
                     {{2000, 4500, "Hello <b>captions</b>", {}}, {8000, 14000, "Later cue", {}}}));
        QVERIFY(WriteVtt(demo + "/cap/closer.en.vtt", {{0, 1000, "Closer", {}}}));
        QVERIFY(WriteVtt(demo + "/cap/" + hex + ".fa.vtt",
                         {{2000, 4500, QStringLiteral(u"سلام زیرنویس"), {}}}));

        const QString started = e2e.StartUp(EndToEnd::Language::English);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // An opaque box: its pixels are the caption's own on any picture.
        CONFS->capbg = 2;
        const QString added = e2e.Add(demo);
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QSqlQuery query(QStringLiteral("SELECT lid, cid FROM courses"));
        QVERIFY(query.next());
        lid = query.value(0).toByteArray();
        cid = query.value(1).toByteArray();
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, demo);
        win = new Win;
        win->resize(960, 600);
        QVERIFY(EndToEnd::Activate(win));
        OpenCourse();
    }

    void cleanup()
    {
        EndToEnd::ScreenOnFailure(QStringLiteral("e2e-captions-%1")
                                      .arg(QString::fromLatin1(QTest::currentTestFunction())),
                                  "step");
    }

    void cleanupTestCase()
    {
        delete win;
        win = nullptr;
        e2e.End();
    }

    // The files arrive in the course folder's cap/ (whole, no side file left); the menu offers
    // Off, the tracks, the one the server lacks disabled, and both pairs. Nothing shows before a
    // choice: the setting for new courses is off.
    void fetchedAndListed()
    {
        PlayWelcome();
        QCOMPARE(win->opened.captionState, QVector<int>({1, 1, -1}));
        const QDir cap(win->folder.filePath(QStringLiteral("cap")));
        const QString hex = QString::fromLatin1(welcome.toHex());
        QVERIFY(cap.exists(hex + ".en.vtt"));
        QVERIFY(cap.exists(hex + ".fa.vtt"));
        QVERIFY(!cap.exists(hex + ".de.vtt"));
        QVERIFY(cap.entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        QVERIFY(win->opened.captionShown.isEmpty());
        QVERIFY(win->area->foot->captionsButton->isVisibleTo(win->area->foot));

        win->area->foot->captionsButton->click();
        QTRY_VERIFY(MenuEntry(QStringLiteral("Off")));
        QStringList texts;
        for (QAction* a : win->findChild<QMenu*>(QStringLiteral("captionsMenu"))->actions())
            texts << a->text();
        QCOMPARE(
            texts,
            QStringList({"Off", "English", QStringLiteral(u"فارسی"), "Deutsch (unavailable)",
                         QStringLiteral(u"English + فارسی"), QStringLiteral(u"فارسی + English")}));
        QVERIFY(!MenuEntry(QStringLiteral("Deutsch (unavailable)"))->isEnabled());
        QVERIFY(MenuEntry(QStringLiteral("Off"))->isChecked());
        MenuEntry(QStringLiteral("English"))->trigger();
        CloseMenus();
        QCOMPARE(win->opened.captionShown, QVector<int>({0}));
        QCOMPARE(CONFS->CaptionChoice(lid, cid), QStringLiteral("en"));
    }

    // The caption is on screen while its cue shows, with the footer shown too, and gone after.
    void pixelsInTheCueTimeOnly()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!win->area->captions->Image().IsNull(), 20000);
        const qint64 seen = win->area->foot->time->position;
        QVERIFY2(seen >= 1 && seen <= 5, qPrintable(QString::number(seen)));
        const CaptionRenderer::Drawn caption = win->area->captions->Image();
        QTRY_VERIFY_WITH_TIMEOUT(CaptionPixels::OnScreen(win, caption) > 0.9, 5000);
        // Never under the footer: the caption's lowest pixel is above it while it shows.
        win->area->Controls(true);
        QTRY_VERIFY(win->area->foot->isVisible());
        const CaptionRenderer::Drawn withFooter = win->area->captions->Image();
        const QImage& moved = withFooter.image;
        int lowest = -1;
        for (int y = 0; y < moved.height(); ++y)
            for (int x = 0; x < moved.width(); x += 2)
                if (qAlpha(moved.pixel(x, y)) > 0)
                    lowest = withFooter.at.y() + y;
        QVERIFY(lowest >= 0);
        QVERIFY(lowest < win->area->foot->y() * moved.devicePixelRatio());
        QTRY_VERIFY_WITH_TIMEOUT(CaptionPixels::OnScreen(win, withFooter) > 0.9, 5000);
        // After the cue's end: nothing drawn, and its letters are gone from the screen.
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 6, 20000);
        QVERIFY(win->area->captions->Image().IsNull());
        QVERIFY(win->area->captions->Showing().value(0).isEmpty());
        QVERIFY(CaptionPixels::OnScreen(win, caption) < 0.5);
        QVERIFY(CaptionPixels::OnScreen(win, withFooter) < 0.5);
    }

    // The settings page's text size and colour apply to the cue on screen at once, and are
    // stored.
    void styleAppliesAtOnce()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!win->area->captions->Image().IsNull(), 20000);
        auto inkHeight = [this] {
            const QImage image = win->area->captions->Image().image;
            int top = image.height(), bottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); x += 2)
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        top = qMin(top, y);
                        bottom = y;
                    }
            return bottom - top;
        };
        const int before = inkHeight();
        auto* size = win->side->settings->findChild<QComboBox*>(QStringLiteral("capsize"));
        auto* color = win->side->settings->findChild<QComboBox*>(QStringLiteral("capcolor"));
        QVERIFY(size && color);
        size->setCurrentIndex(3);
        color->setCurrentIndex(1); // yellow
        QVERIFY(inkHeight() > before * 5 / 4);
        const QImage image = win->area->captions->Image().image;
        bool yellow = false;
        for (int y = 0; y < image.height() && !yellow; ++y)
            for (int x = 0; x < image.width() && !yellow; ++x) {
                const QRgb p = image.pixel(x, y);
                yellow = qAlpha(p) == 255 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 100;
            }
        QVERIFY(yellow);
        QSqlQuery stored(QStringLiteral("SELECT val FROM configs WHERE key = 'capsize'"));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toByteArray(), QByteArray("3"));
        size->setCurrentIndex(1);
        color->setCurrentIndex(0);
    }

    // C: English -> Farsi -> Off -> English (the unavailable track is skipped), each stored.
    void keyCCycles()
    {
        QVERIFY(EndToEnd::Activate(win));
        const QList<QPair<QVector<int>, QString>> steps {
            {{1}, "fa"}, {{}, "off"}, {{0}, "en"}, {{1}, "fa"}};
        for (const auto& step : steps) {
            QVERIFY(XInput::Key(QStringLiteral("c")));
            QTRY_COMPARE(win->opened.captionShown, step.first);
            QCOMPARE(CONFS->CaptionChoice(lid, cid), step.second);
        }
    }

    // Two tracks, chosen in the menu, come back when the course opens again; the second
    // track's cue stands above the first.
    void choiceSurvivesReopening()
    {
        win->area->foot->captionsButton->click();
        QTRY_VERIFY(MenuEntry(QStringLiteral(u"فارسی + English")));
        MenuEntry(QStringLiteral(u"فارسی + English"))->trigger();
        CloseMenus();
        QCOMPARE(CONFS->CaptionChoice(lid, cid), QStringLiteral("fa+en"));
        win->CloseCourse();
        QTRY_VERIFY(!win->courseOpen);
        OpenCourse();
        PlayWelcome();
        QCOMPARE(win->opened.captionShown, QVector<int>({1, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(win->area->captions->Showing().size() == 2
                                     && !win->area->captions->Showing()[0].isEmpty()
                                     && !win->area->captions->Showing()[1].isEmpty(),
                                 20000);
    }

    // A lesson the download list starts fetching brings its caption files too.
    void downloadListFetchesCaptions()
    {
        const QString file = win->folder.filePath(QStringLiteral("cap/closer.en.vtt"));
        // `course add` brought the course's caption files along: this lesson's goes, as if the
        // course had been added without it.
        QVERIFY(QFile::remove(file));
        win->CaptionsForDownload(lid, cid, closer);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
        QCOMPARE(WebVtt::Read(ReadFile(file)).size(), 1);
    }

    // The server stopped: the cached lesson plays with the kept files' captions.
    void offlineOnceCached()
    {
        win->CloseCourse();
        QTRY_VERIFY(!win->courseOpen);
        e2e.server.Stop();
        OpenCourse();
        PlayWelcome();
        QCOMPARE(win->opened.captionState, QVector<int>({1, 1, -1}));
        QTRY_VERIFY_WITH_TIMEOUT(!win->area->captions->Image().IsNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(CaptionPixels::OnScreen(win, win->area->captions->Image()) > 0.9,
                                 5000);
    }
};

QTEST_MAIN(CaptionsTest)
#include "tst_captions.moc"
