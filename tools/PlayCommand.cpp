// `quillon play`: plays a lesson through the real engine (Decoder, Player, Downloader on their
// own threads) without a window. Audio goes to the default output device; video frames are
// counted and, on request, hashed instead of drawn. Every engine signal becomes one line on
// standard output; the exit code is 1 after an Error, 2 for bad arguments, 0 otherwise.
#include "Command.h"

#include "captions/CaptionTrack.h"
#include "captions/WebVtt.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/FreeSpace.h"
#include "media/LessonSound.h"
#include "media/Player.h"
#include "media/SilenceSkip.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// md5 of the visible bytes of every plane (line padding excluded).
QByteArray FrameHash(const AVFrame* frame)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes && desc; ++p) {
        // The bytes that hold pixels in one row of this plane; linesize is only the step from row
        // to row and may be larger.
        const int bytes = av_image_get_linesize(format, frame->width, p);
        // Planes 1 and 2 may have fewer rows, rounded up: a 4:2:0 picture 601 rows high has 301
        // chroma rows. For formats without vertical subsampling the shift is 0.
        const int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h)
                                            : frame->height;
        for (int y = 0; y < rows; ++y)
            md5.addData(reinterpret_cast<const char*>(frame->data[p] + y * frame->linesize[p]),
                        bytes);
    }
    return md5.result().toHex();
}

// The course document in the lesson's folder (course.json, the publisher's and the served
// folder's); empty when there is none or it is no JSON object.
QJsonObject CourseDocument(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("course.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The lesson's caption track of language `lang` (empty: its first) from the course document
// in its folder (course.json, the publisher's and the served folder's), read from the folder's
// "cap/". False with `error` when the folder has no document, the lesson no such track, or the
// file no good cue.
bool LoadCaptions(const QJsonObject& document, const QString& folder, const QByteArray& mid,
                  const QString& lang, CueTimeline* timeline, QString* error)
{
    if (document.isEmpty()) {
        *error = QStringLiteral("no course.json in the lesson's folder");
        return false;
    }
    const QList<CaptionTrack> tracks
        = CaptionTrack::OfLesson(document.value(QLatin1String("items")).toArray(), mid);
    // The first match decides: its Load result is returned, and a later track of the same language
    // is not tried when it fails.
    for (const CaptionTrack& track : tracks)
        if (lang.isEmpty() || track.lang == lang)
            return track.Load(QDir(folder), -1, timeline, error);
    *error = lang.isEmpty() ? QStringLiteral("the lesson has no caption track")
                            : QStringLiteral("the lesson has no caption track \"%1\"").arg(lang);
    return false;
}

// One scripted step from --seek, --rate-at or --pause-at. RunPlay collects them before the start,
// and the Playing handler carries each out at most once.
struct Action
{
    // Compared with "at or past", so a step whose second is jumped over still runs at the next
    // reported second.
    int at; // media second that triggers it
    int kind; // 0 seek, 1 rate, 2 pause for `value` ms
    // The target second for a seek, the new rate for a rate change, milliseconds for a pause.
    double value;
    // Handed to the decoder with a seek; 0 for the other kinds.
    int flags;
    bool done = false;
};

// Sets up settings, media and script from the options, connects the engine's signals to lambdas
// that print, then runs the event loop until finish() has stopped the decoder. The lambdas use
// qApp as their context, so signals raised on engine threads are queued to this thread, and the
// locals they capture by reference (paints, stopping, exitCode) need no lock. Those locals stay
// alive because exec() returns before this function does.
int RunPlay(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Play a lesson through the media engine."));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("course folder"));
    parser.addPositionalArgument(QStringLiteral("lesson"),
                                 QStringLiteral("content identifier, 24 hex digits"));
    // An entry with a value name takes an argument, one without is a switch. A fourth text is the
    // default, which value() returns even when the option is absent; where absence matters, the
    // code below asks isSet().
    const QList<QCommandLineOption> options = {
        {QStringLiteral("size"), QStringLiteral("media size in bytes (default: the complete file)"),
         QStringLiteral("bytes")},
        {QStringLiteral("low-size"), QStringLiteral("media size of the low-complexity file"),
         QStringLiteral("bytes")},
        {QStringLiteral("hosts"), QStringLiteral("content host mask (default 1)"),
         QStringLiteral("mask"), QStringLiteral("1")},
        {QStringLiteral("server"), QStringLiteral("content host template, %1 = host number"),
         QStringLiteral("template")},
        {QStringLiteral("prefix"), QStringLiteral("course location: /lid/access/cid/"),
         QStringLiteral("path"), QStringLiteral("/")},
        {QStringLiteral("start"), QStringLiteral("resume second"), QStringLiteral("s"),
         QStringLiteral("0")},
        {QStringLiteral("rate"), QStringLiteral("playback rate"), QStringLiteral("r"),
         QStringLiteral("1")},
        {QStringLiteral("gain"), QStringLiteral("volume 0..1"), QStringLiteral("g"),
         QStringLiteral("1")},
        {QStringLiteral("seek"), QStringLiteral("at media second AT seek to TO (flags 0, 1, 16)"),
         QStringLiteral("AT:TO[:FLAGS]")},
        {QStringLiteral("rate-at"), QStringLiteral("at media second AT set the rate"),
         QStringLiteral("AT:RATE")},
        {QStringLiteral("pause-at"), QStringLiteral("at media second AT pause for MS"),
         QStringLiteral("AT:MS")},
        {QStringLiteral("vgpu"), QStringLiteral("frames for the OpenGL surface (no scaling)")},
        {QStringLiteral("vquality"), QStringLiteral("1 high, 2 medium, 3 low"), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("vlow"), QStringLiteral("play the low-complexity file")},
        {QStringLiteral("pcache"), QStringLiteral("network buffer in MiB"), QStringLiteral("n"),
         QStringLiteral("2")},
        {QStringLiteral("amp"), QStringLiteral("amplify audio")},
        {QStringLiteral("mono"), QStringLiteral("mono audio")},
        {QStringLiteral("asample"), QStringLiteral("Auto, Float, Int16, Int32, UInt8"),
         QStringLiteral("type"), QStringLiteral("Auto")},
        {QStringLiteral("arate"), QStringLiteral("output sample rate, 0 automatic"),
         QStringLiteral("hz"), QStringLiteral("0")},
        {QStringLiteral("device"), QStringLiteral("audio output device name"),
         QStringLiteral("name")},
        {QStringLiteral("target"), QStringLiteral("video output size"), QStringLiteral("WxH"),
         QStringLiteral("900x600")},
        {QStringLiteral("seconds"), QStringLiteral("stop after N seconds of wall time"),
         QStringLiteral("n")},
        {QStringLiteral("hash"), QStringLiteral("print an md5 of every painted frame")},
        {QStringLiteral("free"), QStringLiteral("report this many free bytes on the volume"),
         QStringLiteral("bytes")},
        {QStringLiteral("quiet"), QStringLiteral("no Loading and Paint lines")},
        {QStringLiteral("captions"),
         QStringLiteral("the caption track whose cues are printed (Caption lines) as they begin "
                        "to show; default: the lesson's first, when course.json in FOLDER has "
                        "one"),
         QStringLiteral("lang")},

        {QStringLiteral("level"),
         QStringLiteral("even out loudness: the speech leveller for a lesson whose course.json "
                        "item has no measured gain")},
        {QStringLiteral("skip-silences"),
         QStringLiteral("jump over the silences course.json lists for the lesson (a Skip line "
                        "each)")},
        {QStringLiteral("args"), QStringLiteral("print the filter arguments after Started")},
        {QStringLiteral("sound-wait"),
         QStringLiteral("wait this long for a lost audio output before error 4 (default 30000)"),
         QStringLiteral("ms"), QStringLiteral("30000")},
    };
    parser.addOptions(options);
    parser.addHelpOption();
    // parse() takes the first string as the program name, hence the one put in front. Unlike
    // process(), it does not end the program, so errors and --help can be turned into exit codes
    // here.
    if (!parser.parse(QStringList {QStringLiteral("quillon play")} + args)) {
        QTextStream(stderr) << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList pos = parser.positionalArguments();
    // value(1) is empty when the argument is missing, so this is safe before the count is checked.
    // fromHex skips characters that are not hex digits; 24 digits give the 12 bytes required
    // below.
    const QByteArray id = QByteArray::fromHex(pos.value(1).toLatin1());
    if (pos.size() != 2 || id.size() != 12) {
        QTextStream(stderr) << "quillon play: need FOLDER and a 24-digit lesson identifier\n";
        return 2;
    }
    auto value = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };

    // What the run plays with, from the options (no configuration record, no database).
    RunSettings settings;
    settings.folder = pos[0];
    settings.prefix = value("prefix");
    settings.gpu = parser.isSet(QStringLiteral("vgpu"));
    settings.low = parser.isSet(QStringLiteral("vlow"));
    // Text that is no number reads as 0 and is raised to 1; 7 becomes 3. The cache size below is
    // bounded the same way, to 1..100.
    settings.quality = qBound(1, value("vquality").toInt(), 3);
    settings.cacheMiB = qBound(1, value("pcache").toInt(), 100);
    settings.amplify = parser.isSet(QStringLiteral("amp"));
    settings.mono = parser.isSet(QStringLiteral("mono"));
    settings.sample = value("asample");
    settings.sampleRate = value("arate").toInt();
    // Set only on request, so that otherwise the default of RunSettings stays.
    if (parser.isSet(QStringLiteral("device")))
        settings.device = value("device");

    // Holds the made-up free space figure for the whole run, as Install is given only a plain
    // pointer to it.
    std::unique_ptr<FreeSpace::Fixed> full;
    if (parser.isSet(QStringLiteral("free"))) {
        full = std::make_unique<FreeSpace::Fixed>(value("free").toLongLong());
        FreeSpace::Install(full.get());
    }

    Media media;
    media.contentId = id;
    const QString folder = pos[0];
    // The low-complexity file is looked at only with both --vlow and --low-size.
    const bool low = settings.low && parser.isSet(QStringLiteral("low-size"));
    const QString file
        = folder + "/" + QString::fromLatin1(id.toHex()) + (low ? "L.zarn" : ".zarn");
    if (parser.isSet(QStringLiteral("size"))) {
        media.sizes[0] = value("size").toInt();
    } else {
        // The file is complete: its size minus the header of its version.
        QFile f(file);
        char version = 0;
        // The first byte of the file is its version and tells how long the header is. A file that
        // cannot be opened, is empty or has a version with header size 0 ends the run here.
        if (!f.open(QIODevice::ReadOnly) || f.read(&version, 1) != 1
            || !Downloader::HeaderSize(version)) {
            QTextStream(stderr) << "quillon play: no complete lesson file " << file
                                << " (give --size to stream it)\n";
            return 2;
        }
        // The media size leaves the header out, so it is less than the size on disk.
        media.sizes[0] = static_cast<int>(f.size()) - Downloader::HeaderSize(version);
    }
    media.sizes[1] = low ? value("low-size").toInt() : 0;
    if (low && !parser.isSet(QStringLiteral("size")))
        std::swap(media.sizes[0], media.sizes[1]);
    // Both files of the lesson use the same hosts.
    media.hostMasks[0] = media.hostMasks[1] = value("hosts").toInt();

    // Filled with all seeks, then all rate changes, then all pauses. Steps due at the same second
    // run in that order, whatever their order on the command line.
    QList<Action> actions;
    for (const QString& s : parser.values(QStringLiteral("seek"))) {
        // "90:300:16" becomes at 90, target 300, flags 16. Parts left out read as 0, so "90:300"
        // has flags 0 and "90" alone seeks back to second 0.
        const QStringList p = s.split(':');
        actions.append({p.value(0).toInt(), 0, p.value(1).toDouble(), p.value(2).toInt()});
    }
    for (const QString& s : parser.values(QStringLiteral("rate-at"))) {
        const QStringList p = s.split(':');
        actions.append({p.value(0).toInt(), 1, p.value(1).toDouble(), 0});
    }
    for (const QString& s : parser.values(QStringLiteral("pause-at"))) {
        // "10:500" pauses at second 10 for 500 ms.
        const QStringList p = s.split(':');
        actions.append({p.value(0).toInt(), 2, p.value(1).toDouble(), 0});
    }

    // Captions: each cue is printed once as it begins to show, at the time of the frame (or,
    // in an audio lesson, the second) that shows it.
    // Asked for by language, a track must be there; the default prints what there is.
    CueTimeline timeline;
    // Kept aside, because a missing track matters only when --captions was given.
    QString captionsError;
    const QJsonObject document = CourseDocument(folder);
    // The measured gain and silences of the lesson, when its folder's document has them.
    media.sound = LessonSound::FromItem(
        LessonSound::FindItem(document.value(QLatin1String("items")).toArray(), id));
    // Without --captions the language is empty, which picks the lesson's first track.
    const bool captions
        = LoadCaptions(document, folder, id, value("captions"), &timeline, &captionsError);
    if (!captions && parser.isSet(QStringLiteral("captions"))) {
        QTextStream(stderr) << "quillon play: captions: " << captionsError << "\n";
        return 2;
    }
    // Indexes of the cues on show at the last look. Only cues not in it are printed, so a cue that
    // stays on show is printed once, and one reached again after a seek is printed again.
    QVector<int> captionsShowing;

    // Created without a parent and deleted below once the event loop has ended. Its fields are set
    // before Start, so the run begins with them.
    auto* decoder = new Decoder;
    decoder->downloader->hostTemplate = value("server");
    // A negative wait counts as 0.
    decoder->player->reopenLimit = qMax(0, value("sound-wait").toInt());
    decoder->rate = value("rate").toDouble();
    decoder->gain = value("gain").toDouble();
    decoder->level = parser.isSet(QStringLiteral("level"));
    const bool skipSilences = parser.isSet(QStringLiteral("skip-silences"));
    SilenceSkip skip(media.sound);
    // "900x600" gives width 900 and height 600; a missing height reads as 0.
    const QStringList target = value("target").split('x');
    decoder->targetWidth = target.value(0).toInt();
    decoder->targetHeight = target.value(1).toInt();

    const bool quiet = parser.isSet(QStringLiteral("quiet"));
    const bool hash = parser.isSet(QStringLiteral("hash"));
    // Without --seconds the run ends when the lesson does. With it, the end of the lesson is
    // passed over and the timer ends the run; an Error ends it in both cases.
    const bool untilEnd = !parser.isSet(QStringLiteral("seconds"));
    const bool printArgs = parser.isSet(QStringLiteral("args"));
    int exitCode = 0;
    int paints = 0;
    bool stopping = false;
    // Flushed after each line, so a program reading through a pipe sees every event as it happens
    // rather than when the buffer fills.
    auto out = [](const QString& line) {
        std::fputs(qPrintable(line + "\n"), stdout);
        std::fflush(stdout);
    };
    auto captionsAt = [&](qint64 ms) {
        if (!captions)
            return;
        // Several cues can show at once, so whole sets are compared.
        const QVector<int> now = timeline.Showing(ms);
        for (int index : now)
            if (!captionsShowing.contains(index)) {
                const Cue& cue = timeline.At(index);
                // Line breaks inside the cue become spaces, to keep one event on one output line.
                out(QStringLiteral("Caption %1 %2 %3")
                        .arg(cue.start)
                        .arg(cue.end)
                        .arg(WebVtt::Plain(cue.text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            }
        captionsShowing = now;
    };
    // The end of the lesson, an Error and the --seconds timer can all come here, also one after
    // another; only the first call stops the decoder.
    auto finish = [&] {
        if (stopping)
            return;
        stopping = true;
        // The run ends on its own thread; quit once it has, without blocking this thread's
        // events.
        decoder->StopRun(qApp, [] { QCoreApplication::quit(); });
    };

    QObject::connect(decoder, &Decoder::Started, qApp, [&](int w, int h) {
        out(QStringLiteral("Started %1 %2").arg(w).arg(h));
        if (printArgs) {
            out("Args ain " + decoder->audioSourceArgs);
            out("Args aformat " + decoder->audioFormatArgs);
            out("Args vin " + decoder->videoSourceArgs);
            out("Args vscale " + decoder->videoScaleArgs);
            // These two are asked of the decoder through Option, while the lines above print
            // argument strings it keeps.
            out("Args lgain " + QString::fromLatin1(decoder->Option("lgain", "volume")));
            out("Args leveller " + QString::fromLatin1(decoder->Option("leveller", "enable")));
        }
    });
    QObject::connect(decoder, &Decoder::Notice, qApp,
                     [&](int code) { out(QStringLiteral("Notice %1").arg(code)); });
    QObject::connect(decoder, &Decoder::Downloading, qApp,
                     [&](int s) { out(QStringLiteral("Downloading %1").arg(s)); });
    QObject::connect(decoder, &Decoder::Loading, qApp, [&](double p, const QString& text) {
        // Three decimals for the progress; trimming removes the space left at the end when text is
        // empty.
        if (!quiet)
            out(QStringLiteral("Loading %1 %2").arg(p, 0, 'f', 3).arg(text).trimmed());
    });
    QObject::connect(decoder, &Decoder::Playing, qApp, [&](int s, bool afterSeek) {
        out(QStringLiteral("Playing %1 %2").arg(s).arg(afterSeek ? 1 : 0));
        // Negative values are not seconds of the lesson. Once a picture has been painted, the
        // Paint handler does this with its finer times.
        if (s >= 0 && paints == 0)
            captionsAt(qint64(s) * 1000); // no pictures (an audio lesson): its seconds
        // -2 is the end of the lesson. Returning here keeps skips and scripted steps from running
        // on a decoder that is being stopped.
        if (s == -2 && untilEnd) {
            out(QStringLiteral("Paint count %1").arg(paints));
            finish();
            return;
        }
        // Played is called for every report while skipping is on, and -1 stands for no jump.
        const int skipTo = skipSilences ? skip.Played(s, afterSeek) : -1;
        // A jump waits for no seek to be pending, the decoder to be ready and the target to lie
        // within what can be played. Jumped() is called only when the jump is really made.
        if (skipTo >= 0 && !decoder->seekRequested && decoder->ready
            && skipTo <= decoder->maxPlayable) {
            out(QStringLiteral("Skip %1 %2").arg(s).arg(skipTo));
            skip.Jumped();
            // Target and flags are filled in before seekRequested is set, since that flag
            // announces them. Flush follows last, and the scripted seek below keeps the same
            // order.
            decoder->seekTarget = skipTo;
            decoder->seekFlags = 0;
            decoder->seekRequested = true;
            decoder->player->Flush();
        }
        for (Action& a : actions) {
            if (a.done || s < a.at)
                continue;
            // Marked before the conditions are tested, so a seek that cannot be made now is
            // dropped, not tried again. That includes one due at the same second as a skip or an
            // earlier seek, which has already set seekRequested.
            a.done = true;
            if (a.kind == 0 && !decoder->seekRequested && decoder->ready
                && a.value <= decoder->maxPlayable) {
                decoder->seekTarget = static_cast<int>(a.value);
                decoder->seekFlags = a.flags;
                decoder->seekRequested = true;
                decoder->player->Flush();
            } else if (a.kind == 1) {
                // The new rate is stored before tempoChanged announces it.
                decoder->rate = a.value;
                decoder->tempoChanged = true;
            } else if (a.kind == 2) {
                decoder->player->Play(false);
                // The timer runs on this thread's event loop, which goes on while the sound is
                // paused. The captured pointer holds because the decoder is deleted only after
                // that loop ends.
                QTimer::singleShot(static_cast<int>(a.value), qApp,
                                   [decoder] { decoder->player->Play(true); });
            }
        }
    });
    QObject::connect(decoder, &Decoder::Paint, qApp, [&](AVFrame* frame) {
        ++paints;
        // Turns the frame's time into milliseconds through the time base: pts 180000 at 1/90000
        // gives 180000 * 1000 * 1 / 90000 = 2000. Multiplying first keeps the fraction of a
        // second. Frames without a time, or before the time base is known, print no captions.
        if (frame->pts != AV_NOPTS_VALUE && decoder->videoTimeBase[1] > 0)
            captionsAt(frame->pts * 1000 * decoder->videoTimeBase[0] / decoder->videoTimeBase[1]);
        // --hash prints its lines even with --quiet, which would otherwise hide the result asked
        // for.
        if (!quiet || hash) {
            QString line = QStringLiteral("Paint %1 %2x%3 %4")
                               .arg(paints)
                               .arg(frame->width)
                               .arg(frame->height)
                               .arg(QString::fromLatin1(
                                   av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))));
            if (hash)
                line += ' ' + QString::fromLatin1(FrameHash(frame));
            out(line);
        }
        av_frame_free(&frame); // this receiver owns painted frames
    });
    QObject::connect(decoder, &Decoder::Error, qApp, [&](int code, int sub, const QString& text) {
        out(QStringLiteral("Error %1 %2 %3").arg(code).arg(sub).arg(text).trimmed());
        // Set before finish(), and returned once the event loop ends.
        exitCode = 1;
        finish();
    });
    if (!untilEnd)
        QTimer::singleShot(static_cast<int>(value("seconds").toDouble() * 1000), qApp, [&] {
            out(QStringLiteral("Paint count %1").arg(paints));
            finish();
        });

    // Started only after every signal is connected, so that no early event is missed.
    decoder->Start(media, value("start").toInt(), settings);
    // Returns after finish(), once StopRun's callback has called quit().
    QCoreApplication::exec();
    // The run has ended by now, so no engine thread still uses the object.
    delete decoder;
    // Taken out after the decoder is gone and before the object it points to is destroyed on
    // return.
    FreeSpace::Install(nullptr);
    return exitCode;
}

} // namespace

// Constructed before main begins, with the address of RunPlay; nothing else here calls that
// function.
static Command play("play",
                    "play [OPTIONS] FOLDER LESSON   play a lesson through the engine "
                    "(--help for options)",
                    &RunPlay);
