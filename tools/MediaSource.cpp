/*
 * Opens media files through libavformat and libavcodec and turns what they hold into plain Qt
 * values. Each read opens the path anew and closes it before returning, so the calls share nothing
 * and need no order among themselves. Probe fills the object from the container's streams, tags
 * and chapters, while FirstFrame and Sheet run the decoding loop DecodeFrames, which hands them
 * one picture at a time until they return false. VideoStream picks the stream for both sides, so
 * the video Probe reports is the one that gets decoded.
 */
#include "MediaSource.h"

#include "media/FrameImage.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Lets a unique_ptr own the opened file, so that every early return closes it.
struct InputCloser
{
    void operator()(AVFormatContext* s) const { avformat_close_input(&s); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Returns null on failure; error may be null when the caller needs no text.
Input Open(const QString& path, QString* error)
{
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    // Ownership is taken before the stream scan, so a scan that fails still closes the file.
    Input in(r < 0 ? nullptr : raw);
    if (r >= 0)
        r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
        if (error)
            *error = QStringLiteral("FFmpeg cannot read it (%1)").arg(MediaSource::ErrorText(r));
        return nullptr;
    }
    return in;
}

QString Tag(AVDictionary* metadata, const char* key)
{
    const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
    return e ? QString::fromUtf8(e->value).trimmed() : QString();
}

// Index of the first video stream that is not an attached picture, or -1.
int VideoStream(const AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; i++)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    return -1;
}

} // namespace

bool MediaSource::Probe(const QString& path, QString* error)
{
    *this = MediaSource();
    Input in = Open(path, error);
    if (!in)
        return false;
    video = VideoStream(in.get()) >= 0;
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = true;
        // The first attached JPEG or PNG wins; an empty one or one in another codec leaves cover
        // empty, so a later picture can still fill it.
        if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && cover.isEmpty()
            && st->attached_pic.size > 0) {
            const AVCodecID id = st->codecpar->codec_id;
            if (id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG) {
                // The bytes are copied because the packet belongs to the input, which is closed on
                // return.
                cover = QByteArray(reinterpret_cast<const char*>(st->attached_pic.data),
                                   st->attached_pic.size);
                coverSuffix = id == AV_CODEC_ID_PNG ? QStringLiteral("png") : QStringLiteral("jpg");
            }
        }
    }
    if (!audio) {
        *error = QStringLiteral("it has no sound");
        return false;
    }
    title = Tag(in->metadata, "title");
    // FFmpeg counts this in microseconds. An unknown length is a negative value and becomes 0.
    duration = in->duration > 0 ? in->duration / 1000 : 0;
    const int64_t start = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    for (unsigned i = 0; i < in->nb_chapters; i++) {
        const AVChapter* c = in->chapters[i];
        Chapter chapter;
        chapter.name = Tag(c->metadata, "title");
        // Unnamed chapters are numbered by their place in the file, before the sort below.
        if (chapter.name.isEmpty())
            chapter.name = QStringLiteral("Chapter %1").arg(i + 1);
        // Chapter times are made relative to the file's start: a mark at 61400 ms in a file
        // starting at 1400000 microseconds gives 61400 - 1400 = 60000 ms. Marks before the start
        // become 0.
        chapter.start = qMax<int64_t>(
            0, av_rescale_q(c->start, c->time_base, AVRational {1, 1000}) - start / 1000);
        chapters.append(chapter);
    }
    // Stable, so chapters with equal starts keep the file's order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
    return true;
}

namespace {

// Decodes the file's video from the start and hands each picture to `take` with its time in
// seconds from the file's start, until `take` returns false, the file ends or `stop` is set.
// False when the file has no video that can be decoded.
bool DecodeFrames(const QString& path, const std::atomic<bool>* stop,
                  const std::function<bool(const AVFrame*, double)>& take)
{
    Input in = Open(path, nullptr);
    if (!in)
        return false;
    const int vi = VideoStream(in.get());
    if (vi < 0)
        return false;
    const AVStream* stream = in->streams[vi];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    bool opened = dec && pkt && frame && avcodec_parameters_to_context(dec, stream->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0;
    if (opened) {
        bool more = true, end = false;
        while (more && !end && !(stop && stop->load())) {
            const int r = av_read_frame(in.get(), pkt);
            if (r < 0) {
                end = true;
                // A null packet puts the decoder into draining, so the loop below also gets the
                // pictures it was still holding back.
                avcodec_send_packet(dec, nullptr);
            } else if (pkt->stream_index == vi) {
                avcodec_send_packet(dec, pkt);
            }
            av_packet_unref(pkt);
            // Takes out every picture that is ready before the next packet is sent; a decoder with
            // a full output queue would refuse that packet.
            while (more && avcodec_receive_frame(dec, frame) >= 0) {
                const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                    ? frame->best_effort_timestamp - start
                    : 0;
                if (frame->width > 0 && frame->height > 0)
                    more = take(frame, ts * av_q2d(stream->time_base));
                av_frame_unref(frame);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    // True means the decoder opened, not that a picture came out; callers check their own image
    // for that.
    return opened;
}

} // namespace

QImage MediaSource::FirstFrame(const QString& path)
{
    QImage image;
    DecodeFrames(path, nullptr, [&image](const AVFrame* frame, double) {
        image = FrameImage::Scaled(frame);
        return false;
    });
    return image;
}

QImage MediaSource::Sheet(const QString& path, int milliseconds, const std::atomic<bool>* stop,
                          PreviewSheet* sheet)
{
    QImage tiles;
    int next = 0; // the tile still to fill
    const bool decoded = DecodeFrames(path, stop, [&](const AVFrame* frame, double seconds) {
        // The layout needs the picture's size, so it is planned at the first picture. The length
        // is rounded up to whole seconds: 61001 ms counts as 62.
        if (tiles.isNull()) {
            *sheet
                = PreviewSheet::Plan(int((milliseconds + 999) / 1000), frame->width, frame->height);
            tiles = QImage(sheet->SheetWidth(), sheet->SheetHeight(), QImage::Format_RGB888);
            tiles.fill(Qt::black);
        }
        // Tile i shows the first picture at or after i * every seconds (a little before
        // counts: frame times are rounded).
        if (seconds + 0.01 < double(next) * sheet->every)
            return true;
        const QImage small = FrameImage::Scaled(frame, sheet->width, sheet->height);
        if (small.isNull())
            return false;
        QPainter painter(&tiles);
        painter.drawImage(sheet->Tile(next).topLeft(), small);
        ++next;
        // Pictures that skip tiles (a still picture held for long) fill those too.
        while (next < sheet->count && seconds + 0.01 >= double(next) * sheet->every) {
            painter.drawImage(sheet->Tile(next).topLeft(), small);
            ++next;
        }
        return next < sheet->count;
    });
    // A stopped run gives no sheet, even when some tiles are already painted.
    if (!decoded || tiles.isNull() || (stop && stop->load()))
        return QImage();
    // A lesson whose pictures end early keeps its last picture in the tiles left.
    if (next > 0 && next < sheet->count) {
        // Copied out first, so the painter does not read from the image it is drawing on.
        const QImage last = tiles.copy(sheet->Tile(next - 1));
        QPainter painter(&tiles);
        for (; next < sheet->count; ++next)
            painter.drawImage(sheet->Tile(next).topLeft(), last);
    }
    return tiles;
}

QString MediaSource::ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
