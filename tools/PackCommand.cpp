// quillon pack [--encode ...] INPUT OUTPUT: turns a media file into a lesson cache file
// (ZarnWriter, media/ZarnWriter.h; LessonEncoder for --encode) and prints what a course
// document needs for it.
#include "Command.h"
#include "LessonEncoder.h"

#include "media/ZarnWriter.h"

#include <QCommandLineParser>
#include <QTextStream>

extern "C" {
#include <libavutil/log.h>
}

namespace {

const char* const Usage
    = "usage: quillon pack [--encode [--crf N] [--preset NAME] [--max-height N]\n"
      "                    [--audio-bitrate KBITS]] INPUT OUTPUT\n"
      "  INPUT: a file FFmpeg reads (MP4, M4A, MKV, ...) with AAC audio and optional\n"
      "         H.264 video; with --encode any audio and video FFmpeg decodes, re-encoded to\n"
      "         H.264 (libx264) and AAC when they are not already\n"
      "  OUTPUT: the lesson cache file to write (.zarn)\n";

int RunPack(const QStringList& args)
{
    QTextStream out(stdout), err(stderr);
    QCommandLineParser parser;
    const QCommandLineOption encode(QStringLiteral("encode"),
                                    QStringLiteral("Re-encode inputs that are not H.264/AAC."));
    const QCommandLineOption crf(QStringLiteral("crf"), QStringLiteral("Quality, 0 to 51."),
                                 QStringLiteral("N"), QStringLiteral("23"));
    const QCommandLineOption preset(QStringLiteral("preset"),
                                    QStringLiteral("libx264 speed preset."), QStringLiteral("NAME"),
                                    QStringLiteral("veryfast"));
    const QCommandLineOption height(QStringLiteral("max-height"),
                                    QStringLiteral("Largest picture height."), QStringLiteral("N"),
                                    QStringLiteral("720"));
    const QCommandLineOption bitrate(QStringLiteral("audio-bitrate"),
                                     QStringLiteral("AAC bit rate in kbit/s."),
                                     QStringLiteral("KBITS"), QStringLiteral("0"));
    parser.addOptions({encode, crf, preset, height, bitrate});
    if (!parser.parse(QStringList {QStringLiteral("quillon pack")} + args)
        || parser.positionalArguments().size() != 2) {
        if (!parser.errorText().isEmpty())
            err << "quillon pack: " << parser.errorText() << "\n";
        err << Usage;
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    const bool encoding = parser.isSet(encode);
    if (!encoding
        && (parser.isSet(crf) || parser.isSet(preset) || parser.isSet(height)
            || parser.isSet(bitrate))) {
        err << "quillon pack: --crf, --preset, --max-height and --audio-bitrate need --encode\n";
        return 2;
    }
    LessonEncoder::Options options;
    bool ok[3] = {true, true, true};
    options.crf = parser.value(crf).toInt(&ok[0]);
    options.preset = parser.value(preset);
    options.maxHeight = parser.value(height).toInt(&ok[1]);
    options.audioBitrate = parser.value(bitrate).toInt(&ok[2]) * 1000;
    const QString wrong = LessonEncoder::Check(options);
    if (!ok[0] || !ok[1] || !ok[2] || !wrong.isEmpty()) {
        err << "quillon pack: " << (wrong.isEmpty() ? QStringLiteral("numbers expected") : wrong)
            << "\n";
        return 2;
    }

    ZarnWriter::Result r;
    QString error;
    bool encoded = false;
    bool done;
    if (encoding) {
        av_log_set_level(AV_LOG_ERROR);
        LessonEncoder encoder(options);
        done = encoder.Pack(files[0], files[1], nullptr, &r, &encoded, &error);
    } else {
        done = ZarnWriter::Pack(files[0], files[1], &r, &error);
        if (!done && error.contains(QLatin1String("re-encode")))
            error += QStringLiteral(", or let quillon do it: quillon pack --encode INPUT OUTPUT");
    }
    if (!done) {
        err << "quillon pack: " << error << "\n";
        return 1;
    }
    // "size" and "time" are the course document's keys: the media size in bytes
    // and the length in milliseconds.
    out << "size: " << r.mediaSize << "\n"
        << "duration: " << r.duration << "\n"
        << "time: " << qint64(r.duration) * 1000 << "\n"
        << "packets: " << r.audioPackets << " audio, " << r.videoPackets << " video ("
        << r.seekPoints << " seek points, " << r.otherKeyFrames << " other key frames)\n";
    if (encoding)
        out << "encoded: " << (encoded ? "yes" : "no (already H.264/AAC)") << "\n";
    return 0;
}

Command pack("pack",
             "pack [--encode] INPUT OUTPUT   turn a media file into a lesson cache file (.zarn)",
             &RunPack);

} // namespace
