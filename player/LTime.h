// The footer's time label: position and duration of the lesson, or the time left; a click
// switches between the two.
#pragma once

#include <QLabel>

class LTime : public QLabel
{
    Q_OBJECT

public:
    explicit LTime(QWidget* parent = nullptr);

    // Sets the lesson length and picks the display format that fits it.
    void Duration(int seconds);
    // Shows a playback position.
    void Playing(int seconds);
    // The pattern for a lesson of that length: "ss", "m:ss", "mm:ss" or "h:mm:ss".
    static QString Format(int duration);

    int duration = 0;
    int position = 0;
    bool remaining = false;
    QString format = QStringLiteral("h:mm:ss");

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
