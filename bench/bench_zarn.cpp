// Zarn demuxer against libavformat's MP4 demuxer, side by side in one process on the same
// packets: open plus read-all time, and seek time (results in docs/benchmarks.md).
//
//   bench_zarn [--runs N] [--seeks N] SOURCE.mp4 LESSON.zarn [SOURCE LESSON]...
//
// Both demuxers read through the same kind of custom byte stream as the player (a 131072-byte
// buffer over the file, read with pread), from a warm page cache. "open" is what the player
// does before its first packet: probing (zarn_probe_input first, then the library's probe
// for the MP4) and avformat_open_input; "read" is av_read_frame to the end. Times are the
// thread's CPU time (user + system), so that other work on the machine does not blur them;
// each figure is the median of --runs runs (default 7) after one run that warms the cache. Seeks go
// to --seeks (default 200) pseudo-random targets (the same for both), each followed by one packet
// read; MP4 seeks the video stream (or the audio stream) with flags 0, zarn with flags 0 (nearest
// seek point). "bare read" is the physical floor of the read: a loop of preads of the same
// 131072-byte buffer over the same lesson file, nothing else, timed the same way; "zarn / bare"
// is zarn open+read over it. scripts/bench-zarn makes the media and runs this.
#include "media/ZarnDemuxer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int BufferSize = 131072;

struct Source
{
    int fd = -1;
    int64_t base = 0; // bytes before the container (the cache-file header)
    int64_t size = 0; // container bytes
    int64_t pos = 0;
};

int Read(void* opaque, uint8_t* buf, int want)
{
    auto* s = static_cast<Source*>(opaque);
    const int64_t left = s->size - s->pos;
    if (left <= 0)
        return AVERROR_EOF;
    const ssize_t n = pread(s->fd, buf, size_t(std::min<int64_t>(want, left)), s->base + s->pos);
    if (n <= 0)
        return n == 0 ? AVERROR_EOF : AVERROR(errno);
    s->pos += n;
    return int(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<Source*>(opaque);
    if (whence & AVSEEK_SIZE)
        return s->size;
    switch (whence) {
    case SEEK_CUR:
        offset += s->pos;
        break;
    case SEEK_END:
        offset += s->size;
        break;
    default:
        break;
    }
    s->pos = offset;
    return offset;
}

// One opened input over the custom byte stream.
struct Input
{
    Source source;
    AVIOContext* pb = nullptr;
    AVFormatContext* fmt = nullptr;

    bool Open(const QString& path, bool zarn)
    {
        source.fd = open(QFile::encodeName(path).constData(), O_RDONLY);
        if (source.fd < 0)
            return false;
        const int64_t fileSize = lseek(source.fd, 0, SEEK_END);
        source.base = zarn ? 184 : 0;
        source.size = fileSize - source.base;
        auto* buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
        pb = avio_alloc_context(buffer, BufferSize, 0, &source, Read, nullptr, Seek);
        fmt = avformat_alloc_context();
        fmt->pb = pb;
        const AVInputFormat* format = zarn_probe_input(pb); // as the player: zarn first
        if (zarn != (format != nullptr))
            return false;
        return avformat_open_input(&fmt, nullptr, format, nullptr) == 0;
    }

    ~Input()
    {
        avformat_close_input(&fmt);
        if (pb) {
            av_freep(&pb->buffer);
            avio_context_free(&pb);
        }
        if (source.fd >= 0)
            close(source.fd);
    }
};

struct ReadStats
{
    int64_t packets = 0;
    int64_t bytes = 0;
};

ReadStats ReadAll(AVFormatContext* fmt)
{
    ReadStats stats;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        stats.packets++;
        stats.bytes += pkt->size;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return stats;
}

// CPU time of this thread in milliseconds: user and system time spent opening and reading,
// which the other processes of a busy machine do not inflate as they do wall time.
double CpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A loop of preads of BufferSize bytes over the whole file into one buffer: what reading the
// file costs without a demuxer. Median thread CPU ms of `runs` runs after one warming run.
double BareReadMs(const QString& path, int runs)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(BufferSize);
    std::vector<double> times;
    for (int i = 0; i < runs + 1; i++) {
        const double start = CpuMs();
        int64_t pos = 0;
        ssize_t n = 0;
        while ((n = pread(fd, buffer.data(), BufferSize, pos)) > 0)
            pos += n;
        if (i > 0)
            times.push_back(CpuMs() - start);
    }
    close(fd);
    return Median(times);
}

struct Result
{
    double openMs = 0, readMs = 0, seekUs = 0;
    ReadStats stats;
    bool ok = false;
};

Result Measure(const QString& path, bool zarn, int runs, const std::vector<double>& targets)
{
    Result r;
    std::vector<double> open, read;
    for (int i = 0; i < runs + 1; i++) { // the first run warms the page cache and is dropped
        const double start = CpuMs();
        Input input;
        if (!input.Open(path, zarn))
            return r;
        const double opened = CpuMs() - start;
        r.stats = ReadAll(input.fmt);
        const double total = CpuMs() - start;
        if (i > 0) {
            open.push_back(opened);
            read.push_back(total - opened);
        }
    }
    r.openMs = Median(open);
    r.readMs = Median(read);

    Input input;
    if (!input.Open(path, zarn))
        return r;
    int stream = 0;
    for (unsigned i = 0; i < input.fmt->nb_streams; i++)
        if (input.fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream = int(i);
    const AVStream* st = input.fmt->streams[stream];
    const int64_t duration = input.fmt->duration;
    AVPacket* pkt = av_packet_alloc();
    const double start = CpuMs();
    for (double fraction : targets) {
        const int64_t micro = int64_t(fraction * double(duration));
        const int64_t ts = av_rescale_q(micro, AVRational {1, AV_TIME_BASE}, st->time_base);
        av_seek_frame(input.fmt, stream, ts, 0);
        if (av_read_frame(input.fmt, pkt) >= 0)
            av_packet_unref(pkt);
    }
    r.seekUs = (CpuMs() - start) * 1e3 / double(targets.size());
    av_packet_free(&pkt);
    r.ok = true;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = app.arguments().mid(1);
    int runs = 7, seeks = 200;
    QStringList files;
    for (int i = 0; i < args.size(); i++) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--seeks") && i + 1 < args.size())
            seeks = args[++i].toInt();
        else
            files << args[i];
    }
    if (files.isEmpty() || files.size() % 2 || runs < 1 || seeks < 1) {
        err << "usage: bench_zarn [--runs N] [--seeks N] SOURCE.mp4 LESSON.zarn "
               "[SOURCE LESSON]...\n";
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> targets;
    for (int i = 0; i < seeks; i++)
        targets.push_back(uniform(random));

    out << "| file | packets | MP4 open | MP4 read | MP4 open+read | zarn open | zarn read | "
           "zarn open+read | zarn / MP4 | bare read | zarn / bare | MP4 seek | zarn seek |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    int status = 0;
    for (int i = 0; i < files.size(); i += 2) {
        const Result mp4 = Measure(files[i], false, runs, targets);
        const Result zarn = Measure(files[i + 1], true, runs, targets);
        const double bare = BareReadMs(files[i + 1], runs);
        if (!mp4.ok || !zarn.ok) {
            err << "bench_zarn: cannot open " << (mp4.ok ? files[i + 1] : files[i]) << "\n";
            status = 1;
            continue;
        }
        if (mp4.stats.packets != zarn.stats.packets || mp4.stats.bytes != zarn.stats.bytes) {
            err << "bench_zarn: " << files[i] << " and " << files[i + 1]
                << " do not hold the same packets (" << mp4.stats.packets << " / "
                << zarn.stats.packets << " packets, " << mp4.stats.bytes << " / "
                << zarn.stats.bytes << " bytes)\n";
            status = 1;
        }
        auto ms = [](double v) -> QString {
            return QString::number(v, 'f', v < 10 ? 2 : 1) + QStringLiteral(" ms");
        };
        auto us = [](double v) -> QString {
            return QString::number(v, 'f', 1) + QStringLiteral(" µs");
        };
        const double mp4Total = mp4.openMs + mp4.readMs;
        const double zarnTotal = zarn.openMs + zarn.readMs;
        out << "| " << QFileInfo(files[i + 1]).fileName() << " | " << zarn.stats.packets << " | "
            << ms(mp4.openMs) << " | " << ms(mp4.readMs) << " | " << ms(mp4Total) << " | "
            << ms(zarn.openMs) << " | " << ms(zarn.readMs) << " | " << ms(zarnTotal) << " | "
            << QString::number(zarnTotal / mp4Total, 'f', 2) << " | " << ms(bare) << " | "
            << QString::number(zarnTotal / bare, 'f', 2) << " | " << us(mp4.seekUs) << " | "
            << us(zarn.seekUs) << " |\n";
        out.flush();
    }
    return status;
}
