/*
 * Shows a segment's title row and turns a left click or an activating key into opening or closing
 * the segment. Activate flips the segment through SetExpanded, which calls back into Expand to
 * change the arrow, so the open state lives in the segment alone. The count label is filled by
 * WSegment::CountWatched.
 */
#include "WSegHead.h"

#include "Icon.h"
#include "RowKeys.h"
#include "WSegment.h"
#include "model/LibraryText.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

WSegHead::WSegHead(WSegment* segment, const QString& title)
    : QWidget(segment)
    , segment(segment)
{
    setObjectName(QStringLiteral("head"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(
        LibraryText::DirectionMark() + LibraryText::Isolated(LibraryText::Elide(title)), this);
    label->setObjectName(QStringLiteral("name"));
    label->setTextFormat(Qt::PlainText); // names are text, never markup
    label->setToolTip(LibraryText::PlainTip(title));
    layout->addWidget(label);
    layout->addStretch(1);
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("time"));
    count->setContentsMargins(4, 0, 6, 0);
    // Stays hidden until a count finds at least one lesson.
    count->hide();
    layout->addWidget(count);
    arrow = new QLabel(this);
    arrowEffect = new QGraphicsOpacityEffect(arrow);
    arrowEffect->setOpacity(1.0);
    arrow->setGraphicsEffect(arrowEffect);
    layout->addWidget(arrow);
    RowKeys::Setup(this);
    setAccessibleName(title);
}

void WSegHead::Expand(bool expanded)
{
    arrow->setPixmap(Icon::Get(expanded ? QStringLiteral("dw") : QStringLiteral("uw")));
}

void WSegHead::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Activate();
}

void WSegHead::Activate()
{
    // Mouse and keyboard both end here, so one check covers them. Code that calls SetExpanded
    // directly is not held back by it.
    if (!clickable)
        return;
    segment->SetExpanded(!segment->expanded);
    // The flags name the states that changed, not their new values; both are set because opening
    // and closing swap the two.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void WSegHead::keyPressEvent(QKeyEvent* event)
{
    if (!RowKeys::Handle(this, event, [this] { Activate(); }))
        QWidget::keyPressEvent(event);
}

void WSegHead::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    RowKeys::PaintMark(this);
}
