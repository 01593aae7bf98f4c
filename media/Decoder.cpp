#include "Decoder.h"

#include "CacheFile.h"
#include "Downloader.h"
#include "FilterArgs.h"
#include "Player.h"
#include "ThreadOrder.h"

#include <QAudioDeviceInfo>
#include <QMetaObject>
#include <QPointer>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>

#include "ZarnDemuxer.h"
}

// av_buffersrc_add_frame_flags: keep our reference, skip the format check.
static const int SourceFlags = AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_NO_CHECK_FORMAT;
static const int IoBufferSize = 0x20000;

Decoder::Decoder()
    : control(QThread::currentThread())
{
    qRegisterMetaType<AVFrame*>("AVFrame*");
    av_log_set_level(AV_LOG_QUIET);
    packet = av_packet_alloc();
    videoFrame = av_frame_alloc();
    audioFrame = av_frame_alloc();
    player = new Player(this);
    downloader = new Downloader(this);
    moveToThread(this);
    downloader->start(QThread::InheritPriority);
    start(QThread::TimeCriticalPriority);
}

Decoder::~Decoder()
{
    stop = true;
    player->Stop();
    quit();
    wait();
    downloader->quit();
    downloader->wait();
    ThreadOrder::Receive();
    delete downloader;
    delete player;
    av_packet_free(&packet);
    av_frame_free(&videoFrame);
    av_frame_free(&audioFrame);
}

quint64 Decoder::Start(const Media& media, int resume, const RunSettings& runSettings)
{
    Q_ASSERT(QThread::currentThread() == control);
    ++pending;
    const quint64 number = ++runs;
    const ThreadOrder post;
    // The run owns a copy of the lesson's engine data: the course page may delete the lesson
    // before the run starts or while it plays.
    QMetaObject::invokeMethod(
        this,
        [this, copy = Media(media), resume, number, runSettings] {
            run = number;
            lesson = copy;
            settings = runSettings;
            if (number > cancelled)
                START(lesson, resume);
            --pending;
            emit Ended(number);
        },
        Qt::QueuedConnection);
    return number;
}

void Decoder::Cancel()
{
    Q_ASSERT(QThread::currentThread() == control);
    // cancelled before stop: a run that clears `stop` as it begins and then reads `cancelled`
    // either sees its cancellation or has its `stop` set again after it cleared it.
    cancelled = runs;
    stop = true;
}

void Decoder::StopRun(QObject* context, std::function<void()> ended)
{
    Q_ASSERT(QThread::currentThread() == control);
    Cancel();
    player->Stop(); // not running, all three conditions woken, queue flushed
    if (!context || !ended)
        return;
    // One check queued now and one on every Ended (emitted after its run's decrement of
    // `pending`): the last run to end is seen by one of them whenever it ends. Both run on the
    // context's thread, so `done` needs no lock; the first that finds no run left calls `ended`.
    struct Watch
    {
        QMetaObject::Connection connection;
        bool done = false;
    };
    auto watch = std::make_shared<Watch>();
    auto check = [self = QPointer<Decoder>(this), watch, ended = std::move(ended)] {
        if (!self || watch->done || self->pending > 0)
            return;
        watch->done = true;
        QObject::disconnect(watch->connection);
        ended();
    };
    watch->connection = connect(this, &Decoder::Ended, context, check, Qt::QueuedConnection);
    QMetaObject::invokeMethod(context, check, Qt::QueuedConnection);
}

void Decoder::START(const Media& media, int resume)
{
    Q_ASSERT(QThread::currentThread() == this);
    // A download that started the file over once the run had read the header (a 500: the
    // server has the lesson in another format now) leaves the run's header length and index
    // wrong. The run then starts again on the new file from where the learner was: the second
    // played last, or the target of a seek made since (back as well as forward), or, when the
    // attempt reached neither, where that attempt began. A seek still pending stays pending
    // and wins over that. Twice at most, so that a server that keeps changing ends with an
    // error rather than a loop.
    restarted = false;
    for (int restarts = 0;; ++restarts) {
        try {
            Run(media, resume);
        } catch (const EX& e) {
            if (e.code == RestartRun && restarts < 2 && !stop) {
                if (position >= 0)
                    resume = position;
                restarted = true;
                CleanUp();
                continue;
            }
            if (!stop)
                emit Error(e.code == RestartRun ? ChangedError : e.code, e.sub, e.text, run);
        }
        break;
    }
    CleanUp();
}

void Decoder::Rethrow()
{
    if (raised) {
        const EX e = *raised;
        raised.reset();
        throw e;
    }
}

void Decoder::Run(const Media& media, int resume)
{
    // A seek the learner asked for just before the file was started over is still theirs: the
    // restarted run makes it on the new file.
    if (!restarted)
        seekRequested = false;
    resumeSeek = -1;
    position = -1;
    afterSeek = false;
    stop = false;
    if (run <= cancelled) { // cancelled while it was starting (see Cancel)
        stop = true;
        return;
    }
    readPos = 0;
    searchIndex = 0;
    frameCount = 0;
    maxPlayable = -1;
    lastSecond = -1;
    duration = -1;
    raised.reset();
    emit Playing(-1, false, run);

    const int variant = settings.low && media.sizes[1] != 0 ? 1 : 0;
    const QString name
        = QString::fromLatin1(media.contentId.toHex()) + (variant ? "L.zarn" : ".zarn");
    file.setFileName(QDir(settings.folder).filePath(name));
    // Unbuffered: the downloader thread writes through the same object, under the file mutex.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw EX(11, file.error());

    downloader->Start(settings.prefix, name, media.sizes[variant], media.hostMasks[variant]);

    // Wait until the header is on disk: the first chunk may be shorter than the header, so
    // wait for the whole header unless the download ended before it.
    while (!downloader->dataReady
           || (downloader->written < CacheFile::MaxHeaderSize && downloader->running
               && downloader->written < media.sizes[variant] + CacheFile::MinHeaderSize)) {
        if (stop || downloader->error)
            throw downloader->Failure(file.error());
        emit Loading(0.0, downloader->Status(), run);
        msleep(50);
    }
    if (downloader->error && downloader->written < CacheFile::MinHeaderSize)
        throw downloader->Failure(file.error());

    {
        std::unique_lock<std::mutex> lock(downloader->mutex);
        if (!file.seek(0))
            throw EX(12, file.error());
        const QByteArray header = file.read(CacheFile::MaxHeaderSize);
        if (header.size() < CacheFile::MinHeaderSize)
            throw EX(12, 99);
        headerVersion = static_cast<unsigned char>(header[0]);
        restartsSeen = downloader->restarts;
    }
    // Also a freshly downloaded header: a version this program does not know has no known
    // header length.
    headerSize = Downloader::HeaderSize(headerVersion);
    if (!headerSize)
        throw EX(581);
    mediaSize = media.sizes[variant];
    fileSize = mediaSize + headerSize;

    if (stop)
        throw EX(0);

    format = avformat_alloc_context();
    if (!format)
        throw EX(600);
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    io = buffer
        ? avio_alloc_context(buffer, IoBufferSize, 0, this, &Decoder::Read, nullptr, &Decoder::Seek)
        : nullptr;
    if (!io) {
        av_free(buffer);
        throw EX(601);
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* zarn = zarn_probe_input(io);
    Rethrow();
    result = avformat_open_input(&format, nullptr, zarn, nullptr);
    Rethrow();
    if (result < 0)
        throw EX(602, result);
    result = avformat_find_stream_info(format, nullptr);
    Rethrow();
    if (result < 0)
        throw EX(603, result);
    duration = static_cast<int>(format->duration / 1000000);

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (stop)
            throw EX(0);
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            PreAud(stream);
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            PreVid(stream);
    }
    if (stop)
        throw EX(0);
    ready = true;
    emit Started(videoCodec ? videoCodec->width : 0, videoCodec ? videoCodec->height : 0, run);

    int playable = DlTimeEmit(run);
    if (restarted) {
        // Started again on a file fetched anew: wait, with the loading ring, until the new
        // file reaches the second the learner was at, and go on from there (near the end
        // too: the learner was playing there), instead of sending the learner back to the
        // start on anything slower than loopback. A seek of the learner's (made before the
        // restart or during this wait) ends the wait and is made instead. A download that
        // fails meanwhile ends the run with its error at once: playing from 0 first would
        // pass for playback the learner never saw.
        restarted = false;
        while (resume > 0 && playable <= resume && !seekRequested && !stop && downloader->running
               && !downloader->error) {
            if (downloader->restarts != restartsSeen)
                throw EX(RestartRun);
            emit Loading(double(playable) / resume, downloader->Status(), run);
            msleep(50);
            playable = DlTimeEmit(run);
        }
        if (stop)
            throw EX(0);
        if (downloader->error)
            throw downloader->Failure(file.error());
        emit Loading(1.0, QString(), run);
        if (resume > 0 && resume < playable && !seekRequested)
            resumeSeek = resume;
    } else if (resume < playable && duration - resume > 30 && resume != 0) {
        resumeSeek = resume;
    }
    if (!stop)
        Loop();
}

void Decoder::Loop()
{
    while (!stop) {
        Seek();
        Commands();
        av_packet_unref(packet);
        result = av_read_frame(format, packet);
        if (raised && stop)
            break;
        Rethrow();
        if (result < 0) {
            if (stop)
                break;
            if (result == AVERROR(EAGAIN))
                continue;
            if (result != AVERROR_EOF)
                throw EX(706, result);
            EndOfFile();
            continue;
        }
        if (audioStream && packet->stream_index == audioStream->index)
            AudioPacket();
        else if (videoStream && packet->stream_index == videoStream->index)
            VideoPacket();
    }
}

void Decoder::Seek()
{
    const bool learner = seekRequested;
    if (!learner && resumeSeek < 0)
        return;
    // The learner's seek wins over the run's own return to where the learner was.
    const int target = learner ? seekTarget.load() : resumeSeek;
    const int flags = learner ? seekFlags.load() : 0;
    resumeSeek = -1;
    // The learner is at the target from now on, also when the run has to start over before
    // a packet of it is played.
    position = qMax(0, target);
    if (!videoCodec) {
        int64_t ts = int64_t(target) * audioTimeBase[1] / audioTimeBase[0];
        ts = qMax<int64_t>(0, qMin<int64_t>(ts, audioStream->duration));
        result = av_seek_frame(format, audioStream->index, ts, AVSEEK_FLAG_ANY);
    } else {
        int64_t ts = int64_t(target) * videoTimeBase[1] / videoTimeBase[0];
        ts = qMax<int64_t>(0, qMin<int64_t>(ts, videoStream->duration));
        result = av_seek_frame(format, videoStream->index, ts, flags);
        avcodec_flush_buffers(videoCodec);
        player->Resync();
    }
    Rethrow();
    if (audioCodec)
        avcodec_flush_buffers(audioCodec);
    avformat_flush(format);
    avio_flush(format->pb);
    format->pb->error = 0; // a read that gave way to this seek left AVERROR(EAGAIN) there
    frameCount = 0;
    if (learner)
        seekRequested = false;
    afterSeek = true;
}

void Decoder::Commands()
{
    // The run's own mode: a GPU-mode graph has no scaler to command.
    if (scaleChanged && videoCodec && !videoGpu) {
        result = avfilter_graph_send_command(videoGraph, "vscale", "w",
                                             QByteArray::number(targetWidth.load()).constData(),
                                             nullptr, 0, 0);
        if (result < 0)
            throw EX(702, result);
        result = avfilter_graph_send_command(videoGraph, "vscale", "h",
                                             QByteArray::number(targetHeight.load()).constData(),
                                             nullptr, 0, 0);
        if (result < 0)
            throw EX(703, result);
        scaleChanged = false;
    }
    if (tempoChanged && audioGraph) {
        result = avfilter_graph_send_command(audioGraph, "atempo", "tempo",
                                             FilterArgs::Number(rate).toLatin1().constData(),
                                             nullptr, 0, 0);
        if (result < 0)
            throw EX(704, result);
    }
    if (volumeChanged && audioGraph) {
        result = avfilter_graph_send_command(
            audioGraph, "avolume", "volume",
            FilterArgs::Number((settings.amplify ? 2 : 1) * gain).toLatin1().constData(), nullptr,
            0, 0);
        if (result < 0)
            throw EX(705, result);
    }
    if (levelChanged && leveller) {
        result = avfilter_graph_send_command(audioGraph, "leveller", "enable", level ? "1" : "0",
                                             nullptr, 0, 0);
        if (result < 0)
            throw EX(717, result);
    }
    tempoChanged = false;
    volumeChanged = false;
    levelChanged = false;
}

void Decoder::AudioPacket()
{
    if (avcodec_send_packet(audioCodec, packet) < 0)
        return;
    if (avcodec_receive_frame(audioCodec, audioFrame) < 0)
        return;
    const int second = static_cast<int>(int64_t(audioTimeBase[0]) * packet->pts / audioTimeBase[1]);
    if (second != lastSecond) {
        lastSecond = second;
        emit Playing(second, afterSeek, run);
        afterSeek = false;
    }
    position = second;
    // audioFrame keeps its reference (KEEP_REF); the next receive replaces it.
    if (av_buffersrc_add_frame_flags(audioIn, audioFrame, SourceFlags) < 0)
        return;
    // The filtered sound carries the lesson's time of the packet that brought it out, in ms
    // (the tempo filter's own times run at the rate): the player tells what is heard by it.
    const int64_t ms = packet->pts == AV_NOPTS_VALUE
        ? AV_NOPTS_VALUE
        : av_rescale(packet->pts, int64_t(audioTimeBase[0]) * 1000, audioTimeBase[1]);
    AVFrame* filtered = av_frame_alloc();
    while (filtered && av_buffersink_get_frame(audioOut, filtered) >= 0) {
        filtered->pts = ms;
        player->Push(filtered); // the player owns it now
        filtered = av_frame_alloc();
    }
    av_frame_free(&filtered);
}

void Decoder::VideoPacket()
{
    if (avcodec_send_packet(videoCodec, packet) < 0)
        return;
    if (avcodec_receive_frame(videoCodec, videoFrame) < 0)
        return;
    const double n = frameCount;
    frameCount += 1;
    const bool present = n == 0 || player->resync
        || (std::fmod(frameCount, rate.load()) < 1 && player->Count() >= 4);
    if (!present)
        return;
    result = av_buffersrc_add_frame_flags(videoIn, videoFrame, SourceFlags);
    if (result < 0)
        throw EX(713, result);
    AVFrame* filtered = av_frame_alloc();
    if (filtered && av_buffersink_get_frame(videoOut, filtered) >= 0)
        player->Push(filtered); // the player owns it now
    else
        av_frame_free(&filtered);
}

void Decoder::EndOfFile()
{
    while (player->Count() > 0 && player->running)
        msleep(50);
    emit Playing(-2, false, run);
    if (!stop && player->running)
        player->Play(false);
    if (!seekRequested && ready) {
        seekTarget = 0;
        if (maxPlayable >= 0) {
            seekFlags = 0;
            seekRequested = true;
            player->Flush();
            return;
        }
    }
    // Nothing to rewind to yet: do not spin on the end of the file.
    msleep(50);
}

void Decoder::CleanUp()
{
    player->Stop();
    // The player thread ends at once once stopped (every wait of it gives way to `running`).
    // Waited for here, so that its last acts (a failed output's stop and error) belong to this
    // run: the next run clears `stop` only after this.
    player->wait();
    ThreadOrder::Receive();
    downloader->stopRequested = true;
    {
        const ThreadOrder post;
        QMetaObject::invokeMethod(downloader, &Downloader::Stop, Qt::QueuedConnection);
    }
    while (downloader->running)
        msleep(100);

    {
        std::unique_lock<std::mutex> lock(downloader->mutex);
        file.close();
    }
    ready = false;
    audioStream = nullptr;
    videoStream = nullptr;
    avcodec_free_context(&audioCodec);
    avfilter_graph_free(&audioGraph);
    avcodec_free_context(&videoCodec);
    avfilter_graph_free(&videoGraph);
    audioIn = audioOut = videoIn = videoOut = nullptr;
    audioIndex = nullptr;
    audioEntries = 0;
    avformat_close_input(&format); // custom I/O: the byte stream stays ours
    avformat_free_context(format);
    format = nullptr;
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    av_packet_unref(packet);
    av_frame_unref(videoFrame);
    av_frame_unref(audioFrame);
    raised.reset();
}

QByteArray Decoder::Option(const char* filter, const char* option) const
{
    for (AVFilterGraph* graph : {audioGraph, videoGraph}) {
        AVFilterContext* context = graph ? avfilter_graph_get_filter(graph, filter) : nullptr;
        uint8_t* value = nullptr;
        if (context && av_opt_get(context, option, AV_OPT_SEARCH_CHILDREN, &value) >= 0) {
            const QByteArray out(reinterpret_cast<const char*>(value));
            av_free(value);
            return out;
        }
    }
    return QByteArray();
}

// ---- byte source ----

int Decoder::Read(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<Decoder*>(opaque);
    try {
        return self->ReadBytes(buffer, size);
    } catch (const EX& e) {
        self->raised = e;
        return AVERROR_EXIT;
    }
}

int Decoder::ReadBytes(uint8_t* buffer, int size)
{
    if (stop)
        throw EX(0);
    if (downloader->written - readPos <= 0x1FFFF) {
        while (player->Count() > 0 && player->running)
            msleep(50);
        if (stop)
            throw EX(0);
        const double base = downloader->written;
        const double want = qMin(double(fileSize) - base,
                                 qMax(0.0, readPos - base) + settings.cacheMiB * 1048576.0);
        while (!seekRequested) {
            const double got = downloader->written - base;
            if (got >= want)
                break;
            if (downloader->error)
                throw downloader->Failure(file.error());
            if (downloader->restarts != restartsSeen)
                throw EX(RestartRun);
            emit Loading(got / want, downloader->Status(), run);
            msleep(50);
            if (stop)
                throw EX(0);
        }
        emit Loading(1.0, QString(), run);
        if (seekRequested)
            return AVERROR(EAGAIN);
    }
    std::unique_lock<std::mutex> lock(downloader->mutex);
    if (downloader->restarts != restartsSeen)
        throw EX(RestartRun);
    if (!file.seek(qint64(readPos) + headerSize))
        throw EX(12, file.error());
    const qint64 got = file.read(reinterpret_cast<char*>(buffer), size);
    if (got < 0)
        throw EX(12, file.error());
    lock.unlock();
    readPos += static_cast<int>(got);
    return got ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t Decoder::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<Decoder*>(opaque);
    if (self->stop) {
        self->raised = EX(0);
        return AVERROR_EXIT;
    }
    if (whence == AVSEEK_SIZE)
        return self->mediaSize;
    self->readPos = static_cast<int>(offset);
    return 0;
}

int Decoder::DlTimeEmit(quint64 number)
{
    int t = -1;
    if (ready) {
        const int written = downloader->written;
        if (written >= fileSize) {
            t = duration;
        } else {
            t = duration;
            const ZarnIndexEntry* index = audioIndex;
            for (int i = qMax(0, searchIndex.load()); index && i < audioEntries; ++i) {
                if (index[i].pos + headerSize < written)
                    continue;
                if (i == 0) {
                    // Not even the first audio packet is on disk: nothing new is playable.
                    t = maxPlayable;
                } else {
                    searchIndex = i - 1;
                    t = static_cast<int>(int64_t(audioTimeBase[0]) * index[i - 1].timestamp
                                         / audioTimeBase[1]);
                }
                break;
            }
        }
    }
    // Both threads scan; maxPlayable only grows and each growth is announced once.
    int old = maxPlayable;
    while (t > old && !maxPlayable.compare_exchange_weak(old, t)) { }
    if (t > old)
        emit Downloading(t, number);
    return maxPlayable;
}

// ---- audio path ----

void Decoder::PreAud(AVStream* stream)
{
    audioStream = stream;
    audioTimeBase[0] = stream->time_base.num;
    audioTimeBase[1] = stream->time_base.den;
    audioEntries = zarn_audio_index(format, &audioIndex);

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw EX(640);
    audioCodec = avcodec_alloc_context3(codec);
    if (!audioCodec)
        throw EX(641);
    audioCodec->thread_count = 1;
    result = avcodec_parameters_to_context(audioCodec, stream->codecpar);
    if (result < 0)
        throw EX(642, result);
    result = avcodec_open2(audioCodec, codec, nullptr);
    if (result < 0)
        throw EX(643, result);

    audioGraph = avfilter_graph_alloc();
    if (!audioGraph)
        throw EX(644);
    audioGraph->nb_threads = 1;

    audioSourceArgs = FilterArgs::AudioSource(audioCodec->sample_rate,
                                              av_get_sample_fmt_name(audioCodec->sample_fmt),
                                              FilterArgs::ChannelMask(audioCodec->ch_layout),
                                              stream->time_base.num, stream->time_base.den);
    audioIn = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("abuffer"), "ain");
    if (!audioIn)
        throw EX(645);
    result = avfilter_init_str(audioIn, audioSourceArgs.toLatin1().constData());
    if (result < 0)
        throw EX(646, result);

    AVFilterContext* tempo
        = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("atempo"), "atempo");
    if (!tempo)
        throw EX(647);
    result = avfilter_init_str(tempo, ("tempo=" + FilterArgs::Number(rate)).toLatin1().constData());
    if (result < 0)
        throw EX(648, result);

    // Loudness: the lesson's measured gain, then a limiter a little under full scale (the
    // gain lifts a quiet lesson's peaks too; the limiter's look-ahead keeps them from
    // clipping). Without a measured gain, the speech leveller when the learner wants it
    // (switched by a graph command while playing). Both come before the learner's volume,
    // which stays the learner's own.
    AVFilterContext* loudness = tempo;
    leveller = false;
    if (lesson.sound.hasGain) {
        AVFilterContext* lift
            = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("volume"), "lgain");
        if (!lift)
            throw EX(660);
        result = avfilter_init_str(
            lift,
            ("volume=" + FilterArgs::Number(lesson.sound.gainDb) + "dB").toLatin1().constData());
        if (result < 0)
            throw EX(661, result);
        AVFilterContext* limit
            = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("alimiter"), "alimit");
        if (!limit)
            throw EX(662);
        // -1 dBFS with automatic levelling off: it only ever lowers peaks.
        result = avfilter_init_str(limit, "limit=0.891:level=0:attack=5:release=50");
        if (result < 0)
            throw EX(663, result);
        if ((result = avfilter_link(tempo, 0, lift, 0)) < 0)
            throw EX(664, result);
        if ((result = avfilter_link(lift, 0, limit, 0)) < 0)
            throw EX(665, result);
        loudness = limit;
    } else {
        AVFilterContext* speech = avfilter_graph_alloc_filter(
            audioGraph, avfilter_get_by_name("speechnorm"), "leveller");
        if (!speech)
            throw EX(666);
        // Half scale peaks, up to 22 dB of lift, slow to rise, both channels alike: lessons
        // recorded far apart come within a few LU of each other without pumping.
        result = avfilter_init_str(speech,
                                   level ? "p=0.5:e=12.5:r=0.0001:l=1:enable=1"
                                         : "p=0.5:e=12.5:r=0.0001:l=1:enable=0");
        if (result < 0)
            throw EX(667, result);
        if ((result = avfilter_link(tempo, 0, speech, 0)) < 0)
            throw EX(668, result);
        loudness = speech;
        leveller = true;
    }
    levelChanged = false;

    AVFilterContext* volume
        = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("volume"), "avolume");
    if (!volume)
        throw EX(649);
    result = avfilter_init_str(
        volume,
        ("volume=" + FilterArgs::Number((settings.amplify ? 2 : 1) * gain)).toLatin1().constData());
    if (result < 0)
        throw EX(650, result);

    // The last device of the realm "default" whose name matches wins; none keeps the default.
    // The settings' first entry names no device, so the list is not asked for then: listing
    // asks every audio back end, and ALSA's reloads its configuration for each device (a
    // noticeable part of opening a lesson).
    QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    const QString wanted = settings.device;
    if (!wanted.isEmpty() && wanted != QLatin1String("Default Output Device")) {
        for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput))
            if (info.realm() == QLatin1String("default") && info.deviceName() == wanted)
                device = info;
    }
    const QAudioFormat output
        = FilterArgs::Output(device.preferredFormat(), audioCodec->ch_layout.nb_channels,
                             settings.sample, settings.sampleRate, settings.mono);

    audioFormatArgs = FilterArgs::AudioFormat(output);
    AVFilterContext* aformat
        = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("aformat"), "aformat");
    if (!aformat)
        throw EX(651);
    result = avfilter_init_str(aformat, audioFormatArgs.toLatin1().constData());
    if (result < 0)
        throw EX(652, result);

    audioOut = avfilter_graph_alloc_filter(audioGraph, avfilter_get_by_name("abuffersink"), "aout");
    if (!audioOut)
        throw EX(653);
    result = avfilter_init_str(audioOut, nullptr);
    if (result < 0)
        throw EX(654, result);

    if ((result = avfilter_link(audioIn, 0, tempo, 0)) < 0)
        throw EX(655, result);
    if ((result = avfilter_link(loudness, 0, volume, 0)) < 0)
        throw EX(656, result);
    if ((result = avfilter_link(volume, 0, aformat, 0)) < 0)
        throw EX(657, result);
    if ((result = avfilter_link(aformat, 0, audioOut, 0)) < 0)
        throw EX(658, result);
    if ((result = avfilter_graph_config(audioGraph, nullptr)) < 0)
        throw EX(659, result);

    // The previous run's player thread must be gone before its device and format change
    // (the clean-up waited for it already).
    player->wait();
    ThreadOrder::Receive();
    Q_ASSERT(!player->isRunning());
    player->runNumber = run; // taken once: every signal of the thread carries this run's number
    player->audioDevice = device.deviceName() == wanted ? wanted : QString();
    player->audioFormat = output;
    player->running = true;
    // A run started again on a file fetched anew keeps the pause it was under: the window
    // resumes the lesson only when nothing holds it paused (its Playing(-1) handler).
    if (!restarted)
        player->playing = true;
    player->start(QThread::TimeCriticalPriority);
}

// ---- video path ----

void Decoder::PreVid(AVStream* stream)
{
    videoStream = stream;
    videoTimeBase[0] = stream->time_base.num;
    videoTimeBase[1] = stream->time_base.den;
    const bool gpu = settings.gpu;
    videoGpu = gpu; // the graph is built for this mode

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw EX(610);
    videoCodec = avcodec_alloc_context3(codec);
    if (!videoCodec)
        throw EX(611);
    result = avcodec_parameters_to_context(videoCodec, stream->codecpar);
    if (result < 0)
        throw EX(612, result);
    videoCodec->thread_count = 1;
    videoCodec->thread_type = FF_THREAD_FRAME;
    result = avcodec_open2(videoCodec, codec, nullptr);
    if (result < 0)
        throw EX(613, result);

    videoGraph = avfilter_graph_alloc();
    if (!videoGraph)
        throw EX(614);
    videoGraph->thread_type = AVFILTER_THREAD_SLICE;
    videoGraph->nb_threads = gpu ? 1 : 4;

    // An unknown sample aspect ratio (0/1) means square pixels.
    AVRational sar = videoCodec->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational {1, 1};
    videoSourceArgs
        = FilterArgs::VideoSource(videoCodec->width, videoCodec->height, videoCodec->pix_fmt,
                                  sar.num, sar.den, stream->time_base.num, stream->time_base.den);
    videoIn = avfilter_graph_alloc_filter(videoGraph, avfilter_get_by_name("buffer"), "vin");
    if (!videoIn)
        throw EX(615);
    result = avfilter_init_str(videoIn, videoSourceArgs.toLatin1().constData());
    if (result < 0)
        throw EX(616, result);

    videoOut = avfilter_graph_alloc_filter(videoGraph, avfilter_get_by_name("buffersink"), "vout");
    if (!videoOut)
        throw EX(623);
    result = avfilter_init_str(videoOut, nullptr);
    if (result < 0)
        throw EX(624, result);

    if (gpu) {
        videoScaleArgs.clear();
        if ((result = avfilter_link(videoIn, 0, videoOut, 0)) < 0)
            throw EX(631, result);
    } else {
        AVFilterContext* scale
            = avfilter_graph_alloc_filter(videoGraph, avfilter_get_by_name("scale"), "vscale");
        if (!scale)
            throw EX(625);
        scale->thread_type = AVFILTER_THREAD_SLICE;
        videoScaleArgs = FilterArgs::VideoScale(targetWidth, targetHeight, settings.quality);
        result = avfilter_init_str(scale, videoScaleArgs.toLatin1().constData());
        if (result < 0)
            throw EX(626, result);
        AVFilterContext* rgb
            = avfilter_graph_alloc_filter(videoGraph, avfilter_get_by_name("format"), "vformat");
        if (!rgb)
            throw EX(716);
        result = avfilter_init_str(rgb, "pix_fmts=rgb32");
        if (result < 0)
            throw EX(627, result);
        if ((result = avfilter_link(videoIn, 0, scale, 0)) < 0)
            throw EX(628, result);
        if ((result = avfilter_link(scale, 0, rgb, 0)) < 0)
            throw EX(629, result);
        if ((result = avfilter_link(rgb, 0, videoOut, 0)) < 0)
            throw EX(630, result);
    }
    if ((result = avfilter_graph_config(videoGraph, nullptr)) < 0)
        throw EX(632, result);
}
