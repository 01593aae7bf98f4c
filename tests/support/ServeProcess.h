// A `quillon serve` process for a test: the real local course server on a free loopback port.
//
//   ServeProcess server;                       // nothing runs yet
//   QVERIFY(server.Start());                   // a private temporary root, --control
//   TestCourse course(server.Root() + "/c1");  // write course folders into the root ...
//   course.AddLesson("One", 5000); course.Write();
//   QNetworkRequest request(server.Content(0, course, course.LessonName(id),
//   "bytes=0&r=0&f=3&v=33")); server.SetFaults(QJsonArray{QJsonObject{{"host", 0}, {"count", 2},
//   {"status", 500}}});
//   ... server.Log() lists every answered request (method, path, query, status, bytes) ...
//
// Course folders are read from disk on every request, so they may be written or changed after
// Start(). Start() passes --control, which enables the control endpoints used by SetFaults,
// Log, ClearLog, Settings and Uploads (docs/protocol.md). The destructor stops the process.
//
// Thread rule: use one ServeProcess from one thread (the test's). The control calls run a
// local event loop until their reply arrives (at most 10 seconds).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

class TestCourse;

class ServeProcess
{
public:
    ServeProcess() = default;
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // Serves root (a private temporary folder when empty) with --port 0 --control plus
    // extraArgs, and waits until the server answers. Returns false (see Errors()) on failure.
    bool Start(const QString& root = QString(), const QStringList& extraArgs = {});
    // Serves root on a fixed port (the player's built-in server port). When that fails because
    // another program listens there, PortTaken() is true: the test skips instead of failing.
    bool StartOnPort(int port, const QString& root = QString());
    bool PortTaken() const { return portTaken; }
    // Ends the process (SIGTERM, then kill after 5 seconds). Safe to call twice.
    void Stop();
    bool Running() const;

    QString Root() const { return root; }
    quint16 Port() const { return port; }
    // "http://127.0.0.1:PORT"
    QUrl Base() const;
    // The application server's endpoint as the player builds it: Base + "/?p=2&v=33&u=<product>".
    QUrl Api() const;
    // A content host's address of a lesson file: Base +
    // "/dl<host>/<lid>/<access>/<cid>/<file>?query".
    QUrl Content(int host, const TestCourse& course, const QString& file,
                 const QString& query) const;

    // Replaces the fault rules (docs/protocol.md "Fault injection"); an empty array clears them.
    bool SetFaults(const QJsonArray& rules);
    // The request log since the start or the last ClearLog (control requests are not logged).
    QJsonArray Log();
    bool ClearLog();
    // {"versions": "MIN-NEWEST", "examWaits": {"<exam id hex>": seconds or -1 to remove}}
    bool Settings(const QJsonObject& settings);
    // The upload records the server has stored.
    QJsonArray Uploads();

    // What the process wrote to stderr so far, and why Start failed.
    QString Errors() const;

private:
    QByteArray Call(const QByteArray& method, const QString& path, const QByteArray& body,
                    int* status);

    std::unique_ptr<QTemporaryDir> temporary;
    std::unique_ptr<QProcess> process;
    QString root;
    quint16 port = 0;
    QString failure;
    bool portTaken = false;
    mutable QString errors; // stderr read so far
};
