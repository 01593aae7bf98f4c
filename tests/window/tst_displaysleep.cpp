// Display sleep while a lesson plays: one inhibition for a playing video, none for an audio
// lesson, given back at pause and stop; without a session bus playback goes on and nothing is
// given back. The desktop's screen saver is stood in for by a service object on a private
// session bus (a real dbus-daemon), which counts the inhibitions it holds.
#include "app/Configs.h"
#include "app/Startup.h"
#include "library/WMedia.h"
#include "window/DisplaySleep.h"
#include "window/Win.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> held;
    QStringList reasons;
    uint nextCookie = 7;

public slots:
    uint Inhibit(const QString&, const QString& reason)
    {
        reasons.append(reason);
        held.insert(nextCookie);
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { held.remove(cookie); }
};

namespace {
WMedia* Lesson(const QString& type)
{
    const QJsonObject item = QJsonDocument::fromJson(
        QStringLiteral(R"({"_id": "5157a11e0b5e4a1a6e5d2c77", "name": "L", "type": "%1",
                           "time": 60000, "size": [10, 0], "cdn": [1, 0]})").arg(type).toUtf8())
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
        QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY(session.isConnected());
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
        win.PlayState(true); // already held: no second one
        QCOMPARE(saver.held.size(), 1);
        QCOMPARE(saver.reasons, QStringList{QStringLiteral("Palying Video")});
        win.PlayState(false); // pause
        QVERIFY(saver.held.isEmpty());

        win.PlayState(true);
        QCOMPARE(saver.held.size(), 1);
        win.Stop(true, false);
        QVERIFY(saver.held.isEmpty());
        QVERIFY(!DisplaySleep::Held());
    }
};

QTEST_MAIN(DisplaySleepTest)
#include "tst_displaysleep.moc"
