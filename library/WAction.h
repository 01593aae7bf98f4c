// A context-menu entry shown as a label, so that the application style sheet styles every
// menu of the course library the same way ("QMenu QLabel").
#pragma once

#include <QWidgetAction>
#include <functional>

class WAction : public QWidgetAction
{
    Q_OBJECT

public:
    // Runs action when the entry is chosen.
    WAction(const QString& text, QObject* parent, const std::function<void()>& action);
};
