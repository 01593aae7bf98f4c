// The side panel: a column of pages (the courses list, the course page, the download list
// and the settings page), one shown at a time. Owned by the main window, which it keeps a
// pointer to for the pages' actions.
#pragma once

#include <QFrame>

class Win;

class WSide : public QFrame
{
    Q_OBJECT

public:
    explicit WSide(Win* win);

    Win* win; // the owning window; outlives the panel
};
