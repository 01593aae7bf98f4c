/*
 * Sizes a decoded frame's picture to a box and converts the frame to RGB through a swscale context
 * made for that one call.
 */
#include "FrameImage.h"

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

QSize FrameImage::Fit(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0)
        return QSize(maxWidth, maxHeight);
    const double aspect = double(width) / height;
    // The relatively wider picture fills the width. Halving before rounding and doubling after
    // keeps the other side even: 1920x1080 in 160x160 gives 160x90.
    if (aspect >= double(maxWidth) / maxHeight)
        return QSize(maxWidth, qMax(2, int(std::lround(maxWidth / aspect / 2)) * 2));
    return QSize(qMax(2, int(std::lround(maxHeight * aspect / 2)) * 2), maxHeight);
}

QImage FrameImage::Scaled(const AVFrame* frame, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = frame->width;
        height = frame->height;
    }
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    SwsContext* sws
        = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                         AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return QImage();
    // RGB24 is packed, so one plane is enough; the stride comes from Qt because its rows are
    // padded to four bytes, 270 becoming 272 at width 90.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    return image;
}
