// quillon pack INPUT OUTPUT: turns an H.264/AAC media file into a lesson cache file
// (ZarnWriter, media/ZarnWriter.h) and prints what a course document needs for it.
#include "Command.h"

#include "media/ZarnWriter.h"

#include <QTextStream>

namespace {

int RunPack(const QStringList& args)
{
    QTextStream out(stdout), err(stderr);
    if (args.size() != 2 || args[0].startsWith(QLatin1Char('-'))) {
        err << "usage: quillon pack INPUT OUTPUT\n"
               "  INPUT: a file FFmpeg reads (MP4, M4A, MKV, ...) with AAC audio and optional\n"
               "         H.264 video; OUTPUT: the lesson cache file to write (.zarn)\n";
        return 2;
    }
    ZarnWriter::Result r;
    QString error;
    if (!ZarnWriter::Pack(args[0], args[1], &r, &error)) {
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
    return 0;
}

Command pack("pack",
             "pack INPUT OUTPUT     turn an H.264/AAC file into a lesson cache file (.zarn)",
             &RunPack);

} // namespace
