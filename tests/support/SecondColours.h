// A lecture whose pictures show one flat colour per second, a key frame at every second, so
// that a picture of a moment tells which second it shows. For the slider preview's tests.
//
//   QVERIFY(SecondColours::MakeLecture(dir.filePath("talk.mp4"), 12));
//   const QImage frame = SecondColours::FfmpegFrame(path, 7);   // decoded by ffmpeg
//   QVERIFY(SecondColours::Distance(SecondColours::Mean(shown), SecondColours::Mean(frame)) < 12);
#pragma once

#include "Processes.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

namespace SecondColours {

// The colour of second s: hues a golden angle apart, so that any two of the first 17 seconds
// differ by 35 or more in some channel, far more than coding noise.
inline QColor Of(int s)
{
    return QColor::fromHsv(s * 137 % 360, 255, 230).toRgb();
}

// An H.264/AAC MP4 of `seconds` at 10 pictures a second, a key frame at the start of every
// second, and a tone. `noisy` adds moving noise to the top eighth of the picture (outside the
// part Mean looks at), which makes the file several times larger than one read buffer.
inline bool MakeLecture(const QString& path, int seconds, int width = 320, int height = 180,
                        bool noisy = false)
{
    QString graph, inputs;
    for (int s = 0; s < seconds; ++s) {
        graph += QStringLiteral("color=c=0x%1:s=%2x%3:r=10:d=1[v%4];")
                     .arg(Of(s).name().mid(1))
                     .arg(width)
                     .arg(height)
                     .arg(s);
        inputs += QStringLiteral("[v%1]").arg(s);
    }
    graph += inputs + QStringLiteral("concat=n=%1:v=1:a=0,format=yuv420p").arg(seconds);
    graph += noisy ? QStringLiteral(",split[a][b];[b]crop=iw:ih/8:0:0,noise=alls=80:allf=t+u[n];"
                                    "[a][n]overlay=0:0[v]")
                   : QStringLiteral("[v]");
    return Processes::Ffmpeg({QStringLiteral("-filter_complex"),
                              graph,
                              QStringLiteral("-f"),
                              QStringLiteral("lavfi"),
                              QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                              QStringLiteral("-map"),
                              QStringLiteral("[v]"),
                              QStringLiteral("-map"),
                              QStringLiteral("0:a"),
                              QStringLiteral("-c:v"),
                              QStringLiteral("libx264"),
                              QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"),
                              QStringLiteral("-g"),
                              QStringLiteral("10"),
                              QStringLiteral("-keyint_min"),
                              QStringLiteral("10"),
                              QStringLiteral("-sc_threshold"),
                              QStringLiteral("0"),
                              QStringLiteral("-c:a"),
                              QStringLiteral("aac"),
                              QStringLiteral("-b:a"),
                              QStringLiteral("32k"),
                              QStringLiteral("-shortest"),
                              path});
}

// The picture at `second` of a file as ffmpeg decodes it (null on failure).
inline QImage FfmpegFrame(const QString& path, int second)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    if (!Processes::Ffmpeg({QStringLiteral("-ss"), QString::number(second), QStringLiteral("-i"),
                            path, QStringLiteral("-frames:v"), QStringLiteral("1"), png}))
        return QImage();
    return QImage(png);
}

// The mean colour of an image's central half (edges of a scaled tile blend with neighbours).
inline QColor Mean(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect r(rgb.width() / 4, rgb.height() / 4, qMax(1, rgb.width() / 2),
                  qMax(1, rgb.height() / 2));
    qint64 sum[3] = {0, 0, 0}, n = 0;
    for (int y = r.top(); y <= r.bottom() && y < rgb.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    return n ? QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)) : QColor();
}

// The largest difference of one channel.
inline int Distance(const QColor& a, const QColor& b)
{
    return qMax(qAbs(a.red() - b.red()),
                qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// The second of [0, seconds) whose ffmpeg frame `picture` matches best, -1 when none is
// within `tolerance` (frames: FfmpegFrame of each second, made once by the caller).
inline int Which(const QImage& picture, const QList<QImage>& frames, int tolerance = 16)
{
    const QColor mean = Mean(picture);
    int best = -1, bestDistance = tolerance + 1;
    for (int s = 0; s < frames.size(); ++s) {
        const int d = Distance(mean, Mean(frames[s]));
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace SecondColours
