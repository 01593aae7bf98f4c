// The decoder: plays one lesson per run from its cache file while the downloader fills it.
//
// Threads: the object lives on its own thread (an event loop; time-critical priority); each
// lesson is one queued run of START. The main window controls a run only through Start and
// StopRun, by writing the control fields below and raising their flags, which the run polls
// between packets, and through the player's Play and Flush; the run reports back only
// through the eight signals below, emitted on the engine's threads (the window receives them
// queued). The player (Player) and the downloader (Downloader) are owned by the decoder and run
// on their own threads. docs/threads.md puts every thread, lock and hand-over on one page.
//
// Errors inside a run are EX values, caught once at the run's outer level. An EX raised inside
// a byte-source callback must not unwind through FFmpeg's C code: the callback records it and
// returns AVERROR_EXIT, and the run raises it again when the library call returns.
#pragma once

#include "EX.h"
#include "Media.h"
#include "RunSettings.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

extern "C" {
#include <libavutil/frame.h> // AVFrame travels in a queued signal: Qt needs the whole type
struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFilterGraph;
struct AVFilterContext;
struct AVPacket;
struct AVIOContext;
struct AVInputFormat;
struct ZarnIndexEntry;
}

class Player;
class Downloader;

class Decoder : public QThread
{
    Q_OBJECT

public:
    // Creates the player and the downloader and starts the decoder and downloader threads.
    Decoder();
    // Stops any run, ends the decoder and downloader threads and waits for them.
    ~Decoder() override;

    // Main thread: queues a run of `media` from `resume` seconds with `settings` and returns its
    // number. The run plays its own copies of `media` and `settings`, so the caller's objects
    // may go or change at any time. Every
    // signal of the run carries this number last: a receiver drops those of a run it no
    // longer waits for (a queued signal of a stopped run can arrive after the next Start).
    quint64 Start(const Media& media, int resume, const RunSettings& settings);

    // Main thread: stops the run under way and every run queued so far (a queued run would
    // otherwise start playing once the decoder thread reaches it, with nobody waiting for it).
    // Only raises the flags: the player keeps its queue (StopRun stops both).
    void Cancel();

    // Main thread: the one call that stops playing. Cancels the run under way and every run
    // queued (Cancel) and stops the player (not running, its waits woken, its queue freed), then
    // returns at once: the run ends on its own thread. When `ended` is given it is called once,
    // on `context`'s thread, when no run is queued or under way any more (`pending` 0, seen on
    // Ended; soon after the call when none was), and dropped when `context` or the decoder is
    // gone first.
    void StopRun(QObject* context = nullptr, std::function<void()> ended = {});

    // The run itself, on the decoder thread.
    void START(const Media& media, int resume);

    // Byte source callbacks given to FFmpeg (opaque = the decoder); decoder thread.
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    // Playable time in whole seconds; emits Downloading, labelled `number`, when it grows.
    // Decoder or downloader thread, each passing the run it works for (the downloader the one
    // it was started for, never the decoder's current number); changes only searchIndex and
    // maxPlayable.
    int DlTimeEmit(quint64 number);

    // Audio and video paths, built once per run on the decoder thread.
    void PreAud(AVStream* stream);
    void PreVid(AVStream* stream);

    // Arguments of the filters, kept after the graphs are built (for `quillon play -v` and
    // tests). Decoder thread while a run opens; read by others once `ready` is set.
    QString audioSourceArgs, audioFormatArgs, videoSourceArgs, videoScaleArgs;

    // The current value of an option of a filter of the running graphs ("atempo", "tempo"),
    // empty when there is no such filter. For tools and tests; any thread while a run plays.
    QByteArray Option(const char* filter, const char* option) const;

    Player* player;
    Downloader* downloader;

    // Control fields: written by the main window, polled by the run. The run writes some too:
    // it clears the flags it has acted on, its rewind at the end of the lesson writes the three
    // seek fields, and it clears `stop` as it begins; the player thread raises `stop` when the
    // sound output is lost for good.
    std::atomic<double> rate {1.0};
    std::atomic<double> gain {1.0};
    std::atomic<bool> stop {true};
    std::atomic<bool> scaleChanged {false};
    std::atomic<bool> tempoChanged {false};
    std::atomic<bool> volumeChanged {false};
    // "Even out loudness": the speech leveller of a lesson without a measured gain plays while
    // this is set; a change is taken at the next packet (levelChanged) by a graph command.
    std::atomic<bool> level {false};
    std::atomic<bool> levelChanged {false};
    std::atomic<bool> seekRequested {false};
    std::atomic<int> seekTarget {0};
    std::atomic<int> seekFlags {0}; // 0 nearest, 1 backward, 16 forward
    std::atomic<int> targetWidth {0};
    std::atomic<int> targetHeight {0};

    // Run state: written by the run (maxPlayable and searchIndex also by the downloader thread,
    // through DlTimeEmit), read by the window and the downloader thread.
    double frameCount = 0; // decoder thread
    std::atomic<bool> afterSeek {false};
    std::atomic<bool> ready {false};
    std::atomic<int> duration {-1};
    std::atomic<int> maxPlayable {-1};
    int headerVersion = 3; // decoder thread
    std::atomic<int> fileSize {0}; // mediaSize + headerSize
    std::atomic<int> mediaSize {0};
    int readPos = 0; // decoder thread
    int headerSize = 0; // set by the run before `ready`; read by DlTimeEmit while `ready`
    int restartsSeen = 0; // decoder thread: downloader->restarts when the header was read
    int audioTimeBase[2] = {1, 1}; // num, den; set before `ready`
    std::atomic<int> searchIndex {0};
    int audioEntries = 0; // set before `ready`
    int videoTimeBase[2] = {1, 1};
    // Runs queued or under way. Decremented once a run has ended: its downloader has stopped
    // writing, its player thread has ended and its cache file is closed (then Ended follows).
    std::atomic<int> pending {0};
    // Number of the run under way (0 before the first): written by the decoder thread when a
    // run begins. The decoder thread labels its signals with it; the player and the downloader
    // take their own copy on the decoder thread when their part of the run starts
    // (Player::runNumber, Downloader::runNumber) and never read this one.
    std::atomic<quint64> run {0};
    // Runs numbered up to this one are cancelled (Cancel); written by the main thread.
    std::atomic<quint64> cancelled {0};
    // Decoder thread only: the run's own copies of its lesson and of the settings it plays with,
    // set when the run begins (a slot connected directly to a signal the run emits may read
    // them there).
    Media lesson;
    RunSettings settings;

    // Thrown inside a run when the download started the file over after the run had read its
    // header: the run starts again on the new file (never reported).
    static constexpr int RestartRun = -1;
    // Reported when the file was started over a third time during one run: the server keeps
    // changing the lesson (a local code, apart from the content server's statuses).
    static constexpr int ChangedError = 15;
    // Notice: the chosen audio output went away during the run; the sound plays on the
    // default output now.
    static constexpr int SoundMoved = 1;

    QFile file; // the cache file; every positioning plus read or write under downloader->mutex

signals:
    // Each carries the number of the run that emitted it (see Start).
    void Started(int width, int height, quint64 run);
    void Downloading(int seconds, quint64 run);
    void Loading(double progress, QString text, quint64 run);
    void Playing(int seconds, bool afterSeek, quint64 run);
    void Paint(AVFrame* frame, quint64 run); // the receiver owns the frame, stale run or not
    void Error(int code, int sub, QString text, quint64 run);
    // Something the learner should know of that does not stop the run (SoundMoved).
    void Notice(int code, quint64 run);
    // The run has ended (also one cancelled before it began): its downloader no longer writes
    // the lesson's cache file, which is closed. Emitted after `pending` went down, so a
    // receiver that finds `pending` at 0 knows that no run touches a cache file.
    void Ended(quint64 run);

private:
    void Run(const Media& media, int resume);
    void Loop();
    void CleanUp();
    void Seek();
    void Commands();
    void AudioPacket();
    void VideoPacket();
    void EndOfFile();
    // Raises the EX that a callback recorded during the last library call, if any.
    void Rethrow();
    int ReadBytes(uint8_t* buffer, int size);

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVStream* audioStream = nullptr;
    AVStream* videoStream = nullptr;
    AVFilterGraph* audioGraph = nullptr;
    AVFilterGraph* videoGraph = nullptr;
    AVFilterContext* videoIn = nullptr;
    AVFilterContext* videoOut = nullptr;
    AVFilterContext* audioIn = nullptr;
    AVFilterContext* audioOut = nullptr;
    AVPacket* packet; // reused for every read; decoder thread
    AVFrame* videoFrame; // reused decoder output; decoder thread
    AVFrame* audioFrame;
    int lastSecond = -1;
    // Decoder thread: the second the learner is at in this Run: the last second played, or the
    // target of a seek made since; -1 before either. A restarted run goes on from here.
    int position = -1;
    // Decoder thread: the run's own seek back to where the learner was (the resume second, or
    // the position before a restart), -1 when none is due. Kept apart from the learner's
    // seekTarget, so that a seek the learner makes meanwhile is never overwritten: it wins.
    int resumeSeek = -1;
    bool videoGpu = false; // decoder thread: the GPU mode the run's video graph was built for
    bool leveller = false; // decoder thread: the run's audio graph holds the speech leveller
    bool restarted = false; // decoder thread: this Run starts again on a file fetched anew
    // The demuxer's audio index (audioEntries long), read by DlTimeEmit on both threads; set
    // before `ready`, cleared after the downloader has stopped.
    const ZarnIndexEntry* audioIndex = nullptr;
    std::optional<EX> raised; // recorded by a callback, raised after the library call
    // Decoder thread: the result of the run's most recent FFmpeg call; failures report it as
    // their sub-code.
    int result = 0;
    quint64 runs = 0; // main thread: the number of the last run queued
    QThread* const control; // the thread that made the decoder and controls its runs (main)
};

Q_DECLARE_METATYPE(AVFrame*)
