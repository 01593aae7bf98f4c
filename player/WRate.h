// The footer's playback rate control: a label with the rate, and a slider from 0 (0.5x) to 35
// (4.0x) that appears while the pointer is over the control.
#pragma once

#include <QWidget>

class QLabel;
class WSlider;

class WRate : public QWidget
{
    Q_OBJECT

public:
    explicit WRate(QWidget* parent = nullptr);

    WSlider* slider;
    QLabel* label;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
