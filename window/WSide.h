// The side panel: a column of pages (the courses list, the course page, the download list
// and the settings page), one shown at a time. Owned by the main window, which it keeps a
// pointer to for the pages' actions.
#pragma once

#include <QFrame>

class SCourse;
class SCourses;
class SDownloads;
class SSettings;
class Win;

class WSide : public QFrame
{
    Q_OBJECT

public:
    explicit WSide(Win* win);

    // Builds the courses list (with its header buttons) and the course page, then shows the
    // list. The window calls it once while it starts.
    void Courses();

    // Rebuilds the courses list and brings the panel back to it; every page returns here.
    void Home();

    Win* win; // the owning window; outlives the panel
    SCourses* courses = nullptr;
    SCourse* course = nullptr;

    // Builds the download list and the settings page once at start-up (the settings page starts
    // the download schedule with the stored window) and connects the courses list's buttons.
    void Init();
    // Shows the download list over the logo screen.
    void Download();
    // Shows the settings page over the logo screen.
    void Setting();

    SDownloads* downloads = nullptr;
    SSettings* settings = nullptr;
};
