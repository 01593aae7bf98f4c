/*
 * Packs a recording directly when its streams already suit a lesson, and otherwise re-encodes it
 * to H.264 and AAC in a temporary MP4 and packs that. Pack asks Fits first and calls Encode only
 * when the input is readable but unfit. In Encode, packets go from the input to a decoder, frames
 * go through a scaler or through a resampler and FIFO, and the encoders' packets are interleaved
 * into the MP4. Fits and Encode choose streams with the same function, so the streams judged are
 * the ones encoded. At the end the stages are drained in the order of the flow, or their last
 * frames would be lost.
 */
#include "LessonEncoder.h"

#include "MediaSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

struct InputCloser
{
    void operator()(AVFormatContext* s) const { avformat_close_input(&s); }
};
struct OutputCloser
{
    // Freeing the context does not close its file, so pb goes first. It is null until avio_open
    // has succeeded, as on the early error returns of Encode.
    void operator()(AVFormatContext* s) const
    {
        if (s->pb)
            avio_closep(&s->pb);
        avformat_free_context(s);
    }
};
struct CodecCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree
{
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// What a stretch of decoded sound is made of: the converter's input.
struct AudioShape
{
    AVChannelLayout layout {};
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0;

    AudioShape() = default;
    // A layout can own an allocated channel map, and a memberwise copy would free it twice. Copies
    // go through Set, which can report failure.
    AudioShape(const AudioShape&) = delete;
    AudioShape& operator=(const AudioShape&) = delete;
    ~AudioShape() { av_channel_layout_uninit(&layout); }

    // A layout with channels but no order (some decoders give one) is read as the usual
    // layout of that many channels.
    int Set(const AVChannelLayout& l, AVSampleFormat f, int r)
    {
        av_channel_layout_uninit(&layout);
        format = f;
        rate = r;
        if (l.order == AV_CHANNEL_ORDER_UNSPEC) {
            if (l.nb_channels <= 0)
                return AVERROR_INVALIDDATA;
            av_channel_layout_default(&layout, l.nb_channels);
            return 0;
        }
        return av_channel_layout_copy(&layout, &l);
    }
    int Set(const AudioShape& other) { return Set(other.layout, other.format, other.rate); }
    // A comparison that fails (negative result) counts as different. A default AudioShape has no
    // sample format, so it differs from the first real frame, and that is what sets up the
    // converter the first time.
    bool operator==(const AudioShape& other) const
    {
        return format == other.format && rate == other.rate
            && av_channel_layout_compare(&layout, &other.layout) == 0;
    }
};

// The streams a lesson is made of: the first video stream that is not cover art, and the best
// audio stream.
void ChooseStreams(AVFormatContext* in, int* video, int* audio)
{
    *video = -1;
    // *video stays -1 for an input without moving pictures, and *audio becomes a negative error
    // code when there is no sound, so callers test only the sign.
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            *video = int(i);
            break;
        }
    }
    *audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
}

bool OpenInput(const QString& path, Input* input, QString* error)
{
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (r < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, MediaSource::ErrorText(r));
        return false;
    }
    // Owned from here on, so the failure below also closes the file. When avformat_open_input
    // itself fails it leaves nothing to close. Both messages must begin with "cannot": Pack tells
    // an unreadable input from an unfit one by that word.
    input->reset(raw);
    if ((r = avformat_find_stream_info(raw, nullptr)) < 0) {
        *error = QStringLiteral("cannot read the streams of %1: %2")
                     .arg(QFileInfo(path).fileName(), MediaSource::ErrorText(r));
        return false;
    }
    return true;
}

// The AAC sample rates; a lesson's rate must also fit the zarn container's 16 bits.
int AacRate(int input)
{
    // A rate in the list is kept, such as 44100; any other, such as 96000, is resampled to 48000.
    for (int rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000})
        if (rate == input)
            return rate;
    return 48000;
}

// One encoder with its output stream.
struct Output
{
    Codec codec;
    // Belongs to the output's format context, which frees it.
    AVStream* stream = nullptr;
};

// Sends one frame (null: flush) to an encoder and writes every packet it gives.
int EncodeAndWrite(AVFormatContext* out, Output& o, AVFrame* frame, AVPacket* pkt)
{
    int r = avcodec_send_frame(o.codec.get(), frame);
    if (r < 0)
        return r;
    // One frame may give no packet or several. EAGAIN means the encoder wants more frames and EOF
    // that a flush is complete, so both end the loop normally. Emptying the encoder each time
    // leaves it ready for the next frame.
    for (;;) {
        r = avcodec_receive_packet(o.codec.get(), pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        // The encoder's ticks are not necessarily the stream's, since the muxer may choose another
        // time base when it writes the header.
        av_packet_rescale_ts(pkt, o.codec->time_base, o.stream->time_base);
        pkt->stream_index = o.stream->index;
        // Takes over the packet's data and leaves pkt blank, so the caller can use the same packet
        // again.
        r = av_interleaved_write_frame(out, pkt);
        if (r < 0)
            return r;
    }
}

} // namespace

QString LessonEncoder::Check(const Options& options)
{
    static const QStringList presets {
        QStringLiteral("ultrafast"), QStringLiteral("superfast"), QStringLiteral("veryfast"),
        QStringLiteral("faster"),    QStringLiteral("fast"),      QStringLiteral("medium"),
        QStringLiteral("slow"),      QStringLiteral("slower"),    QStringLiteral("veryslow")};
    if (options.crf < 0 || options.crf > 51)
        return QStringLiteral("--crf must be 0 to 51 (23 is the default; lower is better)");
    if (!presets.contains(options.preset))
        return QStringLiteral("--preset must be one of %1").arg(presets.join(QLatin1Char(' ')));
    if (options.maxHeight < 90 || options.maxHeight > 4320)
        return QStringLiteral("--max-height must be 90 to 4320");
    // In bit/s here although the message speaks of kbit/s: 32000 is what the user types as 32. 0
    // is let through as the automatic choice.
    if (options.audioBitrate != 0
        && (options.audioBitrate < 32000 || options.audioBitrate > 320000))
        return QStringLiteral("--audio-bitrate must be 32 to 320 (kbit/s)");
    return QString();
}

bool LessonEncoder::Fits(const QString& input, QString* why)
{
    Input in;
    if (!OpenInput(input, &in, why))
        return false;
    int vi, ai;
    ChooseStreams(in.get(), &vi, &ai);
    if (ai < 0) {
        *why = QStringLiteral("it has no audio stream");
        return false;
    }
    const AVCodecParameters* a = in->streams[ai]->codecpar;
    // The sample rate must fit 16 bits, so at most 65535.
    if (a->codec_id != AV_CODEC_ID_AAC || a->sample_rate <= 0 || a->sample_rate > 0xFFFF
        || a->ch_layout.nb_channels <= 0) {
        *why = QStringLiteral("its audio is %1")
                   .arg(QString::fromUtf8(avcodec_get_name(a->codec_id)));
        return false;
    }
    // No video stream at all is accepted: that is an audio lesson.
    if (vi >= 0 && in->streams[vi]->codecpar->codec_id != AV_CODEC_ID_H264) {
        *why = QStringLiteral("its video is %1")
                   .arg(QString::fromUtf8(avcodec_get_name(in->streams[vi]->codecpar->codec_id)));
        return false;
    }
    return true;
}

bool LessonEncoder::Pack(const QString& input, const QString& output, const Progress& progress,
                         ZarnWriter::Result* result, bool* encoded, QString* error)
{
    *encoded = false;
    QString why;
    if (Fits(input, &why)) {
        // The direct path reports once and with a total of 0. Encode also passes 0 when the
        // input's length is unknown, so a callback must not divide by the total.
        if (progress)
            progress(0, 0);
        return ZarnWriter::Pack(input, output, result, error);
    }
    // Only OpenInput's messages start with "cannot"; the other reasons start with "it has" or
    // "its". An input that cannot be opened is given up here instead of being tried again by
    // Encode.
    if (why.startsWith(QLatin1String("cannot"))) {
        *error = why;
        return false;
    }
    // The encoded copy lives beside the output (same volume) and goes when this returns.
    QTemporaryFile mp4(QFileInfo(output).absolutePath() + QStringLiteral("/.encode-XXXXXX.mp4"));
    if (!mp4.open()) {
        *error = QStringLiteral("cannot write a temporary file beside %1").arg(output);
        return false;
    }
    // Closing keeps the file and its name until mp4 is destroyed; Encode then writes to it by name
    // through FFmpeg.
    mp4.close();
    if (!Encode(input, mp4.fileName(), progress, error))
        return false;
    *encoded = true;
    if (!ZarnWriter::Pack(mp4.fileName(), output, result, error)) {
        // The writer's message may name the temporary file, which the user has never seen, so the
        // input's name is put in its place.
        error->replace(QFileInfo(mp4.fileName()).fileName(), QFileInfo(input).fileName());
        return false;
    }
    return true;
}

bool LessonEncoder::Encode(const QString& input, const QString& mp4, const Progress& progress,
                           QString* error)
{
    // Cleared first, so that after a failure it tells whether this run was stopped.
    interrupted = false;
    const QString name = QFileInfo(input).fileName();
    // Sets the message and removes the partial output, so an error return through it also cleans
    // up. Code that has already filled *error must not use it with another text.
    auto fail = [&](const QString& text) {
        *error = text;
        QFile::remove(mp4);
        return false;
    };
    auto failAv = [&](const QString& what, int code) {
        return fail(QStringLiteral("%1: %2: %3").arg(name, what, MediaSource::ErrorText(code)));
    };
    Input in;
    if (!OpenInput(input, &in, error))
        return false;
    int vi, ai;
    ChooseStreams(in.get(), &vi, &ai);
    if (ai < 0)
        return fail(QStringLiteral("%1 has no audio stream; a lesson needs sound").arg(name));

    AVFormatContext* rawOut = nullptr;
    int r = avformat_alloc_output_context2(&rawOut, nullptr, "mp4",
                                           QFile::encodeName(mp4).constData());
    if (r < 0)
        return failAv(QStringLiteral("cannot start the MP4 writer"), r);
    std::unique_ptr<AVFormatContext, OutputCloser> out(rawOut);
    // MP4 keeps the codec setup in its header, not in the packets. Each encoder must be told so
    // before it is opened, so that it puts the setup in its extradata.
    const bool globalHeader = out->oformat->flags & AVFMT_GLOBALHEADER;

    // Decoders.
    auto openDecoder = [&](int index, Codec* decoder) {
        const AVCodecParameters* par = in->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) {
            *error = QStringLiteral("%1: no decoder for %2")
                         .arg(name, QString::fromUtf8(avcodec_get_name(par->codec_id)));
            return false;
        }
        decoder->reset(avcodec_alloc_context3(codec));
        int e = avcodec_parameters_to_context(decoder->get(), par);
        if (e >= 0) {
            (*decoder)->pkt_timebase = in->streams[index]->time_base;
            e = avcodec_open2(decoder->get(), codec, nullptr);
        }
        if (e < 0) {
            *error = QStringLiteral("%1: cannot decode %2: %3")
                         .arg(name, QString::fromUtf8(avcodec_get_name(par->codec_id)),
                              MediaSource::ErrorText(e));
            return false;
        }
        return true;
    };
    Codec vdec, adec;
    // openDecoder has written its own message, so the file is removed here without going through
    // fail. Without a video stream vdec stays null, and the later steps take that as a sound-only
    // lesson.
    if ((vi >= 0 && !openDecoder(vi, &vdec)) || !openDecoder(ai, &adec)) {
        QFile::remove(mp4);
        return false;
    }

    // Video encoder: libx264, 4:2:0, at most maxHeight lines, even sizes, a seek point at
    // least every 4 seconds so that jumps in a lecture land close.
    Output video, audio;
    if (vdec) {
        const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
        if (!x264)
            return fail(QStringLiteral("this FFmpeg has no libx264 encoder"));
        // Never enlarges. Both sides are rounded down to even numbers because 4:2:0 stores colour
        // at half the width and height. 1920x1080 with a limit of 720 becomes 1280x720.
        const int height = qMin(vdec->height, options.maxHeight) & ~1;
        int width = int(qRound64(double(vdec->width) * height / qMax(1, vdec->height)));
        const AVRational sar = vdec->sample_aspect_ratio;
        // Pixels that are not square are made square by changing the width, since no aspect ratio
        // is passed to the encoder. 720x576 with a ratio of 64:45 becomes 1024x576.
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
            width = int(qRound64(double(width) * sar.num / sar.den));
        width = qMax(2, width & ~1);
        if (height < 2)
            return fail(QStringLiteral("%1: the video is too small").arg(name));
        video.codec.reset(avcodec_alloc_context3(x264));
        AVCodecContext* c = video.codec.get();
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // The input stream's own ticks, so that sendVideo can hand times over without rescaling
        // and uneven frame spacing survives.
        c->time_base = in->streams[vi]->time_base;
        AVRational rate = av_guess_frame_rate(in.get(), in->streams[vi], nullptr);
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational {25, 1};
        c->framerate = rate;
        // Four seconds of frames: 100 at 25 frames per second. The limit of 600 takes effect above
        // 150 frames per second, the lower limit of 1 for very slow rates.
        c->gop_size = qBound(1, int(4 * av_q2d(rate)), 600);
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Both are private options of libx264, hence priv_data, and they must be set before the
        // encoder is opened.
        av_opt_set(c->priv_data, "preset", options.preset.toLatin1().constData(), 0);
        av_opt_set_double(c->priv_data, "crf", options.crf, 0);
        if ((r = avcodec_open2(c, x264, nullptr)) < 0)
            return failAv(QStringLiteral("cannot start the H.264 encoder"), r);
        // Made after the encoder is open, because only then does the context hold the extradata
        // that is copied into the stream.
        video.stream = avformat_new_stream(out.get(), nullptr);
        if (!video.stream || avcodec_parameters_from_context(video.stream->codecpar, c) < 0)
            return fail(QStringLiteral("out of memory"));
        video.stream->time_base = c->time_base;
    }

    // Audio encoder: FFmpeg's AAC, mono or stereo, at the input's rate when AAC has it.
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail(QStringLiteral("this FFmpeg has no AAC encoder"));
    audio.codec.reset(avcodec_alloc_context3(aac));
    AVCodecContext* ac = audio.codec.get();
    // Mono stays mono; anything with more channels, such as 5.1, is mixed to stereo by the
    // converter.
    const int channels = adec->ch_layout.nb_channels == 1 ? 1 : 2;
    av_channel_layout_default(&ac->ch_layout, channels);
    ac->sample_rate = AacRate(adec->sample_rate);
    ac->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ac->bit_rate = options.audioBitrate > 0 ? options.audioBitrate : channels == 1 ? 96000 : 128000;
    // One tick per sample, so sendAudio can use sample counts as times.
    ac->time_base = AVRational {1, ac->sample_rate};
    if (globalHeader)
        ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(ac, aac, nullptr)) < 0)
        return failAv(QStringLiteral("cannot start the AAC encoder"), r);
    audio.stream = avformat_new_stream(out.get(), nullptr);
    if (!audio.stream || avcodec_parameters_from_context(audio.stream->codecpar, ac) < 0)
        return fail(QStringLiteral("out of memory"));
    audio.stream->time_base = ac->time_base;

    // The header describes both streams, so it is written after they are set up and before any
    // packet.
    if ((r = avio_open(&out->pb, QFile::encodeName(mp4).constData(), AVIO_FLAG_WRITE)) < 0)
        return failAv(QStringLiteral("cannot write %1").arg(mp4), r);
    if ((r = avformat_write_header(out.get(), nullptr)) < 0)
        return failAv(QStringLiteral("cannot write the MP4 header"), r);

    // Audio conversion: any layout, rate and format to the encoder's, through a FIFO of whole
    // encoder frames. The converter is set up for the sound it is given: a recording may change
    // layout or rate in the middle (a broadcast switching stereo and 5.1, parts joined with
    // cat), and then it is set up again for the new sound. Set up at the first frame.
    std::unique_ptr<SwrContext, SwrFree> swr;
    AudioShape swrInput; // what swr reads
    // Builds a converter from shape to the encoder's format. The former one is replaced only once
    // the new one is ready, and swrInput is recorded with it so that the next frame is compared
    // with what swr really reads.
    auto setUpConverter = [&](AudioShape& shape) -> int {
        SwrContext* raw = nullptr;
        // FFmpeg 5.1 takes the layouts by pointers to non-const; it only reads them.
        int e = swr_alloc_set_opts2(&raw, &ac->ch_layout, ac->sample_fmt, ac->sample_rate,
                                    &shape.layout, shape.format, shape.rate, 0, nullptr);
        if (e >= 0)
            e = swr_init(raw);
        if (e < 0) {
            swr_free(&raw);
            return e;
        }
        swr.reset(raw);
        return swrInput.Set(shape);
    };
    // Room for four encoder frames at first, 4096 samples for a frame size of 1024; convert
    // enlarges it when needed.
    std::unique_ptr<AVAudioFifo, FifoFree> fifo(
        av_audio_fifo_alloc(ac->sample_fmt, channels, qMax(ac->frame_size, 1024) * 4));
    std::unique_ptr<SwsContext, SwsFree> sws;
    Frame frame(av_frame_alloc()), scaled(av_frame_alloc()), chunk(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc()), outPkt(av_packet_alloc());
    if (!fifo || !frame || !scaled || !chunk || !pkt || !outPkt)
        return fail(QStringLiteral("out of memory"));
    if (video.codec) {
        // One picture buffer in the encoder's size, filled again for each frame.
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = video.codec->width;
        scaled->height = video.codec->height;
        if (av_frame_get_buffer(scaled.get(), 0) < 0)
            return fail(QStringLiteral("out of memory"));
    }

    // Times start at the input's start, so that sound and picture keep their distance.
    const int64_t start = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    const double total = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
    int64_t audioSamples = 0; // samples sent to the audio encoder
    int64_t audioOffset = AV_NOPTS_VALUE; // first sound's place, in samples
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    const int frameSize = ac->frame_size > 0 ? ac->frame_size : 1024;

    // The encoder wants frames of exactly frameSize samples, except for the last. With 2500
    // samples waiting and a size of 1024, two frames go out and 452 samples stay until more sound
    // comes or last is true.
    auto sendAudio = [&](bool last) -> int {
        while (av_audio_fifo_size(fifo.get()) >= frameSize
               || (last && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = qMin(frameSize, av_audio_fifo_size(fifo.get()));
            // A new buffer for each frame, because the encoder may still hold a reference to the
            // previous one.
            av_frame_unref(chunk.get());
            chunk->nb_samples = n;
            chunk->format = ac->sample_fmt;
            chunk->sample_rate = ac->sample_rate;
            int e = av_channel_layout_copy(&chunk->ch_layout, &ac->ch_layout);
            if (e < 0 || (e = av_frame_get_buffer(chunk.get(), 0)) < 0)
                return e;
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), n) != n)
                return AVERROR(EIO);
            // Counted from the samples sent, not read from the input, so the sound has neither
            // gaps nor overlaps. Sound that begins half a second in at 48000 Hz gets 24000 first,
            // then 25024.
            chunk->pts = (audioOffset == AV_NOPTS_VALUE ? 0 : audioOffset) + audioSamples;
            audioSamples += n;
            if ((e = EncodeAndWrite(out.get(), audio, chunk.get(), outPkt.get())) < 0)
                return e;
        }
        return 0;
    };
    auto convertAudio = [&](const AVFrame* f) -> int {
        // Fixed once, by the first frame: how far the sound starts after the input does. Sound
        // that starts earlier, or has no time, is placed at 0.
        if (audioOffset == AV_NOPTS_VALUE) {
            const int64_t pts = f ? f->best_effort_timestamp : AV_NOPTS_VALUE;
            audioOffset = pts == AV_NOPTS_VALUE
                ? 0
                : qMax<int64_t>(0,
                                av_rescale_q(pts, in->streams[ai]->time_base, ac->time_base)
                                    - av_rescale_q(start, AV_TIME_BASE_Q, ac->time_base));
        }
        // Runs the converter on f (null: what it still holds) into the FIFO.
        auto convert = [&](const AVFrame* f) -> int {
            // True before the first frame, when the change of shape asks for a flush with nothing
            // to flush, and at the end of an input that gave no sound.
            if (!swr)
                return 0;
            // An upper bound that includes what the converter still holds, so the buffer allocated
            // below cannot be too small.
            const int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
            if (room <= 0)
                return 0;
            if (av_audio_fifo_space(fifo.get()) < room) {
                const int e
                    = av_audio_fifo_realloc(fifo.get(), av_audio_fifo_size(fifo.get()) + room);
                if (e < 0)
                    return e;
            }
            uint8_t** planes = nullptr;
            int e = av_samples_alloc_array_and_samples(&planes, nullptr, channels, room,
                                                       ac->sample_fmt, 0);
            if (e < 0)
                return e;
            // A null input makes the converter give out the samples it has held back for its
            // filter.
            const int got = swr_convert(swr.get(), planes, room,
                                        f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                        f ? f->nb_samples : 0);
            if (got > 0
                && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), got) < got)
                e = AVERROR(ENOMEM);
            else
                e = got < 0 ? got : 0;
            // All planes share one block that starts at planes[0]; the array of pointers is a
            // second allocation. Both are freed whether or not the conversion worked.
            av_freep(&planes[0]);
            av_freep(&planes);
            return e;
        };
        if (f) {
            AudioShape shape;
            int e = shape.Set(f->ch_layout, AVSampleFormat(f->format), f->sample_rate);
            if (e < 0)
                return e;
            // The sound changed shape: what the old converter holds goes out first, then a new
            // one reads the frame (it would read the frame's planes by the old layout).
            if (!(shape == swrInput)) {
                if ((e = convert(nullptr)) < 0 || (e = setUpConverter(shape)) < 0)
                    return e;
            }
        }
        const int e = convert(f);
        return e < 0 ? e : sendAudio(false);
    };
    auto sendVideo = [&](const AVFrame* f) -> int {
        AVCodecContext* c = video.codec.get();
        // Returns the same scaler while the picture's size and format stay the same, and otherwise
        // frees it and makes a new one. release() hands over ownership first, so that the old
        // scaler is not freed twice.
        sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format),
                                       c->width, c->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr));
        if (!sws)
            return AVERROR(EINVAL);
        // The encoder may still refer to this buffer for frames it has queued. Without a private
        // copy the scaler would paint over pictures not yet encoded.
        int e = av_frame_make_writable(scaled.get());
        if (e < 0)
            return e;
        sws_scale(sws.get(), f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
        // A frame without a time follows the last one by a tick. Times of 10, 10, 12 become 10,
        // 11, 12.
        int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = lastVideoPts == AV_NOPTS_VALUE ? 0 : lastVideoPts + 1;
        else
            pts -= av_rescale_q(start, AV_TIME_BASE_Q, in->streams[vi]->time_base);
        // The encoder needs rising times; a repeated one (broken input) moves on by one tick.
        if (lastVideoPts != AV_NOPTS_VALUE && pts <= lastVideoPts)
            pts = lastVideoPts + 1;
        lastVideoPts = pts;
        scaled->pts = pts;
        return EncodeAndWrite(out.get(), video, scaled.get(), outPkt.get());
    };
    // Drains a decoder; each frame goes to its encoder.
    auto drain = [&](AVCodecContext* dec, bool isVideo) -> int {
        for (;;) {
            int e = avcodec_receive_frame(dec, frame.get());
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF)
                return 0;
            if (e < 0)
                return e;
            e = isVideo ? sendVideo(frame.get()) : convertAudio(frame.get());
            av_frame_unref(frame.get());
            if (e < 0)
                return e;
        }
    };

    while ((r = av_read_frame(in.get(), pkt.get())) >= 0) {
        // Looked at once per packet; stop may be null when nobody can interrupt.
        if (stop && stop->load()) {
            interrupted = true;
            av_packet_unref(pkt.get());
            return fail(QStringLiteral("interrupted"));
        }
        const int index = pkt->stream_index;
        if (index != vi && index != ai) {
            av_packet_unref(pkt.get());
            continue;
        }
        // Seconds since the input's start: a packet at 5.2 s in an input that starts at 1.2 s
        // reports 4. Packets from before the start report 0.
        if (progress && pkt->pts != AV_NOPTS_VALUE)
            progress(qMax(0.0,
                          pkt->pts * av_q2d(in->streams[index]->time_base)
                              - double(start) / AV_TIME_BASE),
                     total);
        AVCodecContext* dec = index == vi ? vdec.get() : adec.get();
        int e = avcodec_send_packet(dec, pkt.get());
        av_packet_unref(pkt.get());
        // A damaged packet is dropped, as a player would; the next key frame recovers.
        if (e < 0 && e != AVERROR_INVALIDDATA)
            return failAv(QStringLiteral("cannot decode"), e);
        // Bad data may also show up only when the frame is fetched, and AudioShape::Set gives the
        // same code for a frame without channels. Either is skipped instead of ending the run.
        if ((e = drain(dec, index == vi)) < 0 && e != AVERROR_INVALIDDATA)
            return failAv(QStringLiteral("cannot encode"), e);
    }
    // The loop ends on any negative result, and only the end of the file is a normal one; a read
    // error must not pass for a shorter recording.
    if (r != AVERROR_EOF)
        return failAv(QStringLiteral("cannot read"), r);

    // Flush decoders, the resampler, the FIFO and the encoders.
    if (vdec
        && ((r = avcodec_send_packet(vdec.get(), nullptr)) < 0
            || (r = drain(vdec.get(), true)) < 0))
        return failAv(QStringLiteral("cannot encode"), r);
    // The order matters: the decoder's last frames feed the converter, the converter's remainder
    // feeds the FIFO, and only then may the short last frame be sent.
    if ((r = avcodec_send_packet(adec.get(), nullptr)) < 0 || (r = drain(adec.get(), false)) < 0
        || (r = convertAudio(nullptr)) < 0 || (r = sendAudio(true)) < 0)
        return failAv(QStringLiteral("cannot encode"), r);
    // The file would have an audio track with nothing in it, so it is refused before the encoders
    // are flushed.
    if (audioSamples == 0)
        return fail(QStringLiteral("%1: the audio stream holds no sound").arg(name));
    // From here on the encoders accept no more frames. A video encoder that never had a picture is
    // not flushed; that case is refused after the trailer.
    if ((r = EncodeAndWrite(out.get(), audio, nullptr, outPkt.get())) < 0
        || (video.codec && lastVideoPts != AV_NOPTS_VALUE
            && (r = EncodeAndWrite(out.get(), video, nullptr, outPkt.get())) < 0))
        return failAv(QStringLiteral("cannot encode"), r);
    // Writes the index without which an MP4 cannot be played. The file itself is closed when out
    // is destroyed, so it is complete only once Encode has returned.
    if ((r = av_write_trailer(out.get())) < 0)
        return failAv(QStringLiteral("cannot finish the MP4 file"), r);
    if (video.codec && lastVideoPts == AV_NOPTS_VALUE)
        return fail(QStringLiteral("%1: the video stream holds no pictures").arg(name));
    // The last packet's time usually lies short of the total, so the end is reported on its own.
    if (progress)
        progress(total, total);
    return true;
}
