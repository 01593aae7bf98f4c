/*
 * Sets up a flat icon button of fixed size in its constructor, with the icon drawn from the
 * built-in image resources.
 */
#include "BButton.h"

BButton::BButton(const QString& icon, const QString& toolTip, int iconSize, int width, int height,
                 int paddingBottom)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(toolTip);
    setAccessibleName(toolTip); // what a screen reader says of an icon
    // Height 0 asks for a square: width 30 and height 0 give 30 by 30.
    setFixedSize(width, height ? height : width);
    setIcon(QIcon(QLatin1String(":/img/") + icon + QLatin1String(".svg")));
    setIconSize(QSize(iconSize, iconSize));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    if (paddingBottom)
        setStyleSheet(QLatin1String("QPushButton {padding-bottom: ")
                      + QString::number(paddingBottom) + QLatin1String("}"));
}
