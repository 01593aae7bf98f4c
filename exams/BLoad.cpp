/*
 * Puts a spinner and a label into a frame that acts as a button, with mouse and keyboard both
 * going through Press, where the busy flag is checked.
 */
#include "BLoad.h"

#include "player/WLoad.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

BLoad::BLoad(const QString& text, QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 7);
    layout->setSpacing(6);
    spinner = new WLoad(this, 12, 2, 0, QColor(QStringLiteral("#FFF")));
    label = new QLabel(text, this);
    // The text sits in a child label, so the frame needs the name set for screen readers.
    setAccessibleName(text);
    layout->addStretch();
    layout->addWidget(spinner);
    layout->addWidget(label);
    layout->addStretch();
}

void BLoad::Busy(bool on)
{
    busy = on;
    spinner->Show(on ? 0.0 : 1.0);
}

// Emitting Clicked does not set busy; until Busy(true) is called, a further press emits again.
void BLoad::Press()
{
    if (!busy)
        emit Clicked();
}

void BLoad::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift and the keypad flag are let through, so the keypad's Enter works too.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            Press();
            return;
        }
        break;
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

void BLoad::mouseReleaseEvent(QMouseEvent*)
{
    Press();
}
