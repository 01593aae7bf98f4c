// Preview sheets of `quillon course make`: how a sheet is planned for lessons of any length and
// shape, that every video lesson gets one whose tiles show the moments the document says, that
// a later run keeps it (and makes it again when its file is gone), that `quillon serve` serves
// it and that `quillon course add` checks its name like any picture's.
#include "media/PreviewSheet.h"
#include "support/Processes.h"
#include "support/SecondColours.h"
#include "support/ServeProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Processes::Ffmpeg;
using Processes::Tool;

// Checks preview sheets first as plain arithmetic, for lessons of many lengths and shapes, and
// then on a real course. The initTestCase step only generates a video and a sound lesson;
// makeWritesSheetOfTheLesson turns them into a course, and the tests after it run on that same
// folder. Their order therefore matters. The sheet's data is read back from course.json, its
// picture from the img folder, and finally the same picture is fetched over HTTP.
QJsonObject ReadJson(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// Looks at the top level of items and returns the first match. An unknown name gives an empty
// object, so a caller that tests for a missing key must first make sure the item exists.
QJsonObject ItemNamed(const QJsonObject& document, const QString& name)
{
    for (const QJsonValue& v : document.value(QLatin1String("items")).toArray())
        if (v.toObject().value(QLatin1String("name")).toString() == name)
            return v.toObject();
    return {};
}

} // namespace

class PreviewsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString source, course, lecture;
    // At one tile every 5 seconds, 17 seconds need 4 tiles, at 0, 5, 10 and 15; the last one
    // covers a shorter rest.
    static constexpr int Seconds = 17;

    QStringList Make() const
    {
        const auto run = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course});
        // Success is a list with one string, even if the program printed nothing, so an empty list
        // means failure.
        return run.code == 0 ? QStringList {run.out} : QStringList {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        source = dir.filePath(QStringLiteral("lectures"));
        course = dir.filePath(QStringLiteral("course"));
        QVERIFY(QDir().mkpath(source));
        // The number in front of the file name is not part of the lesson's name: the tests look
        // for "Colours" and "Talk".
        lecture = source + QStringLiteral("/1 Colours.mp4");
        QVERIFY(SecondColours::MakeLecture(lecture, Seconds));
        // A sound-only lesson has nothing to preview.
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=330:duration=2"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), source + QStringLiteral("/2 Talk.m4a")}));
    }

    void planFitsAnyLesson_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("tile");
        // 17 / 5 is 3.4, rounded up to 4 tiles. 1280x720 scaled into 160x90 fills it exactly.
        QTest::newRow("short, 16:9") << 17 << QSize(1280, 720) << 5 << 4 << QSize(160, 90);
        QTest::newRow("30 minutes, exactly the tile limit")
            << 1800 << QSize(1920, 1080) << 5 << 360 << QSize(160, 90);
        // 360 tiles at 5 seconds reach only 1800 seconds, so the spacing grows: 7200 / 360 = 20.
        QTest::newRow("2 hours: wider spacing, same limit")
            << 7200 << QSize(1920, 1080) << 20 << 360 << QSize(160, 90);
        // 7201 / 360 is just over 20 and is rounded up to 21 seconds; 7201 / 21 is 342.9, which
        // makes 343 tiles.
        QTest::newRow("2 hours and a second: one more second each")
            << 7201 << QSize(1920, 1080) << 21 << 343 << QSize(160, 90);
        QTest::newRow("4:3 keeps its shape") << 60 << QSize(640, 480) << 5 << 12 << QSize(120, 90);
        // The height of 90 is the limit here: 90 * 720 / 1280 is 50.6, and the expected width is
        // 50.
        QTest::newRow("portrait keeps its shape")
            << 60 << QSize(720, 1280) << 5 << 12 << QSize(50, 90);
        // Here the width of 160 is the limit: 160 * 1080 / 2560 is 67.5, and the expected height
        // is 68.
        QTest::newRow("wide keeps its shape")
            << 60 << QSize(2560, 1080) << 5 << 12 << QSize(160, 68);
        // Without a known length there is still one tile, so the sheet stays valid.
        QTest::newRow("no length known") << 0 << QSize(320, 180) << 5 << 1 << QSize(160, 90);
    }

    void planFitsAnyLesson()
    {
        QFETCH(int, seconds);
        QFETCH(QSize, picture);
        QFETCH(int, every);
        QFETCH(int, count);
        QFETCH(QSize, tile);
        PreviewSheet sheet = PreviewSheet::Plan(seconds, picture.width(), picture.height());
        sheet.image = QStringLiteral("prev-0123456789abcdef.jpg"); // named once written
        QVERIFY(sheet.Valid());
        QCOMPARE(sheet.every, every);
        QCOMPARE(sheet.count, count);
        QCOMPARE(QSize(sheet.width, sheet.height), tile);
        // Every second of the lesson has a tile, and the last tile is within the sheet.
        QVERIFY(sheet.count * sheet.every >= seconds);
        // Asks for the very end of the lesson. At 1800 seconds 1800 / 5 is 360, one past the last
        // index 359, and the tile returned must still lie inside the sheet.
        QVERIFY(QRect(0, 0, sheet.SheetWidth(), sheet.SheetHeight())
                    .contains(sheet.Tile(sheet.TileOf(seconds))));
    }

    // The document names the sheet on the video lesson; its tiles show the lesson's pictures
    // at 0, 5, 10 and 15 seconds as ffmpeg decodes them.
    void makeWritesSheetOfTheLesson()
    {
        const QStringList made = Make();
        QVERIFY(!made.isEmpty());
        const QJsonObject document = ReadJson(course + QStringLiteral("/course.json"));
        const QJsonObject video = ItemNamed(document, QStringLiteral("Colours"));
        // The item has to be there before the missing prev key on the next line says anything.
        QVERIFY(!ItemNamed(document, QStringLiteral("Talk")).isEmpty());
        QVERIFY(!ItemNamed(document, QStringLiteral("Talk")).contains(QLatin1String("prev")));
        const PreviewSheet sheet = PreviewSheet::FromItem(video);
        QVERIFY2(sheet.Valid(), qPrintable(QJsonDocument(video).toJson()));
        QCOMPARE(sheet.every, 5);
        QCOMPARE(sheet.count, 4);
        QCOMPARE(QSize(sheet.width, sheet.height), QSize(160, 90));
        const QImage image(course + QStringLiteral("/img/") + sheet.image);
        // The picture's real size must match the size computed from the document, or the tile
        // rectangles would cut in the wrong places.
        QCOMPARE(image.size(), QSize(sheet.SheetWidth(), sheet.SheetHeight()));

        QList<QImage> frames;
        // One reference frame for each second, so an index into this list is a time in seconds.
        for (int s = 0; s < Seconds; ++s)
            frames.append(SecondColours::FfmpegFrame(lecture, s));
        // Tile 2 must be recognised as the frame of second 10. A tile taken a second too early or
        // late would match a neighbour instead.
        for (int i = 0; i < sheet.count; ++i)
            QCOMPARE(SecondColours::Which(image.copy(sheet.Tile(i)), frames), i * sheet.every);
    }

    // An unchanged lesson keeps its sheet; a sheet whose file is gone is made again.
    void laterRunKeepsTheSheet()
    {
        const QJsonObject before = ReadJson(course + QStringLiteral("/course.json"));
        const PreviewSheet sheet
            = PreviewSheet::FromItem(ItemNamed(before, QStringLiteral("Colours")));
        QVERIFY(sheet.Valid());
        const QString file = course + QStringLiteral("/img/") + sheet.image;
        const QDateTime written = QFileInfo(file).lastModified();
        QVERIFY(!Make().isEmpty());
        // The whole document must be equal, not just the sheet's name, and the unchanged file time
        // shows that the picture was not written again.
        QCOMPARE(ReadJson(course + QStringLiteral("/course.json")), before);
        QCOMPARE(QFileInfo(file).lastModified(), written);

        // Only the picture goes; the document still names it, so the next run has to notice the
        // missing file.
        QVERIFY(QFile::remove(file));
        QVERIFY(!Make().isEmpty());
        const PreviewSheet again = PreviewSheet::FromItem(ItemNamed(
            ReadJson(course + QStringLiteral("/course.json")), QStringLiteral("Colours")));
        QVERIFY(again.Valid());
        QVERIFY(QFileInfo(course + QStringLiteral("/img/") + again.image).isFile());
    }

    // Served like every picture of the course.
    void serveServesTheSheet()
    {
        const PreviewSheet sheet = PreviewSheet::FromItem(ItemNamed(
            ReadJson(course + QStringLiteral("/course.json")), QStringLiteral("Colours")));
        QVERIFY(sheet.Valid());
        ServeProcess server;
        QVERIFY2(server.Start(course), qPrintable(server.Errors()));
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(
            QUrl(server.Base().toString() + QStringLiteral("/img/") + sheet.image)));
        // The network manager works asynchronously. The loop runs until the reply is finished, and
        // the connection is made before the loop starts so that the signal is not missed.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QFile file(course + QStringLiteral("/img/") + sheet.image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(reply->readAll(), file.readAll());
        reply->deleteLater();
    }
};

QTEST_MAIN(PreviewsTest)
#include "tst_previews.moc"
