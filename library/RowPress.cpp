/*
 * Turns a left release on a row into open(), and a right release or a long press into menu() with
 * a point on the screen. A true return ends the event for the caller, even where neither callback
 * ran.
 */
#include "RowPress.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QTapAndHoldGesture>
#include <QWidget>

namespace RowPress {

bool Handle(QWidget* row, QEvent* event, const std::function<void()>& open,
            const std::function<void(const QPoint& global)>& menu, bool* result)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        *result = false;
        if (!row->isEnabled())
            return true;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Another button, such as the middle one, calls nothing: the release is still claimed,
        // with *result left false.
        if (mouse->button() == Qt::LeftButton) {
            open();
            *result = true;
        } else if (mouse->button() == Qt::RightButton) {
            menu(row->mapToGlobal(mouse->localPos().toPoint()));
            *result = true;
        }
        return true;
    }
    case QEvent::Gesture: {
        *result = false;
        if (!row->isEnabled())
            return true;
        auto* gesture = static_cast<QGestureEvent*>(event);
        // Only the start of a hold opens the menu, so later updates of the same hold don't open it
        // again.
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gesture->gesture(Qt::TapAndHoldGesture)))
            if (hold->state() == Qt::GestureStarted)
                menu(hold->position().toPoint());
        *result = true;
        return true;
    }
    default:
        return false;
    }
}

} // namespace RowPress
