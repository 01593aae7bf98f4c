/*
 * Gives screen readers a button interface for BLoad, with its busy state and a press action that
 * runs BLoad::Press.
 */
#include "BLoadAccess.h"

#include "BLoad.h"

namespace {

QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    if (key == QLatin1String("BLoad"))
        if (auto* button = qobject_cast<BLoad*>(object))
            return new BLoadAccess(button);
    // Null tells Qt that this factory does not handle the object, so others are asked.
    return nullptr;
}

} // namespace

BLoadAccess::BLoadAccess(QWidget* button)
    : QAccessibleWidget(button, QAccessible::Button)
{
}

void BLoadAccess::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}

QAccessible::State BLoadAccess::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // The cast relies on the constructor being given a BLoad, as Factory does.
    s.busy = static_cast<BLoad*>(widget())->busy;
    return s;
}

QStringList BLoadAccess::actionNames() const
{
    return QStringList {pressAction()} + QAccessibleWidget::actionNames();
}

void BLoadAccess::doAction(const QString& name)
{
    // Going through Press means a busy button ignores this too.
    if (name == pressAction())
        static_cast<BLoad*>(widget())->Press();
    else
        QAccessibleWidget::doAction(name);
}
