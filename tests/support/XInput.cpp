/*
 * Each call runs xdotool to its end and reports whether it exited with 0; ClickAt moves and clicks
 * in one run.
 */
#include "XInput.h"

#include <QProcess>

namespace XInput {

bool Xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool ClickAt(const QPoint& global)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool Key(const QString& name)
{
    return Xdotool({QStringLiteral("key"), name});
}

} // namespace XInput
