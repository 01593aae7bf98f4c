// The clickable header of a segment: its title and the expand arrow.
#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class WSegment;

class WSegHead : public QWidget
{
    Q_OBJECT

public:
    WSegHead(WSegment* segment, const QString& title);

    // The arrow for a state: pointing down when expanded, up when collapsed.
    void Expand(bool expanded);

    bool clickable = true; // false while the segment holds the current content
    QLabel* arrow;
    WSegment* segment;
    QGraphicsOpacityEffect* arrowEffect;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
