// The bring-up of an end-to-end test: the player as its program starts, in a home of the test's
// own, against the real `quillon serve` at the player's built-in server address. The test keeps
// one EndToEnd as a member and calls its steps from initTestCase in this order, adding its own
// between them (a course changed before it is served, a bus started first):
//
//   QVERIFY2(e2e.Begin(), "no temporary folder");            // XDG_DATA_HOME in the home
//   DemoCourse::Make(e2e.Demo(), 20);                         // the course to play
//   QString failed = e2e.StartUp(EndToEnd::Language::English); // start-up steps, database
//   failed = e2e.Add(e2e.Demo());                             // `quillon course add`
//   QUILLON_SERVE_AT_PLAYER_PORT(e2e, e2e.Demo());            // skips when the port is taken
//   win = new Win;  QVERIFY(EndToEnd::Activate(win));
//
// cleanup() calls EndToEnd::ScreenOnFailure; cleanupTestCase() deletes the test's window, then
// calls End(). Steps that can fail return an empty string, else what failed.
//
// Header-only: only the end-to-end tests include it (the support library links no widgets).
// Thread rule: the test's thread only.
#pragma once

#include "support/DemoCourse.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"

#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>
#include <QWidget>
#include <QtTest>
#include <memory>

class EndToEnd
{
public:
    // Asked: the database stays closed and no language is chosen, for a test whose first step
    // is the first start's language question.
    enum class Language { Asked, English };

    // The player's data folder goes into the private home. False when the home was not made.
    bool Begin()
    {
        if (!home.isValid())
            return false;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        return true;
    }

    // A path in the private home.
    QString Path(const QString& name) const { return home.filePath(name); }
    // Where the test makes its demo course.
    QString Demo() const { return Path(QStringLiteral("demo")); }

    // The program's start-up steps before its window (the application object exists): the
    // database file is then known, and with English the database is open, English chosen and
    // its translation installed.
    QString StartUp(Language language)
    {
        Startup::Prepare(*qApp);
        database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/zr5.db");
        if (!database.startsWith(home.path()))
            return QStringLiteral("the database %1 lies outside the test's home").arg(database);
        if (language == Language::Asked)
            return QString();
        if (!Startup::OpenDatabase())
            return QStringLiteral("the database %1 did not open").arg(database);
        CONFS->Lang(QStringLiteral("English"));
        Translate();
        return QString();
    }

    // Installs the translation of the language chosen now, in place of the one before (which
    // leaves the application first, as at a start).
    void Translate()
    {
        translator.reset();
        translator.reset(Startup::Translate());
    }

    // Adds a course folder to the player's database as a user would (`quillon course add`).
    QString Add(const QString& folder) const { return DemoCourse::Add(folder, database); }

    // Serves `root` on the player's built-in server port; see QUILLON_SERVE_AT_PLAYER_PORT.
    bool Serve(const QString& root) { return server.StartOnPort(QUrl(API).port(), root); }

    // Shows a new window and waits until it is the active one, ready for keys.
    static bool Activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, 10000);
    }

    // After a failed test function: the screen saved as NAME.png in the working folder, for the
    // one who reads the failure.
    static void ScreenOnFailure(const QString& name, const char* what)
    {
        if (!QTest::currentTestFailed())
            return;
        const QString shot = QDir::current().filePath(name + QStringLiteral(".png"));
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(shot))
            qWarning("screenshot of the failed %s: %s", what, qPrintable(shot));
    }

    // After the test has deleted its window: the server stops, the translation goes.
    void End()
    {
        server.Stop();
        translator.reset();
    }

    QTemporaryDir home;
    ServeProcess server;
    QString database; // the player's database file, known after StartUp
    std::unique_ptr<QTranslator> translator;
};

// Serves `root` with EndToEnd::Serve; skips the test when another program listens on the port,
// fails it when the server did not start otherwise.
#define QUILLON_SERVE_AT_PLAYER_PORT(e2e, root)                                                    \
    do {                                                                                           \
        if (!(e2e).Serve(root)) {                                                                  \
            if ((e2e).server.PortTaken())                                                          \
                QUILLON_SKIP(Precondition::ServerPort,                                             \
                             "another program listens on the application server's port");          \
            QFAIL(qPrintable((e2e).server.Errors()));                                              \
        }                                                                                          \
    } while (false)
