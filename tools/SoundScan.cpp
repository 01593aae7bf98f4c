/*
 * Decodes the best audio stream of a file once and turns filter metadata into a loudness gain and
 * a list of silent stretches. Packets of that stream go to the decoder, its frames go into an
 * FFmpeg filter graph, and the results come back as metadata on the frames the graph puts out. In
 * Measure, send moves one packet through decoder and graph, and drain reads what the graph has
 * ready; both share local state with the read loop. At the end the decoder is flushed before the
 * graph, or the last frames would be missed. The fields hold a full result only after Measure
 * returns true.
 */
#include "SoundScan.h"

#include "MediaSource.h"

#include "media/FilterArgs.h"

#include <QFile>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

namespace {

// Metadata values are text. A frame without the key gives `otherwise`, so a caller can keep its
// old value or pass a sentinel such as -1.
double Meta(const AVFrame* frame, const char* key, double otherwise)
{
    const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
    return e ? std::strtod(e->value, nullptr) : otherwise;
}

// What one pass owns, freed in any order it was made.
struct Pass
{
    AVFormatContext* in = nullptr;
    AVCodecContext* codec = nullptr;
    AVFilterGraph* graph = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* measured = av_frame_alloc();
    // Runs on every return from Measure once the pass exists. The free calls accept pointers that
    // are still null, so an early return needs no special case.
    ~Pass()
    {
        av_frame_free(&measured);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avfilter_graph_free(&graph);
        avcodec_free_context(&codec);
        avformat_close_input(&in);
    }
};

} // namespace

bool SoundScan::Measure(const QString& input, const std::atomic<bool>* stop, QString* error)
{
    *this = SoundScan();
    Pass p;
    int r = avformat_open_input(&p.in, QFile::encodeName(input).constData(), nullptr, nullptr);
    if (r >= 0)
        r = avformat_find_stream_info(p.in, nullptr);
    if (r < 0) {
        *error = QStringLiteral("FFmpeg cannot read it (%1)").arg(MediaSource::ErrorText(r));
        return false;
    }
    const int index = av_find_best_stream(p.in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return true; // no sound track: nothing to level, nothing silent to skip
    hasSound = true;
    AVStream* stream = p.in->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    p.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!p.codec || avcodec_parameters_to_context(p.codec, stream->codecpar) < 0
        || avcodec_open2(p.codec, decoder, nullptr) < 0) {
        *error = QStringLiteral("no decoder for its sound");
        return false;
    }
    p.codec->pkt_timebase = stream->time_base;

    // abuffer -> ebur128 (true peak, values as frame metadata) -> silencedetect -> abuffersink
    const QString source = FilterArgs::AudioSource(
        p.codec->sample_rate, av_get_sample_fmt_name(p.codec->sample_fmt),
        FilterArgs::ChannelMask(p.codec->ch_layout), stream->time_base.num, stream->time_base.den);
    const QString chain = QStringLiteral("abuffer=%1,ebur128=peak=true:metadata=1,"
                                         "silencedetect=n=%2dB:d=%3,abuffersink")
                              .arg(source)
                              .arg(SilenceDb)
                              .arg(SilenceSeconds);
    p.graph = avfilter_graph_alloc();
    AVFilterInOut* ins = nullptr;
    AVFilterInOut* outs = nullptr;
    r = p.graph ? avfilter_graph_parse2(p.graph, chain.toLatin1().constData(), &ins, &outs)
                : AVERROR(ENOMEM);
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    if (r >= 0)
        r = avfilter_graph_config(p.graph, nullptr);
    if (r < 0) {
        *error = QStringLiteral("cannot measure its sound (%1)").arg(MediaSource::ErrorText(r));
        return false;
    }
    AVFilterContext* in = p.graph->filters[0];
    AVFilterContext* out = p.graph->filters[p.graph->nb_filters - 1];
    // Parsed filters get generated instance names, so the two ends are found by filter type.
    for (unsigned i = 0; i < p.graph->nb_filters; ++i) {
        const QByteArray name = p.graph->filters[i]->filter->name;
        if (name == "abuffer")
            in = p.graph->filters[i];
        else if (name == "abuffersink")
            out = p.graph->filters[i];
    }

    double peak = 0; // linear
    double silenceStart = -1; // seconds, while a silence is open
    // Integrated loudness is a running value, so the last one read stands, while the peak keeps
    // its maximum. A silence's start and end can arrive on different frames, so the start is held
    // until its end comes: 12.3456 s and 15 s give {12346, 15000}.
    const auto drain = [&] {
        while (av_buffersink_get_frame(out, p.measured) >= 0) {
            loudness = Meta(p.measured, "lavfi.r128.I", loudness);
            peak = std::max(peak, Meta(p.measured, "lavfi.r128.true_peak", 0));
            const double start = Meta(p.measured, "lavfi.silence_start", -1);
            if (start >= 0)
                silenceStart = start;
            const double end = Meta(p.measured, "lavfi.silence_end", -1);
            if (end >= 0 && silenceStart >= 0) {
                sound.silences.append(
                    {int(std::lround(silenceStart * 1000)), int(std::lround(end * 1000))});
                silenceStart = -1;
            }
            av_frame_unref(p.measured);
        }
    };
    bool failed = false; // the graph refused a frame: the measurement would be wrong
    const auto send = [&](const AVPacket* packet) {
        if (avcodec_send_packet(p.codec, packet) < 0)
            return; // a damaged packet: the rest still measures
        // Taking out every ready frame leaves the decoder room for the next packet.
        while (avcodec_receive_frame(p.codec, p.frame) >= 0) {
            if (av_buffersrc_add_frame(in, p.frame) < 0) { // takes the frame's reference
                av_frame_unref(p.frame);
                failed = true;
            }
            drain();
        }
    };
    // Needed for a silence that is still open when the file ends. With a time base of 1/48000, pts
    // 480000 and duration 1024 give about 10.02 s; packets without a pts do not move it.
    double lastEnd = 0; // seconds: the end of the last sound decoded
    while ((r = av_read_frame(p.in, p.packet)) >= 0) {
        if (stop && stop->load()) {
            *error = QStringLiteral("interrupted");
            return false;
        }
        if (p.packet->stream_index == index) {
            if (p.packet->pts != AV_NOPTS_VALUE)
                lastEnd = std::max(
                    lastEnd, (p.packet->pts + p.packet->duration) * av_q2d(stream->time_base));
            send(p.packet);
        }
        av_packet_unref(p.packet);
    }
    // A null packet makes the decoder give up the frames it still holds; only then may the null
    // frame below end the graph's input.
    send(nullptr);
    failed = failed || av_buffersrc_add_frame(in, nullptr) < 0;
    drain();
    if (failed) {
        *error = QStringLiteral("cannot measure its sound (a frame the analysis refused)");
        return false;
    }
    // A silence still open at the end lasts to the end of the sound.
    if (silenceStart >= 0 && lastEnd - silenceStart >= SilenceSeconds)
        sound.silences.append(
            {int(std::lround(silenceStart * 1000)), int(std::lround(lastEnd * 1000))});

    // A linear peak of 0.5 gives about -6 dB; zero has no logarithm and keeps the -200 default.
    truePeak = peak > 0 ? 20 * std::log10(peak) : -200;
    // A loudness of -26 gives a gain of 10 dB; -60 would need 44 and is held at 30. The default of
    // -70 stays under the limit, so no gain is set.
    if (loudness > QuietLufs) {
        sound.hasGain = true;
        sound.gainDb = std::min(MaxGain, std::max(MinGain, TargetLufs - loudness));
    }
    return true;
}
