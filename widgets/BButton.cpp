#include "BButton.h"

#include <QKeyEvent>

BButton::BButton(const QString& icon, const QString& toolTip, int iconSize, int width, int height,
                 int paddingBottom)
{
    // Tab reaches it, a click leaves the focus where it was: a pointer user's keys stay the
    // window's playback keys.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(toolTip);
    setAccessibleName(toolTip); // what a screen reader says of an icon
    setFixedSize(width, height ? height : width);
    setIcon(QIcon(QLatin1String(":/img/") + icon + QLatin1String(".svg")));
    setIconSize(QSize(iconSize, iconSize));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    if (paddingBottom)
        setStyleSheet(QLatin1String("QPushButton {padding-bottom: ")
                      + QString::number(paddingBottom) + QLatin1String("}"));
}

void BButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
