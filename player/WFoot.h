// The footer of the player area: time label, lesson title and chapter, the position slider,
// and the row of play, volume, A-B repeat, rate and side-panel buttons. The window connects the
// controls.
#pragma once

#include "model/Chapter.h"

#include <QFrame>
#include <QIcon>
#include <QList>

class BButton;
class LTime;
class QLabel;
class WGain;
class WRate;
class WSlider;

class WFoot : public QFrame
{
    Q_OBJECT

public:
    explicit WFoot(QWidget* parent);

    // Shows a playback position: slider (unless the user holds it), time and chapter.
    void Playing(int seconds);
    // Shows the A-B repeat (seconds, -1 when unset) on the slider and on the repeat button,
    // whose icon, tooltip and accessible name say what its next press does.
    void Repeat(int start, int end);

    bool dragging = false;
    // The footer's own copy of the playing lesson's chapters (implicitly shared, cheap): the
    // course page may delete the lesson's row at any time.
    QList<Chapter> chapters;
    int chapter = -1; // index of the chapter on show, -1 for none
    BButton* sideButton;
    BButton* noteButton; // a note at the current position (the window connects it)
    BButton* transcriptButton; // shows or hides the transcript (the window connects it)
    // The captions menu (the window connects it); shown while the lesson has caption tracks.
    BButton* captionsButton;
    BButton* playButton;
    BButton* repeatButton;
    WSlider* slider;
    LTime* time;
    WRate* rate;
    WGain* gain;
    QIcon playIcon, pauseIcon;
    QLabel* title;
    QLabel* chapterLabel;
};
