// The software video surface: paints ready-made RGB32 frames (scaled and converted by the
// decoder's video graph) with the widget painter, wrapping the frame's memory without a copy.
// Each frame is drawn at once, as it is handed over (MVideo::Paint).
#pragma once

#include "MVideo.h"

#include <QWidget>

class MVideoC : public QWidget, public MVideo
{
public:
    explicit MVideoC(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
