/*
 * Answers HTTP requests for the course folders under one root, and can slow, cut, refuse or drop
 * an answer as a fault plan tells it to. A request first meets the pre-routing handler, which
 * fills the thread-local exchange, counts it as pending and refuses bad paths and methods;
 * Dispatch then takes its fault and picks the route. Handlers answer through Send, directly or by
 * way of Text, and Send lowers the pending count again. Courses are loaded from disk at each
 * lookup, so no course data is shared between threads, while the mutex guards the version text and
 * the exam waits. Bind has to succeed before Start, and Stop ends the running answers before it
 * joins the listener.
 */
#include "CourseServer.h"

#include "UploadStore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Record kinds: the first byte of a body posted to the application server.
constexpr uchar CourseKind = 100;
constexpr uchar ExamCheckKind = 50;
constexpr uchar ViewingKind = 110;
constexpr uchar ExamResultKind = 111;
constexpr uchar RecordFormat = 2;
// In bytes; the same identifiers are 24 hex digits in paths and in JSON.
constexpr int IdSize = 12;

// The request being answered on this pool thread: the handler and everything it sets up for
// the answer run on the same thread, so a thread-local value needs no lock.
struct Exchange
{
    bool control = false; // control requests are neither counted, logged nor faulted
    // The path is percent-decoded, the query is kept as it was sent, without its '?'.
    QString method, path, query;
};
thread_local Exchange exchange;

// Maps each byte to one character, so even a malformed request target converts without loss.
QString Latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), int(s.size()));
}

QString Utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

// The undecoded text after the first '?': "/a?r=1&f=2" gives "r=1&f=2". Content needs this raw
// form because it looks at how the query begins, which parsed parameters do not tell.
QString RawQuery(const httplib::Request& req)
{
    const auto mark = req.target.find('?');
    return mark == std::string::npos ? QString() : Latin1(req.target.substr(mark + 1));
}

// A request path that could name something outside the served folders: parent steps,
// backslashes, empty segments or percent-encoded separators, dots and NULs.
bool Escapes(const httplib::Request& req)
{
    // The query is cut off first, so dots or slashes in a parameter do not refuse the request.
    const std::string raw = req.target.substr(0, req.target.find('?'));
    // Lower case lets one pattern match both spellings of an escape, such as %2F and %2f.
    const QString target = Latin1(raw).toLower();
    static const char* const bad[] = {"..", "\\", "//", "%2f", "%5c", "%2e", "%00"};
    for (const char* b : bad)
        if (target.contains(QLatin1String(b)))
            return true;
    // The decoded path is tested too, because that is the form the handlers take their names from.
    return req.path.find('\0') != std::string::npos || req.path.find("..") != std::string::npos
        || req.path.find('\\') != std::string::npos;
}

// A whole, non-negative decimal number (up to 15 digits), or -1.
qint64 Count(const std::string& text)
{
    // An empty text is refused, so a missing parameter counts as a bad one. Fifteen digits stay
    // far below the limit of qint64, so the sum below cannot overflow.
    if (text.empty() || text.size() > 15)
        return -1;
    qint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Waits up to ms in slices of at most 50 ms, so that a stopping server or a client that has gone
// ends the wait early: 120 ms is slept as about 50, 50 and 20. An empty alive means there is no
// client to ask about.
void Pause(int ms, const std::atomic<bool>& stopping, const std::function<bool()>& alive)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && (!alive || alive())) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0))
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

// Goes by the file name's suffix in any letter case, not by the content; other suffixes get the
// generic binary type.
const char* ImageType(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace

// A body to send: bytes in memory, or a stretch of a file.
struct CourseServer::Body
{
    // Send takes data when file is empty. Offset and length describe the stretch of file and are
    // not read for data, whose own size counts.
    QByteArray data;
    QString file;
    qint64 offset = 0;
    qint64 length = 0;
};

CourseServer::CourseServer(const QString& root, UploadStore* store)
    : root(QDir(root).absolutePath())
    , store(store)
    , server(std::make_unique<httplib::Server>())
{
    // Stalled and throttled answers hold their thread; keep-alive connections of several
    // clients hold theirs too.
    server->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Request bodies may have up to 1 MiB.
    server->set_payload_max_length(1 << 20);
    // SO_REUSEADDR (a port left in TIME-WAIT by an earlier server is taken at once) and not
    // the library's SO_REUSEPORT, which lets a second server listen on a taken port and the
    // kernel split the connections between the two.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server->set_keep_alive_max_count(1000);
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Pool threads are reused, so what the thread's previous request left here must be cleared
        // first.
        exchange = Exchange();
        exchange.control = req.path.rfind("/_control/", 0) == 0;
        if (exchange.control)
            return httplib::Server::HandlerResponse::Unhandled;
        exchange.method = Latin1(req.method);
        exchange.path = Utf8(req.path);
        exchange.query = RawQuery(req);
        // Counted before the checks below, because their refusals go through Send as well, which
        // takes one off again. Returning earlier without an answer from Send would leave the count
        // too high and make WaitForPending run to its time limit.
        ++pending;
        if (Escapes(req)) {
            Text(res, 400, QStringLiteral("path refused"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD" && req.method != "POST"
            && req.method != "DELETE") {
            Text(res, 405, QStringLiteral("method not allowed"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto dispatch
        = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
    // The library hands HEAD requests to the Get handlers, so Dispatch sees them too.
    server->Get(".*", dispatch);
    server->Post(".*", dispatch);
    server->Delete(".*", dispatch);
}

// The listener thread uses this object and must be joined before the members go; destroying a
// joinable std::thread would also end the program.
CourseServer::~CourseServer()
{
    Stop();
}

// Takes two numbers joined by a hyphen, such as "3-12". Any other text returns false and leaves
// the current value in place. Only the form is checked, not which number is larger.
bool CourseServer::SetVersions(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}-[0-9]{1,9}$"));
    if (!form.match(text).hasMatch())
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    versions = text;
    return true;
}

// Sets a fixed wait for one exam, which ExamCheck prefers to the computed one; a negative number
// removes it. The key is lower-case hex because ExamCheck looks it up with toHex(), which writes
// lower case.
void CourseServer::SetExamWait(const QByteArray& exam, int seconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (seconds < 0)
        examWaits.remove(exam.toLower());
    else
        examWaits.insert(exam.toLower(), seconds);
}

// Returns the port that was bound, or 0 with *error set. Port 0 lets the system choose a free one,
// so the caller has to use the returned number.
int CourseServer::Bind(const QString& address, int port, QString* error)
{
    const std::string host = address.toStdString();
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port(host);
    else if (!server->bind_to_port(host, port))
        bound = -1;
    if (bound <= 0) {
        *error = port == 0 ? QStringLiteral("cannot listen on %1").arg(address)
                           : QStringLiteral("cannot listen on %1:%2: the port is taken by another "
                                            "program, or the address is not this computer's")
                                 .arg(address)
                                 .arg(port);
        return 0;
    }
    return bound;
}

void CourseServer::Start()
{
    // Set before the thread exists: were it set inside the thread, Stop could find it still false
    // and skip its waiting loop.
    listening = true;
    listener = std::thread([this] {
        server->listen_after_bind();
        listening = false;
    });
}

void CourseServer::Stop()
{
    // Makes a second call, or one without a Start, do nothing.
    if (!listener.joinable())
        return;
    // Comes before the server is stopped, so that pauses and content providers give up their pool
    // threads; otherwise a long stall or a slow rate would hold up the end of the listener.
    stopping = true;
    server->stop();
    // The calling thread's events are still handled while the listener finishes, which a plain
    // join would block.
    while (listening) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    listener.join();
}

// Loads the root itself when it holds a course document, then its direct subfolders in name order.
// That order matters: where two courses share identifiers or a picture name, the lookups take the
// first. A folder that fails to load is left out, and its message is added when the caller passed
// a list.
QVector<CourseFolder> CourseServer::Courses(QStringList* errors) const
{
    QVector<CourseFolder> courses;
    QStringList folders;
    if (QFileInfo::exists(QDir(root).filePath(QLatin1String(CourseFolder::DocumentName))))
        folders.append(root);
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo::exists(
                dir.filePath(name + QLatin1Char('/') + QLatin1String(CourseFolder::DocumentName))))
            folders.append(dir.filePath(name));
    for (const QString& folder : folders) {
        CourseFolder course;
        QString error;
        if (course.Load(folder, &error))
            courses.append(course);
        else if (errors)
            errors->append(error);
    }
    return courses;
}

// Both identifiers must match. When none does, *found is left as it was.
bool CourseServer::FindCourse(const QByteArray& lid, const QByteArray& cid,
                              CourseFolder* found) const
{
    for (const CourseFolder& course : Courses()) {
        if (course.lid == lid && course.cid == cid) {
            *found = course;
            return true;
        }
    }
    return false;
}

// Adds a line end and sends with a default fault, so the cuts, stalls and rates planned for a
// request do not touch its plain text answers.
void CourseServer::Text(httplib::Response& res, int status, const QString& text)
{
    Send(res, status, "text/plain; charset=utf-8",
         Body {(text + QLatin1Char('\n')).toUtf8(), {}, 0, 0}, {});
}

void CourseServer::Drop(const httplib::Request& req, httplib::Response& res)
{
    // cpp-httplib always writes a status line, but an absent host sends none: find this
    // request's socket by its two ports and shut it down. The library then fails its write
    // and closes the connection.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Descriptors of sockets are links to targets that do not exist as files; QDir::System makes
    // Qt list such links.
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage local {}, peer {};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // Passes over descriptors that are not sockets, and the listening socket, which has no
        // peer.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        // Ports are stored in network byte order. Another address family gives -1, which equals no
        // real port.
        auto port = [](const sockaddr_storage& a) {
            if (a.ss_family == AF_INET)
                return int(ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port));
            if (a.ss_family == AF_INET6)
                return int(ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port));
            return -1;
        };
        // The server's port is the same for every client, so the peer's port is needed to tell the
        // connections apart.
        if (port(local) == req.local_port && port(peer) == req.remote_port) {
            // Shut down but not closed: the descriptor still belongs to the library, and closing
            // it here could let its number be reused before the library closes it.
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    // Logged here with status 0, since Send writes no log entry for that status; Send still lowers
    // the pending count.
    log.Add(exchange.method, exchange.path, exchange.query, 0, 0);
    Send(res, 0, "text/plain", Body {}, {});
}

void CourseServer::Send(httplib::Response& res, int status, const char* type, const Body& body,
                        const FaultPlan::Fault& fault)
{
    // A body goes through a content provider: its releaser runs once the answer has been
    // written (or has failed), which is when the request is logged and stops counting as
    // pending. An empty answer is logged at once. Status 0 stands for a dropped connection,
    // logged when it was dropped; nothing more is written.
    res.status = status == 0 ? 500 : status;
    // A dropped answer counts as empty whatever its body holds; otherwise it is the size of the
    // bytes in memory or the length of the file stretch.
    const qint64 length = status == 0 ? 0 : body.file.isEmpty() ? body.data.size() : body.length;
    if (length == 0) {
        // An empty answer (an exam check, an accepted upload) can only be slow as a whole:
        // a stall holds it back before it is sent.
        if (status != 0 && fault.stall > 0)
            Pause(fault.stall, stopping, {});
        res.set_content("", type);
        if (!exchange.control) {
            if (status != 0)
                log.Add(exchange.method, exchange.path, exchange.query, status, 0);
            --pending;
        }
        return;
    }
    struct State
    {
        Body body;
        FaultPlan::Fault fault;
        std::unique_ptr<QFile> file;
        bool stalled = false;
        std::atomic<qint64> sent {0};
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    // Shared by the provider and the releaser, which the library calls after Send has returned, so
    // it cannot live on this stack frame.
    auto state = std::make_shared<State>();
    state->body = body;
    state->fault = fault;
    // Stays empty for control requests, which were not counted and are not logged.
    std::function<void(bool)> release;
    if (!exchange.control) {
        // Works on its own copy of the exchange and logs the bytes really written, so an answer
        // cut short shows fewer bytes than its length.
        release = [this, state, status, e = exchange](bool) {
            log.Add(e.method, e.path, e.query, status, state->sent);
            --pending;
        };
    }
    // The library calls this with a growing offset until the whole length is written. Returning
    // false ends the connection early, and the client then has fewer bytes than the announced
    // length.
    res.set_content_provider(
        size_t(length), type,
        [this, state](size_t offset, size_t left, httplib::DataSink& sink) {
            const FaultPlan::Fault& f = state->fault;
            const qint64 sent = qint64(offset);
            if (stopping || (f.cut >= 0 && sent >= f.cut))
                return false;
            // Happens once in an answer, at the first call that has reached stallAt; the flag
            // keeps later calls from stalling again.
            if (f.stall > 0 && !state->stalled && sent >= f.stallAt) {
                state->stalled = true;
                Pause(f.stall, stopping, sink.is_writable);
            }
            qint64 chunk = qMin<qint64>(qint64(left), 65536);
            // About a twentieth of a second of data at a time, so a slow answer flows evenly: a
            // rate of 100000 bytes a second gives pieces of 5000. The lower bound of 1 keeps rates
            // below 20 moving.
            if (f.rate > 0)
                chunk = qMin(chunk, qMax<qint64>(1, f.rate / 20));
            // Ends the piece exactly where the stall is due. With stallAt 100000 the pieces are
            // 65536 and 34464 bytes, then the pause. The difference is above zero here, because a
            // point already reached has set the flag.
            if (f.stall > 0 && !state->stalled)
                chunk = qMin(chunk, f.stallAt - sent);
            // Likewise stops exactly at the cut; the next call then finds sent equal to cut and
            // returns false.
            if (f.cut >= 0)
                chunk = qMin(chunk, f.cut - sent);
            QByteArray bytes;
            if (state->body.file.isEmpty()) {
                bytes = state->body.data.mid(int(sent), int(chunk));
            } else {
                // Opened at the first piece and kept for the rest of the answer.
                if (!state->file) {
                    state->file = std::make_unique<QFile>(state->body.file);
                    if (!state->file->open(QIODevice::ReadOnly))
                        return false;
                }
                if (!state->file->seek(state->body.offset + sent))
                    return false;
                bytes = state->file->read(chunk);
            }
            // An empty read means the file is now shorter than the promised length, and the answer
            // cannot be completed.
            if (bytes.isEmpty() || !sink.write(bytes.constData(), size_t(bytes.size())))
                return false;
            state->sent += bytes.size();
            if (f.rate > 0) {
                // The due time is counted from the start of the answer, not from the last piece,
                // so small delays do not add up: at 20000 bytes a second, 10000 bytes are due
                // after 500 ms. Time lost in a stall is made up the same way.
                const auto due = state->start
                    + std::chrono::milliseconds((sent + bytes.size()) * 1000 / f.rate);
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    due - std::chrono::steady_clock::now());
                if (wait.count() > 0)
                    Pause(int(wait.count()), stopping, sink.is_writable);
            }
            return true;
        },
        release);
}

void CourseServer::Dispatch(const httplib::Request& req, httplib::Response& res)
{
    const QString path = Utf8(req.path);
    // Control requests leave before a fault is taken, so setting or reading the plan uses up none
    // of it.
    if (path.startsWith(QLatin1String("/_control/"))) {
        if (control)
            Control(req, res);
        else
            Text(res, 404, QStringLiteral("not found"));
        return;
    }
    static const QRegularExpression contentHost(QStringLiteral("^/dl([0-9]+)/"));
    const auto host = contentHost.match(path);
    // "/dl3/..." gives 3; -1 stands for a path outside the content hosts.
    const int hostNumber = host.hasMatch() ? host.captured(1).toInt() : -1;
    // Taken once for each request and before the route is known, so a fault can also hit a path
    // that would end in 404. A drop goes before a status; the other effects are left to Send.
    const FaultPlan::Fault fault = faults.Take(hostNumber, path);
    if (fault.drop) {
        Drop(req, res);
        return;
    }
    if (fault.status) {
        Text(res, fault.status, QStringLiteral("injected fault"));
        return;
    }
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (host.hasMatch()) {
        if (!get)
            Text(res, 405, QStringLiteral("method not allowed"));
        else
            Content(req, res, hostNumber, fault);
    } else if (req.method == "POST" && path == QLatin1String("/")) {
        Api(req, res, fault);
    } else if (get && path == QLatin1String("/player/")) {
        QString answer;
        {
            // Copied under the lock and sent after it is released, since a stalled answer would
            // otherwise block SetVersions.
            std::lock_guard<std::mutex> lock(mutex);
            answer = versions;
        }
        Send(res, 200, "text/plain", Body {answer.toLatin1(), {}, 0, 0}, fault);
    } else if (get && path.startsWith(QLatin1String("/img/"))) {
        Image(path.mid(5), res, fault);
    } else if (get && path.startsWith(QLatin1String("/cap/"))) {
        // A caption file, kept beside the pictures in the course's "cap/" (the player fetches
        // it as it fetches pictures). Plain names only, and no link leaves the root.
        const QString name = path.mid(5);
        // Resolved like the file's own path below, because the two can only be compared when links
        // are followed in both.
        const QString rootPath = QFileInfo(root).canonicalFilePath();
        bool sent = false;
        for (const CourseFolder& course : Courses()) {
            if (!CourseFolder::IsPlainName(name))
                break;
            const QFileInfo file(course.folder.absoluteFilePath(QStringLiteral("cap/") + name));
            const QString real = file.canonicalFilePath();
            // The added '/' matters: without it a root "/srv/a" would also accept files in
            // "/srv/ab".
            if (!file.isFile() || !real.startsWith(rootPath + QLatin1Char('/')))
                continue;
            Send(res, 200, "text/vtt; charset=utf-8", Body {{}, real, 0, file.size()}, fault);
            sent = true;
            break;
        }
        if (!sent)
            Text(res, 404, QStringLiteral("no such caption file"));
    } else if (get
               && (path == QLatin1String("/help") || path.startsWith(QLatin1String("/help/")))) {
        // The path comes from the request, so it is escaped before it goes into the page.
        const QString page
            = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>"
                             "QuillonPlayer help</title></head><body><h1>QuillonPlayer help</h1>"
                             "<p>Local help page for %1</p></body></html>")
                  .arg(path.toHtmlEscaped());
        Send(res, 200, "text/html; charset=utf-8", Body {page.toUtf8(), {}, 0, 0}, fault);
    } else {
        Text(res, 404, QStringLiteral("not found"));
    }
}

// Serves a lesson file from a byte offset given in the query. The checks run from the course to
// the file, and the first that fails decides the status: 580 when the course or file is not found,
// 403 for a wrong access segment, 581 for an unknown format and 582 for a file that is too short.
void CourseServer::Content(const httplib::Request& req, httplib::Response& res, int host,
                           const FaultPlan::Fault& fault)
{
    static const QRegularExpression form(
        QStringLiteral("^/dl([0-9]{1,2})/([0-9a-f]{24})/([0-9a-f]{32})/([0-9a-f]{24})/"
                       "([0-9a-f]{24})(L?)\\.zarn$"));
    const auto match = form.match(Utf8(req.path));
    // Required even for a whole file, as "bytes=0"; a missing value gives -1 and is refused.
    const qint64 offset = Count(req.get_param_value("bytes"));
    if (!match.hasMatch() || offset < 0) {
        Text(res, 400, QStringLiteral("bad content request"));
        return;
    }
    const QByteArray lid = QByteArray::fromHex(match.captured(2).toLatin1());
    const QByteArray cid = QByteArray::fromHex(match.captured(4).toLatin1());
    const QByteArray mid = QByteArray::fromHex(match.captured(5).toLatin1());
    const bool low = !match.captured(6).isEmpty();
    CourseFolder course;
    if (!FindCourse(lid, cid, &course)) {
        Text(res, 580, QStringLiteral("no such file"));
        return;
    }
    if (match.captured(3) != course.access) {
        Text(res, 403, QStringLiteral("wrong access segment"));
        return;
    }
    const QString file = course.LessonPath(mid, low);
    if (file.isEmpty()) {
        Text(res, 580, QStringLiteral("no such file"));
        return;
    }
    // Bit s of the file's mask puts it on the host pair dl(2s), dl(2s+1); a mask below 1 means
    // pair 0. Other hosts do not have the file and behave as if they did not exist.
    const QJsonObject item = course.Item(mid);
    // Index 0 belongs to the normal file and 1 to the low one. A missing list or entry reads as 0
    // and so becomes pair 0. A mask of 5 has bits 0 and 2 set, which puts the file on hosts 0, 1,
    // 4 and 5.
    int mask = item.value(QLatin1String("cdn")).toArray().at(low ? 1 : 0).toInt(0);
    if (mask < 1)
        mask = 1;
    const int pair = host / 2;
    // The limit is tested before the shift: host 99 would be pair 49, more than an int has bits.
    if (pair >= 10 || !(mask & (1 << pair))) {
        Drop(req, res);
        return;
    }
    QFile lesson(file);
    if (!lesson.open(QIODevice::ReadOnly)) {
        Text(res, 580, QStringLiteral("no such file"));
        return;
    }
    const qint64 fileSize = lesson.size();
    char version = 0;
    // The first byte is the format version and decides the header's length; an empty file has
    // none.
    if (!lesson.getChar(&version)) {
        Text(res, 582, QStringLiteral("incomplete file"));
        return;
    }
    const int header = CourseFolder::HeaderSize(uchar(version));
    if (header == 0) {
        Text(res, 581, QStringLiteral("file format newer than this server knows"));
        return;
    }
    const qint64 media = item.value(QLatin1String("size")).toArray().at(low ? 1 : 0).toInt(0);
    // Compares the file with the media size in the course document, so a lesson that is still
    // being copied is not handed out as complete.
    if (fileSize < header + media) {
        Text(res, 582, QStringLiteral("incomplete file"));
        return;
    }
    // This fault ignores the offset and sends the file from its start, still with status 200.
    qint64 from = fault.whole ? 0 : offset;
    if (from > 0) {
        // Appending our bytes to a partial file of another format would corrupt it: ask the
        // client to start over, in the way each client understands (the download list's query
        // starts with "r=" and empties the file on 400; playback does so on 500).
        const qint64 format = Count(req.get_param_value("f"));
        // A missing "f" gives -1, which no version byte equals, so a client that resumes has to
        // name its format.
        if (format != uchar(version)) {
            const bool downloadList = RawQuery(req).startsWith(QLatin1String("r="));
            Text(res, downloadList ? 400 : 500, QStringLiteral("file format changed"));
            return;
        }
    }
    // An offset equal to the size passes and gets an empty 200, so a client that already has the
    // whole file sees no error.
    if (from > fileSize) {
        Text(res, 416, QStringLiteral("offset beyond the end of the file"));
        return;
    }
    Send(res, 200, "application/octet-stream", Body {{}, file, from, fileSize - from}, fault);
}

void CourseServer::Api(const httplib::Request& req, httplib::Response& res,
                       const FaultPlan::Fault& fault)
{
    const QByteArray body(req.body.data(), int(req.body.size()));
    // Length and format are tested first, so the handlers can rely on both leading bytes.
    if (body.size() < 2 || uchar(body[1]) != RecordFormat) {
        Text(res, 400, QStringLiteral("unknown request"));
        return;
    }
    switch (uchar(body[0])) {
    case CourseKind:
        CourseRequest(body, res, fault);
        break;
    case ExamCheckKind:
        ExamCheck(body, res, fault);
        break;
    case ViewingKind:
    case ExamResultKind:
        Upload(body, res);
        break;
    default:
        Text(res, 400, QStringLiteral("unknown request"));
    }
}

void CourseServer::CourseRequest(const QByteArray& body, httplib::Response& res,
                                 const FaultPlan::Fault& fault)
{
    // 100, 2, lid (12), cid (12), stored stamp (8, big-endian signed)
    if (body.size() != 2 + 2 * IdSize + 8) {
        Text(res, 400, QStringLiteral("bad course request"));
        return;
    }
    const QByteArray lid = body.mid(2, IdSize);
    const QByteArray cid = body.mid(2 + IdSize, IdSize);
    QDataStream in(body.mid(2 + 2 * IdSize));
    qint64 stored = 0;
    in >> stored;
    CourseFolder course;
    if (!FindCourse(lid, cid, &course)) {
        Text(res, 404, QStringLiteral("no such course"));
        return;
    }
    // Exams passed according to the stored uploads are added to those in the course's user data,
    // without repeats. This changes the reply, not the course folder.
    QJsonObject user = course.user;
    QJsonArray exams = user.value(QLatin1String("exams")).toArray();
    for (const QByteArray& exam : store->PassedExams(lid)) {
        const QString hex = QString::fromLatin1(exam.toHex());
        if (!exams.contains(hex))
            exams.append(hex);
    }
    user.insert(QLatin1String("exams"), exams);
    QJsonObject lcn {{QStringLiteral("data"), user}};
    if (!course.owner.isEmpty())
        lcn.insert(QLatin1String("info"), course.owner);
    QJsonObject reply {{QStringLiteral("sync"), double(course.stamp)},
                       {QStringLiteral("lcn"), lcn}};
    // The contents go out only to a client whose stamp is older: with a course stamp of 50, a
    // stored 49 gets them and a stored 50 gets the user part alone.
    if (stored < course.stamp)
        reply.insert(QLatin1String("crs"),
                     QJsonObject {{QStringLiteral("info"), course.ServedInfo()},
                                  {QStringLiteral("data"), course.items}});
    Send(res, 200, "application/json",
         Body {QJsonDocument(reply).toJson(QJsonDocument::Compact), {}, 0, 0}, fault);
}

void CourseServer::ExamCheck(const QByteArray& body, httplib::Response& res,
                             const FaultPlan::Fault& fault)
{
    // 50, 2, lid (12), exam id (12)
    if (body.size() != 2 + 2 * IdSize) {
        Text(res, 400, QStringLiteral("bad exam check"));
        return;
    }
    const QByteArray lid = body.mid(2, IdSize);
    const QByteArray exam = body.mid(2 + IdSize, IdSize);
    QJsonObject item;
    // The request names no cid, so every course with this lid is searched until one has the exam.
    for (const CourseFolder& course : Courses()) {
        if (course.lid != lid)
            continue;
        const QJsonObject found = course.Item(exam);
        if (found.value(QLatin1String("type")).toString() == QLatin1String("exm")) {
            item = found;
            break;
        }
    }
    if (item.isEmpty()) {
        Text(res, 404, QStringLiteral("no such exam"));
        return;
    }
    int wait = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wait = examWaits.value(exam.toHex(), -1);
    }
    // Without a fixed wait, it is the exam's waiting time less what has passed since the last
    // failure: 30 minutes and a failure 600 seconds ago leave 1200 seconds. No failure, or one
    // long past, gives 0.
    if (wait < 0) {
        const qint64 minutes
            = item.value(QLatin1String("exam")).toObject().value(QLatin1String("wait")).toInt(0);
        const qint64 failed = store->LastFailure(lid, exam);
        const qint64 left
            = failed > 0 ? minutes * 60 - (QDateTime::currentSecsSinceEpoch() - failed) : 0;
        wait = int(qBound<qint64>(0, left, INT_MAX));
    }
    // The seconds travel in this header and the body stays empty, so Send can apply a stall but no
    // cut or rate.
    res.set_header("x-wait", std::to_string(wait));
    Send(res, 200, "text/plain", Body {}, fault);
}

void CourseServer::Upload(const QByteArray& body, httplib::Response& res)
{
    UploadStore::Record record;
    CourseFolder course;
    QString why;
    // The shortest record holds the two leading bytes and three identifiers, 38 bytes; the length
    // is tested first because the next branch cuts identifiers out of the body.
    if (body.size() < 2 + 2 * IdSize + IdSize)
        why = QStringLiteral("record too short");
    else if (!FindCourse(body.mid(2, IdSize), body.mid(2 + IdSize, IdSize), &course))
        why = QStringLiteral("unknown course");
    else
        why = CheckUpload(body, course, &record);
    if (!why.isEmpty()) {
        Text(res, 400, why);
        return;
    }
    if (!store->Add(record)) {
        Text(res, 500, QStringLiteral("could not store the record"));
        return;
    }
    Text(res, 200, QStringLiteral("stored"));
}

// Returns an empty text when the record is valid, otherwise the reason. *out is written only on
// success. Length, kind and identifiers are tested again here, so the result does not depend on
// what the caller has checked.
QString CourseServer::CheckUpload(const QByteArray& body, const CourseFolder& course,
                                  UploadStore::Record* out)
{
    if (body.size() < 2 + 2 * IdSize + IdSize)
        return QStringLiteral("record too short");
    if ((uchar(body[0]) != ViewingKind && uchar(body[0]) != ExamResultKind)
        || uchar(body[1]) != RecordFormat)
        return QStringLiteral("unknown request");
    if (body.mid(2, IdSize) != course.lid || body.mid(2 + IdSize, IdSize) != course.cid)
        return QStringLiteral("unknown course");
    UploadStore::Record record;
    record.kind = uchar(body[0]);
    record.lid = body.mid(2, IdSize);
    record.cid = body.mid(2 + IdSize, IdSize);
    record.body = body;
    const QByteArray payload = body.mid(2 + 2 * IdSize);
    record.item = payload.left(IdSize);
    const QJsonObject item = course.Item(record.item);
    const QString type = item.value(QLatin1String("type")).toString();
    // Starts behind the item's identifier, where both kinds of record keep their numbers;
    // QDataStream reads big-endian by default.
    QDataStream in(payload.mid(IdSize));
    if (record.kind == ViewingKind) {
        // content id, then (start, end) pairs of 16-bit big-endian counts of 5 seconds
        if (type != QLatin1String("vid") && type != QLatin1String("aud")) {
            return QStringLiteral("not a lesson of this course");
        }
        const int rest = payload.size() - IdSize;
        // Each interval takes four bytes, and a report without one is refused.
        if (rest == 0 || rest % 4 != 0) {
            return QStringLiteral("viewing report needs whole intervals");
        }
        for (int i = 0; i < rest / 4; ++i) {
            qint16 start = 0, end = 0;
            in >> start >> end;
            // The pair (12, 24) stands for seconds 60 to 120. Equal ends are accepted, and counts
            // above 32767 read as negative and are refused. Intervals are not compared with each
            // other, so they may overlap.
            if (start < 0 || end < start) {
                return QStringLiteral("interval %1 is not a forward stretch").arg(i);
            }
        }
    } else {
        // exam id, correct count (signed byte), then (question id, choice) pairs
        if (type != QLatin1String("exm")) {
            return QStringLiteral("not an exam of this course");
        }
        const int rest = payload.size() - IdSize;
        // One byte for the count, then 13 for each answer: three answers make 40 bytes, and 39
        // divides by 13.
        if (rest < 1 || (rest - 1) % (IdSize + 1) != 0) {
            return QStringLiteral("exam result needs whole answers");
        }
        const QJsonArray questions = item.value(QLatin1String("items")).toArray();
        // Question identifier to its number of options, for the range check of each choice.
        QHash<QByteArray, int> options;
        for (const QJsonValue& q : questions)
            options.insert(
                QByteArray::fromHex(q.toObject().value(QLatin1String("_id")).toString().toLatin1()),
                q.toObject().value(QLatin1String("opts")).toArray().size());
        qint8 correct = 0;
        in >> correct;
        QSet<QByteArray> answered;
        int firstChoices = 0;
        for (int i = 0; i < (rest - 1) / (IdSize + 1); ++i) {
            // Answer i begins at byte 13 + 13 * i of the payload: the second one has its question
            // at 26 and its choice at 38.
            const QByteArray question = payload.mid(IdSize + 1 + i * (IdSize + 1), IdSize);
            const qint8 choice = qint8(payload[IdSize + 1 + i * (IdSize + 1) + IdSize]);
            // Repeats are refused because they would raise the count of right answers. A question
            // may be left out.
            if (!options.contains(question) || answered.contains(question)) {
                return QStringLiteral("answer %1 names an unknown or repeated question").arg(i);
            }
            if (choice < 0 || choice >= options.value(question)) {
                return QStringLiteral("answer %1 chooses no option of its question").arg(i);
            }
            answered.insert(question);
            // Option 0 is the right one in the course document, so the number of zero choices must
            // equal the count the client sent.
            firstChoices += choice == 0;
        }
        if (correct != firstChoices || questions.isEmpty()) {
            return QStringLiteral("correct count does not match the answers");
        }
        const int mark
            = item.value(QLatin1String("exam")).toObject().value(QLatin1String("mark")).toInt(0);
        record.correct = correct;
        // Measured against all questions, so one left out counts as wrong: 2 right of 3 is 66.7,
        // rounded to 67, and passes a mark of 67. A missing mark is 0, which any result reaches.
        record.passed = qRound(correct * 100.0 / questions.size()) >= mark;
    }
    *out = record;
    return QString();
}

// The request does not say which course it means, so the first course in the order of Courses()
// that has a picture of this name supplies it.
void CourseServer::Image(const QString& name, httplib::Response& res, const FaultPlan::Fault& fault)
{
    if (!CourseFolder::IsPlainName(name)) {
        Text(res, 400, QStringLiteral("bad image name"));
        return;
    }
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    for (const CourseFolder& course : Courses()) {
        const QFileInfo image(course.ImagePath(name));
        // The name is a plain one; the canonical path also keeps links inside the root.
        const QString real = image.canonicalFilePath();
        if (!image.isFile() || !(real == rootPath || real.startsWith(rootPath + QLatin1Char('/'))))
            continue;
        Send(res, 200, ImageType(name), Body {{}, real, 0, image.size()}, fault);
        return;
    }
    Text(res, 404, QStringLiteral("no such image"));
}

void CourseServer::WaitForPending()
{
    // A client may read or clear the log as soon as its answer has arrived, which can be
    // before the server thread has logged it: give answers being finished a moment.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Ends after two seconds at the latest, so a stalled answer cannot block the log for long.
    // Control requests are not part of the count; otherwise this would wait for the request that
    // called it.
    while (pending > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void CourseServer::Control(const httplib::Request& req, httplib::Response& res)
{
    const QString path = Utf8(req.path);
    const QByteArray body(req.body.data(), int(req.body.size()));
    // Writes the answer directly instead of through Send, which has nothing to log or count for a
    // control request.
    auto json = [&](const QJsonDocument& document) {
        res.status = 200;
        res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
    };
    if (path == QLatin1String("/_control/faults") && req.method == "POST") {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // Stands when the body is no array; otherwise Set can replace it with its own message.
        QString error = QStringLiteral("the body must be a JSON array of rules");
        if (document.isArray() && faults.Set(document.array(), &error))
            Text(res, 200, QStringLiteral("ok"));
        else
            Text(res, 400, error);
    } else if (path == QLatin1String("/_control/log") && req.method == "GET") {
        WaitForPending();
        json(QJsonDocument(log.Entries()));
    } else if (path == QLatin1String("/_control/log") && req.method == "DELETE") {
        WaitForPending();
        log.Clear();
        Text(res, 200, QStringLiteral("ok"));
    } else if (path == QLatin1String("/_control/uploads") && req.method == "GET") {
        json(QJsonDocument(store->All()));
    } else if (path == QLatin1String("/_control/settings") && req.method == "POST") {
        const QJsonObject settings = QJsonDocument::fromJson(body).object();
        // A setting that is absent stays as it is. A body that is not a JSON object reads as an
        // empty one and changes nothing.
        const QJsonValue versionsValue = settings.value(QLatin1String("versions"));
        if (!versionsValue.isUndefined() && !SetVersions(versionsValue.toString())) {
            Text(res, 400, QStringLiteral("\"versions\" must be MIN-NEWEST"));
            return;
        }
        const QJsonObject waits = settings.value(QLatin1String("examWaits")).toObject();
        // Every entry is checked before the loop below sets the first, so a bad one leaves all
        // exam waits unchanged.
        for (auto it = waits.begin(); it != waits.end(); ++it) {
            if (!CourseFolder::IsHex(it.key(), 24) || !it.value().isDouble()) {
                Text(res, 400, QStringLiteral("\"examWaits\" maps exam ids to seconds"));
                return;
            }
        }
        // A negative number removes the fixed wait; so does a fraction such as 2.5, for which
        // toInt returns its default of -1.
        for (auto it = waits.begin(); it != waits.end(); ++it)
            SetExamWait(it.key().toLatin1(), it.value().toInt(-1));
        Text(res, 200, QStringLiteral("ok"));
    } else {
        Text(res, 404, QStringLiteral("not found"));
    }
}
