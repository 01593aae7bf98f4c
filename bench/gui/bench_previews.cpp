// Hover to preview shown on the position slider, from a lesson's preview sheet and from its
// cache file (the key-frame decoder), side by side in one run. The slider and its preview are
// the player's own (player/WSlider, player/WPreview, media/FramePreviews) in a window of their
// own on the offscreen platform; each iteration moves the pointer to a new random second (a
// mouse-move event, as the pointer stopping there) and times until the preview shows that
// second. The cache decoder's pictures are dropped before each iteration (a new lesson), so
// every cache row decodes; "cache, again" hovers the same seconds once more (kept in memory).
//
//   bench_previews [--iterations N] [--normal-priority] COURSE
//
// --normal-priority runs the cache decoder's thread at normal priority instead of the idle
// priority the player gives it: on a machine busy with other work the idle thread waits until
// a processor is free, which this shows apart from the decoding itself.
// COURSE is a folder made by `quillon course make`; its first video lesson with a sheet is
// used. Prints one line per source:
//   previews SOURCE median MS p95 MS max MS
// and the ratio of the cache's median to the sheet's.
#include "media/FramePreviews.h"
#include "media/PreviewSheet.h"
#include "player/WPreview.h"
#include "player/WSlider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QStyle>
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int iterations = 100;
    if (args.size() >= 2 && args[0] == QLatin1String("--iterations")) {
        iterations = args[1].toInt();
        args = args.mid(2);
    }
    const bool normalPriority = !args.isEmpty() && args[0] == QLatin1String("--normal-priority");
    if (normalPriority)
        args = args.mid(1);
    if (args.size() != 1 || iterations < 1) {
        std::fprintf(stderr, "usage: bench_previews [--iterations N] [--normal-priority] COURSE\n");
        return 2;
    }
    const QString course = args[0];
    QFile file(course + QStringLiteral("/course.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        return 1;
    }
    QJsonObject item;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("items")).toArray())
        if (PreviewSheet::FromItem(v.toObject()).Valid()) {
            item = v.toObject();
            break;
        }
    const PreviewSheet sheet = PreviewSheet::FromItem(item);
    const int duration = int(item.value(QLatin1String("time")).toDouble() / 1000);
    if (!sheet.Valid() || duration < 2) {
        std::fprintf(stderr, "no video lesson with a preview sheet in %s\n", qPrintable(course));
        return 1;
    }
    const QString sheetFile = course + QStringLiteral("/img/") + sheet.image;
    const QString cacheFile
        = course + QLatin1Char('/') + item.value(QLatin1String("_id")).toString() + ".zarn";

    QWidget window;
    window.resize(1280, 400);
    // Two sliders with their previews: one shows the lesson with its sheet, one without.
    auto* sheetSlider = new WSlider(0, duration, 0, &window);
    sheetSlider->setGeometry(20, 160, 1240, 20);
    auto* sheetPreview = new WPreview(sheetSlider, &window);
    auto* cacheSlider = new WSlider(0, duration, 0, &window);
    cacheSlider->setGeometry(20, 360, 1240, 20);
    auto* cachePreview = new WPreview(cacheSlider, &window);
    std::mutex fileLock; // no download runs: nobody else takes it
    FramePreviews previews(&fileLock);
    if (normalPriority)
        previews.setPriority(QThread::NormalPriority);
    QObject::connect(&previews, &FramePreviews::Frame, cachePreview, &WPreview::Frame);
    cachePreview->ask = [&previews](quint64 ticket, const QString& cache, int second) {
        previews.Ask(ticket, cache, second);
    };
    window.show();
    sheetPreview->Lesson(sheet, sheetFile, cacheFile, {});

    std::vector<int> seconds;
    for (int i = 0; i < iterations; ++i)
        seconds.push_back(int(QRandomGenerator::global()->bounded(duration)));

    // One hover: ms from the pointer stopping at `second` to the preview showing it.
    auto hover = [&](WSlider* slider, WPreview* preview, int second) -> double {
        const int x = QStyle::sliderPositionFromValue(0, duration, second, slider->width());
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(slider, &move);
        while (preview->shown != second && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (preview->shown != second) {
            std::fprintf(stderr, "second %d was never shown\n", second);
            std::exit(1);
        }
        return clock.nsecsElapsed() / 1e6;
    };
    auto leave = [&](WSlider* slider) {
        QEvent leaving(QEvent::Leave);
        QApplication::sendEvent(slider, &leaving);
    };

    struct Row
    {
        const char* name;
        std::vector<double> ms;
    };
    Row rows[] = {{"sheet", {}}, {"cache", {}}, {"cache, again", {}}};
    // The sheet is read at the first hover of a lesson: timed apart from the rows.
    const double firstSheet = hover(sheetSlider, sheetPreview, seconds.front());
    leave(sheetSlider);
    // Interleaved: each round times the same second from the sheet, then from the cache.
    for (int second : seconds) {
        rows[0].ms.push_back(hover(sheetSlider, sheetPreview, second));
        leave(sheetSlider);
        cachePreview->Lesson(PreviewSheet(), QString(), cacheFile, {}); // nothing kept before
        rows[1].ms.push_back(hover(cacheSlider, cachePreview, second));
        leave(cacheSlider);
        rows[2].ms.push_back(hover(cacheSlider, cachePreview, second));
        leave(cacheSlider);
    }
    std::printf("previews sheet, first hover of the lesson %.2f ms\n", firstSheet);
    for (const Row& row : rows)
        std::printf("previews %s median %.2f ms p95 %.2f ms max %.2f ms\n", row.name,
                    Percentile(row.ms, 0.5), Percentile(row.ms, 0.95),
                    *std::max_element(row.ms.begin(), row.ms.end()));
    std::printf("cache / sheet (medians) %.2f; key frames decoded %d\n",
                Percentile(rows[1].ms, 0.5) / std::max(Percentile(rows[0].ms, 0.5), 1e-3),
                previews.decoded.load());
    return 0;
}
