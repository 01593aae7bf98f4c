// One chapter of a lesson: a named point of its timeline (the course document's "items" of a
// media item). A plain value: the course page's lesson rows hold them, the player's slider and
// footer show copies.
#pragma once

#include <QString>

struct Chapter
{
    QString name;
    int time = 0; // start, seconds from the beginning of the lesson
};
