// An exam of the course page. A gating exam must be passed before the contents after it play.
#pragma once

#include "WContent.h"

#include <QJsonArray>

class WExam : public WContent
{
    Q_OBJECT

public:
    // passedExams: the "_id" texts of the exams the user has passed.
    WExam(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
          const QJsonArray& passedExams);

    bool passed;
    bool gating;
    bool online;
    int mark; // pass mark, percent
    int wait; // minutes before a retake
    int questionCount;
    QJsonArray questions;
    bool running = false; // an attempt is under way; set and cleared by the exam panel
};
