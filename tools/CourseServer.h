// The local course server behind `quillon serve`: the application server ("/" and "/player/"),
// course images ("/img/<name>") and caption files ("/cap/<name>"), the numbered content hosts
// ("/dl<N>/...") and a help page
// ("/help/..."), all on one loopback port, over every course folder under a root folder.
// docs/protocol.md describes every request and answer.
//
// Threads: cpp-httplib answers on its own pool threads; Start() runs its accept loop on one
// more thread. Course folders are re-read from disk on each request (nothing is cached), the
// settings are guarded by `mutex`, the fault plan and the request log lock themselves, and
// the upload store runs its statements on the main thread. Stop() is called on the main thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "CourseFolder.h"
#include "FaultPlan.h"
#include "RequestLog.h"
#include "UploadStore.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class CourseServer
{
public:
    // store must outlive the server; root is the folder that holds the course folders (or is
    // one itself).
    CourseServer(const QString& root, UploadStore* store);
    ~CourseServer();

    // Enables the "/_control/" endpoints (fault plan, request log, settings, stored uploads).
    void EnableControl(bool on) { control = on; }
    // The update check's answer, "MIN-NEWEST" (two build numbers).
    bool SetVersions(const QString& versions);
    // A fixed "x-wait" for an exam (hex identifier); a negative value removes it.
    void SetExamWait(const QByteArray& exam, int seconds);

    // Binds to address:port (port 0: a free port). Returns the port, or 0 with *error.
    int Bind(const QString& address, int port, QString* error);
    // Starts answering on a thread of its own.
    void Start();
    // Stops answering and waits for the server threads, running the main thread's events
    // meanwhile (workers may be waiting for the upload store).
    void Stop();

    // Checks an upload record (viewing report or exam result) against the course it names and
    // fills *record; returns why it is refused, or an empty string. Reads nothing but its
    // arguments, so that the fuzz target runs it on any bytes.
    static QString CheckUpload(const QByteArray& body, const CourseFolder& course,
                               UploadStore::Record* record);

    // The course folders under the root, read now. Folders that do not load are skipped.
    QVector<CourseFolder> Courses(QStringList* errors = nullptr) const;

    FaultPlan faults;
    RequestLog log;

private:
    struct Body;

    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void Content(const httplib::Request& req, httplib::Response& res, int host,
                 const FaultPlan::Fault& fault);
    void Api(const httplib::Request& req, httplib::Response& res, const FaultPlan::Fault& fault);
    void CourseRequest(const QByteArray& body, httplib::Response& res,
                       const FaultPlan::Fault& fault);
    void ExamCheck(const QByteArray& body, httplib::Response& res, const FaultPlan::Fault& fault);
    void Upload(const QByteArray& body, httplib::Response& res);
    // "/img/NAME", or "/cap/NAME" when `caption`: the file of the first course that has it.
    void Image(const QString& name, bool caption, httplib::Response& res,
               const FaultPlan::Fault& fault);
    void Control(const httplib::Request& req, httplib::Response& res);
    void WaitForPending();

    // Answers status with body, shaped by fault (cut, stall, rate), and logs the answer once
    // it is written. Status 0 logs a dropped connection and writes nothing.
    void Send(httplib::Response& res, int status, const char* type, const Body& body,
              const FaultPlan::Fault& fault);
    // Answers status with a short text.
    void Text(httplib::Response& res, int status, const QString& text);
    // Closes the request's connection without an answer, as an absent host would.
    void Drop(const httplib::Request& req, httplib::Response& res);

    bool FindCourse(const QByteArray& lid, const QByteArray& cid, CourseFolder* course) const;

    QString root;
    UploadStore* store;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> listening {false};
    std::atomic<bool> stopping {false};
    std::atomic<int> pending {0}; // requests taken in and not yet logged
    bool control = false; // set before Start(), read-only afterwards

    std::mutex mutex; // guards versions and examWaits
    QString versions = QStringLiteral("33-33");
    QHash<QByteArray, int> examWaits; // hex exam identifier -> seconds
};
