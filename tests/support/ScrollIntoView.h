// Scrolling a widget into view as a learner would, for end-to-end tests that then click or look
// at it. Header-only: only the window's tests, which link Qt Widgets, use it.
#pragma once

#include <QPoint>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <algorithm>

namespace ScrollIntoView {

// Scrolls the nearest scroll area around `widget` so that the widget lies well inside its view
// (overlays such as the player's footer cover the view's edges), then lets the layout settle: a
// page that has just grown lays itself out on the next turns of the event loop, so it looks
// every `stepMs` until the widget's place on screen is the same twice (at most 20 looks).
inline void Reveal(QWidget* widget, int stepMs = 100)
{
    QScrollArea* scroll = nullptr;
    for (QWidget* up = widget->parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    QPoint last(-1, -1);
    QTest::qWait(stepMs);
    for (int i = 0; i < 20; ++i) {
        if (scroll)
            scroll->ensureWidgetVisible(
                widget, 10, std::max(10, (scroll->viewport()->height() - widget->height()) / 3));
        QTest::qWait(stepMs);
        const QPoint now = widget->mapToGlobal(QPoint(0, 0));
        if (now == last)
            break;
        last = now;
    }
}

} // namespace ScrollIntoView
