// One content of a course (lesson, text page, download page or exam) as a row of the course
// page. The row is also the content's record: playback, downloads, exams and text pages read
// its fields.
#pragma once

#include "WSearch.h"

#include <QByteArray>
#include <QJsonObject>

class QLabel;
class WExam;
class WSegment;

class WContent : public WSearch
{
    Q_OBJECT

public:
    enum TYPE { MEDIA = 0, TEXT = 1, EXAM = 2 };

    // number is the display number shown before the title; it is not kept.
    WContent(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
             TYPE type);

    // Highlights the current content, shows its description and keeps its segment open.
    void Mark(bool on);

    bool Search(const QString& text) override;

    // What a click does: starts the content (the window checks its prerequisite).
    void Activate();
    // Its type, duration and whether it is locked, in the interface language: what a
    // screen reader says after the name.
    virtual QString Describe() const;

    TYPE type;
    int duration = 0; // media and text: seconds; exam: minutes allowed
    QByteArray id; // "_id", 12 bytes
    WExam* prerequisite = nullptr; // nearest gating exam above, or null
    WSegment* segment = nullptr; // segment holding the row, or null before the first one
    QLabel* descLabel = nullptr; // null when the description has no visible text
    QString kindText; // the type's name in the interface language

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
