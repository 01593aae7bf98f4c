// The flat SVG icon button with a tooltip used in every header and toolbar. Keyboard users
// reach it with Tab; Space, Enter or Return press it.
#pragma once

#include <QPushButton>

class BButton : public QPushButton
{
public:
    // Shows ":/img/" + icon + ".svg"; a height of 0 makes the button square.
    BButton(const QString& icon, const QString& toolTip, int iconSize, int width, int height = 0,
            int paddingBottom = 0);

protected:
    // Enter and Return press the button too (outside dialogs Qt leaves them to the window,
    // whose Enter is full screen).
    void keyPressEvent(QKeyEvent* event) override;
};
