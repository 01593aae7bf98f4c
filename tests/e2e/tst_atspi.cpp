// A real screen-reader client against the real window: the test runs itself on a private
// D-Bus session (dbus-run-session), where the accessibility bus (at-spi-bus-launcher) is
// started on demand, with Qt's AT-SPI bridge always on. tests/e2e/atspi_journey.py (pyatspi)
// then finds the demo course by its accessible name and presses it, finds the lesson row and
// presses it, and reads the position slider's "m:ss of m:ss" and value while it plays. The
// course is served by the real `quillon serve`, the window shown on the real X server.
#include "library/SCourses.h"
#include "library/WMedia.h"
#include "support/DemoCourse.h"
#include "support/EndToEnd.h"
#include "support/Skip.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

class AtspiTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    Win* win = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/python3")), "python3 is needed");
        const QString made = DemoCourse::Make(e2e.Demo(), 20);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QString started = e2e.StartUp(EndToEnd::Language::English);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(e2e.Demo());
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, e2e.Demo());

        win = new Win;
        QVERIFY(EndToEnd::Activate(win));
        QTRY_VERIFY_WITH_TIMEOUT(win->side->courses->isVisible(), 10000);
        // The bridge turns on once it has reached the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 15000);
    }

    void cleanupTestCase()
    {
        if (win) {
            win->Stop(true, true);
            delete win;
            win = nullptr;
        }
        e2e.End();
    }

    void screenReaderJourney()
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUILLON_SOURCE_DIR "/tests/e2e/atspi_journey.py"),
                      QStringLiteral("Quillon demo course"), QStringLiteral("Welcome")});
        QVERIFY(client.waitForStarted(10000));
        // The window answers the client's calls from this event loop while it waits.
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 120000));
        const QByteArray said = client.readAll();
        qInfo("%s", said.constData());
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 said.constData());
        // What the client did happened in the window.
        QVERIFY(win->courseOpen);
        auto* lesson = qobject_cast<WMedia*>(win->current.data());
        QVERIFY(lesson);
        QCOMPARE(lesson->title, QStringLiteral("Welcome"));
        QVERIFY(said.contains("slider: 0:"));
    }
};

int main(int argc, char** argv)
{
    // Runs itself again on a private session bus, which dbus-run-session ends with the test.
    if (!qEnvironmentVariableIsSet("QUILLON_TEST_PRIVATE_BUS")) {
        qputenv("QUILLON_TEST_PRIVATE_BUS", "1");
        std::vector<char*> args {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror("dbus-run-session (scripts/setup installs dbus)");
        return 1;
    }
    // Starts the accessibility bus, as a desktop session does: Qt's bridge waits for its
    // launcher to be running on the session bus.
    if (std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                    "org.a11y.Bus.GetAddress >/dev/null")
        != 0) {
        std::fputs("the accessibility bus did not start (scripts/setup installs at-spi2-core)\n",
                   stderr);
        return 1;
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    AtspiTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_atspi.moc"
