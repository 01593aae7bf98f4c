// The zarn demuxer as an AVInputFormat of FFmpeg 5.1 (see ZarnDemuxer.h).
//
// The format carries no checks; a lesson file arrives over plain HTTP, so zarn_read_header also
// rejects, with AVERROR_INVALIDDATA, what would divide by zero, read or write out of bounds, or
// allocate without limit. Each such rule is marked "Mended:" below and listed in docs/zarn.md.
// A well-formed file passes every one of them and behaves as the format describes.
#include "ZarnDemuxer.h"

#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
#include <string.h>

#define POOL_MIN_SHIFT 10
#define POOL_CLASSES 9

struct ZarnContext
{
    const AVClass* class; // zarn_class, set by the library
    ZarnIndexEntry** order; // every placed entry of both streams in table order
    ZarnIndexEntry* audio_index; // the audio index array (A entries)
    int reserved; // header byte 4
    int has_video; // header byte 5
    unsigned int nb_entries; // placed entries
    int next_entry; // table position of the next packet to return
    int64_t packet_duration; // P, microseconds
    int64_t seek_margin; // (A / D) * 5
    // Ours: FFmpeg 5.1 keeps a stream's index arrays private, and av_add_index_entry merges
    // entries of equal timestamps, which the container may hold.
    ZarnIndexEntry* video_index; // the placed video entries
    int nb_audio; // A
    int nb_video; // video entries placed (V, or fewer after surplus audio)
    int64_t data_start; // container offset of the data area
    // Packet buffers by size class (POOL_MIN_SHIFT + i: 1 KiB to 256 KiB), made on first use.
    // A packet's bytes were a fresh allocation each (the data, its buffer and its reference,
    // 64-byte aligned), and freeing them made the C library merge and trim its heap on nearly
    // every packet: most of the time of reading a lesson of small packets. A pool keeps the
    // buffers of released packets for the next ones; a class at most doubles a packet's size,
    // and a pool holds only as many buffers as packets were alive at once.
    AVBufferPool* pools[POOL_CLASSES];
};

static const AVOption zarn_options[] = {
    {0}, // the end marker; {0} rather than {NULL}, which clang's -Wextra reads as a missing field
};

const AVClass zarn_class = {
    .class_name = "zarn",
    .item_name = av_default_item_name,
    .option = zarn_options,
    .version = LIBAVUTIL_VERSION_INT,
};

const AVInputFormat ff_zarn_demuxer = {
    .name = "zarn",
    .long_name = "ZarnPlayer",
    .flags = AVFMT_NO_BYTE_SEEK | AVFMT_SEEK_TO_PTS,
    .extensions = "zarn",
    .priv_class = &zarn_class,
    .priv_data_size = sizeof(ZarnContext),
    .read_probe = zarn_probe,
    .read_header = zarn_read_header,
    .read_packet = zarn_read_packet,
    .read_close = zarn_read_close,
    .read_seek = zarn_read_seek,
};

int zarn_probe(const AVProbeData* p)
{
    if (p->buf_size >= 4 && memcmp(p->buf, "mp4s", 4) == 0)
        return AVPROBE_SCORE_MAX;
    return 0;
}

static void free_index(ZarnContext* c)
{
    av_freep(&c->order);
    av_freep(&c->audio_index);
    av_freep(&c->video_index);
    c->nb_entries = 0;
    c->nb_audio = 0;
    c->nb_video = 0;
    for (int i = 0; i < POOL_CLASSES; i++)
        av_buffer_pool_uninit(&c->pools[i]); // buffers still in packets are freed on release
}

// A buffer of at least `size` bytes plus the zeroed padding the decoders read past the end:
// from the pool of its size class, or a plain allocation above the largest class.
static AVBufferRef* packet_buffer(ZarnContext* c, int size)
{
    const int need = size + AV_INPUT_BUFFER_PADDING_SIZE;
    int i = 0;
    while (i < POOL_CLASSES && need > (1 << (POOL_MIN_SHIFT + i)))
        i++;
    AVBufferRef* buf = NULL;
    if (i == POOL_CLASSES) {
        buf = av_buffer_alloc(need);
    } else {
        if (!c->pools[i])
            c->pools[i] = av_buffer_pool_init(1 << (POOL_MIN_SHIFT + i), NULL);
        if (c->pools[i])
            buf = av_buffer_pool_get(c->pools[i]);
    }
    if (buf)
        memset(buf->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return buf;
}

// Reads `len` bytes of codec configuration into the stream's parameters.
// Mended: a length that runs past the end of the container is rejected.
static int read_extradata(AVIOContext* pb, AVCodecParameters* par, unsigned len, int64_t limit)
{
    if (len == 0)
        return 0;
    if (avio_tell(pb) + (int64_t)len > limit)
        return AVERROR_INVALIDDATA;
    par->extradata = av_mallocz(len + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!par->extradata)
        return AVERROR(ENOMEM);
    par->extradata_size = (int)len;
    if (avio_read(pb, par->extradata, (int)len) != (int)len)
        return AVERROR_INVALIDDATA;
    return 0;
}

static AVStream* new_stream(AVFormatContext* s, int64_t duration)
{
    AVStream* st = avformat_new_stream(s, NULL);
    if (!st)
        return NULL;
    st->time_base = (AVRational) {1, 1000000};
    st->pts_wrap_bits = 64; // microsecond timestamps never wrap
    st->start_time = 0;
    st->duration = duration;
    return st;
}

// Makes room for entry `need` - 1 of an index array. The arrays grow with the entries that are
// actually read (mended: no allocation is sized by a count in the header alone).
static int grow(ZarnIndexEntry** array, unsigned* capacity, unsigned need, unsigned max)
{
    if (need <= *capacity)
        return 0;
    unsigned n = *capacity ? *capacity * 2 : 4096;
    if (n > max)
        n = max;
    if (n < need)
        n = need;
    ZarnIndexEntry* p = av_realloc_array(*array, n, sizeof(ZarnIndexEntry));
    if (!p)
        return AVERROR(ENOMEM);
    *array = p;
    *capacity = n;
    return 0;
}

static int read_header(AVFormatContext* s, ZarnContext* c)
{
    AVIOContext* pb = s->pb;
    int ret;

    // The container's size bounds everything below; an unknown size still leaves 2 GiB.
    int64_t size = avio_size(pb);
    int64_t limit = size >= 0 && size < ZARN_MAX_CONTAINER_SIZE ? size : ZARN_MAX_CONTAINER_SIZE;

    // 1. Header start.
    c->next_entry = 0;
    int64_t r = avio_seek(pb, 0, SEEK_SET);
    if (r < 0)
        return (int)r;
    avio_skip(pb, 4);
    c->reserved = avio_r8(pb);
    c->has_video = avio_r8(pb);

    // 2. Duration. Mended: D = 0 would divide by zero; D must fit the decoder's int seconds
    // and the frame-rate fractions.
    uint32_t D = avio_rb32(pb);
    if (D == 0 || D > INT32_MAX)
        return AVERROR_INVALIDDATA;
    int64_t duration = (int64_t)D * 1000000;
    s->start_time = 0;
    s->duration = duration;

    // 3. Audio stream.
    AVStream* ast = new_stream(s, duration);
    if (!ast)
        return AVERROR(ENOMEM);
    uint32_t A = avio_rb32(pb);
    // Mended: A = 0 would divide by zero; a count whose table alone (two bytes or more per
    // entry) passes 2 GiB cannot be a container.
    if (A == 0 || A > INT32_MAX / 2)
        return AVERROR_INVALIDDATA;
    ast->r_frame_rate = ast->avg_frame_rate = (AVRational) {(int)A, (int)D};
    AVCodecParameters* apar = ast->codecpar;
    apar->codec_type = AVMEDIA_TYPE_AUDIO;
    apar->codec_id = AV_CODEC_ID_AAC;
    apar->codec_tag = MKTAG('m', 'p', '4', 'a');
    unsigned sample_format = avio_rb16(pb);
    // Mended: a number outside the library's table becomes "none" rather than an index past it.
    apar->format = sample_format < AV_SAMPLE_FMT_NB ? (int)sample_format : AV_SAMPLE_FMT_NONE;
    if ((ret = read_extradata(pb, apar, avio_rb16(pb), limit)) < 0)
        return ret;
    apar->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    apar->ch_layout.nb_channels = avio_rb16(pb);
    apar->sample_rate = avio_rb16(pb);

    // 4. Video stream.
    uint32_t V = 0;
    if (c->has_video) {
        AVStream* vst = new_stream(s, duration);
        if (!vst)
            return AVERROR(ENOMEM);
        V = avio_rb32(pb);
        if (V > INT32_MAX / 2)
            return AVERROR_INVALIDDATA;
        vst->r_frame_rate = vst->avg_frame_rate = (AVRational) {(int)V, (int)D};
        AVCodecParameters* vpar = vst->codecpar;
        vpar->codec_type = AVMEDIA_TYPE_VIDEO;
        vpar->codec_id = AV_CODEC_ID_H264;
        vpar->codec_tag = MKTAG('a', 'v', 'c', '1');
        unsigned pixel_format = avio_rb16(pb);
        vpar->format = pixel_format < AV_PIX_FMT_NB ? (int)pixel_format : AV_PIX_FMT_NONE;
        if ((ret = read_extradata(pb, vpar, avio_rb16(pb), limit)) < 0)
            return ret;
        vpar->width = avio_rb16(pb);
        vpar->height = avio_rb16(pb);
    }
    // Mended: the byte stream must not end inside the stream descriptions.
    if (avio_feof(pb))
        return AVERROR_INVALIDDATA;

    // 5. Packet duration and seek margin. Mended: more than a million audio packets per
    // second would make P = 0, a division by zero in every seek.
    c->packet_duration = duration / A;
    c->seek_margin = (int64_t)(A / D) * 5;
    if (c->packet_duration == 0)
        return AVERROR_INVALIDDATA;

    // Mended: the table (at least two bytes per entry) must fit in the container.
    uint64_t total = (uint64_t)A + V;
    int64_t room = limit - avio_tell(pb);
    if (room < 0 || total * 2 > (uint64_t)room)
        return AVERROR_INVALIDDATA;

    // 6. The packet table.
    unsigned audio_capacity = 0, video_capacity = 0;
    unsigned na = 0, nv = 0;
    int64_t T = 0;
    for (uint64_t i = 0; i < total; i++) {
        int code = avio_r8(pb);
        unsigned sz;
        switch (code >> 4) {
        case 1:
            sz = avio_r8(pb);
            break;
        case 2:
            sz = avio_rb16(pb);
            break;
        case 3:
            sz = avio_rb24(pb);
            break;
        default:
            sz = avio_rb32(pb);
            break;
        }
        // The format checks after each placed entry; mended: after every entry, so a stream
        // that ends among ignored entries cannot spin through billions of zero entries.
        if (avio_feof(pb))
            return AVERROR_EXIT;
        int video = (code & 0x0F) != 0;
        if (video ? nv >= V : na >= A)
            continue; // surplus: no index entry, no room in the data area
        // Mended: the size must fit the library's 30-bit size field (below 2^29), and hold at
        // least the flag byte that is dropped from the payload.
        if (sz == 0 || sz > ZARN_MAX_PACKET_SIZE)
            return AVERROR_INVALIDDATA;
        ZarnIndexEntry* e;
        if (video) {
            if ((ret = grow(&c->video_index, &video_capacity, nv + 1, V)) < 0)
                return ret;
            e = &c->video_index[nv++];
        } else {
            if ((ret = grow(&c->audio_index, &audio_capacity, na + 1, A)) < 0)
                return ret;
            e = &c->audio_index[na++];
        }
        e->pos = 0;
        e->timestamp = T;
        e->flags = code & 3;
        e->size = (int)sz;
        e->min_distance = (int)(na + nv - 1); // the table position among placed entries
        if (!video)
            T += c->packet_duration;
    }
    // Mended: a table with fewer than A audio entries (only possible with surplus video
    // entries) would leave audio index entries unset that seeking and the playable-time
    // scan read.
    if (na != A)
        return AVERROR_INVALIDDATA;

    // 7. Placed entries, and `order` in table order. Every placed entry's distance is still
    // its position among the placed entries; since surplus audio entries can only follow the
    // last placed audio entry, an audio entry's position there equals its table position.
    c->nb_audio = (int)na;
    c->nb_video = (int)nv;
    c->nb_entries = na + nv;
    c->order = av_malloc_array(c->nb_entries, sizeof(*c->order));
    if (!c->order)
        return AVERROR(ENOMEM);
    for (unsigned i = 0; i < na; i++)
        c->order[c->audio_index[i].min_distance] = &c->audio_index[i];
    for (unsigned i = 0; i < nv; i++)
        c->order[c->video_index[i].min_distance] = &c->video_index[i];

    // 8. Positions. Mended: the data area must end inside the container and below 2 GiB.
    c->data_start = avio_tell(pb);
    int64_t pos = c->data_start;
    for (unsigned i = 0; i < c->nb_entries; i++) {
        c->order[i]->pos = (uint32_t)pos;
        pos += c->order[i]->size;
        if (pos > limit)
            return AVERROR_INVALIDDATA;
    }

    // 9. Video distances: entries to the next seek point, from the last video entry back.
    if (c->has_video && nv > 0) {
        c->video_index[nv - 1].min_distance = 0;
        for (unsigned e = nv - 1; e-- > 0;) {
            const ZarnIndexEntry* next = &c->video_index[e + 1];
            c->video_index[e].min_distance = next->flags == 2 ? 0 : next->min_distance + 1;
        }
    }
    return 0;
}

int zarn_read_header(AVFormatContext* s)
{
    ZarnContext* c = s->priv_data;
    int ret = read_header(s, c);
    if (ret < 0)
        free_index(c); // the library calls no read_close after a failed read_header
    return ret;
}

int zarn_read_packet(AVFormatContext* s, AVPacket* pkt)
{
    ZarnContext* c = s->priv_data;
    AVIOContext* pb = s->pb;

    if ((unsigned)c->next_entry >= c->nb_entries)
        return AVERROR_EOF;
    const ZarnIndexEntry* e = c->order[c->next_entry];
    // Mended: after a failed read (the byte source's AVERROR(EAGAIN)) FFmpeg's byte
    // stream keeps its end-of-file state until it is repositioned, so the promised retry
    // would fail forever when the position has not moved: reposition then too.
    if (avio_tell(pb) != e->pos || avio_feof(pb)) {
        int32_t r = (int32_t)avio_seek(pb, e->pos, SEEK_SET);
        if (r != e->pos)
            return r < 0 ? r : -1;
    }
    // The packet's bytes go straight from the byte stream into a pooled buffer.
    pkt->buf = packet_buffer(c, e->size);
    if (!pkt->buf)
        return AVERROR(ENOMEM);
    pkt->data = pkt->buf->data;
    int ret = avio_read(pb, pkt->data, e->size);
    if (ret < e->size) {
        av_packet_unref(pkt);
        return ret < 0 ? ret : AVERROR(EAGAIN); // the same packet is read again next time
    }
    c->next_entry++;
    pkt->stream_index = e->flags == 0 ? 0 : 1;
    // Mended: a file may not claim the library's "trusted source" flag for its packets.
    pkt->flags = pkt->data[0] & ~AV_PKT_FLAG_TRUSTED;
    if (e->flags != 1)
        pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->pts = pkt->dts = e->timestamp;
    pkt->pos = e->min_distance;
    pkt->data += 1; // the flag byte is not part of the payload
    pkt->size = e->size - 1;
    return 0;
}

int zarn_read_close(AVFormatContext* s)
{
    free_index(s->priv_data);
    return 0;
}

int zarn_read_seek(AVFormatContext* s, int stream_index, int64_t timestamp, int flags)
{
    (void)stream_index;
    ZarnContext* c = s->priv_data;
    if (c->nb_audio <= 0 || c->packet_duration <= 0)
        return 0; // not open

    // 1. The audio packet that plays at t. Mended: clamped to A - 1, so that a seek to the
    // duration or beyond stays inside the audio index.
    uint64_t k = (uint64_t)timestamp / (uint64_t)c->packet_duration;
    if (k > (uint64_t)c->nb_audio - 1)
        k = (uint64_t)c->nb_audio - 1;

    // 2. Audio only.
    if (!c->has_video) {
        c->next_entry = (int)k;
        return 0;
    }

    // 3 to 5. Seek points around the target's table position j.
    const int64_t nb = c->nb_entries;
    const int64_t j = c->audio_index[k].min_distance;
    int64_t back = -1;
    for (int64_t i = j < nb ? j : nb - 1; i >= 0; i--) {
        if (c->order[i]->flags == 2) {
            back = i;
            break;
        }
    }
    int64_t fwd = nb;
    if (j >= nb) {
        fwd = j;
    } else {
        for (int64_t i = j; i < nb; i++) {
            if (c->order[i]->flags == 2) {
                fwd = i;
                break;
            }
        }
    }

    // 6. Candidate by mode.
    const int64_t cur = c->next_entry;
    int64_t candidate;
    if (flags == ZARN_SEEK_FORWARD)
        candidate = back >= 0 && cur + c->seek_margin < back ? back : fwd;
    else if (flags == ZARN_SEEK_BACKWARD)
        candidate = cur - c->seek_margin > fwd ? fwd : back;
    else
        candidate = fwd - j > j - back ? back : fwd;

    // 7 and 8. No seek point before: the one after. End margin: the one before.
    int64_t result = candidate == -1 ? fwd : candidate;
    if (nb >= 100 && candidate > nb - 100)
        result = back;

    c->next_entry = (int)result;
    return 0;
}

const AVInputFormat* zarn_probe_input(AVIOContext* pb)
{
    uint8_t buf[4 + AVPROBE_PADDING_SIZE];
    memset(buf, 0, sizeof buf);
    int64_t start = avio_tell(pb);
    int n = avio_read(pb, buf, 4);
    avio_seek(pb, start, SEEK_SET);
    AVProbeData pd = {.filename = "", .buf = buf, .buf_size = n > 0 ? n : 0};
    return zarn_probe(&pd) == AVPROBE_SCORE_MAX ? &ff_zarn_demuxer : NULL;
}

int zarn_open_input(AVFormatContext** ps, AVIOContext* pb)
{
    if (!*ps && !(*ps = avformat_alloc_context()))
        return AVERROR(ENOMEM);
    (*ps)->pb = pb;
    return avformat_open_input(ps, NULL, zarn_probe_input(pb), NULL);
}

int zarn_is_zarn(const AVFormatContext* s)
{
    return s && s->iformat == &ff_zarn_demuxer && s->priv_data;
}

int zarn_audio_index(const AVFormatContext* s, const ZarnIndexEntry** entries)
{
    if (!zarn_is_zarn(s)) {
        *entries = NULL;
        return 0;
    }
    const ZarnContext* c = s->priv_data;
    *entries = c->audio_index;
    return c->nb_audio;
}

int zarn_video_index(const AVFormatContext* s, const ZarnIndexEntry** entries)
{
    if (!zarn_is_zarn(s)) {
        *entries = NULL;
        return 0;
    }
    const ZarnContext* c = s->priv_data;
    *entries = c->video_index;
    return c->nb_video;
}

const ZarnIndexEntry* zarn_entry(const AVFormatContext* s, unsigned int i)
{
    if (!zarn_is_zarn(s))
        return NULL;
    const ZarnContext* c = s->priv_data;
    return i < c->nb_entries ? c->order[i] : NULL;
}

int zarn_get_info(const AVFormatContext* s, ZarnInfo* info)
{
    if (!zarn_is_zarn(s))
        return AVERROR(EINVAL);
    const ZarnContext* c = s->priv_data;
    info->reserved = c->reserved;
    info->has_video = c->has_video;
    info->nb_entries = c->nb_entries;
    info->next_entry = c->next_entry;
    info->packet_duration = c->packet_duration;
    info->seek_margin = c->seek_margin;
    info->data_start = c->data_start;
    info->nb_audio = c->nb_audio;
    info->nb_video = c->nb_video;
    return 0;
}
