/*
 * Builds a frameless dialog from a hidden heading, a body and a button bar stacked without gaps.
 * Message swaps the body for a text label and Button fills the bar; both return the dialog, so
 * calls can be chained. With no title bar, event moves the window by left-button drags.
 */
#include "WDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

WDialog::WDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMinimumSize(330, 100);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    head = new QLabel(this);
    head->setObjectName(QStringLiteral("head"));
    head->hide();
    body = new QWidget(this);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("btns"));
    buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    layout->addWidget(head);
    layout->addWidget(body);
    layout->addWidget(bar);

    // Without a parent there is no window to centre on, so the position is left alone.
    if (parent) {
        QWidget* top = parent->window();
        const QPoint c1 = top->mapToGlobal(QPoint((top->width() - 1) / 2, (top->height() - 1) / 2));
        const QPoint c2 = mapToGlobal(QPoint((width() - 1) / 2, (height() - 1) / 2));
        move(c1 - c2);
    }
}

WDialog* WDialog::Button(const QString& text, const std::function<void()>& action)
{
    auto* button = new QPushButton(text);
    buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, action] {
        // Deletion waits for the event loop, so close and the action still run on a live dialog.
        deleteLater();
        close();
        if (action)
            action();
    });
    return this;
}

WDialog* WDialog::Message(const QString& text, bool open)
{
    auto* label = new QLabel(QLatin1String("<div>") + text + QLatin1String("</div>"), this);
    label->setTextFormat(Qt::RichText);
    // replaceWidget hands back the old layout item, which the caller must delete; the old widget
    // is deleted separately, and body then points at the label so a later call can replace it
    // again.
    delete layout->replaceWidget(body, label);
    delete body;
    body = label;
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    label->setStyleSheet(
        QStringLiteral("font-size: 14px; margin: 0; padding: 20px; line-height: 2.5"));
    label->setWordWrap(true);
    label->setMinimumHeight(80);
    if (open)
        QDialog::open();
    // A label 80 high gives a dialog 120 high.
    setFixedHeight(label->height() + 40);
    return this;
}

bool WDialog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragging = e->button() == Qt::LeftButton;
        if (dragging)
            dragOrigin = QPoint(qRound(e->screenPos().x()), qRound(e->screenPos().y()));
        break;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        break;
    case QEvent::MouseMove:
        if (dragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint now(qRound(e->screenPos().x()), qRound(e->screenPos().y()));
            // Screen coordinates stay valid while the window moves under the pointer. From 500 to
            // 510 the window shifts by 10, and the origin then advances so the next move adds only
            // its own distance.
            move(pos() + now - dragOrigin);
            dragOrigin = now;
        }
        break;
    default:
        break;
    }
    return QDialog::event(event);
}
