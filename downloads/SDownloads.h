// The download list page: lesson files queued for fetching in a daily time window, one row per
// queued file (the `downloads` table), fetched in list order by the worker SDownloader while
// the window is open and the list is not paused; a finished file leaves the list.
//
// Threads: the page, its rows, the timer and every database statement live on the main thread.
// The worker calls Update and Report from its own thread; both only post to the main thread.
//
// The player's files: a lesson that plays writes its own cache file, and a stopped run's
// downloader goes on writing it until the run has ended (stopping a lesson does not wait for
// that). Each lesson started (Pause with its mid) stays held until the player followed with
// Follow has no run queued or under way (Decoder::pending 0, seen on Decoder::Ended): the list
// starts no row of a held lesson meanwhile, and resumes it once the player let it go.
#pragma once

#include "library/WPane.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>
#include <functional>

class BButton;
class Decoder;
class QLabel;
class QVBoxLayout;
class SDownloader;
class WDownload;

class SDownloads : public WPane
{
    Q_OBJECT

public:
    // Row failures of our own besides the worker's 1 (disk space), 2 (open) and 3 (write) and
    // the servers' HTTP statuses.
    static constexpr int MissingCourse = 4; // the row's course is no longer in the library
    // The partial file's first byte is above 3. Local codes stay below 100, where no HTTP
    // status is: the content server really answers 581, which is its own failure.
    static constexpr int UnknownVersion = 5;

    explicit SDownloads(QWidget* parent = nullptr);
    // Stops the worker and waits for its thread.
    ~SDownloads() override;

    // The window from a start hour and an end hour (start -1: scheduled downloading off).
    void Set(int from, int till);
    // Re-evaluates the window, sets the timer to one second after the next edge and stops or
    // resumes the queue.
    void Schedule();
    // The clock check (once a minute while scheduled downloading is on): the edge timer runs on
    // the monotonic clock, so a wall clock set forward or back (by hand, by the network, or
    // after a sleep that the monotonic clock did not count) would leave it aimed at the wrong
    // moment. When the wall clock moved more than MaxDrift ms away from the time that passed
    // since the last plan, or the window opened or closed without the timer, Schedule again.
    void CheckClock();
    // The paused flag; a mid equal to the file being fetched waits until the worker let it go.
    // A mid (a lesson about to play) is held until the player's runs have ended (see above).
    void Pause(bool paused, const QByteArray& mid);
    // Main thread, once: the player whose runs hold the lessons given to Pause. Without one
    // no lesson is held past its Pause.
    void Follow(Decoder* player);
    // Whether a row's file may still be written by the player (main thread).
    bool Held(const WDownload* row) const;
    // Starts the next eligible row when the queue may run.
    void Next();
    // Makes every failed row eligible again.
    void Reset();
    // Removes a row from the list and the table (close button, finished file).
    void Delete(WDownload* row);
    // Appends a row for a newly queued file (the media menu), hides the empty-list notice and
    // starts it when the queue may run.
    void Add(int id, const QByteArray& lid, const QByteArray& cid, const QByteArray& mid, int low,
             int size, const QString& name);

    // Worker thread: progress (0 to 1), code and sub-code for the row being fetched.
    void Update(double progress, int code, int sub);
    // Any thread: posts the handling of a report for a given row to the main thread.
    void Report(WDownload* row, double progress, int code, int sub);

    // The rows in list order.
    QList<WDownload*> Rows() const;

    // The content host pattern (%1 = host number, no scheme): empty means the build's content
    // host. Tests point it at their own server.
    QString contentHost;
    // Called on the main thread as a row's file starts to be fetched (lid, cid, mid): the
    // window fetches the lesson's caption files with it. Empty: nothing more is fetched.
    std::function<void(const QByteArray&, const QByteArray&, const QByteArray&)> starting;
    // The clock the schedule reads; tests set it to check the window edges.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    int from = -1; // start hour of the window, -1 while scheduled downloading is off
    int till = 0; // end hour, from + 1 to 24
    bool inWindow = false;
    bool paused = false;
    QTimer timer; // single-shot, fires one second after the next window edge
    QTimer clockCheck; // periodic (ClockCheckMs), runs CheckClock; tests shorten it
    static constexpr int ClockCheckMs = 60000;
    static constexpr int MaxDrift = 2000;
    QLabel* emptyLabel;
    QLabel* offLabel;
    BButton* pauseButton;
    BButton* resetButton;
    QVBoxLayout* list; // the rows
    SDownloader* worker;
    // The row being fetched or last fetched. Written on the main thread only while the worker
    // is idle; read by the worker while it is busy.
    std::atomic<WDownload*> current {nullptr};
    QSqlQuery query; // shared by the page's statements and the media menu's insert
    QIcon playIcon, pauseIcon, playOnIcon, pauseOnIcon;
    QDateTime planned; // the wall clock at the last Schedule
    // The lessons started since the player last had no run (mids, both variants of each).
    // Main thread.
    QList<QByteArray> held;
    QElapsedTimer sincePlan; // monotonic time since the last Schedule

private:
    // Whether the window is open at `now` (from one millisecond after the start hour to one
    // before the end hour), with the milliseconds to today's start and end.
    bool Open(const QDateTime& now, int* toStart = nullptr, int* toEnd = nullptr) const;
    void Handle(WDownload* row, double progress, int code, int sub);
    // The address template of a row: "http%1://" + host with %2 + "/" + lid + "/" + access +
    // "/" + cid + "/" + file name. Empty when the row's course is not in the library; path
    // gets the file's path.
    QString Address(const WDownload* row, QString* path);
    // Main thread: lets the held lessons go once the player has no run queued or under way.
    void Release();

    QPointer<Decoder> player; // see Follow; guarded: the window deletes it before the page
};
