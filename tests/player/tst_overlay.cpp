// The player overlay: error panel wording, the position slider, the time label, the volume
// icon and the placement of the video surface.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WSlider.h"
#include "widgets/BButton.h"
#include "window/WMain.h"

#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QTranslator>
#include <QtTest>

// Checks the player's widgets one at a time, mostly without a visible window: a test builds its
// own widget, drives it by direct calls or synthetic events, and compares fields, texts or grabbed
// pixels. initTestCase runs once before them all and supplies what they share, the English
// translation and a database in a temporary directory. The tests with a _data method run once per
// row. Wordings are compared literally, so a changed translation fails here as much as changed
// code does.
class OverlayTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    // installTranslator does not take ownership, so the translator has to live as long as the
    // tests that rely on its texts.
    QTranslator english;

private slots:
    void initTestCase()
    {
        // Loaded before any widget exists, so texts looked up in constructors are English too.
        QVERIFY(english.load(QStringLiteral(":/qm/English")));
        QCoreApplication::installTranslator(&english);
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
    }

    // Every row of the error table; each row follows a code 11 message so that rows which
    // keep the help anchor, and rows that must replace everything the first one set, show it.
    void errorPanelWordsEveryCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("help"); // empty: help button hidden
        QTest::addColumn<bool>("foot");
        QTest::addColumn<QString>(
            "buttons"); // visible action buttons: R retry, D redownload, E exam

        // The anchor left by the code 11 message that the test shows first. Rows expecting it are
        // codes that set no anchor of their own.
        const QString kept = QStringLiteral("errors#fopen");
        const QString update = QStringLiteral("../#p2");
        QTest::newRow("1 new version")
            << 1 << 0 << QString() << "A new version of the app is available." << true << update
            << "Download New Version" << true << "";
        QTest::newRow("4 audio") << 4 << 3 << QString() << "Error3 in playing audio." << false
                                 << "settings#aud-err"
                                 << "Error Help" << true << "";
        QTest::newRow("5 exam") << 5 << 0 << QString()
                                << "You have not passed the prerequisite test for this part."
                                << false << kept << "" << true << "E";
        QTest::newRow("11 open") << 11 << 2 << QString()
                                 << "Error 2 occured while openning the file." << false
                                 << "errors#fopen"
                                 << "Error Help" << true << "R";
        QTest::newRow("12 read") << 12 << 7 << QString()
                                 << "Error 7 occured while reading the file." << false
                                 << "errors#fread"
                                 << "Error Help" << true << "R";
        QTest::newRow("13 write") << 13 << 9 << QString()
                                  << "Error 9 occured while writing the file." << false
                                  << "errors#fwrite"
                                  << "Error Help" << true << "R";
        // The drive name holds a place marker on purpose. If the values were filled in one after
        // the other, drive first, the 120 would also replace the %2 inside the name and give
        // "Data120"; the expected text keeps "Data%2".
        QTest::newRow("14 space: drive first, then megabytes")
            << 14 << 120 << "Data%2"
            << "Free up at least 120 MB of space on drive Data%2." << false << "errors#fspace"
            << "Error Help" << true << "R";
        QTest::newRow("15 changed while playing")
            << 15 << 0 << QString()
            << "The lesson's file changed on the server several times while it played. Please try "
               "again in a while."
            << false << "errors#fchanged"
            << "Error Help" << true << "R";
        QTest::newRow("550 unsupported")
            << 550 << 0 << QString()
            << "This version of the app is no longer supported, please download and instal the "
               "new version."
            << false << update << "Download New Version" << true << "";
        QTest::newRow("580 missing file")
            << 580 << 0 << QString()
            << "This file is not uploaded or removed from the server by the publisher." << false
            << kept << "" << false << "";
        QTest::newRow("581 newer format")
            << 581 << 0 << QString()
            << "This file requires a newer version of the app to be played." << false << update
            << "Download New Version" << true << "";
        QTest::newRow("582 incomplete")
            << 582 << 0 << QString() << "This file is not completely uploaded yet." << false << kept
            << "" << false << "";
        // Without a text from the server the panel falls back to a general wording built from code
        // and sub, here 503-0. The next row shows that a given text replaces it entirely.
        QTest::newRow("503 without text") << 503 << 0 << QString() << "Unknown error 503-0 occured."
                                          << false << kept << "" << false << "";
        QTest::newRow("503 with text") << 503 << 0 << "<b>Busy</b>"
                                       << "<b>Busy</b>" << false << kept << "" << false << "";
        // The number after the dash is the sub code with its sign turned: -5 gives "600-5", while
        // 5 gives "600--5" in the next row.
        QTest::newRow("600 negative sub")
            << 600 << -5 << QString() << "Error 600-5 occured while playing the file." << false
            << kept << "" << true << "RD";
        QTest::newRow("600 positive sub")
            << 600 << 5 << QString() << "Error 600--5 occured while playing the file." << false
            << kept << "" << true << "RD";
    }

    void errorPanelWordsEveryCode()
    {
        QFETCH(int, code);
        QFETCH(int, sub);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        QFETCH(QString, anchor);
        QFETCH(QString, help);
        QFETCH(bool, foot);
        QFETCH(QString, buttons);

        QWidget parent;
        MError panel(&parent);
        panel.Show(11, 1, QString()); // a first message with help, retry and its own anchor
        panel.Show(code, sub, text);

        // isHidden tells whether the widget itself was hidden. isVisible would be false
        // throughout, because the parent window is never shown.
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.message->text(), message);
        const QPixmap expected = warning ? panel.warningIcon : panel.errorIcon;
        // Pixmaps have no comparison by content, so both sides are turned into images first.
        QCOMPARE(panel.icon->pixmap(Qt::ReturnByValue).toImage(), expected.toImage());
        QCOMPARE(panel.anchor, anchor);
        QCOMPARE(!panel.help->isHidden(), !help.isEmpty());
        if (!help.isEmpty())
            QCOMPARE(panel.help->text(), help);
        QCOMPARE(!panel.foot->isHidden(), foot);
        QCOMPARE(!panel.retry->isHidden(), buttons.contains('R'));
        QCOMPARE(!panel.redownload->isHidden(), buttons.contains('D'));
        QCOMPARE(!panel.exam->isHidden(), buttons.contains('E'));
    }

    // Uses one panel for both messages, because the text format stays on the label between calls:
    // the server's text needs plain text, and the panel's own message afterwards has to switch
    // back to automatic detection.
    void serverTextIsNotReadAsMarkup()
    {
        QWidget parent;
        MError panel(&parent);
        panel.Show(503, 0, QStringLiteral("<img src='/etc/hostname'>"));
        QCOMPARE(panel.message->textFormat(), Qt::PlainText);
        panel.Show(600, -1, QString());
        QCOMPARE(panel.message->textFormat(), Qt::AutoText);
    }

    void codeZeroHidesThePanel()
    {
        QWidget parent;
        MError panel(&parent);
        // An error is shown first, so that code 0 has a visible panel to hide.
        panel.Show(12, 1, QString());
        panel.Show(0, 0, QString());
        QVERIFY(panel.isHidden());
    }

    void timeLabelFormatFollowsTheLength_data()
    {
        // The lengths sit on both sides of each change of format: seconds only below 60, one-digit
        // minutes below 600, two-digit minutes below 3600, then hours. The test plays at second 5,
        // so 599 leaves 594 s, written -9:54.
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("left");
        QTest::newRow("59") << 59 << "05/59"
                            << "-54/59";
        QTest::newRow("60") << 60 << "0:05/1:00"
                            << "-0:55/1:00";
        QTest::newRow("599") << 599 << "0:05/9:59"
                             << "-9:54/9:59";
        QTest::newRow("600") << 600 << "00:05/10:00"
                             << "-09:55/10:00";
        QTest::newRow("3599") << 3599 << "00:05/59:59"
                              << "-59:54/59:59";
        // 3595 s are left, which is under an hour, yet the hour field stays: the format follows
        // the length and not the time shown.
        QTest::newRow("3600") << 3600 << "0:00:05/1:00:00"
                              << "-0:59:55/1:00:00";
    }

    void timeLabelFormatFollowsTheLength()
    {
        QFETCH(int, duration);
        QFETCH(QString, elapsed);
        QFETCH(QString, left);
        LTime label;
        label.Duration(duration);
        label.Playing(5);
        QCOMPARE(label.text(), elapsed);
        // A click switches between elapsed and remaining time, and the second click switches back.
        // The text has to change at once, without another call of Playing.
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(label.text(), left);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(label.text(), elapsed);
    }

    void sliderPaintsDownloadedPlayedAndChapterGaps()
    {
        const QList<WMedia::Chapter> chapters {{"A", 0}, {"B", 60}, {"C", 120}};
        // The range 0 to 300 over a width of 300 pixels puts one second in one column, so the
        // columns checked below can be read as seconds.
        WSlider slider(0, 300, 0);
        slider.resize(300, 20);
        slider.chapters = chapters;
        slider.downloaded = 0.5;
        slider.setValue(200); // handle far to the right of the columns checked below
        // Raised after the value was set; the picture is grabbed only now, so it shows the loaded
        // part up to 0.8 * 300 = 240.
        slider.downloaded = 0.8;
        const QImage image = slider.grab().toImage();
        const int row = 20 / 2;
        auto at = [&](int x) { return QColor(image.pixel(x, row)); };
        const QColor played(0x0c, 0x2c, 0x96), loaded(0xCC, 0xCC, 0xCC), groove(0x55, 0x55, 0x55);
        QCOMPARE(at(30), played);
        QCOMPARE(at(61), played); // after the gap the next segment goes on
        // A gap takes the column of a chapter's start and the one before it: 59 and 60, 119 and
        // 120. The first chapter has only column 0. Columns 61, 118 and 121 are checked as played,
        // which bounds the gaps' width.
        for (int gap : {0, 59, 60, 119, 120}) {
            const QColor c = at(gap);
            QVERIFY2(c != played && c != loaded && c != groove, qPrintable(QString::number(gap)));
        }
        QCOMPARE(at(118), played);
        QCOMPARE(at(121), played);

        // Moving the handle back to 10 uncovers what played colour hid: 150 and 230 lie before the
        // loaded edge at 240, 250 behind it.
        slider.setValue(10);
        const QImage second = slider.grab().toImage();
        QCOMPARE(QColor(second.pixel(150, row)), loaded);
        QCOMPARE(QColor(second.pixel(230, row)), loaded);
        QCOMPARE(QColor(second.pixel(250, row)), groove); // beyond 80 % downloaded (240)
    }

    void sliderIgnoresClicksAndDragsPastTheDownloadedPart()
    {
        WSlider slider(0, 100, 0);
        slider.resize(300, 20);
        // 0.4 of 300 pixels puts the edge of the downloaded part at x = 120, which is value 40.
        slider.downloaded = 0.4;
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));

        // x = 250 would be about value 83, beyond the edge, so the click is dropped and not moved
        // to the edge.
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(250, 10));
        QCOMPARE(slider.value(), 0);

        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(60, 10));
        // 60 of 300 pixels is 20 of 100. The tolerance leaves room for the handle's width in the
        // conversion.
        QVERIFY(qAbs(slider.value() - 20) <= 2);

        // Builds the events by hand so that the held buttons are stated: left during press and
        // move, none on release.
        auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, 10), slider.mapToGlobal(QPoint(x, 10)),
                              Qt::LeftButton, buttons, {});
            QApplication::sendEvent(&slider, &event);
        };
        send(QEvent::MouseButtonPress, 60, Qt::LeftButton);
        send(QEvent::MouseMove, 290, Qt::LeftButton);
        // Unlike a click, a drag past the edge is held at it: x = 290 would be about 97, but the
        // value stops near 40. The lower bound shows that the drag did move the handle on from 20.
        QVERIFY2(slider.value() <= 41 && slider.value() >= 38,
                 qPrintable(QString::number(slider.value())));
        send(QEvent::MouseButtonRelease, 290, Qt::NoButton);
    }

    void sliderTooltipNamesTheChapterUnderThePointer()
    {
        // A name with a tag is shown as it is written.
        const QList<WMedia::Chapter> chapters {{"Intro <b>", 0}, {"Middle", 60}, {"End", 120}};
        WSlider slider(0, 300, 0);
        slider.resize(300, 20);
        slider.chapters = chapters;
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        // Sends the tooltip request directly, with no wait for the pointer to rest, and reads the
        // result back as plain text. A chapter name put in unescaped would lose its <b> here, as
        // it would be parsed as a tag.
        auto tip = [&](int x) {
            QHelpEvent event(QEvent::ToolTip, QPoint(x, 10), slider.mapToGlobal(QPoint(x, 10)));
            QApplication::sendEvent(&slider, &event);
            QTextDocument shown; // what the tooltip shows of its rich text
            shown.setHtml(QToolTip::text());
            return shown.toPlainText();
        };
        QCOMPARE(tip(10), QStringLiteral("Intro <b>"));
        QCOMPARE(tip(100), QStringLiteral("Middle"));
        // The last chapter has no successor to end it, so it reaches to the end of the slider.
        QCOMPARE(tip(250), QStringLiteral("End"));
        slider.setMaximum(0); // no length: no tooltip, no division by zero
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), slider.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&slider, &event);
    }

    void volumeIconWavesFollowTheLevel()
    {
        QFile file(QStringLiteral(":/img/volume.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // The two waves get the opacities level / 50 and level / 50 - 1: 0 and -1 when mute, 1 and
        // 0 at 50, 2 and 1 at 100. SVG clamps opacity to 0 to 1, so 50 shows one wave and 100
        // shows both.
        const QByteArray mute = WGain::Level(svg, 0);
        QVERIFY(mute.contains("opacity: 0;") && mute.contains("opacity: -1;"));
        const QByteArray half = WGain::Level(svg, 50);
        QVERIFY(half.contains("opacity: 1;") && half.contains("opacity: 0;"));
        const QByteArray full = WGain::Level(svg, 100);
        QVERIFY(full.contains("opacity: 2;") && full.contains("opacity: 1;"));

        WGain gain;
        // Counts the pixels of the rendered icon that are not fully transparent. Each further wave
        // must add some, which also shows that the changed SVG still renders.
        auto ink = [&](int v) {
            gain.Change(v);
            const QImage image = gain.button->icon().pixmap(48, 48).toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += qAlpha(image.pixel(x, y)) > 0;
            return count;
        };
        const int none = ink(0), near = ink(50), both = ink(100);
        QVERIFY(none < near);
        QVERIFY(near < both);

        // The first call mutes and the second restores. What comes back is 50 and not the 100 last
        // passed to Change, so Change alone does not set the level that Toggle returns to.
        gain.Toggle();
        QCOMPARE(gain.slider->value(), 0);
        gain.Toggle();
        QCOMPARE(gain.slider->value(), 50);
    }

    void surfaceIsFittedWithBars_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QRect>("placed");
        // Full width gives a height of 400 * 900 / 1600 = 225. The 75 rows left over are split in
        // two, and 37.5 is rounded down to 37.
        QTest::newRow("16:9 in 4:3: bars above and below")
            << QSize(400, 300) << QSize(1600, 900) << QRect(0, 37, 400, 225);
        // Here the height is the limit: 300 * 640 / 480 = 400 wide, with (800 - 400) / 2 = 200 on
        // either side.
        QTest::newRow("4:3 in a wide area: bars left and right")
            << QSize(800, 300) << QSize(640, 480) << QRect(200, 0, 400, 300);
    }

    void surfaceIsFittedWithBars()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, video);
        QFETCH(QRect, placed);
        // Set before the window is built, so that whatever reads the setting during Init or
        // Surface finds it off.
        CONFS->vgpu = false;
        WMain player;
        player.Init();
        player.Surface();
        QVERIFY(player.surfaceWidget);
        // The video's size is entered by hand, since nothing is opened or decoded here.
        player.videoWidth = video.width();
        player.videoHeight = video.height();
        player.resize(area);
        // Called explicitly because Qt holds back the resize event of a widget that has not been
        // shown.
        player.Layout();
        QCOMPARE(player.surfaceWidget->geometry(), placed);
    }

    void controlsHideOnTheThirdIdleTick()
    {
        WMain player;
        player.Init();
        // Stands in for a running lesson, as no media is opened in this test.
        player.mediaStarted = true;
        player.Controls(true);
        QVERIFY(!player.foot->isHidden());
        // Each call with false counts as one idle tick: after two the controls are still there,
        // and the third hides them.
        player.Controls(false);
        player.Controls(false);
        QVERIFY(!player.foot->isHidden());
        player.Controls(false);
        QVERIFY(player.foot->isHidden());
        // A single call with true brings them back at once, with no count in this direction.
        player.Controls(true);
        QVERIFY(!player.foot->isHidden());
    }
};

QTEST_MAIN(OverlayTest)
#include "tst_overlay.moc"
