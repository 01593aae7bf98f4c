// The frameless, application-modal message dialog with a row of buttons.
#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class WDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WDialog(QWidget* parent);

    // Appends a button; a click schedules deletion, closes the dialog, then runs `action`.
    WDialog* Button(const QString& text, const std::function<void()>& action);
    // Replaces the body with the rich-text message; opens the dialog when `open`.
    WDialog* Message(const QString& text, bool open);

    QWidget* body;
    QLabel* head;
    QVBoxLayout* layout;
    QHBoxLayout* buttons;

protected:
    bool event(QEvent* event) override;

private:
    bool dragging = false;
    QPoint dragOrigin;
};
