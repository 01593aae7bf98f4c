// Decoded pictures as small Qt images: the slider previews' pictures (media/FramePreviews) and
// the preview sheets' tiles and course pictures of `quillon course make` are made here.
// Plain functions; any thread.
#pragma once

#include <QImage>
#include <QSize>

struct AVFrame;

namespace FrameImage {

// The largest size of a picture's proportions within maxWidth x maxHeight, in even pixels (2 at
// least); maxWidth x maxHeight itself when the picture's size is unknown.
QSize Fit(int width, int height, int maxWidth, int maxHeight);

// The frame scaled to width x height (its own size when either is 0) as RGB888; a null image
// when it cannot be converted.
QImage Scaled(const AVFrame* frame, int width = 0, int height = 0);

} // namespace FrameImage
