// The time to lay out and draw one caption cue, as the player's caption overlay does it
// (player/MCaption): CaptionRenderer::Render lays the cue out at the picture's device-pixel size
// with libass and makes the image of the cue's box, then the image is painted at its place over
// a frame of the picture's size (the overlay's paintEvent into the window's backing store). Each
// iteration draws the next cue of a WebVTT file, so no two iterations in a row show the same text;
// one renderer serves the whole run, as one overlay serves a lesson (libass keeps its glyph cache
// between cues).
//
//   bench_caption_render [--iterations N] FILE.vtt
//
// For 1280x720 and 1920x1080, each at scale 1 and 2, it prints one line:
//   render W H SCALE first MS median MS p95 MS draw-median MS draw-p95 MS total-median MS
//          total-p95 MS
// "first" is the first cue of the size (a fresh frame size); the medians and the 95th
// percentiles are over all iterations; "total" is render plus draw. A cue whose image has no
// visible pixel ends the run with an error: a renderer drawing nothing would be fast for nothing.
#include "captions/WebVtt.h"
#include "widgets/CaptionRenderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[at];
}

// Some pixel of the cues' image has coverage, and the image lies in the picture's lower half
// (bottom cues): the cue was drawn.
bool HasInk(const CaptionRenderer::Drawn& drawn, QSize pixels)
{
    if (drawn.IsNull() || !QRect(QPoint(0, 0), pixels).contains(drawn.Box())
        || drawn.Box().bottom() < pixels.height() / 2)
        return false;
    for (int y = 0; y < drawn.image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(drawn.image.constScanLine(y));
        for (int x = 0; x < drawn.image.width(); ++x)
            if (qAlpha(row[x]))
                return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // draws into images only
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int iterations = 200;
    if (args.size() >= 2 && args[0] == QLatin1String("--iterations")) {
        iterations = args[1].toInt();
        args = args.mid(2);
    }
    QFile file(args.value(0));
    if (args.size() != 1 || iterations < 1 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: bench_caption_render [--iterations N] FILE.vtt\n");
        return 2;
    }
    const QList<Cue> cues = WebVtt::Read(file.readAll());
    if (cues.size() < 2) {
        std::fprintf(stderr, "bench_caption_render: %s holds fewer than two cues\n",
                     qPrintable(file.fileName()));
        return 2;
    }

    CaptionRenderer renderer;
    if (!renderer.Ready()) {
        std::fprintf(stderr, "bench_caption_render: libass did not start\n");
        return 1;
    }
    const CaptionStyle style; // the settings' defaults: second size, translucent box
    struct Size
    {
        int w, h;
        qreal scale;
    };
    for (const Size& size :
         {Size {1280, 720, 1}, Size {1920, 1080, 1}, Size {1280, 720, 2}, Size {1920, 1080, 2}}) {
        const QSize pixels(int(size.w * size.scale), int(size.h * size.scale));
        // The frame under the overlay: the window's backing store at the device pixel size.
        QImage frame(pixels, QImage::Format_RGB32);
        frame.fill(Qt::darkGray);
        frame.setDevicePixelRatio(size.scale);
        std::vector<double> render, draw, total;
        for (int i = 0; i < iterations; ++i) {
            CaptionRenderer::Shown shown;
            shown.cue = cues.at(i % cues.size());
            QElapsedTimer clock;
            clock.start();
            const CaptionRenderer::Drawn image
                = renderer.Render({shown}, pixels, size.scale, 0, style);
            const qint64 rendered = clock.nsecsElapsed();
            {
                // As the overlay paints it: the image at its place, in logical pixels.
                QPainter painter(&frame);
                painter.drawImage(QPointF(image.at) / size.scale, image.image);
            }
            const qint64 drawn = clock.nsecsElapsed();
            if (!HasInk(image, pixels)) {
                std::fprintf(stderr, "bench_caption_render: cue %d drew nothing at %dx%d\n",
                             i % cues.size(), pixels.width(), pixels.height());
                return 1;
            }
            render.push_back(double(rendered) / 1e6);
            draw.push_back(double(drawn - rendered) / 1e6);
            total.push_back(double(drawn) / 1e6);
        }
        std::printf("render %d %d %g first %.2f median %.2f p95 %.2f draw-median %.2f draw-p95 "
                    "%.2f total-median %.2f total-p95 %.2f\n",
                    size.w, size.h, double(size.scale), total.front(), Percentile(render, 0.5),
                    Percentile(render, 0.95), Percentile(draw, 0.5), Percentile(draw, 0.95),
                    Percentile(total, 0.5), Percentile(total, 0.95));
        std::fflush(stdout);
    }
    return 0;
}
