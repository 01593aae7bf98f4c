// Plays a lesson through the real engine (Decoder, Player, Downloader on their own threads)
// into the software video surface (MVideoC) of a 900x600 window, as the player does, and prints
// what the engine benchmark (scripts/bench-engine) measures:
//
//   first-frame MS      from Decoder::Start to the first frame painted into the surface
//   seek-frame MS       from the seek request to the first frame of the new position painted
//   downloaded BYTES MS from Decoder::Start until the downloader has written the whole file
//   first-bytes MS      from Decoder::Start until the first bytes are written
//   downloaded-cpu S    CPU time of the process from Decoder::Start until then
//   thread NAME S       with --until-downloaded: CPU time of each thread at that moment
//   cpu S / media S / maxrss KB   at the end (getrusage of the whole process)
//   caption-draws N     with --captions FILE: how often the overlay drew a cue's image
//
//   bench_play_window [--seek AT:TO] [--until-downloaded [--paused]] [--seconds N]
//                     [--server TEMPLATE --prefix /LID/ACCESS/CID/ --size BYTES]
//                     [--captions FILE.vtt|off]
//                     FOLDER LESSON
//
// Without --seconds, --seek or --until-downloaded it plays to the end of the lesson. Sound goes
// to the default output device. A seek is requested like the window does (flags 0: the nearest
// key frame), once the run has played AT media seconds; its first frame is the first painted
// frame whose time is more than 5 seconds past AT. --paused pauses playback as the window's
// pause button does (Player::Play(false)) as soon as the run has started (its first picture
// size is known), so that the download runs with the run open and nothing playing.
// --captions puts the player area's caption overlay (MCaption, the settings' default style)
// over the surface and, as the window does, gives it each painted frame's time; with a file it
// shows that WebVTT's cues, with "off" it has no track (the window with captions off).
#include "ProcessTimes.h"
#include "base/Configs.h"
#include "captions/CueTimeline.h"
#include "captions/WebVtt.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/Player.h"
#include "player/MCaption.h"
#include "widgets/MVideo.h"
#include "widgets/MVideoC.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

extern "C" {
#include <libavutil/frame.h>
}

int main(int argc, char** argv)
{
    MVideo::WithoutOpenGL(); // the software surface, as the player with its default settings
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString server, prefix = QStringLiteral("/"), captionFile;
    int size = 0, seekAt = -1, seekTo = 0;
    double seconds = 0;
    bool untilDownloaded = false, paused = false;
    QStringList pos;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--server")) {
            server = next, ++i;
        } else if (a == QLatin1String("--prefix")) {
            prefix = next, ++i;
        } else if (a == QLatin1String("--size")) {
            size = next.toInt(), ++i;
        } else if (a == QLatin1String("--seconds")) {
            seconds = next.toDouble(), ++i;
        } else if (a == QLatin1String("--seek")) {
            seekAt = next.section(':', 0, 0).toInt();
            seekTo = next.section(':', 1, 1).toInt();
            ++i;
        } else if (a == QLatin1String("--until-downloaded")) {
            untilDownloaded = true;
        } else if (a == QLatin1String("--captions")) {
            captionFile = next, ++i;
        } else if (a == QLatin1String("--paused")) {
            paused = true;
        } else {
            pos << a;
        }
    }
    const QByteArray id = QByteArray::fromHex(pos.value(1).toLatin1());
    if (pos.size() != 2 || id.size() != 12) {
        std::fprintf(stderr, "usage: bench_play_window [options] FOLDER LESSON (see the source)\n");
        return 2;
    }

    static Configs configs; // defaults: software surface, high quality, the default device
    CONFS = &configs;

    Media media;
    media.contentId = id;
    media.hostMasks[0] = media.hostMasks[1] = 1;
    const QString file = pos[0] + "/" + QString::fromLatin1(id.toHex()) + ".zarn";
    if (size) {
        media.sizes[0] = size;
    } else {
        QFile f(file);
        char version = 0;
        if (!f.open(QIODevice::ReadOnly) || f.read(&version, 1) != 1
            || !Downloader::HeaderSize(version)) {
            std::fprintf(stderr, "bench_play_window: no complete lesson file %s\n",
                         qPrintable(file));
            return 2;
        }
        media.sizes[0] = int(f.size()) - Downloader::HeaderSize(version);
    }

    // The window: a black 900x600 player area with the surface placed as the player area
    // places it (the picture fitted, centred).
    QWidget window;
    window.setFixedSize(900, 600);
    window.setStyleSheet(QStringLiteral("background: black"));
    MVideoC* surface = new MVideoC(&window);
    surface->Size(QPoint(0, 0), window.size());
    MCaption* captions = nullptr;
    if (!captionFile.isEmpty()) {
        // The overlay spans the player area over the surface, as in the window.
        captions = new MCaption(&window);
        captions->resize(window.size());
        captions->raise();
        if (captionFile != QLatin1String("off")) {
            QFile vtt(captionFile);
            const QList<Cue> cues
                = vtt.open(QIODevice::ReadOnly) ? WebVtt::Read(vtt.readAll()) : QList<Cue>();
            if (cues.isEmpty()) {
                std::fprintf(stderr, "bench_play_window: no cues in %s\n", qPrintable(captionFile));
                return 2;
            }
            captions->SetTracks({CueTimeline(cues)});
        }
    }
    window.show();
    for (int i = 0; i < 20; ++i) // let the window map before the clock starts
        app.processEvents(QEventLoop::AllEvents, 10);

    auto* decoder = new Decoder;
    decoder->downloader->hostTemplate = server;
    decoder->targetWidth = 900;
    decoder->targetHeight = 600;
    if (untilDownloaded) {
        // The player builds its engine with the window, long before the first lesson: the
        // downloader's thread and its network manager are up when a download starts.
        QThread::msleep(300);
        app.processEvents();
    }

    QElapsedTimer clock;
    double firstFrame = -1, seekRequest = -1, seekFrame = -1, downloaded = -1, firstBytes = -1;
    int paints = 0, played = 0;
    bool stopping = false;
    double cpuAtStart = 0, downloadedCpu = -1;
    QString threads;

    auto finish = [&] {
        if (stopping)
            return;
        stopping = true;
        decoder->StopRun(&app, [] { QApplication::quit(); });
    };
    auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };

    QObject::connect(decoder, &Decoder::Started, &app, [&](int w, int h) {
        if (w > 0 && h > 0) {
            const int fw = int(std::lround(600.0 * w / h));
            const int fh = int(std::lround(double(h) * 900 / w));
            if (600 < fh)
                surface->Size(QPoint((900 - fw) / 2, 0), QSize(fw, 600));
            else
                surface->Size(QPoint(0, (600 - fh) / 2), QSize(900, fh));
        }
        surface->Show(w, h);
        if (paused)
            decoder->player->Play(false); // the window's pause
    });
    QObject::connect(decoder, &Decoder::Playing, &app, [&](int s, bool) {
        if (s == -2) {
            if (seekAt < 0 && !untilDownloaded && seconds <= 0)
                finish();
            return;
        }
        played = std::max(played, s);
        if (seekAt >= 0 && seekRequest < 0 && s >= seekAt && decoder->ready
            && seekTo <= decoder->maxPlayable) {
            seekRequest = ms();
            decoder->seekTarget = seekTo;
            decoder->seekFlags = 0;
            decoder->seekRequested = true;
            decoder->player->Flush();
        }
    });
    QObject::connect(decoder, &Decoder::Paint, &app, [&](AVFrame* frame) {
        const int64_t pts
            = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        const double t = double(pts) * decoder->videoTimeBase[0] / decoder->videoTimeBase[1];
        surface->Paint(frame); // the surface owns it now; repaints at once
        if (captions && pts != AV_NOPTS_VALUE && decoder->videoTimeBase[1] > 0)
            captions->Position(pts * 1000 * decoder->videoTimeBase[0] / decoder->videoTimeBase[1]);
        ++paints;
        if (firstFrame < 0)
            firstFrame = ms();
        if (seekRequest >= 0 && seekFrame < 0 && t > seekAt + 5) {
            seekFrame = ms() - seekRequest;
            finish();
        }
    });
    QObject::connect(decoder, &Decoder::Error, &app, [&](int code, int sub, const QString& text) {
        std::fprintf(stderr, "Error %d %d %s\n", code, sub, qPrintable(text));
        finish();
    });
    QTimer watch;
    if (untilDownloaded) {
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            const int whole = decoder->fileSize;
            if (firstBytes < 0 && decoder->downloader->written > 0)
                firstBytes = ms();
            if (downloaded < 0 && whole > 0 && decoder->downloader->written >= whole) {
                downloaded = ms();
                downloadedCpu = ProcessTimes::CpuSeconds() - cpuAtStart;
                threads = ProcessTimes::ThreadTimes();
                finish();
            }
        });
        watch.start(1);
    }
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &app, finish);

    cpuAtStart = ProcessTimes::CpuSeconds();
    clock.start();
    RunSettings settings; // defaults: software surface, high quality, the default device
    settings.folder = pos[0];
    settings.prefix = prefix;
    decoder->Start(media, 0, settings);
    app.exec();
    const double wall = ms() / 1000;
    const double cpu = ProcessTimes::CpuSeconds();
    delete decoder;

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    if (firstFrame >= 0)
        std::printf("first-frame %.1f\n", firstFrame);
    if (seekFrame >= 0)
        std::printf("seek-frame %.1f\n", seekFrame);
    if (downloaded >= 0)
        std::printf("downloaded %lld %.1f\nfirst-bytes %.1f\ndownloaded-cpu %.3f\n%s",
                    static_cast<long long>(QFile(file).size()), downloaded, firstBytes,
                    downloadedCpu, qPrintable(threads));
    if (captions)
        std::printf("caption-draws %d\n", captions->Draws());
    std::printf("paints %d\nplayed %d\nwall %.2f\ncpu %.3f\ncpu-playing %.3f\nmaxrss %ld\n", paints,
                played, wall, cpu, cpu - cpuAtStart, usage.ru_maxrss);
    return 0;
}
