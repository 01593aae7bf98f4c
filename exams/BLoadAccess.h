// What screen readers see of an exam's Start and End buttons (BLoad, a frame with a spinner):
// a button by its words, busy while its spinner turns, with a press action that does what a
// click does.
#pragma once

#include <QAccessibleWidget>

class BLoadAccess : public QAccessibleWidget
{
public:
    explicit BLoadAccess(QWidget* button);

    // Registers the factory that gives the buttons this interface; once per process.
    static void Install();

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
};
