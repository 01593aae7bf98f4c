/*
 * Runs the tool's `serve` command as a child process and drives it over HTTP. Start launches the
 * child, learns the port from its standard output and then proves with one control request that it
 * answers. The address builders and the control calls work from that port; 0 means no server is
 * up, which is why Stop resets it. The control methods share Call, which blocks in a local event
 * loop and reports failure through the status.
 */
#include "ServeProcess.h"

#include <QTcpServer>

#include "TestCourse.h"

#include "BuildSettings.h"
#include "base/Globals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

ServeProcess::~ServeProcess()
{
    Stop();
}

bool ServeProcess::Start(const QString& folder, const QStringList& extraArgs)
{
    // Besides ending an earlier child, this sets the port back to 0, which the checks after the
    // wait loop rely on.
    Stop();
    failure.clear();
    errors.clear();
    root = folder;
    if (root.isEmpty()) {
        // The folder outlives Stop, so a test can still read it afterwards; the next Start without
        // a folder replaces it and deletes the old one.
        temporary = std::make_unique<QTemporaryDir>();
        root = temporary->path();
    }
    QDir().mkpath(root);
    process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(QUILLON_TOOL));
    process->setArguments(QStringList {QStringLiteral("serve"), QStringLiteral("--root"), root,
                                       QStringLiteral("--port"), QStringLiteral("0"),
                                       QStringLiteral("--control"),
                                       QStringLiteral("--exit-with-parent")}
                          + extraArgs);
    process->start();
    if (!process->waitForStarted(10000)) {
        failure = QStringLiteral("cannot start ") + QStringLiteral(QUILLON_TOOL);
        return false;
    }
    // The server prints "listening on http://ADDRESS:PORT" once it accepts connections.
    static const QRegularExpression listening(
        QStringLiteral("listening on http://[^:\\s]+:([0-9]+)"));
    // Output accumulates here because one read may return just part of the line.
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        out += process->readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            port = quint16(match.captured(1).toUInt());
            break;
        }
        // Tested after the read above, so what a child printed before it ended is still searched.
        // An early exit ends the wait without using up the 15 seconds.
        if (process->state() == QProcess::NotRunning)
            break;
        process->waitForReadyRead(100);
    }
    if (port == 0) {
        failure = QStringLiteral("quillon serve did not start: ") + Errors();
        // Errors() has already copied the child's stderr into the failure text by this point.
        Stop();
        return false;
    }
    int status = 0;
    Call("GET", QStringLiteral("/_control/log"), {}, &status);
    if (status != 200) {
        failure = QStringLiteral("quillon serve does not answer: ") + Errors();
        Stop();
        return false;
    }
    return true;
}

void ServeProcess::Stop()
{
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // The process object is kept, so Errors() can still read what the child wrote while it was
    // ending.
    port = 0;
}

bool ServeProcess::Running() const
{
    return process && process->state() == QProcess::Running && port != 0;
}

QUrl ServeProcess::Base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

QUrl ServeProcess::Api() const
{
    return QUrl(Base().toString()
                + QStringLiteral("/?p=%1&v=%2&u=%3")
                      .arg(PlatformCode)
                      .arg(BuildNumber)
                      .arg(QStringLiteral(QUILLON_PRODUCT_ID)));
}

// The five strings go in with one arg() call, so percent sequences inside them stay as they are.
// With chained calls, a file name holding "%2F" would have its "%2" replaced by the query.
QUrl ServeProcess::Content(int host, const TestCourse& course, const QString& file,
                           const QString& query) const
{
    return QUrl(Base().toString()
                + QStringLiteral("/dl%1/%2/%3/%4/%5?%6")
                      .arg(host)
                      .arg(QString::fromLatin1(course.lid.toHex()), course.access,
                           QString::fromLatin1(course.cid.toHex()), file, query));
}

// Leaves `status` at 0 and returns an empty body when no server is up. It also stays 0 when the
// request ends without an HTTP response. `status` must not be null.
QByteArray ServeProcess::Call(const QByteArray& method, const QString& path, const QByteArray& body,
                              int* status)
{
    *status = 0;
    if (!process || process->state() != QProcess::Running || port == 0)
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(Base().toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Bounds the event loop below: a stalled transfer is aborted, which also emits finished().
    request.setTransferTimeout(10000);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

bool ServeProcess::SetFaults(const QJsonArray& rules)
{
    int status = 0;
    Call("POST", QStringLiteral("/_control/faults"), QJsonDocument(rules).toJson(), &status);
    return status == 200;
}

// An empty array can also mean that the call failed, since the status is dropped here.
QJsonArray ServeProcess::Log()
{
    int status = 0;
    return QJsonDocument::fromJson(Call("GET", QStringLiteral("/_control/log"), {}, &status))
        .array();
}

bool ServeProcess::ClearLog()
{
    int status = 0;
    Call("DELETE", QStringLiteral("/_control/log"), {}, &status);
    return status == 200;
}

bool ServeProcess::Settings(const QJsonObject& settings)
{
    int status = 0;
    Call("POST", QStringLiteral("/_control/settings"), QJsonDocument(settings).toJson(), &status);
    return status == 200;
}

QJsonArray ServeProcess::Uploads()
{
    int status = 0;
    return QJsonDocument::fromJson(Call("GET", QStringLiteral("/_control/uploads"), {}, &status))
        .array();
}

// Reading drains the process's buffer, so the text is appended to `errors` and repeated calls
// return it whole.
QString ServeProcess::Errors() const
{
    if (process)
        errors += QString::fromUtf8(process->readAllStandardError());
    return failure + errors;
}

bool ServeProcess::StartOnPort(int port, const QString& folder)
{
    portTaken = false;
    // These arguments follow Start's own `--port 0` on the command line.
    if (Start(folder, {QStringLiteral("--port"), QString::number(port)}))
        return true;
    // Start has failed, so no child of ours should hold the port; a failed listen is taken as
    // another program's. The probe releases the port when it goes out of scope.
    QTcpServer probe;
    portTaken = !probe.listen(QHostAddress::LocalHost, quint16(port));
    return false;
}
