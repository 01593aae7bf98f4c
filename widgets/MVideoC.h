// The software video surface: paints ready-made RGB32 frames (scaled and converted by the
// decoder's video graph) with the widget painter, wrapping the frame's memory without a copy.
#pragma once

#include "MVideo.h"

#include <QRect>
#include <QWidget>

class MVideoC : public QWidget, public MVideo
{
public:
    explicit MVideoC(QWidget* parent = nullptr);

    void Size(const QPoint& position, const QSize& size) override;
    void Show(int width, int height) override;
    void Paint(AVFrame* frame) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect area; // the drawing rectangle: the widget's own rectangle
};
