// The caption overlay on its own (player/MCaption): it draws a cue's image only when what it
// shows changes (the cues, the size, the style, the band kept clear at the bottom), also when
// painted frames' times step back across a cue's start, and paints the image at its place.
#include "captions/CueTimeline.h"
#include "player/MCaption.h"

#include <QtTest>

namespace {

// Two cues: 2.0 s to 3.8 s and 4.0 s to 5.8 s.
CueTimeline Track()
{
    QList<Cue> cues;
    for (int i = 1; i <= 2; ++i) {
        Cue cue;
        cue.start = 2000 * i;
        cue.end = 2000 * i + 1800;
        cue.text = QStringLiteral("Cue number %1").arg(i);
        cues.append(cue);
    }
    return CueTimeline(cues);
}

} // namespace

class TestCaptionOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Frames' times as a lesson with B-frames paints them around a key frame at a cue's start
    // and end: the cue shows, goes for a frame and shows again, drawn once. What changes the
    // picture draws again; what does not, does not.
    void drawsOnlyWhatChanged()
    {
        MCaption overlay(nullptr);
        overlay.resize(640, 360);
        overlay.show(); // resizes reach a shown widget at once
        overlay.SetTracks({Track()});
        QCOMPARE(overlay.Draws(), 0);
        for (qint64 ms : {1966, 2041, 1990, 2157, 2100, 3700})
            overlay.Position(ms);
        QCOMPARE(overlay.Showing(), QVector<QVector<int>>({{0}}));
        QVERIFY(!overlay.Image().IsNull());
        QCOMPARE(overlay.Draws(), 1);
        // Past the end and back (a frame stepping back across it): still the one image.
        overlay.Position(3810);
        QVERIFY(overlay.Image().IsNull());
        overlay.Position(3790);
        QCOMPARE(overlay.Draws(), 1);
        QVERIFY(!overlay.Image().IsNull());

        struct Step
        {
            const char* what;
            std::function<void()> act;
            int draws; // after the step
        };
        CaptionStyle larger;
        larger.size = 3;
        const QList<Step> steps {
            {"the next cue", [&] { overlay.Position(4100); }, 2},
            {"the same style", [&] { overlay.SetStyle(CaptionStyle()); }, 2},
            {"a larger text", [&] { overlay.SetStyle(larger); }, 3},
            {"the footer shows", [&] { overlay.SetBottom(60); }, 4},
            {"the same footer", [&] { overlay.SetBottom(60); }, 4},
            {"a new size", [&] { overlay.resize(800, 450); }, 5},
            {"the same size", [&] { overlay.resize(800, 450); }, 5},
            {"the first cue again", [&] { overlay.Position(2500); }, 6},
        };
        for (const Step& step : steps) {
            step.act();
            QVERIFY2(
                overlay.Draws() == step.draws,
                qPrintable(QStringLiteral("%1: %2 draws").arg(step.what).arg(overlay.Draws())));
            QVERIFY(!overlay.Image().IsNull());
        }
        // Drawn for the size, the style and the footer it was asked with: its ink above the
        // band (libass pads its bitmaps, so the box may reach a row further).
        const CaptionRenderer::Drawn& drawn = overlay.Image();
        const QRect box = drawn.Box();
        QVERIFY(QRect(0, 0, 800, 450).contains(box));
        int lowest = -1;
        for (int y = 0; y < drawn.image.height(); ++y)
            for (int x = 0; x < drawn.image.width(); ++x)
                if (qAlpha(drawn.image.pixel(x, y)) > 0)
                    lowest = drawn.at.y() + y;
        QVERIFY2(lowest >= 0 && lowest < 450 - 60, qPrintable(QString::number(lowest)));
        QVERIFY(box.height() < 450 / 4);
    }

    // The image is painted at its place in the overlay: the overlay's own picture shows the
    // image's pixels there, and nothing elsewhere.
    void paintsTheImageAtItsPlace()
    {
        MCaption overlay(nullptr);
        overlay.resize(640, 360);
        CaptionStyle opaque;
        opaque.background = CaptionStyle::Opaque;
        overlay.SetStyle(opaque);
        overlay.SetTracks({Track()});
        overlay.Position(2500);
        const CaptionRenderer::Drawn& drawn = overlay.Image();
        QVERIFY(!drawn.IsNull());
        QCOMPARE(drawn.image.devicePixelRatio(), overlay.devicePixelRatioF());
        QImage picture(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        overlay.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        int same = 0, seen = 0, outside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (!drawn.Box().contains(x, y)) {
                    outside += qAlpha(p) > 0;
                    continue;
                }
                const QRgb c = drawn.image.pixel(QPoint(x, y) - drawn.at);
                if (qAlpha(c) == 255) {
                    ++seen;
                    same += p == c;
                }
            }
        QVERIFY(seen > 100);
        QCOMPARE(same, seen);
        QCOMPARE(outside, 0);
    }
};

QTEST_MAIN(TestCaptionOverlay)
#include "tst_captionoverlay.moc"
