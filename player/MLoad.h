// The loading panel over the player area: the progress ring, the downloader's status text and
// a link to the network help while that text is shown.
#pragma once

#include "MPanel.h"

class QLabel;
class QPushButton;
class WLoad;

class MLoad : public MPanel
{
    Q_OBJECT

public:
    explicit MLoad(QWidget* parent);

    // Hides the panel and stops the ring.
    void Stop();

    bool hidden = false;
    WLoad* ring;
    QLabel* label;
    QPushButton* helpButton;
};
