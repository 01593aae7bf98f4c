// Real input for end-to-end tests: the X server's test extension through xdotool, at global
// screen positions (the X server is the one scripts/test starts).
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

namespace XInput {

// Runs xdotool with these arguments; true when it succeeded.
bool Xdotool(const QStringList& args);
// Moves the pointer there and clicks the left button.
bool ClickAt(const QPoint& global);
// Presses and releases a key by its X name ("space", "Right", "Escape").
bool Key(const QString& name);

} // namespace XInput
