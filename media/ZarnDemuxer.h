// The zarn demuxer: an ordinary FFmpeg 5.1 AVInputFormat of our own, with a
// small API around it.
//
// FFmpeg 5 can no longer register outside demuxers (av_register_input_format is gone), so
// probing is ours: read the first bytes, score them, seek back, then open with this format:
//
//   AVFormatContext* format = avformat_alloc_context();
//   format->pb = pb;                                   // the custom byte stream
//   int r = avformat_open_input(&format, NULL, zarn_probe_input(pb), NULL);
//
// zarn_probe_input reads the first bytes through the byte stream, runs zarn_probe, seeks back,
// and returns &ff_zarn_demuxer when it scores 100, else NULL (the library then probes its own
// demuxers as usual). zarn_open_input does the three lines above in one call.
//
// Stream index arrays are private to libavformat in 5.1, so the demuxer keeps its own index;
// zarn_audio_index gives the decoder's playable-time scan (DlTimeEmit) read access to
// the audio entries of an open zarn context.
//
// Everything here runs on the thread that owns the AVFormatContext (the decoder thread);
// nothing is locked. The index arrays live until avformat_close_input.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#include <libavformat/avformat.h>

// One index entry, as the format's derived index defines it (the fields of the library's
// AVIndexEntry, without its bit-fields).
typedef struct ZarnIndexEntry
{
    int64_t pos; // container offset of the packet's first byte (its flag byte)
    int64_t timestamp; // microseconds
    int flags; // the entry kind: 0 audio; video 1 inter, 2 seek point, 3 other key frame
    int size; // bytes in the data area, flag byte included (1 .. 2^29 - 1)
    int min_distance; // audio: table position; video: entries to the next seek point
} ZarnIndexEntry;

// The demuxer's private state; its fields are in ZarnDemuxer.c (its first member is named
// `class`, which C++ cannot parse). Use the accessors below.
typedef struct ZarnContext ZarnContext;

// Summary of an open zarn context (for tools and tests).
typedef struct ZarnInfo
{
    int reserved; // header byte 4
    int has_video; // header byte 5
    unsigned int nb_entries; // placed entries of both streams
    int next_entry; // table position of the next packet to return
    int64_t packet_duration; // P, microseconds
    int64_t seek_margin; // audio packets in five seconds
    int64_t data_start; // container offset of the data area
    int nb_audio; // audio index entries (A)
    int nb_video; // video index entries placed (at most V)
} ZarnInfo;

// Seek flags understood by zarn_read_seek: 0 nearest seek point, 1 backward
// (AVSEEK_FLAG_BACKWARD), 16 forward (ours).
#define ZARN_SEEK_NEAREST 0
#define ZARN_SEEK_BACKWARD 1
#define ZARN_SEEK_FORWARD 16

// Limits of the container and of zarn_read_header's validation.
#define ZARN_MAX_PACKET_SIZE ((1 << 29) - 1) // a table size field must be below 2^29
#define ZARN_MAX_CONTAINER_SIZE 0x7FFFFFFF // positions are signed 32-bit: below 2 GiB

extern const AVInputFormat ff_zarn_demuxer;
extern const AVClass zarn_class;

int zarn_probe(const AVProbeData* p);
int zarn_read_header(AVFormatContext* s);
int zarn_read_packet(AVFormatContext* s, AVPacket* pkt);
int zarn_read_close(AVFormatContext* s);
int zarn_read_seek(AVFormatContext* s, int stream_index, int64_t timestamp, int flags);

// Reads the first bytes of `pb` from its current position, seeks back, and returns
// &ff_zarn_demuxer when zarn_probe scores 100 (AVPROBE_SCORE_MAX), otherwise NULL.
const AVInputFormat* zarn_probe_input(AVIOContext* pb);

// avformat_open_input over `pb` with the format that zarn_probe_input finds (NULL lets the
// library probe). *ps may be NULL or a context from avformat_alloc_context; as with
// avformat_open_input, the context is freed and *ps set to NULL on failure.
int zarn_open_input(AVFormatContext** ps, AVIOContext* pb);

// 1 when `s` is open with the zarn demuxer.
int zarn_is_zarn(const AVFormatContext* s);

// The audio index of an open zarn context, in table order; returns the number of entries (A)
// and sets *entries (NULL and 0 when `s` is not a zarn context).
int zarn_audio_index(const AVFormatContext* s, const ZarnIndexEntry** entries);
// The same for the video index (the placed video entries).
int zarn_video_index(const AVFormatContext* s, const ZarnIndexEntry** entries);
// Entry `i` (0 .. nb_entries - 1) of both streams in table order, or NULL.
const ZarnIndexEntry* zarn_entry(const AVFormatContext* s, unsigned int i);
// Fills *info; returns 0, or AVERROR(EINVAL) when `s` is not a zarn context.
int zarn_get_info(const AVFormatContext* s, ZarnInfo* info);

#ifdef __cplusplus
}
#endif
