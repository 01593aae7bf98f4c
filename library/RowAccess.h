// What screen readers see of a side-panel row: a list item with its name, a description (a
// content's type, duration and whether it is locked), the expanded or collapsed state of a
// segment header, and a press action that does what a click does.
#pragma once

#include <QAccessibleWidget>

class RowAccess : public QAccessibleWidget
{
public:
    explicit RowAccess(QWidget* row);

    // Registers the factory that gives the rows this interface; once per process.
    static void Install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
};
