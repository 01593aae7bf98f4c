// The position slider's preview in the real window on the X server: a lecture showing one
// colour per second, made into a course by `quillon course make` and served by `quillon serve`
// at the player's built-in server port. The real pointer (xdotool) rests over the slider; the
// preview's pixels on the screen are those of the hovered moment as ffmpeg decodes it, both
// from the lesson's preview sheet (fetched like the course's pictures) and, for the same lesson
// without a sheet, from its cache file. A key step shows the moment it goes to; leaving the
// slider hides the preview. A sheet that is missing or not a picture shows nothing.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/PreviewSheet.h"
#include "model/LibraryText.h"
#include "player/WFoot.h"
#include "player/WPreview.h"
#include "player/WSlider.h"
#include "support/Processes.h"
#include "support/SecondColours.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/Timeouts.h"
#include "support/XInput.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the screen shows of a widget.
QImage OnScreen(QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
        .toImage();
}

} // namespace

class PreviewsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    QJsonObject document;
    QJsonObject video; // the lesson's item as made, with its sheet
    QList<QImage> frames; // ffmpeg's picture of every second of the lecture
    static constexpr int Seconds = 12;

    static bool PointAt(const QPoint& global)
    {
        return XInput::Xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                                QString::number(global.y())});
    }

    // Rests the real pointer over the slider at `second`.
    static bool Hover(QSlider* slider, int second)
    {
        const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), second,
                                                      slider->width());
        return PointAt(slider->mapToGlobal(QPoint(x, slider->height() / 2)));
    }

    // A window playing `item` from an empty course folder `local`, paused once it plays.
    void Open(Win& win, const QJsonObject& item, const QString& local)
    {
        win.resize(900, 560);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        win.folder = QDir(local);
        win.contentPrefix
            = QStringLiteral("/%1/%2/%3/")
                  .arg(document.value(QLatin1String("owner")).toString(),
                       document.value(QLatin1String("access")).toString(),
                       document.value(QLatin1String("info")).toObject().value("_id").toString());
        win.Images(QJsonArray {item});
        auto* lesson = new WMedia(1, item, nullptr, nullptr, QDir(local));
        lesson->setParent(win.side);
        win.Start(lesson);
        // Played to the end of the download, so that every second is cached.
        QTRY_VERIFY_WITH_TIMEOUT(win.playing && win.decoder->maxPlayable >= Seconds - 1,
                                 Timeout(30000));
        win.PlayToggle();
        QVERIFY(!win.playing);
        // The controls may have hidden while the lesson downloaded: the pointer moving over the
        // picture shows them, so that the next move reaches the slider.
        QVERIFY(PointAt(win.mapToGlobal(QPoint(200, 150))));
        QVERIFY(PointAt(win.mapToGlobal(QPoint(210, 160))));
        QTRY_VERIFY(win.area->foot->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true;
        CONFS->pcont = false;
        const QString source = data.filePath(QStringLiteral("lectures"));
        QVERIFY(QDir().mkpath(source));
        const QString lecture = source + QStringLiteral("/Colours.mp4");
        QVERIFY(SecondColours::MakeLecture(lecture, Seconds, 640, 360));
        for (int s = 0; s < Seconds; ++s)
            frames.append(SecondColours::FfmpegFrame(lecture, s));
        const QString root = data.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root));
        const Processes::Run made
            = Processes::Tool({QStringLiteral("course"), QStringLiteral("make"), source,
                               root + QStringLiteral("/c1")});
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        QFile file(root + QStringLiteral("/c1/course.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        document = QJsonDocument::fromJson(file.readAll()).object();
        video = document.value(QLatin1String("items")).toArray().first().toObject();
        QVERIFY(PreviewSheet::FromItem(video).Valid());
        if (!server.StartOnPort(QUrl(API).port(), root)) {
            if (server.PortTaken())
                QUILLON_SKIP(Precondition::ServerPort, "another program listens on the port");
            QFAIL(qPrintable(server.Errors()));
        }
    }

    void hoverShowsTheHoveredMoment_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QList<int>>("hovered");
        QTest::addColumn<QList<int>>("shown"); // the second whose picture shows
        // Sheet tiles are 5 s apart: a moment between two shows the one before it.
        QTest::newRow("from the sheet") << true << QList<int> {10, 7, 0} << QList<int> {10, 5, 0};
        // The lecture has a key frame every second: each second shows itself.
        QTest::newRow("from the cache") << false << QList<int> {7, 3, 10} << QList<int> {7, 3, 10};
    }

    void hoverShowsTheHoveredMoment()
    {
        QFETCH(bool, sheet);
        QFETCH(QList<int>, hovered);
        QFETCH(QList<int>, shown);
        QTemporaryDir local;
        QVERIFY(QDir().mkpath(local.filePath(QStringLiteral("data"))));
        QJsonObject item = video;
        if (!sheet)
            item.remove(QLatin1String(PreviewSheet::Key));
        Win win;
        Open(win, item, local.path());
        if (sheet) // fetched like the course's pictures, into the course folder's "data"
            QVERIFY(QFileInfo::exists(local.filePath(QStringLiteral("data/"))
                                      + PreviewSheet::FromItem(video).image));
        WSlider* slider = win.area->foot->slider;
        WPreview* preview = win.area->preview;
        for (int i = 0; i < hovered.size(); ++i) {
            QVERIFY(Hover(slider, hovered[i]));
            QTRY_COMPARE_WITH_TIMEOUT(preview->shown, hovered[i], Timeout(5000));
            QTRY_VERIFY(preview->isVisible());
            QTest::qWait(100); // drawn on the screen
            QCOMPARE(SecondColours::Which(OnScreen(preview->picture), frames), shown[i]);
            // Above the slider, with the time of that second.
            QVERIFY(preview->geometry().bottom() < slider->mapTo(win.area, QPoint(0, 0)).y());
            QVERIFY2(preview->text->text().contains(LibraryText::Duration(hovered[i])),
                     qPrintable(preview->text->text()));
        }

        // Leaving the slider hides it; a key step shows the moment it goes to.
        QVERIFY(PointAt(win.mapToGlobal(QPoint(200, 150))));
        QTRY_VERIFY(!preview->isVisible());
        QVERIFY(win.area->foot->isVisible());
        const int from = win.lastPosition;
        QTest::keyClick(&win, Qt::Key_Left);
        const int to = qMax(0, from - 10);
        QTRY_COMPARE_WITH_TIMEOUT(preview->shown, to, Timeout(5000));
        QTest::qWait(100);
        QCOMPARE(SecondColours::Which(OnScreen(preview->picture), frames), sheet ? to / 5 * 5 : to);

        // The lesson ends: nothing of it shows any more.
        win.Stop(true, false);
        QVERIFY(!preview->isVisible());
        QCOMPARE(preview->shown, -1);
    }

    // A sheet that is missing or not a picture: nothing shows, the lesson plays on.
    void badSheetShowsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is missing
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("<html>no picture here</html>");
        QTest::newRow("cut short") << QByteArray("\xff\xd8\xff\xe0", 4);
    }

    void badSheetShowsNothing()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir local;
        QVERIFY(QDir().mkpath(local.filePath(QStringLiteral("data"))));
        QJsonObject item = video;
        QJsonObject prev = item.value(QLatin1String(PreviewSheet::Key)).toObject();
        prev.insert(QStringLiteral("img"), QStringLiteral("prev-not-served.jpg"));
        item.insert(QLatin1String(PreviewSheet::Key), prev);
        if (!bytes.isEmpty()) {
            QFile file(local.filePath(QStringLiteral("data/prev-not-served.jpg")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        Win win;
        Open(win, item, local.path());
        WSlider* slider = win.area->foot->slider;
        for (int second : {2, 9}) {
            QVERIFY(Hover(slider, second));
            QTest::qWait(400);
            QVERIFY(!win.area->preview->isVisible());
            QCOMPARE(win.area->preview->shown, -1);
        }
        win.PlayToggle();
        QVERIFY(win.playing);
    }
};

QTEST_MAIN(PreviewsTest)
#include "tst_previews.moc"
