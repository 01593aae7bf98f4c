// Media keys and the desktop's media controls: the real window under the real X server (Xvfb)
// playing the demo course from the real `quillon serve`, sound into the PulseAudio null sink,
// driven by `playerctl` (the desktop's own command-line client) over a private session bus (a
// real dbus-daemon started here). After each command the test looks at what the window shows
// and at what the bus announced; the viewing report of the lesson driven this way must reach
// the server as a learner's would. One session, in order: status, metadata, play-pause,
// position, volume, next, previous, seeks far beyond both ends, a next refused by the
// checkpoint exam, the rate range and a rate set over the bus (with its notice, and bounded to
// the range), quit. The player without a session bus runs in a
// child process that has none.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "support/DemoCourse.h"
#include "support/EndToEnd.h"
#include "support/Skip.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"
#include "window/MediaControls.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>
#include <cmath>

namespace {

// What playerctl prints for a command to the player, and its exit code; the event loop runs
// meanwhile, since the player answering it lives in this process.
struct Answer
{
    int code = -1;
    QString out;
};
Answer Playerctl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("playerctl"),
            QStringList {QStringLiteral("-p"), QStringLiteral("QuillonPlayer")} + args);
    Answer answer;
    if (!p.waitForStarted(5000)
        || !QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000))
        return answer;
    answer.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    answer.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return answer;
}

// A call to the player from the desktop's own connection, answered while the event loop runs.
QDBusMessage Call(const QString& service, const QString& interface, const QString& method,
                  const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = QDBusConnection(QStringLiteral("desktop")).asyncCall(call, 10000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 15000))
        return QDBusMessage(); // an invalid message: no answer
    return pending.reply();
}

QVariant Property(const QString& service, const QString& name)
{
    const QDBusMessage reply
        = Call(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
    return reply.arguments().isEmpty() ? QVariant()
                                       : reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

// Records what the player announces on the bus, from a connection of its own as a desktop
// does.
class Listener : public QObject
{
    Q_OBJECT

public:
    QList<qlonglong> seeked;
    QList<QVariantMap> changed;

    QStringList Statuses() const
    {
        QStringList all;
        for (const QVariantMap& c : changed)
            if (c.contains(QStringLiteral("PlaybackStatus")))
                all << c.value(QStringLiteral("PlaybackStatus")).toString();
        return all;
    }

public slots:
    void Seeked(qlonglong position) { seeked << position; }
    void PropertiesChanged(const QString& interface, const QVariantMap& properties,
                           const QStringList&)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changed << properties;
    }
};

class MprisTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    QString demo;
    QProcess bus;
    Win* win = nullptr;
    QByteArray lid, cid, welcomeId;
    Listener listener;

    WMedia* Lesson(const QString& title) const
    {
        for (WMedia* m : win->side->course->findChildren<WMedia*>())
            if (m->title == title)
                return m;
        return nullptr;
    }

    int Shown() const { return win->area->foot->time->position; }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        QVERIFY2(QProcess::execute(QStringLiteral("playerctl"), {QStringLiteral("--version")}) == 0,
                 "playerctl is needed (scripts/setup installs it)");
        // A private session bus, before anything in this process uses one.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine(); }, 5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(address.startsWith("unix:"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        demo = e2e.Demo();
        const QString made = DemoCourse::Make(demo, 40);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        welcomeId = DemoCourse::IdOf(DemoCourse::Read(demo), QStringLiteral("Welcome"));
        QCOMPARE(welcomeId.size(), 12);

        const QString started = e2e.StartUp(EndToEnd::Language::English);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(demo);
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QSqlQuery query(QStringLiteral("SELECT lid, cid FROM courses"));
        QVERIFY(query.next());
        lid = query.value(0).toByteArray();
        cid = query.value(1).toByteArray();

        QUILLON_SERVE_AT_PLAYER_PORT(e2e, demo);

        QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromLatin1(address),
                                                                QStringLiteral("desktop"));
        QVERIFY(desktop.isConnected());
        const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
        QVERIFY(desktop.connect(QString(), path, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                QStringLiteral("Seeked"), &listener, SLOT(Seeked(qlonglong))));
        QVERIFY(desktop.connect(QString(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), &listener,
                                SLOT(PropertiesChanged(QString, QVariantMap, QStringList))));
    }

    void cleanupTestCase()
    {
        delete win;
        win = nullptr;
        e2e.End();
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void playerctlDrivesTheWindow()
    {
        win = new Win;
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(win, 10000));
        QCOMPARE(win->controls->Service(), QStringLiteral("org.mpris.MediaPlayer2.QuillonPlayer"));

        // Nothing open yet: stopped.
        QCOMPARE(Playerctl({QStringLiteral("status")}).out, QStringLiteral("Stopped"));
        win->Course(lid, cid);
        QTRY_VERIFY_WITH_TIMEOUT(win->courseOpen && win->side->isEnabled()
                                     && win->side->course->isVisible()
                                     && Lesson(QStringLiteral("Welcome")),
                                 20000);
        // CanPlay is false with no lesson open: playerctl refuses, and nothing opens.
        QCOMPARE(Playerctl({QStringLiteral("play")}).code, 1);
        QTest::qWait(300);
        QVERIFY(!win->opened.Open());

        // A lesson started as a click starts it plays; the bus says so.
        win->Start(Lesson(QStringLiteral("Welcome")));
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && Shown() >= 2, 30000);
        QCOMPARE(Playerctl({QStringLiteral("status")}).out, QStringLiteral("Playing"));
        QTRY_VERIFY(listener.Statuses().contains(QStringLiteral("Playing")));
        const QString hex = QString::fromLatin1(welcomeId.toHex());
        const Answer meta = Playerctl(
            {QStringLiteral("metadata"), QStringLiteral("--format"),
             QStringLiteral("{{mpris:trackid}}|{{xesam:title}}|{{xesam:album}}|{{mpris:length}}|"
                            "{{mpris:artUrl}}")});
        QCOMPARE(meta.code, 0);
        QStringList fields = meta.out.split(QLatin1Char('|'));
        fields[0].remove(QLatin1Char('\'')); // playerctl quotes an object path
        QVERIFY2(fields.size() == 5, qPrintable(meta.out));
        QVERIFY2(fields[0] == QStringLiteral("/org/quillonplayer/lesson/") + hex,
                 qPrintable(meta.out));
        QCOMPARE(fields[1], QStringLiteral("Welcome"));
        QCOMPARE(fields[2], QStringLiteral("Quillon demo course"));
        QCOMPARE(fields[3], QStringLiteral("40000000"));
        const QUrl art(fields[4]);
        QVERIFY2(art.isLocalFile() && art.path().endsWith(QLatin1String("/data/cover.png"))
                     && QFileInfo(art.toLocalFile()).isFile(),
                 qPrintable(fields[4]));

        // play-pause pauses: the clock holds and the footer shows the play icon.
        QCOMPARE(Playerctl({QStringLiteral("play-pause")}).code, 0);
        QTRY_VERIFY(!win->playing);
        QCOMPARE(Playerctl({QStringLiteral("status")}).out, QStringLiteral("Paused"));
        QCOMPARE(win->area->foot->playButton->icon().cacheKey(),
                 win->area->foot->playIcon.cacheKey());
        QTest::qWait(300);
        const int pausedAt = Shown();
        QTest::qWait(1500);
        QCOMPARE(Shown(), pausedAt);
        QTRY_VERIFY(listener.Statuses().endsWith(QStringLiteral("Paused")));
        QCOMPARE(Playerctl({QStringLiteral("play-pause")}).code, 0);
        QTRY_VERIFY(win->playing);
        QTRY_VERIFY_WITH_TIMEOUT(Shown() > pausedAt, 10000);

        // position 20 jumps there once the file is all there; the bus hears Seeked.
        QTRY_VERIFY_WITH_TIMEOUT(win->decoder->maxPlayable.load() >= 38, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(Shown() >= 6, 20000); // the first stretch counts (over 5 s)
        const int before = Shown();
        QVERIFY(before < 18);
        QCOMPARE(Playerctl({QStringLiteral("position"), QStringLiteral("20")}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Shown() >= 20 && Shown() <= 23, 10000);
        QTRY_VERIFY(!listener.seeked.isEmpty());
        QVERIFY2(listener.seeked.last() >= 19000000 && listener.seeked.last() <= 21000000,
                 qPrintable(QString::number(listener.seeked.last())));
        const int pos = Playerctl({QStringLiteral("position")}).out.toDouble();
        QVERIFY2(pos >= 20 && pos <= 24, qPrintable(QString::number(pos)));

        // volume: the footer's slider, the stored setting and the bus agree.
        QCOMPARE(Playerctl({QStringLiteral("volume"), QStringLiteral("0.3")}).code, 0);
        QTRY_COMPARE(win->area->foot->gain->slider->value(), 30);
        QCOMPARE(int(CONFS->pgain), 30);
        QCOMPARE(Playerctl({QStringLiteral("volume")}).out.toDouble(), 0.3);
        QTRY_VERIFY(!listener.changed.isEmpty()
                    && listener.changed.last().value(QStringLiteral("Volume")).toDouble() == 0.3);

        // next: the following lesson of the page starts, and the first one's viewing report
        // reaches the server with both stretches, before and after the jump.
        QTRY_VERIFY_WITH_TIMEOUT(Shown() >= 27, 15000);
        QCOMPARE(Playerctl({QStringLiteral("next")}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            win->opened.title == QLatin1String("A closer look") && win->playing, 30000);
        QTRY_COMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}).out,
                     QStringLiteral("A closer look"));
        QJsonObject report;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& upload : e2e.server.Uploads())
                    if (upload.toObject().value(QLatin1String("kind")).toInt() == 110
                        && upload.toObject().value(QLatin1String("item")).toString() == hex)
                        report = upload.toObject();
                return !report.isEmpty();
            }(),
            10000);
        const QByteArray body
            = QByteArray::fromHex(report.value(QLatin1String("body")).toString().toLatin1());
        QCOMPARE(body.mid(26, 12), welcomeId);
        QCOMPARE(body.size(), 38 + 8); // two stretches of two 16-bit numbers
        auto at = [&](int i) { return (quint8(body[38 + 2 * i]) << 8) | quint8(body[39 + 2 * i]); };
        // The report counts in units of 5 seconds (rounded): 0 to where the jump left, 20 (4) to
        // at least 27 (5).
        auto unit = [](int seconds) { return int(std::lround(seconds * 0.2)); };
        QCOMPARE(at(0), 0);
        QVERIFY2(at(1) >= unit(before) && at(1) <= unit(19), qPrintable(QString::number(at(1))));
        QCOMPARE(at(2), 4);
        QVERIFY2(at(3) >= 5 && at(3) <= 8, qPrintable(QString::number(at(3))));

        // previous goes back to the first lesson with the resume rules of a click on it: left
        // less than 30 s before its end, it starts again from the beginning (and its stored
        // point was written at the stop); next comes back to the second.
        QSqlQuery stored;
        stored.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
        stored.addBindValue(welcomeId);
        QVERIFY(stored.exec() && stored.next());
        const int resumeAt = stored.value(0).toInt();
        QVERIFY2(resumeAt >= 27, qPrintable(QString::number(resumeAt)));
        QTRY_VERIFY_WITH_TIMEOUT(Shown() >= 2, 20000);
        QCOMPARE(Playerctl({QStringLiteral("previous")}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            win->opened.title == QLatin1String("Welcome") && win->playing && Shown() > 0, 30000);
        QVERIFY2(Shown() <= 3, qPrintable(QString::number(Shown())));
        QCOMPARE(Playerctl({QStringLiteral("next")}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            win->opened.title == QLatin1String("A closer look") && win->playing, 30000);

        // A relative seek far beyond either end of the lesson lands at that end: back to the
        // start, then on to the end, where the lesson stops as it does when it plays there.
        const QString service = win->controls->Service();
        QTRY_VERIFY_WITH_TIMEOUT(win->decoder->maxPlayable.load() >= 38 && Shown() >= 5, 30000);
        const auto seek = [&](qlonglong offset) {
            const QDBusMessage reply
                = Call(service, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                       QStringLiteral("Seek"), {QVariant(offset)});
            return reply.type() == QDBusMessage::ReplyMessage;
        };
        const int seekedBefore = listener.seeked.size();
        QVERIFY(seek(-3000000000000000LL));
        QTRY_VERIFY_WITH_TIMEOUT(listener.seeked.size() > seekedBefore && Shown() <= 2, 10000);
        QVERIFY2(listener.seeked.last() <= 1000000,
                 qPrintable(QString::number(listener.seeked.last())));
        QVERIFY(win->playing);
        QVERIFY(seek(3000000000000000LL));
        QTRY_VERIFY_WITH_TIMEOUT(!win->playing, 15000);
        QCOMPARE(Playerctl({QStringLiteral("status")}).out, QStringLiteral("Paused"));
        QCOMPARE(Playerctl({QStringLiteral("play")}).code, 0);
        QTRY_VERIFY(win->playing);

        // The lesson after it is behind the checkpoint exam: next is refused as a click is, with
        // the lock panel, and nothing plays.
        QTRY_VERIFY_WITH_TIMEOUT(Shown() >= 2, 20000);
        QCOMPARE(Playerctl({QStringLiteral("next")}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(win->area->error->isVisible(), 10000);
        QVERIFY(win->area->error->exam->isVisible());
        QVERIFY(!win->opened.Open());
        QVERIFY(!win->playing);
        QCOMPARE(Playerctl({QStringLiteral("status")}).out, QStringLiteral("Stopped"));
        QTest::qWait(1000);
        QVERIFY(!win->opened.Open());

        // Rate: the range is the rate slider's, and a rate set from the bus goes through the
        // slider as the keys do, so the footer shows it and the rate notice comes up once.
        QCOMPARE(Property(service, QStringLiteral("MinimumRate")).toDouble(), 0.5);
        QCOMPARE(Property(service, QStringLiteral("MaximumRate")).toDouble(), 4.0);
        QVERIFY(!CONFS->pratea);
        const QDBusMessage set = Call(
            service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Rate"),
             QVariant::fromValue(QDBusVariant(1.2))});
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        QTRY_COMPARE(win->area->foot->rate->label->text(), QStringLiteral("1.2x"));
        QVERIFY(qAbs(Property(service, QStringLiteral("Rate")).toDouble() - 1.2) < 1e-9);
        QTRY_VERIFY(win->rateNotice && win->rateNotice->isVisible());
        QPushButton* understand = win->rateNotice->findChild<QPushButton*>();
        QVERIFY(understand);
        understand->click();
        QTRY_VERIFY(CONFS->pratea);
        // A rate out of the range takes its nearer end.
        const QList<QPair<double, QString>> bounded {{1e20, QStringLiteral("4.0x")},
                                                     {1e-300, QStringLiteral("0.5x")},
                                                     {3e9, QStringLiteral("4.0x")}};
        for (const auto& rate : bounded) {
            const QDBusMessage reply = Call(
                service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Rate"),
                 QVariant::fromValue(QDBusVariant(rate.first))});
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            QTRY_COMPARE(win->area->foot->rate->label->text(), rate.second);
        }

        // Quit closes as the close button does: the window hides and the event loop ends.
        Call(service, QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"), {});
        QTRY_VERIFY_WITH_TIMEOUT(win->isHidden(), 10000);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        delete win;
        win = nullptr;
        // Gone from the bus with the window: the bus itself says the name has no owner (a
        // playerctl that times out would prove nothing).
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        QCOMPARE(service, QStringLiteral("org.mpris.MediaPlayer2.QuillonPlayer"));
        QTRY_VERIFY(!bus->isServiceRegistered(service).value());
        QCOMPARE(Playerctl({QStringLiteral("status")}).code, 1); // "No players found"
    }

    void withoutSessionBusThePlayerRunsSilently()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY")); // no bus launched for an X session either
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLON_NO_BUS"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), e2e.Path(QStringLiteral("nobus")));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : NoBusTest::windowWithoutBus")),
                 qPrintable(out));
    }
};

// The child of withoutSessionBusThePlayerRunsSilently: no session bus at all.
class NoBusTest : public QObject
{
    Q_OBJECT

    static QStringList& Said()
    {
        static QStringList said;
        return said;
    }

private slots:
    void windowWithoutBus()
    {
        qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { Said() << text; });
        Startup::Prepare(*qApp);
        QVERIFY(Startup::OpenDatabase());
        {
            Win win;
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));
            QVERIFY(!QDBusConnection::sessionBus().isConnected());
            QVERIFY(win.controls->Service().isEmpty());
            // What would announce changes runs as always.
            win.PlayToggle();
            win.Gain(40);
            win.Rate(5);
            win.PlayState(false);
            QCOMPARE(int(CONFS->pgain), 40);
            QTest::qWait(200);
        }
        qInstallMessageHandler(nullptr);
        for (const QString& text : Said())
            QVERIFY2(!text.contains(QLatin1String("DBus"), Qt::CaseInsensitive)
                         && !text.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive)
                         && !text.contains(QLatin1String("mpris"), Qt::CaseInsensitive),
                     qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    Startup::BeforeApplication();
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("QUILLON_NO_BUS")) {
        NoBusTest test;
        return Skips::ExitCode(QTest::qExec(&test, argc, argv));
    }
    MprisTest test;
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_mpris.moc"
