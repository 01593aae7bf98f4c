#include "RowKeys.h"

#include "WPane.h"
#include "base/Globals.h"
#include "widgets/BButton.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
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

// The controls of a form page that Tab reaches, top to bottom and then in reading order.
QList<QWidget*> Controls(QWidget* content)
{
    QList<QWidget*> controls;
    for (QWidget* child : content->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
            controls.append(child);
    const bool rtl = content->layoutDirection() == Qt::RightToLeft;
    std::stable_sort(controls.begin(), controls.end(), [content, rtl](QWidget* a, QWidget* b) {
        const QRect ra(a->mapTo(content, QPoint()), a->size());
        const QRect rb(b->mapTo(content, QPoint()), b->size());
        // Controls of one line (a row of radios) share its middle.
        if (qAbs(ra.center().y() - rb.center().y()) > qMin(ra.height(), rb.height()) / 2)
            return ra.center().y() < rb.center().y();
        return rtl ? ra.x() > rb.x() : ra.x() < rb.x();
    });
    return controls;
}

// The keys of a form page's controls; lives as a child of the page's body.
class FormKeys : public QObject
{
public:
    explicit FormKeys(WPane* pane)
        : QObject(pane->content)
        , pane(pane)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        // A key editor takes every key as the one it records.
        if (qobject_cast<QKeySequenceEdit*>(control)
            || qobject_cast<QKeySequenceEdit*>(control->parentWidget()))
            return false;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // A box's and a slider's arrows change their value.
            if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control))
                return false;
            const QList<QWidget*> controls = Controls(pane->content);
            const int at = controls.indexOf(control) + (key->key() == Qt::Key_Down ? 1 : -1);
            if (at >= 0 && at < controls.size())
                Focus(pane, controls[at]);
            return true;
        }
        default:
            return false; // Escape and Backspace go on to the page (WPane)
        }
    }

private:
    WPane* pane; // owns the body that owns this filter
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
        return Back(pane); // the courses list has no back: Escape leaves full screen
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

bool Back(WPane* pane)
{
    if (!pane || !pane->back->isVisible() || !pane->back->isEnabled())
        return false;
    pane->window()->setProperty(KeyProperty, true);
    pane->back->click();
    return true;
}

bool TakeFocus(QWidget* target)
{
    if (!target)
        return false;
    QWidget* window = target->window();
    if (!window->property(KeyProperty).toBool() || !target->isVisible())
        return false;
    window->setProperty(KeyProperty, false);
    target->setFocus(Qt::TabFocusReason);
    return true;
}

void Enter(WPane* page)
{
    page->window()->setProperty(KeyProperty, false);
    QList<QWidget*> targets = Rows(page->content);
    if (targets.isEmpty())
        targets = Controls(page->content);
    Focus(page, targets.isEmpty() ? static_cast<QWidget*>(page->back) : targets.first());
}

void Leave(QWidget* row)
{
    WPane* pane = PaneOf(row);
    if (!pane || !row->hasFocus())
        return;
    const QList<QWidget*> rows = Rows(pane->content);
    const int at = rows.indexOf(row);
    if (at + 1 < rows.size())
        Focus(pane, rows[at + 1]);
    else if (at > 0)
        Focus(pane, rows[at - 1]);
    else
        pane->back->setFocus(Qt::TabFocusReason); // the last row: the page keeps the focus
}

void Form(WPane* pane)
{
    auto* keys = new FormKeys(pane);
    for (QWidget* control : pane->content->findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus)
            control->installEventFilter(keys);
}

void PaintMark(QWidget* row)
{
    if (!row->hasFocus())
        return;
    QPainter painter(row);
    painter.setPen(QPen(QColor(QLatin1String(FocusMark)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(row->rect()).adjusted(1, 1, -1, -1));
}

} // namespace RowKeys
