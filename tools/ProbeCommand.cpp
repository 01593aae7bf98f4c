// quillon probe [--packets | --frames] FILE: shows a lesson cache file (or a bare zarn
// container) as the player's demuxer reads it (CacheReader, media/CacheFile.h).
//
//   (default)   header fields, stream parameters and an index summary
//   --packets   one line per packet in table order: STREAM SIZE MD5 (of the payload, without
//               the flag byte; stream 0 audio, 1 video)
//   --frames    decodes every packet and prints one line per decoded frame: STREAM SIZE MD5
//               (video: the picture as FFmpeg's rawvideo lays it out, as in framemd5)
//
// docs/zarn.md gives the one-line diffs against `ffmpeg -f framemd5` of the source.
#include "Command.h"

#include "media/CacheFile.h"
#include "media/ZarnDemuxer.h"

#include <QCryptographicHash>
#include <QTextStream>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Takes microseconds: 1500000 gives "1.500".
QString Seconds(int64_t micro)
{
    return QString::number(double(micro) / 1e6, 'f', 3);
}

// The bytes are wrapped without copying, so data only has to stay valid during the call. The
// result is lowercase hex.
QByteArray Md5(const char* data, qint64 size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(data, int(size)),
                                    QCryptographicHash::Md5)
        .toHex();
}

// Needs a reader that Open has accepted. It works from the header, the stream parameters and the
// index alone; no packet is read or decoded here.
void PrintSummary(QTextStream& out, const CacheReader& reader)
{
    const CacheFile::Header& h = reader.header();
    AVFormatContext* fmt = reader.format();
    if (h.bare) {
        out << "header: none (bare zarn container)\n";
    } else {
        out << "header: version " << h.version << ", " << h.length << " bytes";
        if (h.quillon)
            out << ", made by quillon: media size " << h.mediaSize << ", duration " << h.duration
                << " s";
        out << "\n";
    }
    ZarnInfo info;
    zarn_get_info(fmt, &info);
    out << "container: " << reader.containerSize() << " bytes, duration " << fmt->duration / 1000000
        << " s, reserved " << info.reserved << ", has_video " << info.has_video << "\n";

    // Stream 0 is taken to be audio without a check, while stream 1, the video, may be absent and
    // is tested for below.
    const AVCodecParameters* a = fmt->streams[0]->codecpar;
    // FFmpeg returns null for a format it has no name for, hence the "none" fallback when
    // printing; the raw number follows in brackets either way.
    const char* sampleFormat = av_get_sample_fmt_name(AVSampleFormat(a->format));
    out << "audio: stream 0, " << avcodec_get_name(a->codec_id) << ", " << a->ch_layout.nb_channels
        << " channels, " << a->sample_rate << " Hz, sample format "
        << (sampleFormat ? sampleFormat : "none") << " (" << a->format << "), extradata "
        << a->extradata_size << " bytes, " << info.nb_audio << " packets\n";
    if (fmt->nb_streams > 1) {
        const AVCodecParameters* v = fmt->streams[1]->codecpar;
        const char* pixelFormat = av_get_pix_fmt_name(AVPixelFormat(v->format));
        out << "video: stream 1, " << avcodec_get_name(v->codec_id) << ", " << v->width << "x"
            << v->height << ", pixel format " << (pixelFormat ? pixelFormat : "none") << " ("
            << v->format << "), extradata " << v->extradata_size << " bytes, " << info.nb_video
            << " packets\n";
    }

    // One counter per value of an entry's low two flag bits: 0 audio, 1 inter frame, 2 seek point,
    // 3 other key frame. The mask in the loop keeps the subscript inside the array.
    int kinds[4] = {};
    QStringList seekPoints;
    int64_t payload = 0;
    for (unsigned i = 0; i < info.nb_entries; i++) {
        const ZarnIndexEntry* e = zarn_entry(fmt, i);
        kinds[e->flags & 3]++;
        payload += e->size;
        if (e->flags == 2)
            seekPoints << QStringLiteral("%1 (%2 s)").arg(i).arg(Seconds(e->timestamp));
    }
    out << "index: " << info.nb_entries << " entries, data area at " << info.data_start << " ("
        << payload << " bytes), packet duration " << info.packet_duration << " us, seek margin "
        << info.seek_margin << " entries\n";
    out << "kinds: " << kinds[0] << " audio, " << kinds[1] << " inter, " << kinds[2]
        << " seek points, " << kinds[3] << " other key frames\n";
    if (info.has_video) {
        // Caps the list for long files: with 25 seek points, 20 are printed, followed by "... (5
        // more)".
        const int shown = 20;
        out << "seek points:";
        for (int i = 0; i < seekPoints.size() && i < shown; i++)
            out << " " << seekPoints[i];
        if (seekPoints.size() > shown)
            out << " ... (" << seekPoints.size() - shown << " more)";
        if (seekPoints.isEmpty())
            out << " none";
        out << "\n";
    }
    const ZarnIndexEntry* audio = nullptr;
    // The count guards the subscripts below: with no audio entries there is no first or last one
    // to show.
    const int na = zarn_audio_index(fmt, &audio);
    if (na > 0)
        out << "audio index: first at " << audio[0].pos << ", last at " << audio[na - 1].pos << " ("
            << Seconds(audio[na - 1].timestamp) << " s)\n";
}

// Reads from the demuxer's current position to the end, so it uses up the reader. Returns 0 at the
// normal end of file or the negative FFmpeg error that stopped it; lines printed before an error
// stay in the output.
int PrintPackets(QTextStream& out, AVFormatContext* fmt)
{
    AVPacket* pkt = av_packet_alloc();
    int r;
    while ((r = av_read_frame(fmt, pkt)) >= 0) {
        out << pkt->stream_index << " " << pkt->size << " "
            << Md5(reinterpret_cast<const char*>(pkt->data), pkt->size) << "\n";
        // The one packet is reused for each read, so its reference to the payload must be dropped
        // before the next av_read_frame or that buffer would leak.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return r == AVERROR_EOF ? 0 : r;
}

// Lets unique_ptr own a decoder context, so the early returns in PrintFrames free whatever was
// allocated up to then. FFmpeg's function wants the address of a pointer and clears it; here that
// is only the local parameter.
struct CodecFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Packs the frame into one contiguous buffer and hashes that. If the picture size cannot be
// computed, it returns an empty digest and leaves *size untouched, so the caller must set it
// beforehand.
QByteArray FrameMd5(const AVCodecContext* codec, const AVFrame* frame, int* size)
{
    QByteArray bytes;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        const auto format = AVPixelFormat(frame->format);
        // Alignment 1 means rows without padding, so the digest does not depend on the line sizes
        // the decoder chose. A 640x360 picture in 8-bit 4:2:0 gives 640 * 360 * 3 / 2 = 345600
        // bytes.
        const int n = av_image_get_buffer_size(format, frame->width, frame->height, 1);
        if (n < 0)
            return {};
        bytes.resize(n);
        av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), n, frame->data,
                                frame->linesize, format, frame->width, frame->height, 1);
    } else {
        const auto format = AVSampleFormat(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        // Planar audio has one plane per channel, and the planes are appended one after another,
        // not interleaved. 1024 stereo float samples in planar form are two planes of 4096 bytes,
        // 8192 in all; interleaved, they are a single plane of 1024 * 4 * 2 = 8192 bytes.
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        const int planeSize
            = frame->nb_samples * av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
        // extended_data covers all channels, whereas data has room for only eight plane pointers.
        for (int p = 0; p < planes; p++)
            bytes.append(reinterpret_cast<const char*>(frame->extended_data[p]), planeSize);
    }
    *size = bytes.size();
    return Md5(bytes.constData(), bytes.size());
}

// Opens a decoder for each of the first two streams, feeds packets in the order read, and prints
// frames as they come out. Lines of the two streams therefore interleave by decoder output, not by
// timestamp. If either decoder cannot be opened, nothing is printed and the error is returned.
int PrintFrames(QTextStream& out, AVFormatContext* fmt)
{
    std::unique_ptr<AVCodecContext, CodecFree> codecs[2];
    for (unsigned i = 0; i < fmt->nb_streams && i < 2; i++) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codecs[i].reset(avcodec_alloc_context3(decoder));
        // Allocating a context with a null decoder is allowed, so both results can be tested
        // together here.
        if (!decoder || !codecs[i])
            return AVERROR_DECODER_NOT_FOUND;
        // Copies the stream's parameters, extradata included, into the context; this has to happen
        // before the decoder is opened.
        int r = avcodec_parameters_to_context(codecs[i].get(), par);
        if (r < 0 || (r = avcodec_open2(codecs[i].get(), decoder, nullptr)) < 0)
            return r;
        codecs[i]->pkt_timebase = fmt->streams[i]->time_base;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes out frames until the decoder has no more to give. Any negative result ends the loop,
    // whether it means more input is needed, the end of the stream or an error. Running it after
    // each accepted packet keeps the decoder ready for the next one.
    auto drain = [&](int stream) {
        AVCodecContext* codec = codecs[stream].get();
        while (avcodec_receive_frame(codec, frame) >= 0) {
            int size = 0;
            const QByteArray md5 = FrameMd5(codec, frame, &size);
            out << stream << " " << size << " " << md5 << "\n";
            av_frame_unref(frame);
        }
    };
    int r;
    while ((r = av_read_frame(fmt, pkt)) >= 0) {
        const int stream = pkt->stream_index;
        if (stream < 2 && codecs[stream]) {
            // A packet the decoder rejects produces no frame, as in the player.
            if (avcodec_send_packet(codecs[stream].get(), pkt) >= 0)
                drain(stream);
        }
        av_packet_unref(pkt);
    }
    // A null packet tells the decoder that input has ended, which releases frames it still holds
    // back, for example for reordering. Without this step the last frames would be missing. It
    // also runs when reading stopped on an error.
    for (int stream = 0; stream < 2; stream++) {
        if (codecs[stream]) {
            avcodec_send_packet(codecs[stream].get(), nullptr);
            drain(stream);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return r == AVERROR_EOF ? 0 : r;
}

// Returns 2 for wrong usage, 1 when the file cannot be opened or read through, and 0 otherwise.
int RunProbe(const QStringList& args)
{
    QTextStream out(stdout), err(stderr);
    bool packets = false, frames = false;
    QString path;
    for (const QString& a : args) {
        if (a == QLatin1String("--packets"))
            packets = true;
        else if (a == QLatin1String("--frames"))
            frames = true;
        else if (!a.startsWith(QLatin1Char('-')) && path.isEmpty())
            path = a;
        else
            path.clear(), packets = frames = true; // force the usage message
    }
    // Both flags are tested as well as the path because an argument after the bad one could set
    // the path again. With "a b c", b clears the path and c refills it, but the two flags stay
    // true and usage is still printed.
    if (path.isEmpty() || (packets && frames)) {
        err << "usage: quillon probe [--packets | --frames] FILE\n";
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    CacheReader reader;
    QString error;
    if (!reader.Open(path, &error)) {
        err << "quillon probe: " << error << "\n";
        return 1;
    }
    int r = 0;
    if (packets)
        r = PrintPackets(out, reader.format());
    else if (frames)
        r = PrintFrames(out, reader.format());
    else
        PrintSummary(out, reader);
    // Flushed before the error text, so the lines already produced come out ahead of the message.
    out.flush();
    if (r < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(r, text, sizeof text);
        err << "quillon probe: " << path << ": " << text << "\n";
        return 1;
    }
    return 0;
}

Command probe("probe",
              "probe [--packets | --frames] FILE   show a lesson cache file (or zarn container)",
              &RunProbe);

} // namespace
