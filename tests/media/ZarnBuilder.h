// Hand-built zarn containers for the demuxer's tests (tests/media/tst_zarn*.cpp).
//
// A container is described by its header fields and its packet table; Build() lays out the
// bytes as the format defines them, with a data area that holds only the entries the demuxer
// places (surplus entries get no bytes). Every packet's first byte is its flag byte, the rest
// a pattern that names the entry: byte i of entry n's payload is (n * 7 + i) & 0xFF.
//
// Seeds: when QUILLON_ZARN_SEEDS names a folder, WriteSeed() stores a container there, so the
// tests make the fuzzer's seed corpus (tests/fuzz/seeds is a snapshot of it).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

struct ZarnEntry
{
    uint8_t code = 0; // high nibble: size width; low nibble: stream and kind
    uint32_t size = 2; // the size field, flag byte included
    int flag = -1; // the flag byte; -1: 0x01 for kinds 0, 2, 3, 0x00 for kind 1
};

class ZarnBuilder
{
public:
    uint8_t reserved = 0;
    uint8_t hasVideo = 0;
    uint32_t duration = 10; // D
    std::optional<uint32_t> audioCount; // A; default: the audio entries of the table
    std::optional<uint32_t> videoCount; // V; default: the video entries of the table
    uint16_t sampleFormat = 8; // fltp
    QByteArray audioExtra = QByteArray::fromHex("1190"); // AAC LC, 48 kHz, stereo
    std::optional<uint16_t> audioExtraLength; // declared length, if not the real one
    uint16_t channels = 2;
    uint16_t sampleRate = 48000;
    uint16_t pixelFormat = 0; // yuv420p
    QByteArray videoExtra = QByteArray::fromHex("01640015ffe1000467640015");
    std::optional<uint16_t> videoExtraLength;
    uint16_t width = 320;
    uint16_t height = 240;
    std::vector<ZarnEntry> table;

    // Size-field width of a code byte: high nibble 1, 2, 3 = that many bytes, else four.
    static int Width(uint8_t code)
    {
        const int n = code >> 4;
        return n >= 1 && n <= 3 ? n : 4;
    }
    static uint8_t Code(int width, int lowNibble)
    {
        return uint8_t(((width == 4 ? 0 : width) << 4) | lowNibble);
    }

    ZarnBuilder& Audio(uint32_t size = 3, int width = 1, int flag = -1)
    {
        table.push_back({Code(width, 0), size, flag});
        return *this;
    }
    ZarnBuilder& Video(int kind, uint32_t size = 3, int width = 1, int flag = -1)
    {
        hasVideo = 1;
        table.push_back({Code(width, kind), size, flag});
        return *this;
    }
    // 'a' audio, 'I' inter frame (kind 1), 'K' seek point (kind 2), 'N' other key frame (3).
    static ZarnBuilder Pattern(const QByteArray& pattern, uint32_t duration)
    {
        ZarnBuilder b;
        b.duration = duration;
        for (char c : pattern) {
            if (c == 'a')
                b.Audio();
            else
                b.Video(c == 'I' ? 1 : c == 'K' ? 2 : 3);
        }
        return b;
    }

    uint32_t A() const
    {
        if (audioCount)
            return *audioCount;
        uint32_t n = 0;
        for (const ZarnEntry& e : table)
            n += (e.code & 0x0F) == 0;
        return n;
    }
    uint32_t V() const
    {
        if (videoCount)
            return *videoCount;
        uint32_t n = 0;
        for (const ZarnEntry& e : table)
            n += (e.code & 0x0F) != 0;
        return n;
    }

    // Table positions of the entries the demuxer places (surplus ones left out).
    std::vector<int> Placed() const
    {
        std::vector<int> placed;
        uint32_t na = 0, nv = 0;
        const uint32_t a = A(), v = hasVideo ? V() : 0;
        for (size_t i = 0; i < table.size(); i++) {
            const bool video = (table[i].code & 0x0F) != 0;
            if (video ? nv >= v : na >= a)
                continue;
            (video ? nv : na)++;
            placed.push_back(int(i));
        }
        return placed;
    }

    // The flag byte of table entry n.
    int Flag(int n) const
    {
        const ZarnEntry& e = table[size_t(n)];
        return e.flag >= 0 ? e.flag : ((e.code & 0x0F) != 0 && (e.code & 3) == 1 ? 0 : 1);
    }
    // The payload (after the flag byte) of table entry n.
    QByteArray Payload(int n) const
    {
        const uint32_t size = table[size_t(n)].size;
        QByteArray p;
        for (uint32_t i = 1; i < size; i++)
            p.append(char((n * 7 + int(i) - 1) & 0xFF));
        return p;
    }

    // Header and table only.
    QByteArray Head() const
    {
        QByteArray b("mp4s");
        Put8(b, reserved);
        Put8(b, hasVideo);
        Put32(b, duration);
        Put32(b, A());
        Put16(b, sampleFormat);
        Put16(b, audioExtraLength.value_or(uint16_t(audioExtra.size())));
        b.append(audioExtra);
        Put16(b, channels);
        Put16(b, sampleRate);
        if (hasVideo) {
            Put32(b, V());
            Put16(b, pixelFormat);
            Put16(b, videoExtraLength.value_or(uint16_t(videoExtra.size())));
            b.append(videoExtra);
            Put16(b, width);
            Put16(b, height);
        }
        for (const ZarnEntry& e : table) {
            Put8(b, e.code);
            const int w = Width(e.code);
            for (int i = w - 1; i >= 0; i--)
                Put8(b, (e.size >> (8 * i)) & 0xFF);
        }
        return b;
    }

    // The whole container: header, table, and the placed entries' data in table order.
    QByteArray Build() const
    {
        QByteArray b = Head();
        for (int n : Placed()) {
            Put8(b, uint8_t(Flag(n)));
            b.append(Payload(n));
        }
        return b;
    }

    static void WriteSeed(const QString& name, const QByteArray& container)
    {
        const QString dir = qEnvironmentVariable("QUILLON_ZARN_SEEDS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QString file = name;
        for (QChar& c : file)
            if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
                c = QLatin1Char('_');
        QFile f(dir + QLatin1Char('/') + file + QStringLiteral(".zarn"));
        if (f.open(QIODevice::WriteOnly))
            f.write(container.left(4096)); // the fuzzer's -max_len
    }

private:
    static void Put8(QByteArray& b, unsigned v) { b.append(char(v & 0xFF)); }
    static void Put16(QByteArray& b, unsigned v)
    {
        Put8(b, v >> 8);
        Put8(b, v);
    }
    static void Put32(QByteArray& b, uint32_t v)
    {
        Put16(b, v >> 16);
        Put16(b, v);
    }
};
