#include "zarn_fuzz.h"

#include "media/ZarnDemuxer.h"

#include <libavutil/log.h>
#include <string.h>

typedef struct Memory
{
    const uint8_t* data;
    size_t size;
    size_t pos;
} Memory;

static int memory_read(void* opaque, uint8_t* buf, int want)
{
    Memory* m = opaque;
    if (m->pos >= m->size)
        return AVERROR_EOF;
    size_t n = m->size - m->pos;
    if (n > (size_t)want)
        n = (size_t)want;
    memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return (int)n;
}

// As the player's Seek: the size for AVSEEK_SIZE, otherwise an absolute position.
static int64_t memory_seek(void* opaque, int64_t offset, int whence)
{
    Memory* m = opaque;
    if (whence & AVSEEK_SIZE)
        return (int64_t)m->size;
    m->pos = offset < 0 ? m->size : (size_t)offset;
    return 0;
}

// Reads up to `max` packets and touches every payload byte (so that ASan sees any read out of
// bounds); gives up after a few AVERROR(EAGAIN) in a row, as a stopped run would.
// The sum of every payload byte read; kept at file scope so that the reads cannot be dropped
// (clang counts a local one as set but never used).
static volatile unsigned touched;

static void read_packets(AVFormatContext* s, AVPacket* pkt, long max)
{
    int again = 0;
    for (long n = 0; n < max;) {
        int r = av_read_frame(s, pkt);
        if (r == AVERROR(EAGAIN)) {
            if (++again > 3)
                return;
            continue;
        }
        if (r < 0)
            return;
        again = 0;
        n++;
        if (pkt->stream_index < 0 || (unsigned)pkt->stream_index >= s->nb_streams || pkt->size < 0)
            __builtin_trap();
        for (int i = 0; i < pkt->size; i++)
            touched += pkt->data[i];
        av_packet_unref(pkt);
    }
}

// The decoder's playable-time scan (DlTimeEmit) over the audio index.
static void scan_index(AVFormatContext* s, int64_t written)
{
    const ZarnIndexEntry* audio = NULL;
    int n = zarn_audio_index(s, &audio);
    volatile int64_t t = -1;
    for (int i = 0; i < n; i++) {
        if (audio[i].pos >= written) {
            if (i > 0)
                t = audio[i - 1].timestamp / 1000000;
            break;
        }
    }
    ZarnInfo info;
    if (zarn_get_info(s, &info) == 0) {
        for (unsigned i = 0; i < info.nb_entries; i++) {
            const ZarnIndexEntry* e = zarn_entry(s, i);
            if (!e || e->size < 1 || e->pos < info.data_start)
                __builtin_trap();
        }
    }
    (void)t;
}

int zarn_fuzz_one(const uint8_t* data, size_t size)
{
    static int quiet;
    if (!quiet) {
        av_log_set_level(AV_LOG_QUIET);
        quiet = 1;
    }
    enum { BufferSize = 131072 };
    // The byte-stream buffer is kept from one input to the next (a fresh 128 KiB allocation
    // per input costs ASan an mmap and munmap and most of the fuzzing speed).
    static uint8_t* kept;
    Memory m = {data, size, 0};
    uint8_t* buffer = kept ? kept : av_malloc(BufferSize);
    kept = NULL;
    AVIOContext* pb = buffer
        ? avio_alloc_context(buffer, BufferSize, 0, &m, memory_read, NULL, memory_seek)
        : NULL;
    AVFormatContext* s = avformat_alloc_context();
    AVPacket* pkt = av_packet_alloc();
    int ret = AVERROR(ENOMEM);
    if (!pb || !s || !pkt)
        goto done;
    s->pb = pb;
    const AVInputFormat* format = zarn_probe_input(pb);
    if (!format) {
        ret = AVERROR_INVALIDDATA; // the player would let the library probe: not our code
        goto done;
    }
    ret = avformat_open_input(&s, NULL, format, NULL);
    if (ret < 0)
        goto done; // s is freed
    scan_index(s, (int64_t)size / 2);
    scan_index(s, (int64_t)size);
    read_packets(s, pkt, 1L << 20);

    const int64_t duration = s->duration;
    const int64_t targets[]
        = {0,         1,  duration / 3, duration / 2, duration - 1, duration, duration + 1000000,
           INT64_MAX, -1, INT64_MIN};
    const int flags[] = {ZARN_SEEK_NEAREST, ZARN_SEEK_BACKWARD, ZARN_SEEK_FORWARD, AVSEEK_FLAG_ANY};
    const int stream = (int)s->nb_streams - 1;
    for (size_t f = 0; f < sizeof flags / sizeof *flags; f++) {
        for (size_t t = 0; t < sizeof targets / sizeof *targets; t++) {
            if (av_seek_frame(s, stream, targets[t], flags[f]) >= 0) {
                avformat_flush(s);
                avio_flush(s->pb);
                read_packets(s, pkt, 3);
            }
        }
    }
    avformat_close_input(&s);

done:
    av_packet_free(&pkt);
    avformat_free_context(s);
    int reusable = 1;
    if (pb) {
        buffer = pb->buffer; // the library may have replaced it
        reusable = pb->buffer_size == BufferSize;
        pb->buffer = NULL;
        avio_context_free(&pb);
    }
    if (buffer && reusable)
        kept = buffer;
    else
        av_free(buffer);
    return ret;
}
