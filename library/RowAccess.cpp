/*
 * Presents the panel's custom rows to assistive technology as list items that can be pressed.
 * Install registers Factory with Qt, which calls it with a class name and an object and gets a
 * RowAccess for the row classes it knows. State, description and press go to the row widget at the
 * time of the call, so nothing is cached here.
 */
#include "RowAccess.h"

#include "WContent.h"
#include "WCourse.h"
#include "WNote.h"
#include "WSegHead.h"
#include "WSegment.h"

namespace {

QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget
        && (key == QLatin1String("WCourse") || key == QLatin1String("WContent")
            || key == QLatin1String("WSegHead") || key == QLatin1String("WNote")))
        return new RowAccess(widget);
    // A null result leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

RowAccess::RowAccess(QWidget* row)
    : QAccessibleWidget(row, QAccessible::ListItem)
{
}

void RowAccess::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}

QString RowAccess::text(QAccessible::Text t) const
{
    // Read when asked: an exam passed since the page was built unlocks its contents.
    if (t == QAccessible::Description)
        if (auto* content = qobject_cast<WContent*>(widget()))
            return content->Describe();
    return QAccessibleWidget::text(t);
}

QAccessible::State RowAccess::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Only a segment's head opens and closes, so other rows report neither expanded nor collapsed.
    if (auto* head = qobject_cast<WSegHead*>(widget())) {
        s.expandable = true;
        s.expanded = head->segment->expanded;
        s.collapsed = !head->segment->expanded;
    }
    return s;
}

QStringList RowAccess::actionNames() const
{
    return QStringList {pressAction()} + QAccessibleWidget::actionNames();
}

void RowAccess::doAction(const QString& name)
{
    if (name != pressAction()) {
        QAccessibleWidget::doAction(name);
        return;
    }
    // A press from assistive technology does not pass through the mouse and key events that Qt
    // withholds from a disabled widget, so the check is made here.
    if (!widget()->isEnabled()) // the panel is disabled while a course opens
        return;
    if (auto* course = qobject_cast<WCourse*>(widget()))
        course->Activate();
    else if (auto* content = qobject_cast<WContent*>(widget()))
        content->Activate();
    else if (auto* head = qobject_cast<WSegHead*>(widget()))
        head->Activate();
    else if (auto* note = qobject_cast<WNote*>(widget()))
        note->Activate();
}
