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

    // What a click does: opens or closes the segment, unless it holds the current content.
    void Activate();

    bool clickable = true; // false while the segment holds the current content
    QLabel* arrow;
    QLabel* count; // "3 of 5 watched"; hidden for a segment without lessons
    WSegment* segment;
    QGraphicsOpacityEffect* arrowEffect;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
