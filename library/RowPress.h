// The presses of a course-page or courses-list row that has a context menu (a course, a
// lesson): a left release opens the row, a right release or a long press (tap and hold)
// opens its menu at the pointer. A disabled row takes none of them: the side panel is
// disabled while a course opens.
#pragma once

#include <QPoint>
#include <functional>

class QEvent;
class QWidget;

namespace RowPress {

// Handles `event` when it is such a press of `row` and returns true, with what the row's
// event() returns in *result; returns false for every other event.
bool Handle(QWidget* row, QEvent* event, const std::function<void()>& open,
            const std::function<void(const QPoint& global)>& menu, bool* result);

} // namespace RowPress
