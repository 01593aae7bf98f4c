/*
 * Adds the exam's own settings to a content row and decides at construction whether it counts as
 * passed, by finding its "_id" in the list of passed exams.
 */
#include "WExam.h"

#include <climits>

WExam::WExam(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
             const QJsonArray& passedExams)
    : WContent(number, item, segment, prerequisite, EXAM)
    , passed(passedExams.contains(item.value(QLatin1String("_id"))))
{
    const QJsonObject exam = item.value(QLatin1String("exam")).toObject();
    // Numbers serve as flags here: any value but 0 turns them on, and a missing key means off.
    gating = exam.value(QLatin1String("preq")).toInt(0) != 0;
    online = exam.value(QLatin1String("online")).toInt(0) != 0;
    mark = exam.value(QLatin1String("mark")).toInt(0);
    // Minutes, counted in seconds by the exam panel: kept where the seconds fit an int.
    constexpr int MaxMinutes = INT_MAX / 60;
    // The bound is 35791394 minutes either way, the largest count whose seconds still fit an int.
    wait = qBound(-MaxMinutes, exam.value(QLatin1String("wait")).toInt(0), MaxMinutes);
    questions = item.value(QLatin1String("items")).toArray();
    questionCount = questions.size();
    // Replaces the seconds that the base class stored: a time of 30 arrives here as 1800 and
    // becomes 30 again.
    duration
        = qBound(-MaxMinutes, exam.value(QLatin1String("time")).toInt(0), MaxMinutes); // minutes
}
