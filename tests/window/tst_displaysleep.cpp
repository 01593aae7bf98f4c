// Display sleep while a lesson plays: one inhibition for a playing video, none for an audio
// lesson, given back at pause and stop; without a session bus playback goes on and nothing is
// given back. The desktop's screen saver is stood in for by a service object on a private
// session bus (a real dbus-daemon), which counts the inhibitions it holds.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "window/DisplaySleep.h"
#include "window/Win.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class ScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> held;
    QStringList reasons;
    uint nextCookie = 7;
    int delay = 0; // ms before an Inhibit is answered: a desktop that answers slowly

public slots:
    uint Inhibit(const QString&, const QString& reason)
    {
        reasons.append(reason);
        held.insert(nextCookie);
        if (delay > 0) {
            setDelayedReply(true);
            const QDBusMessage answer = message().createReply(nextCookie);
            QDBusConnection bus = connection();
            QTimer::singleShot(delay, [bus, answer]() mutable { bus.send(answer); });
        }
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { held.remove(cookie); }
};

namespace {
WMedia* Lesson(const QString& type)
{
    const QJsonObject item
        = QJsonDocument::fromJson(
              QStringLiteral(R"({"_id": "5157a11e0b5e4a1a6e5d2c77", "name": "L", "type": "%1",
                           "time": 60000, "size": [10, 0], "cdn": [1, 0]})")
                  .arg(type)
                  .toUtf8())
              .object();
    return new WMedia(1, item, nullptr, nullptr, QDir::temp());
}
} // namespace

class DisplaySleepTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QProcess bus;
    ScreenSaver saver;

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true;
    }

    void noSessionBusMeansNothingHeld()
    {
        // Runs first: the session bus connection is made on first use.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        DisplaySleep::Hold();
        QVERIFY(!DisplaySleep::Held());
        DisplaySleep::Release(); // nothing to give back
        QVERIFY(!DisplaySleep::Held());
    }

    void oneInhibitionForAPlayingVideoOnly()
    {
        // A fresh process is needed for a bus address to take effect: run the rest in a child.
        if (!qEnvironmentVariableIsSet("QUILLON_PRIVATE_BUS")) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUILLON_PRIVATE_BUS"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("oneInhibitionForAPlayingVideoOnly")});
            QVERIFY2(child.waitForFinished(120000), "child run");
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        // The service on a connection of its own, as a desktop's is: calls go through the bus
        // daemon and it can answer late (a call to a service of the same connection would be
        // delivered in place).
        QDBusConnection session = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                QStringLiteral("screensaver"));
        QVERIFY(session.isConnected());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(session.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QVERIFY(session.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));

        Win win;
        WMedia* video = Lesson(QStringLiteral("vid"));
        WMedia* audio = Lesson(QStringLiteral("aud"));
        video->setParent(&win);
        audio->setParent(&win);

        win.Open(audio);
        win.PlayState(true);
        QVERIFY(saver.held.isEmpty());

        win.Open(video);
        win.PlayState(true);
        win.PlayState(true); // asked for or held: no second one
        QTRY_VERIFY(DisplaySleep::Held());
        QCOMPARE(saver.held.size(), 1);
        QCOMPARE(saver.reasons, QStringList {QStringLiteral("Palying Video")});
        win.PlayState(false); // pause
        QVERIFY(!DisplaySleep::Held());
        QTRY_VERIFY(saver.held.isEmpty());

        win.PlayState(true);
        QTRY_COMPARE(saver.held.size(), 1);
        win.Stop(true, false);
        QTRY_VERIFY(saver.held.isEmpty());
        QVERIFY(!DisplaySleep::Held());

        // A desktop that answers slowly: the window goes on at once, and a pause that comes
        // before the answer gives the inhibition back as soon as it is granted.
        saver.delay = 1500;
        win.Open(video);
        QElapsedTimer clock;
        clock.start();
        win.PlayState(true);
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        win.PlayState(false);
        QVERIFY(clock.elapsed() < 500);
        QTRY_COMPARE(saver.reasons.size(), 3);
        QTest::qWait(2000); // the answer came and was given back
        QVERIFY(saver.held.isEmpty());
        QVERIFY(!DisplaySleep::Held());
    }
};

QTEST_MAIN(DisplaySleepTest)
#include "tst_displaysleep.moc"
