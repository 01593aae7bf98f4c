// The exam panel over the player area: the exam's header, its questions with shuffled options,
// Start and End buttons, the countdown, the score against the pass mark, the wait before a
// failed exam may be retaken and, for online exams, the server's permission before each
// attempt. A passed exam is added to the owner's user document, which unlocks the contents
// that it gates.
//
// Thread: interface thread only.
#pragma once

#include <QDir>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class BLoad;
class QLabel;
class QTimer;
class WExam;
class WQuestion;

class MExam : public QScrollArea
{
    Q_OBJECT

public:
    // The panel as the player area builds it: its look, scrolling and the countdown label.
    explicit MExam(QWidget* parent);

    // Shows an exam. The exam already on show only gets its choices cleared.
    void Show(WExam* exam);

    // Retake wait of the header, from minutes: minutes up to an hour, hours up to a day,
    // then days.
    static QString WaitPart(int minutes);
    // Remaining wait of the wait label, from seconds: "1d/1:1:1", "1:2:5", "2:5", "5".
    static QString WaitText(int seconds);
    // Countdown label text: "hh:mm:ss", with whole days in front for a day or more.
    static QString Clock(int seconds);

    QPointer<WExam> exam; // the exam on show; the course page owns it
    QDir folder; // the course's image folder
    QLabel* clockLabel; // shows the countdown (object name "timer")
    QList<WQuestion*> questions;

    // The parts of the exam on show, rebuilt by Show.
    QWidget* body = nullptr;
    QWidget* container = nullptr; // the questions
    BLoad* end = nullptr;
    BLoad* start = nullptr;
    QLabel* connection = nullptr; // the server could not be reached
    QLabel* timeOver = nullptr;
    QLabel* result = nullptr;
    QLabel* waitLabel = nullptr;
    QTimer* countdown = nullptr;
    QTimer* waiting = nullptr;
    int left = 0; // countdown: seconds still to show
    int waitLeft = 0; // wait countdown: seconds
    quint64 checks = 0; // numbers the permission checks; bumped by Show, so late answers drop

    // Seconds since the epoch; a test may put its own clock here.
    std::function<qint64()> now;

    // Start Exam: the online check when it applies, then the attempt.
    void Begin();
    // One second of the countdown; past zero it ends the attempt.
    void Tick();
    // End Exam: scores the attempt, records and uploads the result.
    void Finish();
    // One second of the wait before a retake; at its end Start Exam comes back.
    void WaitTick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void Attempt();
    void Wait(int seconds);
    void StoreWait(qint64 value);
    QByteArray Record(int correct) const;
    void ClearChoices();
};
