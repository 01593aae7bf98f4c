/*
 * Makes a menu entry whose visible part is a label and which runs the given callback when
 * triggered; an empty callback is skipped.
 */
#include "WAction.h"

#include <QLabel>

WAction::WAction(const QString& text, QObject* parent, const std::function<void()>& action)
    : QWidgetAction(parent)
{
    setText(text);
    setDefaultWidget(new QLabel(text));
    connect(this, &QAction::triggered, this, [action] {
        if (action)
            action();
    });
}
