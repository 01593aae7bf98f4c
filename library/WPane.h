// The frame of every side-panel page: a header with a back button and a title, and a
// scrolling body. Pages add their own header buttons to rowLayout after construction. Escape
// or Backspace that no control inside took press the back button.
#pragma once

#include <QWidget>

class BButton;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class WPane : public QWidget
{
    Q_OBJECT

public:
    explicit WPane(QWidget* parent = nullptr);

    // Puts a body built outside the page into the scroll area; the old body is deleted later.
    // Building a body before it is shown saves a show, polish and layout pass per row.
    void SetContent(QWidget* body);

    QWidget* headerRow;
    QWidget* content;
    QVBoxLayout* mainLayout;
    QVBoxLayout* headerLayout;
    QVBoxLayout* contentLayout = nullptr; // set by the page that builds the body
    QHBoxLayout* rowLayout;
    QLabel* title;
    BButton* back;
    QScrollArea* scroll;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
