// The footer's volume control: a speaker button that mutes and unmutes, and a slider from 0
// to 100 that appears while the pointer is over the control. The speaker's waves follow the
// volume.
#pragma once

#include <QByteArray>
#include <QWidget>

class BButton;
class WSlider;

class WGain : public QWidget
{
    Q_OBJECT

public:
    explicit WGain(QWidget* parent = nullptr);

    // Mute (to 0) or back to the middle (50).
    void Toggle();
    // Redraws the speaker for volume v.
    void Change(int v);
    // The speaker icon's SVG text for volume v: the near wave fades in over 0..50, the far
    // wave over 50..100.
    static QByteArray Level(const QByteArray& svg, int v);

    BButton* button;
    WSlider* slider;
    QByteArray svg; // the text of ":/img/volume.svg"

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
