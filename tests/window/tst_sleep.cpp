// The machine about to sleep: logind's PrepareForSleep(true) on the system bus makes the real
// window store the playing lesson's position while the lesson plays on. The system bus is a
// private dbus-daemon of the test's; a connection of the test that owns the name
// "org.freedesktop.login1" stands in for logind. The same signal from a peer without that name,
// and the signal after the wake (false), store nothing. The lesson is an audio lesson streamed
// from `quillon serve` on a free loopback port and played with sound.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/Player.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/SleepWatch.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");

QDBusMessage PrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << start;
    return signal;
}

// A resume position no checkpoint writes: what is stored before the signals, so that a
// checkpoint they make shows (the window writes one when the run starts).
constexpr int Untouched = -7;

void Store(const QByteArray& id, int position)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
    query.addBindValue(id);
    query.addBindValue(position);
    QVERIFY(query.exec());
}

// The stored resume position of a lesson, -1 when there is none.
int Stored(const QByteArray& id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class SleepTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QProcess bus; // the private system bus
    QString address;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;

    // The window's own connection has handled everything `from` sent before: a peer's
    // messages reach a connection in the order they were sent, and the window's connection
    // answers the ping only after it has handed the signals before it to the main thread.
    static bool Delivered(QDBusConnection& from)
    {
        const QDBusMessage reply = from.call(QDBusMessage::createMethodCall(
            QDBusConnection::systemBus().baseService(), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase()
    {
        const QString config = data.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                  "Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                  "busconfig.dtd\">\n<busconfig><listen>unix:path=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                  "</busconfig>\n")
                       .arg(data.filePath(QStringLiteral("system_bus_socket")))
                       .toUtf8());
        file.close();
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || bus.state() == QProcess::NotRunning,
                                 Timeout(10000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY2(!address.isEmpty(), bus.readAllStandardError().constData());
        // Read when the process first asks for the system bus (the window's construction).
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pcont = false;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia engine(data.filePath(QStringLiteral("media")));
        const QByteArray audio = engine.Lesson(QStringLiteral("a"));
        QVERIFY2(!audio.isEmpty(), qPrintable(engine.Errors()));
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
        const QByteArray id
            = course->AddLesson(QStringLiteral("Audio"), audio.size() - 184, 1, 0, 1, true);
        QVERIFY(course->Write());
        QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(id));
        QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(served.write(audio), qint64(audio.size()));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        bus.terminate();
        bus.waitForFinished(5000);
    }

    // Only logind's "about to sleep" stores the position, and the lesson plays on.
    void sleepStoresThePositionFromLogindOnly()
    {
        QDBusConnection login = QDBusConnection::connectToBus(address, QStringLiteral("login1"));
        QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other"));
        QVERIFY(login.isConnected() && other.isConnected());
        QVERIFY(login.registerService(Login));

        QTemporaryDir local;
        Win win;
        QVERIFY(win.sleepWatch && win.sleepWatch->Watching());
        win.contentPrefix = QStringLiteral("/%1/%2/%3/")
                                .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                     QString::fromLatin1(course->cid.toHex()));
        win.decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        auto* lesson
            = new WMedia(1, course->items.first().toObject(), nullptr, nullptr, QDir(local.path()));
        lesson->setParent(win.side);
        const QByteArray id = lesson->id;
        win.Start(lesson);
        QTRY_VERIFY_WITH_TIMEOUT(win.playing && win.lastPosition >= 2, Timeout(30000));
        // Well before the next periodic checkpoint (Win::CheckpointEvery of playback).
        Store(id, Untouched);

        // From a peer that does not own the name, and logind's own after a wake: nothing.
        QVERIFY(other.send(PrepareForSleep(true)));
        QVERIFY(login.send(PrepareForSleep(false)));
        QVERIFY(Delivered(other));
        QVERIFY(Delivered(login));
        QTest::qWait(300);
        QCOMPARE(Stored(id), Untouched);

        // From logind, before a sleep: the position as it is now, the lesson still playing.
        const int before = win.lastPosition;
        QVERIFY(login.send(PrepareForSleep(true)));
        QVERIFY(Delivered(login));
        // Stored by the time the signal was handed over, not by a later periodic checkpoint.
        QVERIFY(Stored(id) != Untouched);
        const int stored = Stored(id);
        QVERIFY2(
            stored >= before && stored <= win.lastPosition,
            qPrintable(
                QStringLiteral("%1 not in %2..%3").arg(stored).arg(before).arg(win.lastPosition)));
        QVERIFY(win.playing);
        QVERIFY(win.opened.IsMedia() && win.opened.id == id);
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= stored + 2, Timeout(10000));
        QVERIFY(win.decoder->player->playing);
    }
};

QTEST_MAIN(SleepTest)
#include "tst_sleep.moc"
