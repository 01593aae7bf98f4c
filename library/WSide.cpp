#include "WSide.h"

#include "SCourse.h"
#include "SCourses.h"
#include "WPane.h"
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
    if (!courses)
        return;
    for (QObject* child : children()) // every page: course, downloads, settings and the list
        if (auto* page = qobject_cast<WPane*>(child))
            page->hide();
    if (!courses->Fill())
        return; // an empty library or a failed query leaves the list hidden
    courses->show();
    QCoreApplication::processEvents();
    courses->setEnabled(true);
}
