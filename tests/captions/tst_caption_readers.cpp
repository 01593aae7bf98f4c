// The SubRip and SubStation readers keep the good cues of a damaged file, say what they dropped
// first and turn the formats' markup into WebVTT's; a caption file's text encoding is found
// from its bytes (byte order marks, UTF-8, legacy code pages with the language as a hint) or
// taken as the publisher names it.
#include "captions/CaptionText.h"
#include "captions/SubRip.h"
#include "captions/SubStation.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Keeps the list's order, so one comparison checks which cues were kept, their text and their
// sorting together.
QStringList Texts(const QList<Cue>& cues)
{
    QStringList texts;
    for (const Cue& cue : cues)
        texts.append(cue.text);
    return texts;
}

// The codec name has to be one that Qt knows: codecForName returns null for others, and the
// pointer is used at once.
QByteArray Encode(const char* codec, const QString& text)
{
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

} // namespace

// Qt Test runs a slot ending in _data first, then calls the slot of the same name once for each
// row it added. The values of a row are streamed in the order of the addColumn calls, and the
// column names and types must match the QFETCH lines of the partner. eventText has no table and
// runs once.
class CaptionReadersTest : public QObject
{
    Q_OBJECT

private slots:
    void subRip_data();
    void subRip();
    void subStation_data();
    void subStation();
    void eventText();
    void encodings_data();
    void encodings();
};

// Most rows put one damaged cue in front of a good one, so they check both that the damage is
// reported and that reading goes on after it.
void CaptionReadersTest::subRip_data()
{
    QTest::addColumn<QString>("file");
    // Lesson length in milliseconds. Rows that pass -1 expect their cues with the times as
    // written, neither cut nor dropped for being late.
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("texts"); // the kept cues' texts, in start order
    QTest::addColumn<QList<qint64>>("times"); // start, end of each kept cue
    // Counted from 1 in the whole file. The value 0, together with an empty firstBad, means that
    // nothing was dropped.
    QTest::addColumn<int>("firstBadLine");
    QTest::addColumn<QString>("firstBad");

    // Its times give 9000 and 10000 in the expected lists below, wherever the damaged cue before
    // it is dropped.
    const QString good = QStringLiteral("9\n00:00:09,000 --> 00:00:10,000\nGood\n");
    // The byte order mark has a literal of its own because a hex escape takes in every hex digit
    // that follows: joined to the next literal, the cue number 1 would become part of it. Expected
    // here: italic, bold and underline tags stay, in lower case; font tags go but their content
    // stays; an unknown tag and bare special characters are escaped; the position override in
    // braces goes. The second timing has no hours and a point for the comma, and still reads as
    // 3000 to 4000.
    QTest::newRow("markup, BOM, CRLF")
        << QStringLiteral("\xfeff"
                          "1\r\n00:00:01,000 --> 00:00:02,500 X1:10 X2:20\r\n<I>Hello</I> "
                          "<font color=\"#ff0000\">red</font> <b>bold</b> <u>under</u>\r\n"
                          "a < b & c > d <span>x</span>\r\n\r\n2\r\n00:03.000 --> 00:04.000\r\n"
                          "{\\an8}top\r\n")
        << qint64(-1)
        << QStringList {"<i>Hello</i> red <b>bold</b> <u>under</u>\n"
                        "a &lt; b &amp; c &gt; d &lt;span&gt;x&lt;/span&gt;",
                        "top"}
        << QList<qint64> {1000, 2500, 3000, 4000} << 0 << QString();
    QTest::newRow("malformed timestamp")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:0x,500\nBad\n\n") + good << qint64(-1)
        << QStringList {"Good"} << QList<qint64> {9000, 10000} << 2
        << QStringLiteral("malformed timestamp");
    // With no timing line in the block there is nothing better to point at, so the block's first
    // line is reported.
    QTest::newRow("missing timestamp")
        << QStringLiteral("1\nJust text\n\n") + good << qint64(-1) << QStringList {"Good"}
        << QList<qint64> {9000, 10000} << 1 << QStringLiteral("missing timestamp");
    // A timing line starts a new cue even without a blank line before it. The number 2 above the
    // second timing must not end up in the text of One, and the third cue has no number at all.
    QTest::newRow("no blank line between cues")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> "
                          "00:00:04,000\nTwo\n00:00:05,000 --> 00:00:06,000\nThree\n")
        << qint64(-1) << QStringList {"One", "Two", "Three"}
        << QList<qint64> {1000, 2000, 3000, 4000, 5000, 6000} << 0 << QString();
    // Wrong order is not damage: both cues are kept, sorted by start, and nothing is reported.
    QTest::newRow("out of order: sorted")
        << QStringLiteral("2\n00:00:05,000 --> 00:00:06,000\nLater\n\n1\n00:00:01,000 --> "
                          "00:00:02,000\nEarlier\n")
        << qint64(-1) << QStringList {"Earlier", "Later"} << QList<qint64> {1000, 2000, 5000, 6000}
        << 0 << QString();
    // Once the tags are set aside only a space is left, so there is nothing to show and the cue
    // counts as dropped, at its timing line.
    QTest::newRow("empty cue") << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n<i> </i>\n\n")
            + good << qint64(-1)
                               << QStringList {"Good"} << QList<qint64> {9000, 10000} << 2
                               << QStringLiteral("empty cue");
    // Start 3000 and end 2000: the cue is dropped, not turned round.
    QTest::newRow("ends before it starts")
        << QStringLiteral("1\n00:00:03,000 --> 00:00:02,000\nBackwards\n\n") + good << qint64(-1)
        << QStringList {"Good"} << QList<qint64> {9000, 10000} << 2
        << QStringLiteral("ends before it starts");
    QTest::newRow("10 MB line") << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n")
            + QString(10 << 20, 'x') + QStringLiteral("\n\n") + good
                                << qint64(-1) << QStringList {"Good"} << QList<qint64> {9000, 10000}
                                << 1 << QStringLiteral("a line longer than 65536 characters");
    // The length 4 is given because the first byte is zero and would otherwise end the string at
    // once. These last bytes follow the good cue's text with no blank line between, and the row
    // expects them neither to spoil that cue nor to show in its text.
    QTest::newRow("binary garbage")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n\x01\x02\x03\x7f\n\n") + good
            + QString::fromLatin1(QByteArray("\x00\xff\x10\x80", 4))
        << qint64(-1) << QStringList {"Good"} << QList<qint64> {9000, 10000} << 2
        << QStringLiteral("not text");
    // With a lesson of 3000 ms, the cue from 1000 to 4000 is kept and cut to end at 3000. The one
    // starting at 5000 is dropped and reported at its timing line, the sixth of the file.
    QTest::newRow("past the lesson's end")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:04,000\nCut\n\n2\n00:00:05,000 --> "
                          "00:00:06,000\nAfter\n")
        << qint64(3000) << QStringList {"Cut"} << QList<qint64> {1000, 3000} << 6
        << QStringLiteral("starts after the lesson ends");
}

void CaptionReadersTest::subRip()
{
    QFETCH(QString, file);
    QFETCH(qint64, length);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, times);
    QFETCH(int, firstBadLine);
    QFETCH(QString, firstBad);
    WebVtt::Report report;
    const QList<Cue> cues = SubRip::Read(file, &report, length);
    QCOMPARE(Texts(cues), texts);
    // Start and end of each cue alternate in one flat list, the same layout as the times column.
    QList<qint64> got;
    for (const Cue& cue : cues) {
        got << cue.start << cue.end;
        QVERIFY(cue.settings.isEmpty()); // SubRip coordinates are no WebVTT settings
    }
    QCOMPARE(got, times);
    // Ties the report to the list returned: a cue counted as kept must really be there.
    QCOMPARE(report.kept, cues.size());
    QCOMPARE(report.firstBadLine, firstBadLine);
    QCOMPARE(report.firstBad, firstBad);
    // What is read is what WebVTT carries: written and read back, the same cues.
    QCOMPARE(WebVtt::Read(WebVtt::Write(cues)), cues);
}

// Same columns as subRip_data. Line numbers count from the top of the file here too, so they
// include the header lines.
void CaptionReadersTest::subStation_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<int>("firstBadLine");
    QTest::addColumn<QString>("firstBad");

    const QString head = QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\n"
        "Style: Default,Arial\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    // Text is the last of ten fields, so only the first nine commas separate and the one after
    // Hello belongs to the text. Override blocks are removed, not turned into tags. A backslash
    // with N breaks the line, with n it gives a space and with h a no-break space. Fractions count
    // as decimals: 0:01:02.05 is 62050 ms and 0:01:03.1 is 63100 ms.
    QTest::newRow("ASS: overrides, line breaks, commas, comments")
        << head
            + QStringLiteral(
                "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not shown\n"
                "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,{\\i1}Hello{\\i0}, "
                "world\\Nsecond <line> & more\n"
                "Dialogue: 0,0:01:02.05,0:01:03.1,Default,,0,0,0,,soft\\nbreak\\hhere\n")
        << qint64(-1)
        << QStringList {"Hello, world\nsecond &lt;line&gt; &amp; more",
                        QStringLiteral("soft break\u00a0here")}
        << QList<qint64> {1500, 3000, 62050, 63100} << 0 << QString();
    // The first field is written as Marked=0 instead of a bare layer number, and the style name
    // has a star; neither may disturb the times or the text.
    QTest::newRow("SSA: its own field order")
        << QStringLiteral("[Script Info]\nScriptType: v4.00\n\n[Events]\n"
                          "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                          "Effect, Text\n"
                          "Dialogue: Marked=0,0:00:02.00,0:00:04.00,*Default,NTP,0000,0000,0000,"
                          ",Old style\n")
        << qint64(-1) << QStringList {"Old style"} << QList<qint64> {2000, 4000} << 0 << QString();
    // Fields are found through the Format line. Read at fixed places, this event would run from
    // 5000 back to 4000 and be dropped.
    QTest::newRow("Start and End in another place")
        << QStringLiteral("[Events]\nFormat: Style, Layer, End, Start, Text\n"
                          "Dialogue: Default,0,0:00:05.00,0:00:04.00,Swapped\n")
        << qint64(-1) << QStringList {"Swapped"} << QList<qint64> {4000, 5000} << 0 << QString();
    QTest::newRow("malformed time, too few fields, empty")
        << head
            + QStringLiteral("Dialogue: 0,0:00:xx.00,0:00:03.00,Default,,0,0,0,,Bad\n"
                             "Dialogue: 0,0:00:01.00\n"
                             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}\n"
                             "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Good\n")
        << qint64(-1) << QStringList {"Good"} << QList<qint64> {5000, 6000} << 10
        << QStringLiteral("malformed timestamp");
    QTest::newRow("past the lesson's end, out of order")
        << head
            + QStringLiteral("Dialogue: 0,0:00:09.00,0:00:12.00,Default,,0,0,0,,After\n"
                             "Dialogue: 0,0:00:04.00,0:00:12.00,Default,,0,0,0,,Cut\n"
                             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,First\n")
        << qint64(8000) << QStringList {"First", "Cut"} << QList<qint64> {1000, 2000, 4000, 8000}
        << 10 << QStringLiteral("starts after the lesson ends");
    // Garbage outside the events is no dropped cue, so the report stays at 0 although nothing was
    // kept.
    QTest::newRow("no events") << QStringLiteral("\x01\x02 garbage\n[Events]\n") << qint64(-1)
                               << QStringList() << QList<qint64>() << 0 << QString();
}

// Makes the same comparisons as subRip: texts first, then the flat list of times, then the report.
void CaptionReadersTest::subStation()
{
    QFETCH(QString, file);
    QFETCH(qint64, length);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, times);
    QFETCH(int, firstBadLine);
    QFETCH(QString, firstBad);
    WebVtt::Report report;
    const QList<Cue> cues = SubStation::Read(file, &report, length);
    QCOMPARE(Texts(cues), texts);
    QList<qint64> got;
    for (const Cue& cue : cues)
        got << cue.start << cue.end;
    QCOMPARE(got, times);
    QCOMPARE(report.kept, cues.size());
    QCOMPARE(report.firstBadLine, firstBadLine);
    QCOMPARE(report.firstBad, firstBad);
}

// FFmpeg's decoders hand out each event as "ReadOrder, Layer, Style, Name, MarginL, MarginR,
// MarginV, Effect, Text".
void CaptionReadersTest::eventText()
{
    // Eight commas come before the text, one fewer than in a file's Dialogue line with ten fields.
    // The comma after a is the ninth and stays.
    QCOMPARE(SubStation::EventText(QStringLiteral("3,0,Default,,0,0,0,,{\\i1}a, b\\Nc <d>")),
             QStringLiteral("a, b\nc &lt;d&gt;"));
    // An event with an empty text and, below, a string without the fields both give an empty
    // result.
    QCOMPARE(SubStation::EventText(QStringLiteral("3,0,Default,,0,0,0,,")), QString());
    QCOMPARE(SubStation::EventText(QStringLiteral("no fields")), QString());
}

void CaptionReadersTest::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lang");
    // Empty where the encoding has to be found from the bytes and the language.
    QTest::addColumn<QByteArray>("forced");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArrayList>("encodings"); // any of these is right

    // Farsi as Windows-1256 holds it: Arabic yeh (U+064A) for the Farsi one it lacks.
    const QString farsi
        = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n%1\n\n2\n00:00:03,000 --> "
                         "00:00:04,000\n%2 %3\n")
              .arg(QStringLiteral("سلام، به اين درس خوش آمديد"),
                   QStringLiteral("امروز درباره‌ي حلقه‌ها"),
                   QStringLiteral("صحبت مي‌كنيم"));
    const QString shortFarsi = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nسلام\n");
    // Each accented letter here exists in ISO-8859-1, so encoding the sample loses nothing and the
    // decoded text can be compared exactly.
    const QString latin = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nCafé déjà vu, le "
                                         "garçon à la crème brûlée; où êtes-vous?\n");
    // The language hint must not pull valid UTF-8 towards a legacy Arabic code page.
    QTest::newRow("UTF-8") << farsi.toUtf8() << "fa" << QByteArray() << farsi
                           << QByteArrayList {"UTF-8"};
    // The expected text has no mark in front: the three bytes choose the encoding and are then
    // left out.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + latin.toUtf8() << ""
                                    << QByteArray() << latin << QByteArrayList {"UTF-8"};
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE") + Encode("UTF-16LE", farsi) << ""
                                        << QByteArray() << farsi << QByteArrayList {"UTF-16LE"};
    QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF") + Encode("UTF-16BE", latin) << ""
                                        << QByteArray() << latin << QByteArrayList {"UTF-16BE"};
    QTest::newRow("Windows-1256 Farsi") << Encode("windows-1256", farsi) << "fa" << QByteArray()
                                        << farsi << QByteArrayList {"windows-1256"};
    // A few words fool the detector (ISO-8859-6): the language says Windows-1256.
    QTest::newRow("Windows-1256, one word")
        << Encode("windows-1256", shortFarsi) << "fa" << QByteArray() << shortFarsi
        << QByteArrayList {"windows-1256"};
    // Two names are accepted because the code pages differ only in the bytes 0x80 to 0x9F, which
    // this sample does not use; the text is the same either way.
    QTest::newRow("Latin-1") << Encode("ISO-8859-1", latin) << "fr" << QByteArray() << latin
                             << QByteArrayList {"ISO-8859-1", "windows-1252"};
    // The name may be given as an alias: CP1256 goes in, and the result carries windows-1256.
    QTest::newRow("override") << Encode("windows-1256", shortFarsi) << "" << QByteArray("CP1256")
                              << shortFarsi << QByteArrayList {"windows-1256"};
    // The publisher's word wins even over valid UTF-8.
    QTest::newRow("override of UTF-8")
        << QStringLiteral("é").toUtf8() << "" << QByteArray("ISO-8859-1")
        << QString::fromLatin1("\xC3\xA9") << QByteArrayList {"ISO-8859-1"};
}

void CaptionReadersTest::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lang);
    QFETCH(QByteArray, forced);
    QFETCH(QString, text);
    QFETCH(QByteArrayList, encodings);
    const CaptionText::Result result = CaptionText::Decode(bytes, lang, forced);
    QCOMPARE(result.text, text);
    // The message prints the encoding that was chosen, which a failed contains check would not
    // show.
    QVERIFY2(encodings.contains(result.encoding), result.encoding.constData());
    QVERIFY(!CaptionText::IsKnownEncoding("no-such-encoding"));
}

// No window is made, so a core application is enough. The moc include after it is needed because
// the Q_OBJECT class stands in a .cpp file.
QTEST_GUILESS_MAIN(CaptionReadersTest)
#include "tst_caption_readers.moc"
