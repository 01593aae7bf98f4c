#include "WSide.h"

#include "WMain.h"
#include "Win.h"
#include "downloads/SDownloads.h"
#include "library/RowKeys.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WPane.h"
#include "player/WLogo.h"
#include "settings/SSettings.h"
#include "widgets/BButton.h"

#include <QApplication>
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
    if (!courses)
        return;
    // A page's back button pressed from the keyboard: the keyboard goes on in the list.
    QWidget* focus = QApplication::focusWidget();
    bool keyed = false;
    for (WPane* page : {static_cast<WPane*>(downloads), static_cast<WPane*>(settings)})
        keyed = keyed || (page && focus == page->back);
    for (QObject* child : children()) // every page: course, downloads, settings and the list
        if (auto* page = qobject_cast<WPane*>(child))
            page->hide();
    if (!courses->Fill())
        return; // an empty library or a failed query leaves the list hidden
    courses->show();
    QCoreApplication::processEvents();
    courses->setEnabled(true);
    if (keyed)
        RowKeys::Enter(courses);
    else
        RowKeys::FocusFirst(courses->content);
}

void WSide::Init()
{
    downloads = new SDownloads(this);
    layout()->addWidget(downloads);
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
    const bool keyed = courses && courses->downloadButton->hasFocus();
    win->area->HideAll();
    win->area->logo->show();
    if (courses)
        courses->hide();
    downloads->show();
    if (keyed)
        RowKeys::Enter(downloads);
}

void WSide::Setting()
{
    const bool keyed = courses && courses->settingButton->hasFocus();
    win->area->HideAll();
    win->area->logo->show();
    if (courses)
        courses->hide();
    downloads->hide();
    settings->show();
    if (keyed)
        RowKeys::Enter(settings);
}
