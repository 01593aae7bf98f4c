// The header bar over the top of the player area: the program's name (a link to its web site)
// and the window buttons. The window connects the buttons (they act on the window).
#pragma once

#include <QFrame>
#include <QIcon>

class BButton;
class QPushButton;

class WHead : public QFrame
{
    Q_OBJECT

public:
    explicit WHead(QWidget* parent);

    // The program's web site: the help site's host without its language path.
    static QString Site();

    QPushButton* name;
    BButton* pin;
    BButton* min;
    BButton* max;
    BButton* norm;
    BButton* full;
    BButton* close;
    QIcon pinIcon, pinOnIcon;
};
