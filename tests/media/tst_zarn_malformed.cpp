// Malformed zarn containers: the format itself carries no checks, but a
// lesson file arrives over plain HTTP, so zarn_read_header rejects what would divide by zero,
// read out of bounds or allocate without limit. Every row opens a damaged container through
// the player's kind of byte stream with the library's allocation limit lowered to 1 MiB, so a
// row that tried to allocate by a header count alone would fail with ENOMEM instead of the
// expected error.
#include "ZarnBuilder.h"

#include "media/CacheFile.h"
#include "media/ZarnDemuxer.h"

#include <QElapsedTimer>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

// A valid container to damage: A = 2, V = 2, D = 4.
ZarnBuilder Base()
{
    return ZarnBuilder::Pattern("KaIa", 4);
}

// Byte offsets in a container built by ZarnBuilder (container header).
constexpr int AudioCountAt = 10;

void Poke32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

} // namespace

class TestZarnMalformed : public QObject
{
    Q_OBJECT

private slots:
    void rejected_data();
    void rejected();
    void formatNumbersOutsideTheLibraryBecomeNone();
    void largestValuesAreAccepted();
    void seekBeyondDurationStaysInIndex_data();
    void seekBeyondDurationStaysInIndex();
};

void TestZarnMalformed::rejected_data()
{
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<bool>("knownSize");
    QTest::addColumn<int>("error");
    const int invalid = AVERROR_INVALIDDATA;

    {
        ZarnBuilder b = Base();
        b.duration = 0;
        QTest::newRow("D = 0 (division by zero)") << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.audioCount = 0;
        QTest::newRow("A = 0 (division by zero)") << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.duration = 0x80000000u;
        QTest::newRow("D of 2^31 s (past the decoder's int)") << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.duration = 1;
        b.audioCount = 1000001;
        QTest::newRow("P = 0: over a million packets a second (size unknown)")
            << b.Build() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.audioCount = 0xFFFFFFFFu;
        QTest::newRow("A = 2^32 - 1") << b.Build() << true << invalid;
        QTest::newRow("A = 2^32 - 1, size unknown") << b.Build() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.videoCount = 0xFFFFFFFFu;
        QTest::newRow("V = 2^32 - 1, size unknown") << b.Build() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.audioCount = 100000;
        QTest::newRow("table of A + V entries cannot fit the container")
            << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.duration = 0x7FFFFFFF; // keeps P above 0
        b.audioCount = 0x20000000; // a table of 1 GiB: fits below 2 GiB
        QTest::newRow("huge A, size unknown: stream ends inside the table, no huge allocation")
            << b.Head() << false << int(AVERROR_EXIT);
    }
    {
        ZarnBuilder b = Base();
        b.audioExtraLength = 60000;
        QTest::newRow("audio extradata runs past the end") << b.Build() << true << invalid;
        QTest::newRow("audio extradata runs past the end, size unknown")
            << b.Build() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.videoExtraLength = 60000;
        QTest::newRow("video extradata runs past the end") << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.table[1].code = 0x00;
        b.table[1].size = 1u << 29;
        QTest::newRow("packet size 2^29 (library's 30-bit field)") << b.Head() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.table[1].code = 0x40;
        b.table[1].size = 0xFFFFFFFFu;
        QTest::newRow("packet size 2^32 - 1") << b.Head() << false << invalid;
    }
    {
        ZarnBuilder b = Base();
        b.table[2].size = 0;
        QTest::newRow("packet size 0 (no flag byte)") << b.Build() << true << invalid;
    }
    {
        QByteArray c = Base().Build();
        c.chop(2);
        QTest::newRow("data area runs past the container's end") << c << true << invalid;
    }
    {
        ZarnBuilder b = ZarnBuilder::Pattern("aaaaa", 10);
        for (ZarnEntry& e : b.table) {
            e.code = 0x00;
            e.size = (1u << 29) - 1;
        }
        QTest::newRow("data positions pass 2 GiB (size unknown)") << b.Head() << false << invalid;
    }
    {
        QByteArray c = Base().Build().left(12);
        QTest::newRow("stream ends inside the header") << c << true << invalid;
        QTest::newRow("magic only") << QByteArray("mp4s") << true << invalid;
    }
    {
        ZarnBuilder b = ZarnBuilder::Pattern("aaa", 10);
        for (ZarnEntry& e : b.table)
            e.code = 0x00; // four-byte size fields: five bytes per entry
        const QByteArray head = b.Head();
        QTest::newRow("stream ends inside the packet table (AVERROR_EXIT)")
            << head.left(head.size() - 7) << true << int(AVERROR_EXIT);
    }
    {
        ZarnBuilder b = ZarnBuilder::Pattern("a", 10);
        b.hasVideo = 1;
        b.videoCount = 0x20000000;
        QTest::newRow("stream ends among ignored entries (size unknown): no endless loop")
            << b.Head() << false << int(AVERROR_EXIT);
    }
    {
        ZarnBuilder b = ZarnBuilder::Pattern("KKa", 4);
        b.audioCount = 2;
        b.videoCount = 1;
        QTest::newRow("fewer audio entries than A (surplus video)") << b.Build() << true << invalid;
    }
    {
        ZarnBuilder b = Base();
        QByteArray c = b.Build();
        Poke32(c, AudioCountAt, 3);
        QTest::newRow("A one more than the table's audio entries") << c << true << invalid;
    }
}

void TestZarnMalformed::rejected()
{
    QFETCH(QByteArray, container);
    QFETCH(bool, knownSize);
    QFETCH(int, error);
    ZarnBuilder::WriteSeed(
        QStringLiteral("malformed-") + QString::fromUtf8(QTest::currentDataTag()), container);
    av_max_alloc(1 << 20);
    CacheReader reader;
    QString text;
    QElapsedTimer timer;
    timer.start();
    const bool opened = reader.OpenContainer(container, &text, knownSize);
    av_max_alloc(INT_MAX);
    QVERIFY(!opened);
    QCOMPARE(reader.openResult(), error);
    QVERIFY2(timer.elapsed() < 2000, "rejecting took too long");
}

void TestZarnMalformed::formatNumbersOutsideTheLibraryBecomeNone()
{
    ZarnBuilder b = Base();
    b.sampleFormat = 999;
    b.pixelFormat = 0xFFFF;
    CacheReader reader;
    QString text;
    QVERIFY2(reader.OpenContainer(b.Build(), &text), qPrintable(text));
    QCOMPARE(reader.format()->streams[0]->codecpar->format, int(AV_SAMPLE_FMT_NONE));
    QCOMPARE(reader.format()->streams[1]->codecpar->format, int(AV_PIX_FMT_NONE));
}

void TestZarnMalformed::largestValuesAreAccepted()
{
    // The limits are not stricter than the container: D = 2^31 - 1 s, a packet of
    // 2^29 - 1 bytes (with the size unknown, the data is not checked at open), extradata of
    // 65535 bytes.
    {
        ZarnBuilder b = Base();
        b.duration = 0x7FFFFFFF;
        CacheReader reader;
        QString text;
        QVERIFY2(reader.OpenContainer(b.Build(), &text), qPrintable(text));
        QCOMPARE(reader.format()->duration, 0x7FFFFFFFLL * 1000000);
    }
    {
        ZarnBuilder b = Base();
        b.table[1].code = 0x00;
        b.table[1].size = (1u << 29) - 1;
        CacheReader reader;
        QString text;
        QVERIFY2(reader.OpenContainer(b.Head(), &text, false), qPrintable(text));
        QCOMPARE(zarn_entry(reader.format(), 1)->size, (1 << 29) - 1);
    }
    {
        ZarnBuilder b = Base();
        b.audioExtra = QByteArray(65535, '\x11');
        CacheReader reader;
        QString text;
        QVERIFY2(reader.OpenContainer(b.Build(), &text), qPrintable(text));
        QCOMPARE(reader.format()->streams[0]->codecpar->extradata_size, 65535);
    }
}

void TestZarnMalformed::seekBeyondDurationStaysInIndex_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("flags");
    for (const char* pattern : {"KaIaIaKaIa", "aaaa", "aKaIaIa"}) {
        for (int flags : {0, 1, 16, 4}) {
            QTest::addRow("%s, flags %d", pattern, flags) << QByteArray(pattern) << flags;
        }
    }
}

void TestZarnMalformed::seekBeyondDurationStaysInIndex()
{
    // k = t / P reaches A (or far more) at and beyond the duration; clamped to A - 1 it stays
    // inside the audio index (ASan and the fuzz run would see a read past it).
    QFETCH(QByteArray, pattern);
    QFETCH(int, flags);
    ZarnBuilder b = ZarnBuilder::Pattern(pattern, 3);
    CacheReader reader;
    QString text;
    QVERIFY2(reader.OpenContainer(b.Build(), &text), qPrintable(text));
    AVFormatContext* fmt = reader.format();
    ZarnInfo info {};
    zarn_get_info(fmt, &info);
    const int64_t D = fmt->duration;
    for (int64_t t : {D, D + 1, D * 2, int64_t(INT64_MAX), int64_t(-1)}) {
        QCOMPARE(av_seek_frame(fmt, int(fmt->nb_streams) - 1, t, flags), 0);
        zarn_get_info(fmt, &info);
        QVERIFY(info.next_entry >= -1 && info.next_entry <= int(info.nb_entries));
        if (!info.has_video)
            QCOMPARE(info.next_entry, info.nb_audio - 1);
    }
}

QTEST_GUILESS_MAIN(TestZarnMalformed)
#include "tst_zarn_malformed.moc"
