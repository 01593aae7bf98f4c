#include "FramePreviews.h"

#include "FrameImage.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

FramePreviews::FramePreviews(std::mutex* fileLock)
    : fileLock(fileLock)
{
    moveToThread(this);
    start(QThread::IdlePriority);
}

FramePreviews::~FramePreviews()
{
    newest = ~quint64(0); // a question still queued is dropped unanswered
    quit();
    wait();
    CloseFile();
}

void FramePreviews::Ask(quint64 ticket, const QString& cacheFile, int second)
{
    const quint64 number = ++asked;
    newest = number;
    QMetaObject::invokeMethod(this, "Work", Qt::QueuedConnection, Q_ARG(quint64, ticket),
                              Q_ARG(QString, cacheFile), Q_ARG(int, second),
                              Q_ARG(quint64, number));
}

void FramePreviews::Work(quint64 ticket, const QString& cacheFile, int second, quint64 number)
{
    Q_ASSERT(QThread::currentThread() == this);
    if (number != newest)
        return; // the pointer has moved on
    // A file that shrank was started over by the downloader: what the demuxer read is old.
    if (cacheFile != openFile || QFileInfo(cacheFile).size() < seenSize)
        CloseFile();
    QImage image;
    if (!openFile.isEmpty() || OpenFile(cacheFile))
        image = Picture(second);
    // A read that met the end of what is cached leaves the byte stream at its end: the next
    // question opens the file anew, and so sees what was written meanwhile.
    if (image.isNull())
        CloseFile();
    emit Frame(ticket, second, image);
}

bool FramePreviews::OpenFile(const QString& cacheFile)
{
    QString error;
    if (!reader.Open(cacheFile, &error, fileLock))
        return false;
    AVFormatContext* format = reader.format();
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == stream ? AVDISCARD_NONKEY : AVDISCARD_ALL;
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec || avcodec_parameters_to_context(codec, parameters) < 0)
        return false;
    codec->thread_count = 1; // one idle thread: playback keeps the processor
    codec->skip_frame = AVDISCARD_NONKEY;
    if (avcodec_open2(codec, decoder, nullptr) < 0)
        return false;
    openFile = cacheFile;
    seenSize = QFileInfo(cacheFile).size();
    return true;
}

void FramePreviews::CloseFile()
{
    avcodec_free_context(&codec);
    reader.Close();
    openFile.clear();
    seenSize = 0;
    stream = -1;
}

QImage FramePreviews::Picture(int second)
{
    AVFormatContext* format = reader.format();
    const AVStream* video = format->streams[stream];
    // The middle of the second: the container's seek points sit at the sound packet around a
    // key frame, a few milliseconds after it, so a key frame at the second's start is found.
    const int64_t target = av_rescale_q(int64_t(qMax(second, 0)) * AV_TIME_BASE + AV_TIME_BASE / 2,
                                        AV_TIME_BASE_Q, video->time_base)
        + (video->start_time != AV_NOPTS_VALUE ? video->start_time : 0);
    // The container's backward seek goes to the seek point at or before the target except when
    // reading stands more than five seconds past the seek point after it; from the start it
    // always does.
    if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0
        || av_seek_frame(format, stream,
                         video->duration > 0 ? qMin(target, video->duration) : target,
                         AVSEEK_FLAG_BACKWARD)
            < 0)
        return QImage();
    avcodec_flush_buffers(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QImage image;
    // The first key packet of the video after the seek is the picture; a read that reaches the
    // end of what is cached ends the search.
    for (int packets = 0; packet && frame && packets < 2000; ++packets) {
        if (av_read_frame(format, packet) < 0)
            break;
        const bool key = packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY);
        if (key && avcodec_send_packet(codec, packet) >= 0) {
            av_packet_unref(packet);
            avcodec_send_packet(codec, nullptr); // drain: the picture comes out now
            if (avcodec_receive_frame(codec, frame) >= 0 && frame->width > 0 && frame->height > 0) {
                ++decoded;
                const QSize size = FrameImage::Fit(frame->width, frame->height, Width, Height);
                image = FrameImage::Scaled(frame, size.width(), size.height());
            }
            avcodec_flush_buffers(codec); // after a drain the decoder takes packets again
            break;
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return image;
}
