// The footer's sliders: a flat bar that shows the downloaded part and the played part of a
// lesson, with a gap before each chapter, and the passage an A-B repeat plays over and over.
// The learner's notes of the lesson show as ticks, each with its text as tooltip.
// Clicks jump to the clicked position; the handle never goes past the downloaded part.
#pragma once

#include "model/Chapter.h"

#include <QColor>
#include <QList>
#include <QSlider>

class WSlider : public QSlider
{
    Q_OBJECT

public:
    WSlider(int minimum, int maximum, int value, QWidget* parent = nullptr);

    QList<Chapter> chapters; // a copy of the playing lesson's chapters
    QColor groove {0x55, 0x55, 0x55};
    QColor loaded {0xCC, 0xCC, 0xCC};
    QColor played {0x0c, 0x2c, 0x96};
    double downloaded = 1.0; // fraction of the width that may be used
    // The A-B repeat in seconds, -1 when unset: a mark at the start once it is set, a band
    // from start to end once both are.
    int repeatStart = -1;
    int repeatEnd = -1;
    QColor repeat {0xf5, 0xb4, 0x00};
    // The playing lesson's notes: a tick at each one's second, its text as the tooltip of the
    // pointer over it (a few pixels either side). Set with SetNotes, which repaints.
    struct Tick
    {
        int time; // seconds
        QString text;
    };
    void SetNotes(QList<Tick> ticks);
    QList<Tick> notes;
    QColor note {0x2e, 0xcc, 0x71};
    // The column of a second on the bar, as painted.
    int Column(int seconds) const;
    // The value and the maximum are seconds: screen readers get "0:08 of 1:00" as the
    // slider's description, renewed at every change.
    bool timeText = false;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void sliderChange(SliderChange change) override;
};
