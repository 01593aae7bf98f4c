#include "WSegHead.h"

#include "Icon.h"
#include "LibraryText.h"
#include "WSegment.h"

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
    auto* label = new QLabel(LibraryText::Elide(title), this);
    label->setObjectName(QStringLiteral("name"));
    label->setTextFormat(Qt::PlainText); // names are text, never markup
    label->setToolTip(LibraryText::PlainTip(title));
    layout->addWidget(label);
    layout->addStretch(1);
    arrow = new QLabel(this);
    arrowEffect = new QGraphicsOpacityEffect(arrow);
    arrowEffect->setOpacity(1.0);
    arrow->setGraphicsEffect(arrowEffect);
    layout->addWidget(arrow);
}

void WSegHead::Expand(bool expanded)
{
    arrow->setPixmap(Icon::Get(expanded ? QStringLiteral("dw") : QStringLiteral("uw")));
}

void WSegHead::mouseReleaseEvent(QMouseEvent* event)
{
    if (clickable && event->button() == Qt::LeftButton)
        segment->SetExpanded(!segment->expanded);
}
