// A button with a busy state: a spinner turns beside its text while a request is under way,
// and clicks are ignored meanwhile. Tab reaches it; Space, Enter or Return press it.
#pragma once

#include <QFrame>

class QKeyEvent;
class QLabel;
class WLoad;

class BLoad : public QFrame
{
    Q_OBJECT

public:
    explicit BLoad(const QString& text, QWidget* parent = nullptr);

    // Busy shows the turning spinner and ignores clicks; not busy hides it.
    void Busy(bool on);
    // What a click does (a release of the mouse button, or a screen reader's press).
    void Press();

    bool busy = false;
    WLoad* spinner;
    QLabel* label;

signals:
    // A release of the mouse button while not busy; the countdown also emits it to end an exam.
    void Clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
