#include "RowKeys.h"

#include "WPane.h"
#include "app/BButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace {

const char* const RowProperty = "sideRow";
// Set on the window while a page change asked by a row's key is under way.
const char* const KeyProperty = "rowKeyOpen";

// The visible, enabled rows inside `content`, top to bottom.
QList<QWidget*> Rows(QWidget* content)
{
    QList<QWidget*> rows;
    for (QWidget* child : content->findChildren<QWidget*>())
        if (child->property(RowProperty).toBool() && child->isVisible() && child->isEnabled())
            rows.append(child);
    std::stable_sort(rows.begin(), rows.end(), [content](QWidget* a, QWidget* b) {
        return a->mapTo(content, QPoint()).y() < b->mapTo(content, QPoint()).y();
    });
    return rows;
}

WPane* PaneOf(QWidget* row)
{
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget())
        if (auto* pane = qobject_cast<WPane*>(w))
            return pane;
    return nullptr;
}

void Focus(WPane* pane, QWidget* row)
{
    row->setFocus(Qt::TabFocusReason);
    if (pane)
        pane->scroll->ensureWidgetVisible(row, 0, 10);
}

void FocusFirstRow(QWidget* content)
{
    const QList<QWidget*> rows = Rows(content);
    if (!rows.isEmpty())
        Focus(PaneOf(rows.first()), rows.first());
}

// Focuses the first row of a page when the page becomes enabled, once.
class EnableWatch : public QObject
{
public:
    explicit EnableWatch(QWidget* content)
        : QObject(content)
        , content(content)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == content && event->type() == QEvent::EnabledChange && content->isEnabled()) {
            content->removeEventFilter(this);
            deleteLater();
            FocusFirstRow(content);
        }
        return false;
    }

private:
    QWidget* content; // the parent: outlives the watch
};

} // namespace

namespace RowKeys {

void Setup(QWidget* row)
{
    row->setFocusPolicy(Qt::TabFocus);
    row->setProperty(RowProperty, true);
}

bool Handle(QWidget* row, QKeyEvent* event, const std::function<void()>& activate)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    WPane* pane = PaneOf(row);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QWidget* window = row->window();
        const QPointer<QWidget> alive(row);
        window->setProperty(KeyProperty, true);
        activate();
        // The row kept the focus (a lesson started, a segment opened): no page change is
        // coming for this key.
        if (alive && alive->hasFocus())
            window->setProperty(KeyProperty, false);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!pane)
            return false;
        const QList<QWidget*> rows = Rows(pane->content);
        const int at = rows.indexOf(row) + (event->key() == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < rows.size())
            Focus(pane, rows[at]);
        return true; // at either end the focus stays: the volume is not the row's key
    }
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        if (!pane || !pane->back->isVisible() || !pane->back->isEnabled())
            return false; // the courses list has no back: Escape leaves full screen
        row->window()->setProperty(KeyProperty, true);
        pane->back->click();
        return true;
    default:
        return false;
    }
}

void FocusFirst(QWidget* content)
{
    QWidget* window = content->window();
    if (!window->property(KeyProperty).toBool())
        return;
    window->setProperty(KeyProperty, false);
    if (content->isEnabled()) {
        FocusFirstRow(content);
        return;
    }
    // The window enables the panel only once the page is built, and a disabled row takes no
    // focus: the focus moves when the page becomes enabled. The filter dies with the page.
    content->installEventFilter(new EnableWatch(content));
}

void PaintMark(QWidget* row)
{
    if (!row->hasFocus())
        return;
    QPainter painter(row);
    painter.setPen(QPen(QColor(0xFF, 0xD4, 0x00), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(row->rect()).adjusted(1, 1, -1, -1));
}

} // namespace RowKeys
