// The OpenGL video surface on a real context (Xvfb with Mesa): a YUV 4:2:0 frame whose planes
// have line sizes larger than their widths is drawn straight, read back from the widget; the
// fragment shader carries the right precision header for OpenGL ES.
#include "base/Configs.h"
#include "widgets/MVideoG.h"

#include <QOpenGLContext>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

// Left half bright, right half dark, neutral chroma; row padding of 255 that must never show.
AVFrame* PaddedYuv(int width, int height, int pad)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    const int widths[3] = {width, width / 2, width / 2};
    const int heights[3] = {height, height / 2, height / 2};
    for (int p = 0; p < 3; ++p) {
        frame->linesize[p] = widths[p] + pad;
        frame->buf[p] = av_buffer_alloc(frame->linesize[p] * heights[p]);
        frame->data[p] = frame->buf[p]->data;
        for (int y = 0; y < heights[p]; ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] = x >= widths[p] ? 255
                    : p                                                     ? 128
                    : x < widths[p] / 2                                     ? 220
                                                                            : 30;
    }
    return frame;
}

} // namespace

class TestSurfacesGl : public QObject
{
    Q_OBJECT

private slots:
    void paddedPlanesAreNotSlanted_data();
    void paddedPlanesAreNotSlanted();
    void fragmentShaderHeaders();

private:
    Configs configs;
};

void TestSurfacesGl::paddedPlanesAreNotSlanted_data()
{
    QTest::addColumn<bool>("rowLength");
    QTest::newRow("rows read at the line size") << true;
    // What an OpenGL ES 2 context without EXT_unpack_subimage does.
    QTest::newRow("rows packed first") << false;
}

void TestSurfacesGl::paddedPlanesAreNotSlanted()
{
    QFETCH(bool, rowLength);
    CONFS = &configs;
    QWidget area;
    area.resize(300, 200);
    auto* surface = new MVideoG(&area);
    surface->Size(QPoint(0, 0), QSize(128, 64));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    surface->Show(128, 64);
    if (!rowLength) {
        QTRY_VERIFY(surface->context() && surface->context()->isValid());
        surface->rowLength = false;
    }
    surface->Paint(PaddedYuv(128, 64, 40));
    QVERIFY(surface->context() && surface->context()->isValid());
    const QImage shot = surface->grabFramebuffer();
    QCOMPARE(shot.size(), QSize(128, 64));
    for (int y = 2; y < 62; ++y) {
        const int bright = qGray(shot.pixel(20, y)), dark = qGray(shot.pixel(108, y));
        QVERIFY2(bright > 200 && dark < 40,
                 qPrintable(QString("row %1: %2 / %3").arg(y).arg(bright).arg(dark)));
        // Grey, not tinted: the chroma planes were read at their own line size.
        const QRgb c = shot.pixel(20, y);
        QVERIFY(qAbs(qRed(c) - qBlue(c)) < 12 && qAbs(qRed(c) - qGreen(c)) < 12);
    }
    CONFS = nullptr;
}

void TestSurfacesGl::fragmentShaderHeaders()
{
    QVERIFY(MVideoG::FragmentShader(false, 3).startsWith("varying vec2 tOut;"));
    QVERIFY(MVideoG::FragmentShader(true, 3).startsWith("precision lowp float;varying"));
    QVERIFY(MVideoG::FragmentShader(true, 2).startsWith("precision mediump float;varying"));
    QVERIFY(MVideoG::FragmentShader(true, 1).startsWith("precision highp float;varying"));
    QVERIFY(MVideoG::FragmentShader(false, 1).contains("rgb = mat3(1.2,\t\t\t1.2,\t\t\t1.2,0,"));
}

QTEST_MAIN(TestSurfacesGl)
#include "tst_surfaces_gl.moc"
