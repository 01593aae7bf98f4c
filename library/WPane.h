// The frame of every side-panel page: a header with a back button and a title, and a
// scrolling body. Pages add their own header buttons to rowLayout after construction.
#pragma once

#include <QWidget>

class BButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class WPane : public QWidget
{
    Q_OBJECT

public:
    explicit WPane(QWidget* parent = nullptr);

    // Replaces the body with a new, empty widget (the old one is deleted later) and returns it.
    QWidget* NewContent();

    QWidget* headerRow;
    QWidget* content;
    QVBoxLayout* mainLayout;
    QVBoxLayout* headerLayout;
    QVBoxLayout* contentLayout = nullptr; // set by the page that builds the body
    QHBoxLayout* rowLayout;
    QLabel* title;
    BButton* back;
    QScrollArea* scroll;
};
