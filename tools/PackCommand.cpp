// quillon pack [--encode ...] INPUT OUTPUT: turns a media file into a lesson cache file
// (ZarnWriter, media/ZarnWriter.h; LessonEncoder for --encode) and prints what a course
// document needs for it.
#include "Command.h"
#include "EncodeOptions.h"
#include "LessonEncoder.h"

#include "media/ZarnWriter.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Whether two paths name one file: the same path, or another name of it (a link, a hard link,
// "..").
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa = {}, sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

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
    parser.addOption(encode);
    const EncodeOptions encodeOptions;
    encodeOptions.Add(parser);
    if (!parser.parse(QStringList {QStringLiteral("quillon pack")} + args)
        || parser.positionalArguments().size() != 2) {
        if (!parser.errorText().isEmpty())
            err << "quillon pack: " << parser.errorText() << "\n";
        err << Usage;
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    const bool encoding = parser.isSet(encode);
    if (!encoding && encodeOptions.AnySet(parser)) {
        err << "quillon pack: --crf, --preset, --max-height and --audio-bitrate need --encode\n";
        return 2;
    }
    // The lesson file replaces OUTPUT when it is done: OUTPUT must not be the input.
    if (SameFile(files[0], files[1])) {
        err << "quillon pack: " << files[1] << " is the input file itself; write the lesson "
            << "file to another path\n";
        return 2;
    }
    LessonEncoder::Options options;
    const QString wrong = encodeOptions.Read(parser, &options);
    if (!wrong.isEmpty()) {
        err << "quillon pack: " << wrong << "\n";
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
