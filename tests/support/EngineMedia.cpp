/*
 * Generates synthetic audio and video with ffmpeg, packs it with the quillon tool and hands back
 * the packed bytes. Each kind selects an ffmpeg argument list; the encoded source and the packed
 * .zarn file both stay in the given folder. Results are kept per kind, so a repeated request runs
 * neither program, and the duration is known only after the lesson was made.
 */
#include "EngineMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

EngineMedia::EngineMedia(const QString& folder)
    : folder(folder)
{
}

QString EngineMedia::LessonPath(const QString& kind) const
{
    return QDir(folder).filePath(kind + ".zarn");
}

QByteArray EngineMedia::Lesson(const QString& kind)
{
    // Only successes are stored, so a kind that failed is tried again on the next call.
    if (lessons.contains(kind))
        return lessons[kind];
    const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100");
    // With -y ffmpeg overwrites a source left by an earlier attempt instead of asking.
    QStringList args {"-v", "error", "-y"};
    QString source = QDir(folder).filePath(kind + ".m4a");
    if (kind == QLatin1String("av")) {
        source = QDir(folder).filePath(QStringLiteral("av.mp4"));
        // At 25 frames a second, -g 25 puts a keyframe at least every second. 1600 kbit/s over 12
        // s is about 2.4 MB of video.
        args << "-f"
             << "lavfi"
             << "-i"
             << "testsrc2=size=640x360:rate=25"
             << "-f"
             << "lavfi"
             << "-i" << tone << "-t"
             << "12"
             << "-ac"
             << "2"
             << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-b:v"
             << "1600k"
             << "-g"
             << "25"
             << "-pix_fmt"
             << "yuv420p"
             << "-c:a"
             << "aac";
    } else if (kind == QLatin1String("a") || kind == QLatin1String("long")) {
        args << "-f"
             << "lavfi"
             << "-i" << tone << "-t" << (kind == QLatin1String("a") ? "40" : "120") << "-ac"
             << "2"
             << "-c:a"
             << "aac";
    } else if (kind == QLatin1String("gaps")) {
        // Tone 0-3 s, silence 3-10 s, tone 10-13 s, silence 13-20 s, tone 20-23 s.
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=f=440:r=44100:d=3[a];anullsrc=r=44100:cl=mono:d=7[b];"
                "sine=f=550:r=44100:d=3[c];anullsrc=r=44100:cl=mono:d=7[d];"
                "sine=f=660:r=44100:d=3[e];[a][b][c][d][e]concat=n=5:v=0:a=1"
             << "-ac"
             << "2"
             << "-c:a"
             << "aac";
    } else if (kind == QLatin1String("mono")) {
        args << "-f"
             << "lavfi"
             << "-i" << tone << "-t"
             << "4"
             << "-ac"
             << "1"
             << "-c:a"
             << "aac";
    } else if (kind == QLatin1String("51")) {
        // The pan filter copies the single tone channel into all six channels of 5.1.
        args << "-f"
             << "lavfi"
             << "-i" << tone << "-t"
             << "4"
             << "-af"
             << "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"
             << "-c:a"
             << "aac";
    } else {
        errors += "unknown kind " + kind + "\n";
        return QByteArray();
    }
    // ffmpeg takes its output path last, after the options that apply to it.
    args << source;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Also true when ffmpeg could not be started, in which case the error text after the prefix is
    // empty.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        errors += "ffmpeg: " + QString::fromUtf8(ffmpeg.readAllStandardError()) + "\n";
        return QByteArray();
    }
    QProcess pack;
    pack.start(QStringLiteral(QUILLON_TOOL), {"pack", source, LessonPath(kind)});
    if (!pack.waitForFinished(120000) || pack.exitCode() != 0) {
        errors += "pack: " + QString::fromUtf8(pack.readAllStandardError()) + "\n";
        return QByteArray();
    }
    const QString report = QString::fromUtf8(pack.readAllStandardOutput());
    // A report with "duration: 40" stores 40; without a match the empty capture converts to 0.
    durations[kind] = QRegularExpression("duration: (\\d+)").match(report).captured(1).toInt();
    QFile file(LessonPath(kind));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return lessons[kind] = file.readAll();
}
