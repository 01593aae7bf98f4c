// Reading WebVTT keeps the good cues of a damaged file and says what it dropped first; writing
// and reading again gives the same cues; which cues show at a moment when they overlap.
#include "support/Skip.h"

#include "captions/CaptionTrack.h"
#include "captions/CueTimeline.h"
#include "captions/WebVtt.h"

#include <QtTest>

class WebVttTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheGoodCues_data();
    void keepsTheGoodCues();
    void writesWhatItReads();
    void showsOverlappingCues();
    void tracksFromTheDocument();
};

// The files are given as bytes, not as QString, so that rows can hold a byte order mark, zero
// bytes and invalid UTF-8.
void WebVttTest::keepsTheGoodCues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("texts"); // the kept cues' texts, in start order
    QTest::addColumn<int>("firstBadLine");
    QTest::addColumn<QString>("firstBad");

    // Takes up three lines with its blank one, which the expected line numbers count on.
    const QByteArray good = "00:01.000 --> 00:02.000\nGood\n\n";
    // The cue number, the NOTE block and the cue setting are not damage, so nothing is reported. A
    // time without hours is valid.
    QTest::newRow("clean, BOM, CRLF, identifiers")
        << QByteArray("\xEF\xBB\xBFWEBVTT\r\n\r\n1\r\n00:00:01.000 --> 00:00:02.500 line:10%\r\n"
                      "One\r\ntwo\r\n\r\nNOTE skipped\r\n\r\n00:03.000 --> 00:04.000\r\nسه\r\n")
        << qint64(-1) << QStringList {"One\ntwo", "سه"} << 0 << QString();
    QTest::newRow("malformed timestamp")
        << QByteArray("WEBVTT\n\n00:01 --> 00:02.000\nBad\n\n" + good) << qint64(-1)
        << QStringList {"Good"} << 3 << "malformed timestamp";
    // A block without any timing is reported as a malformed timestamp here; the SubRip reader has
    // a separate message for it.
    QTest::newRow("missing timing line")
        << QByteArray("WEBVTT\n\nJust text\n\n" + good) << qint64(-1) << QStringList {"Good"} << 3
        << "malformed timestamp";
    QTest::newRow("ends before it starts")
        << QByteArray("WEBVTT\n\n00:05.000 --> 00:04.000\nBack\n\n" + good) << qint64(-1)
        << QStringList {"Good"} << 3 << "ends before it starts";
    QTest::newRow("empty cue") << QByteArray("WEBVTT\n\n" + good + "00:03.000 --> 00:04.000\n\n")
                               << qint64(-1) << QStringList {"Good"} << 6 << "empty cue";
    QTest::newRow("out of order comes out sorted")
        << QByteArray("WEBVTT\n\n00:09.000 --> 00:10.000\nLate\n\n" + good) << qint64(-1)
        << QStringList {"Good", "Late"} << 0 << QString();
    QTest::newRow("a 10 MB line") << QByteArray("WEBVTT\n\n00:00.500 --> 00:00.900\n"
                                                + QByteArray(10 << 20, 'x') + "\n\n" + good)
                                  << qint64(-1) << QStringList {"Good"} << 3
                                  << QStringLiteral("a line longer than 65536 bytes");
    // The explicit length 7 keeps the zero byte and the two letters after it in the file.
    QTest::newRow("binary garbage")
        << QByteArray("WEBVTT\n\n00:00.100 --> 00:00.200\n"
                      + QByteArray("\x01\x02\xff\xfe\x00zz", 7) + "\n\n" + good)
        << qint64(-1) << QStringList {"Good"} << 3 << "not text";
    QTest::newRow("past the lesson's end: dropped or cut")
        << QByteArray(good + "00:01.500 --> 00:09.000\nCut\n\n00:05.000 --> 00:06.000\nAfter\n")
        << qint64(3000) << QStringList {"Good", "Cut"} << 7 << "starts after the lesson ends";
    // With no timing line the bytes are reported as a malformed timestamp, not as "not text".
    QTest::newRow("nothing good") << QByteArray("\x00\x01\x02 garbage", 12) << qint64(-1)
                                  << QStringList {} << 1 << "malformed timestamp";
}

void WebVttTest::keepsTheGoodCues()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, length);
    QFETCH(QStringList, texts);
    QFETCH(int, firstBadLine);
    QFETCH(QString, firstBad);

    WebVtt::Report report;
    const QList<Cue> cues = WebVtt::Read(file, &report, length);
    QStringList got;
    for (const Cue& cue : cues)
        got.append(cue.text);
    QCOMPARE(got, texts);
    QCOMPARE(report.kept, texts.size());
    QCOMPARE(report.firstBadLine, firstBadLine);
    QCOMPARE(report.firstBad, firstBad);
    // A drop must always come with its line, and a line with a drop.
    QCOMPARE(report.dropped > 0, firstBadLine > 0);
    // Holds for cut cues too: cutting to the lesson's length may not leave a cue empty or
    // reversed.
    for (const Cue& cue : cues) {
        QVERIFY(cue.end > cue.start);
        if (length >= 0)
            QVERIFY(cue.end <= length);
    }
}

void WebVttTest::writesWhatItReads()
{
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, which gives the 01:02:03.004 looked for below.
    const QList<Cue> cues {{1000, 2500, "Hello <i>there</i>", "align:start"},
                           {3723004, 3724000, "آموزش Python\nدوم", {}}};
    const QByteArray written = WebVtt::Write(cues);
    QVERIFY(written.startsWith("WEBVTT\n"));
    QVERIFY(written.contains("01:02:03.004 --> 01:02:04.000"));
    WebVtt::Report report;
    QCOMPARE(WebVtt::Read(written, &report), cues);
    QCOMPARE(report.dropped, 0);
    // A blank line inside a cue's text would end the cue early.
    QCOMPARE(WebVtt::Read(WebVtt::Write({{0, 1000, "a\n\nb", {}}})).value(0).text, "a\nb");
    // Tags have to go before character references are read: the other way round, the escaped
    // less-than sign before the 3 would look like the start of a tag.
    QCOMPARE(WebVtt::Plain("<v Ann>Tom &amp; <b>Jerry</b> &lt;3</v>"), "Tom & Jerry <3");
}

void WebVttTest::showsOverlappingCues()
{
    // A long cue under two short ones, given out of order.
    const CueTimeline timeline(
        {{4000, 5000, "b", {}}, {0, 10000, "long", {}}, {1000, 2000, "a", {}}});
    // The timeline sorts by start, so the indexes below mean 0 for long, 1 for a and 2 for b, not
    // the order given above.
    QCOMPARE(timeline.At(0).text, "long");
    QCOMPARE(timeline.Showing(500), (QVector<int> {0}));
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QCOMPARE(timeline.Showing(1500), (QVector<int> {0, 1}));
    QCOMPARE(timeline.Showing(2000), (QVector<int> {0})); // the end is not shown
    QCOMPARE(timeline.Showing(4500), (QVector<int> {0, 2}));
    QCOMPARE(timeline.Showing(10000), QVector<int>());
    QCOMPARE(timeline.Current(-1), -1);
    // Current gives the last cue that has started, even when it is over: a ended at 2000 and is
    // still the answer at 3000. Before the first start it is -1.
    QCOMPARE(timeline.Current(3000), 1);
    QCOMPARE(timeline.Current(60000), 2);
    QVERIFY(CueTimeline().Showing(0).isEmpty());
}

void WebVttTest::tracksFromTheDocument()
{
    // The last two entries must be refused: one file name leads out of the folder, the other
    // begins with a dot.
    const QJsonObject item {
        {"caps",
         QJsonArray {QJsonObject {{"lang", "fa"}, {"label", "فارسی"}, {"file", "a.fa.vtt"}},
                     QJsonObject {{"lang", "en"}, {"file", "a.en.vtt"}},
                     QJsonObject {{"lang", "de"}, {"file", "../escape.vtt"}},
                     QJsonObject {{"lang", "de"}, {"file", ".hidden"}}}}};
    const QList<CaptionTrack> tracks = CaptionTrack::FromItem(item);
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].label, "فارسی");
    QCOMPARE(tracks[1].label, "en"); // a missing label reads as the tag
    // Written to JSON and read back, both tracks survive.
    QCOMPARE(CaptionTrack::FromItem(QJsonObject {{"caps", CaptionTrack::ToJson(tracks)}}).size(),
             2);
    QVERIFY(CaptionTrack::FromItem(QJsonObject()).isEmpty());
    // A lesson found by its identifier inside a segment's items.
    const QByteArray id = QByteArray::fromHex("00112233445566778899aabb");
    // The identifier is in capitals here and in small letters above; both must name the same
    // lesson.
    QJsonObject lesson = item;
    lesson.insert("_id", "00112233445566778899AABB");
    const QJsonArray document {QJsonObject {{"_id", "ffffffffffffffffffffffff"}},
                               QJsonObject {{"type", "seg"}, {"items", QJsonArray {lesson}}}};
    QCOMPARE(CaptionTrack::OfLesson(document, id).size(), 2);
    QVERIFY(CaptionTrack::OfLesson(document, QByteArray(12, '\0')).isEmpty());

    // Loading the kept files: one good, one missing, one with nothing to show.
    QTemporaryDir course;
    QVERIFY(QDir(course.path()).mkpath("cap"));
    // A QVERIFY that fails in here returns from the lambda only, so the test goes on but is marked
    // as failed. The file closes at the end of each call, before anything loads it.
    auto keep = [&](const QString& name, const QByteArray& bytes) {
        QFile f(course.path() + "/cap/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    // The second cue runs to 9000, past the length of 6000 given to Load, so its end is cut to
    // 6000.
    keep("a.fa.vtt", WebVtt::Write({{0, 1000, "یک", {}}, {5000, 9000, "دو", {}}}));
    keep("bad.vtt", "WEBVTT\n\nnothing here\n");
    CueTimeline timeline;
    QString error;
    QVERIFY(tracks[0].Load(QDir(course.path()), 6000, &timeline, &error));
    QCOMPARE(timeline.Size(), 2);
    QCOMPARE(timeline.At(1).end, 6000);
    // The file a.en.vtt was not written above, so the track exists in the document but not on
    // disk.
    QVERIFY(!tracks[1].Load(QDir(course.path()), -1, &timeline, &error));
    QCOMPARE(error, "not fetched");
    const CaptionTrack empty {"en", "en", "bad.vtt"};
    // A file that is there but yields no cue is a failure with its own message, not an empty
    // track.
    QVERIFY(!empty.Load(QDir(course.path()), -1, &timeline, &error));
    QCOMPARE(error, "no cue could be read");
}

QUILLON_TEST_GUILESS_MAIN(WebVttTest)
#include "tst_webvtt.moc"
