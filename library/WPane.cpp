/*
 * Builds the frame shared by the side-panel pages: a header whose row holds the back button and
 * the title, above a body that scrolls by dragging. A page starts with an empty body and swaps in
 * its own through SetContent. Keys that no child used arrive in keyPressEvent, where a plain
 * Escape or Backspace becomes a step back.
 */
#include "WPane.h"

#include "RowKeys.h"
#include "base/Configs.h"
#include "widgets/BButton.h"
#include "widgets/LElided.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>

WPane::WPane(QWidget* parent)
    : QWidget(parent)
{
    // An explicitly hidden child stays hidden when its parent is shown, so a page appears only
    // once show() is called on it.
    hide();
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("SHead"));
    mainLayout->addWidget(header);
    headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(10, 14, 10, 16);
    headerRow = new QWidget(header);
    headerLayout->addWidget(headerRow);
    rowLayout = new QHBoxLayout(headerRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    // A missing configuration is treated like ltr being off.
    back = new BButton(CONFS && CONFS->ltr ? QStringLiteral("a1l") : QStringLiteral("a1r"),
                       tr("Back to Courses"), 18, 30);
    rowLayout->addWidget(back);
    rowLayout->addSpacing(3);
    // Course names are text, never markup; a long one is cut to the room the header leaves.
    title = new LElided(headerRow);
    title->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(title);
    // The stretch takes the spare width, so buttons that pages add later sit at the far end of the
    // row.
    rowLayout->addStretch(1);

    scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The body follows the width of the view, which matters because there is no horizontal scroll
    // bar to reach anything wider.
    scroll->setWidgetResizable(true);
    content = new QWidget;
    scroll->setWidget(content);
    mainLayout->addWidget(scroll);

    QScroller::grabGesture(scroll, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(scroll);
    QScrollerProperties properties = scroller->scrollerProperties();
    // Dragging stops at the edges of the body instead of pulling it past them.
    const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
    scroller->setScrollerProperties(properties);
}

void WPane::SetContent(QWidget* body)
{
    // takeWidget keeps the old body alive until the event loop, so a handler running inside
    // one of its rows (a menu action, a click) can still return into it.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        // takeWidget hands ownership to the caller, so without this the old body would leak.
        old->deleteLater();
    }
    content = body;
    scroll->setWidget(content);
}

void WPane::keyPressEvent(QKeyEvent* event)
{
    // Shift is not checked: Shift+Backspace still goes back, while Ctrl+Backspace is left to
    // others.
    const bool back = (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!back || !RowKeys::Back(this))
        QWidget::keyPressEvent(event); // ignored: the window's keys
}
