/*
 * Holds the panel's pages in one layout and switches between them by hiding and showing. Courses
 * builds the list and the course page, Init the download and settings pages, and Home leads back
 * to the list. Courses has to run before Init, because Init connects the list's buttons only when
 * the list exists.
 */
#include "WSide.h"

#include "RowKeys.h"
#include "SCourse.h"
#include "SCourses.h"
#include "WPane.h"
#include "app/BButton.h"
#include "downloads/SDownloads.h"
#include "player/WLogo.h"
#include "player/WMain.h"
#include "settings/SSettings.h"
#include "window/Win.h"

#include <QCoreApplication>
#include <QVBoxLayout>

WSide::WSide(Win* window)
    : QFrame(window)
    , win(window)
{
    setObjectName(QStringLiteral("side"));
    auto* pages = new QVBoxLayout(this); // one page shown at a time
    pages->setContentsMargins(0, 0, 0, 0);
}

void WSide::Courses()
{
    courses = new SCourses(win, this);
    layout()->addWidget(courses);
    course = new SCourse(this);
    layout()->addWidget(course);
    Home();
}

void WSide::Home()
{
    // Until Courses() has run there is no list to return to.
    if (!courses)
        return;
    for (QObject* child : children()) // every page: course, downloads, settings and the list
        if (auto* page = qobject_cast<WPane*>(child))
            page->hide();
    if (!courses->Fill())
        return; // an empty library or a failed query leaves the list hidden
    courses->show();
    // Input already queued is handled before the list is enabled, so a disabled list does not
    // react to earlier clicks.
    QCoreApplication::processEvents();
    courses->setEnabled(true);
    // A disabled widget cannot take the focus, so this follows setEnabled.
    RowKeys::FocusFirst(courses->content);
}

void WSide::Init()
{
    downloads = new SDownloads(this);
    layout()->addWidget(downloads);
    // The settings page is given the download page, which must therefore exist first.
    settings = new SSettings(downloads, this);
    layout()->addWidget(settings);
    connect(downloads->back, &QPushButton::clicked, this, &WSide::Home);
    connect(settings->back, &QPushButton::clicked, this, &WSide::Home);
    if (courses) {
        connect(courses->downloadButton, &QPushButton::clicked, this, &WSide::Download);
        connect(courses->settingButton, &QPushButton::clicked, this, &WSide::Setting);
    }
}

void WSide::Download()
{
    win->area->HideAll();
    win->area->logo->show();
    if (courses)
        courses->hide();
    downloads->show();
}

void WSide::Setting()
{
    win->area->HideAll();
    win->area->logo->show();
    if (courses)
        courses->hide();
    downloads->hide();
    settings->show();
}
