// The common frame of the panels that speak over the player area (error, loading): full size
// over the video, with their parts stacked in a column in a box of at most 350×210 at its
// centre. The look (the dimmed ground, the buttons) comes from the style sheet, by the
// concrete panel's class name.
//
// Thread: interface thread only.
#pragma once

#include <QFrame>

class QVBoxLayout;

class MPanel : public QFrame
{
    Q_OBJECT

public:
    // Starts hidden; the concrete panel adds its parts with Add.
    explicit MPanel(QWidget* parent);

protected:
    // Puts `part` at the bottom of the column (kept vertically centred in the box).
    void Add(QWidget* part, Qt::Alignment alignment = {});

    QWidget* box; // the centred box: the parent of the parts
    QVBoxLayout* column; // the box's layout: a stretch, the parts, a stretch
};
