// The software video surface: a frame whose rows are padded (line size larger than the width)
// is drawn straight, not slanted; Show and an empty surface paint black or hide.
#include "widgets/MVideoC.h"

#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

const QRgb Left = qRgb(220, 30, 30), Right = qRgb(30, 30, 220), Padding = qRgb(0, 255, 0);

// An RGB32 frame of width × height, left half red and right half blue, each row followed by
// `pad` pixels of green that must never show.
AVFrame* PaddedFrame(int width, int height, int pad)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = width;
    frame->height = height;
    frame->linesize[0] = (width + pad) * 4;
    frame->buf[0] = av_buffer_alloc(frame->linesize[0] * height);
    frame->data[0] = frame->buf[0]->data;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(frame->data[0] + y * frame->linesize[0]);
        for (int x = 0; x < width + pad; ++x)
            row[x] = x >= width ? Padding : x < width / 2 ? Left : Right;
    }
    return frame;
}

} // namespace

class TestSurfaces : public QObject
{
    Q_OBJECT

private slots:
    void paddedRowsAreNotSlanted();
    void showDropsFrameAndHides();
};

void TestSurfaces::paddedRowsAreNotSlanted()
{
    QWidget area;
    area.resize(200, 100);
    auto* surface = new MVideoC(&area);
    surface->Size(QPoint(0, 0), QSize(96, 40));
    area.show();
    surface->Show(96, 40);
    surface->Paint(PaddedFrame(96, 40, 13));
    const QImage shot = surface->grab().toImage();
    QCOMPARE(shot.size(), QSize(96, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x : {2, 40, 56, 93}) {
            const QRgb want = x < 48 ? Left : Right;
            QVERIFY2(shot.pixel(x, y) == want,
                     qPrintable(
                         QString("pixel %1,%2 is %3").arg(x).arg(y).arg(shot.pixel(x, y), 0, 16)));
        }
    }
}

void TestSurfaces::showDropsFrameAndHides()
{
    QWidget area;
    area.resize(200, 100);
    auto* surface = new MVideoC(&area);
    surface->Size(QPoint(10, 10), QSize(50, 20));
    area.show();
    surface->Paint(PaddedFrame(50, 20, 0));
    surface->Show(50, 20); // drops the frame: black until the next one
    QVERIFY(surface->isVisible());
    const QImage shot = surface->grab().toImage();
    QCOMPARE(shot.pixel(25, 10), qRgb(0, 0, 0));
    surface->Show(0, 0);
    QVERIFY(!surface->isVisible());
}

QTEST_MAIN(TestSurfaces)
#include "tst_surfaces.moc"
