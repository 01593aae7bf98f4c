// Start-up: the database failure path, the first-run language question, help address and
// text direction.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Database.h"
#include "base/Globals.h"
#include "support/TestDatabase.h"
#include "support/XInput.h"
#include "widgets/WDialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QTranslator>
#include <QUuid>
#include <QtTest>
#include <functional>
#include <signal.h>

namespace {
// Runs `act` on the modal dialog as soon as it is shown.
void OnModal(const std::function<void(WDialog*)>& act)
{
    // Must be called before the code that opens the dialog, since that call blocks in the dialog's
    // own event loop and only a timer can act inside it. The function object is copied, but the
    // callers' lambdas refer to their local variables, which must still exist when the dialog
    // appears.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Without a modal widget, or with one of another class, the cast gives null and the timer
        // tries again 20 ms later.
        if (auto* d = qobject_cast<WDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so an action that itself processes events cannot be
            // started a second time.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}
} // namespace

// The first tests call the Startup functions in this process and share its global state: the
// settings in CONFS, the domain and the default database connection. Those that need a database
// therefore open their own before looking at the settings. The last two start the real player as a
// separate process and observe it through the X server and /proc.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    // Sends the standard paths of this process to test folders, away from the user's own data. It
    // does not reach a player started as a separate process; those tests redirect it through its
    // environment.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unopenableDatabaseShowsRawKeysAndExits()
    {
        QTemporaryDir dir;
        // A folder with the database's name cannot be opened as a file, even by a user whom file
        // permissions would not stop.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zr5.db")));
        QVERIFY(!Startup::OpenDatabase(dir.filePath(QStringLiteral("zr5.db"))));
        QString message;
        QStringList buttons;
        // The texts are copied while the dialog is open, because it may be gone once
        // DatabaseFailure returns.
        OnModal([&](WDialog* d) {
            message = qobject_cast<QLabel*>(d->body)->text();
            QPushButton* close = nullptr;
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                buttons << b->text();
                if (b->text() == QLatin1String("Close APP"))
                    close = b;
            }
            // If the button is missing, rejecting the dialog still lets the blocked call return,
            // and the comparison of the button texts reports the failure.
            if (close)
                close->click();
            else
                d->reject();
        });
        const int code = Startup::DatabaseFailure();
        QCOMPARE(code, int(QDialog::Rejected));
        // The reset (which keeps the damaged file beside a new one) and the close.
        QCOMPARE(buttons, (QStringList {QStringLiteral("Reset APP"), QStringLiteral("Close APP")}));
        // No translator is installed at this point, so the key itself appears in the message.
        QCOMPARE(message, QStringLiteral("<div><div>DbErr.</div></div>"));
        Database::Close();
    }

    void firstRunAsksWithFarsiPreselected()
    {
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        // The empty language is what makes this a first run; storedLanguageIsNeverAskedAgain
        // covers the other case.
        QVERIFY(CONFS->plang.isEmpty());
        QStringList offered;
        QString current, title;
        OnModal([&](WDialog* d) {
            auto* list = d->findChild<QListWidget*>();
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            current = list->currentItem()->text();
            title = d->head->isVisible() ? d->head->text() : QString();
            // Row 0 is English, as the list of offered languages confirms. Choosing something
            // other than the preselected Farsi shows that the stored value comes from the choice
            // and not from the default.
            list->setCurrentRow(0);
            d->findChild<QPushButton*>()->click();
        });
        Startup::AskLanguage();
        QCOMPARE(offered, (QStringList {QStringLiteral("English"), QStringLiteral("Farsi")}));
        QCOMPARE(current, QStringLiteral("Farsi"));
        QCOMPARE(title, QCoreApplication::applicationName() + QStringLiteral(" Language"));
        QCOMPARE(CONFS->plang, QStringLiteral("English"));
        // The choice has to reach the table as well as the settings object, or the question would
        // come back at the next start.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='plang'"))
                     .toByteArray(),
                 QByteArray("English"));
    }

    void escapeKeepsPreselectedLanguage()
    {
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        // Closes the question without touching the list, so the answer can only be the row
        // selected beforehand.
        OnModal([](WDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        Startup::AskLanguage();
        QCOMPARE(CONFS->plang, QStringLiteral("Farsi"));
    }

    void storedLanguageIsNeverAskedAgain()
    {
        TestDatabase db;
        QSqlQuery q;
        // Goes through the default connection, which TestDatabase must already have opened with
        // its configs table. The row is there before Startup::OpenDatabase runs. Klingon is not
        // among the offered languages, so the test also shows that an unknown stored value is kept
        // and not asked about or replaced.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO configs VALUES ('plang', 'Klingon')")));
        QVERIFY(Startup::OpenDatabase(db.file()));
        bool asked = false;
        // Should the question appear after all, closing it lets AskLanguage return, so the test
        // fails on the flag instead of hanging.
        OnModal([&](WDialog* d) {
            asked = true;
            d->close();
        });
        Startup::AskLanguage();
        QCoreApplication::processEvents();
        QVERIFY(!asked);
        QCOMPARE(CONFS->plang, QStringLiteral("Klingon"));
    }

    void languagePathAndDirection_data()
    {
        // In these rows the path is a slash and the first two letters of the language name in
        // lower case, so "Klingon" gives "/kl" although it has no translation.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ltr");
        QTest::newRow("Farsi") << "Farsi"
                               << "/fa" << false;
        QTest::newRow("English") << "English"
                                 << "/en" << true;
        // No translation resource: keys stay untranslated, so the direction is not "ltr".
        QTest::newRow("unknown") << "Klingon"
                                 << "/kl" << false;
    }

    void languagePathAndDirection()
    {
        QFETCH(QString, language);
        QFETCH(QString, path);
        QFETCH(bool, ltr);
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        // The language has to be set first, as Translate takes no argument and works from the
        // settings.
        CONFS->Lang(language);
        QTranslator* translator = Startup::Translate();
        QVERIFY(domain.endsWith(path));
        QVERIFY(!domain.contains(QLatin1String("://")));
        // For Farsi the address must end in "/fa/player/": the language part of the domain comes
        // directly before the given path.
        QVERIFY(Web(QStringLiteral("/player/")).endsWith(path + QLatin1String("/player/")));
        QCOMPARE(CONFS->ltr, ltr);
        // The test disposes of the translator it was given. One left installed would still
        // translate the keys in the next row, and the unknown language depends on them staying
        // untranslated.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    // The player started on the X server: Mesa's OpenGL is loaded only when the stored settings
    // ask for the OpenGL surface (it costs about 50 MiB resident and is otherwise unused).
    void openGLLoadedOnlyForTheOpenGLSurface_data()
    {
        QTest::addColumn<QString>("vgpu"); // empty: a first start, no database yet
        QTest::addColumn<bool>("loaded");
        QTest::newRow("first start") << QString() << false;
        QTest::newRow("software surface") << QStringLiteral("0") << false;
        QTest::newRow("OpenGL surface") << QStringLiteral("1") << true;
    }
    void openGLLoadedOnlyForTheOpenGLSurface()
    {
        QFETCH(QString, vgpu);
        QFETCH(bool, loaded);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server the suite starts");
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("share"));
        // An empty value leaves the data folder without a database, as on a first start. Otherwise
        // the player finds a minimal one, with only the table and the two settings this test
        // needs.
        if (!vgpu.isEmpty()) {
            QVERIFY(QDir().mkpath(data + QLatin1String("/QuillonPlayer")));
            {
                // The inner block destroys the query and the connection object before
                // removeDatabase() is called, which Qt requires for a connection to be removed
                // properly.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                            QStringLiteral("player"));
                db.setDatabaseName(data + QLatin1String("/QuillonPlayer/zr5.db"));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(
                    QStringLiteral("CREATE TABLE configs (key TEXT PRIMARY KEY, val BLOB)")));
                // Storing a language as well keeps the language question away, so the window that
                // appears belongs to a start with settings.
                QVERIFY(q.exec(QStringLiteral("INSERT INTO configs VALUES ('vgpu', '%1'), "
                                              "('plang', 'English')")
                                   .arg(vgpu)));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("player"));
        }
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables point into the temporary folder, so the player reads the database written
        // above and leaves the user's data alone.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A value inherited from the surrounding session could decide about OpenGL in place of the
        // stored setting.
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        player.setProcessEnvironment(env);
        player.start(QStringLiteral(QUILLON_PLAYER), {});
        QVERIFY(player.waitForStarted());
        // Its first window (the language question on a first start) is on the screen: the
        // platform has loaded all it loads for a window by then.
        const QString pid = QString::number(player.processId());
        // xdotool exits with 0 only when it finds a visible window of this process, so the exit
        // code alone answers the question. The check is repeated until it holds or 20 seconds have
        // passed.
        const auto shown = [&pid] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), pid});
            return search.waitForFinished() && search.exitCode() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        // This file lists what is mapped into the process, including libraries loaded while it
        // runs. It has to be read before the player is killed, as it disappears with the process.
        QFile maps(QLatin1String("/proc/") + pid + QLatin1String("/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        player.kill();
        player.waitForFinished();
        QVERIFY(mapped.contains("libQt5XcbQpa")); // the X11 platform, not another one
        // Either name shows that Mesa is loaded: its GLX library or one of its drivers. Comparing
        // with the expected value checks both directions, so the OpenGL row fails if neither is
        // mapped.
        QCOMPARE(mapped.contains("libGLX_mesa") || mapped.contains("_dri.so"), loaded);
    }

    // The reset offered for a database that cannot be read starts the player again as it was
    // started: its arguments, and its environment without the variable the player sets for its
    // own X11 platform only (QT_XCB_GL_INTEGRATION, which would start every other Qt program
    // the player starts without OpenGL).
    void restartStartsThePlayerAsItWasStarted()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server the suite starts");
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("share/QuillonPlayer"));
        QVERIFY(QDir().mkpath(folder));
        {
            // The block closes the file, so all its bytes are written before the player starts.
            // Unlike the folder in the first test, this file can be opened, but it lacks the
            // header of an SQLite database.
            QFile damaged(folder + QLatin1String("/zr5.db"));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            QVERIFY(damaged.write(QByteArray(4096, 'x')) == 4096); // not a database
        }
        // The restarted player is not a child of this test, so its process id is unknown here. A
        // new random value in the environment passes from one player to the next and identifies it
        // among all running processes.
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Removed from the start, so if the variable turns up in the restarted player, the first
        // player must have passed on its own setting.
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        env.insert(QStringLiteral("QUILLON_STARTUP_TEST"), mark); // finds the restarted player
        player.setProcessEnvironment(env);
        // The argument with a space shows whether the list is handed on as it is; joining and
        // splitting it again would give three arguments.
        const QStringList arguments {QStringLiteral("--given"), QStringLiteral("two words")};
        player.start(QStringLiteral(QUILLON_PLAYER), arguments);
        QVERIFY(player.waitForStarted());
        const QString pid = QString::number(player.processId());
        // The database failure dialog is on the screen: Return presses its first button, the
        // reset.
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), pid});
                search.waitForFinished();
                // xdotool prints one window id on each line; the first is taken when several
                // match.
                window = QString::fromLatin1(search.readAllStandardOutput()).section('\n', 0, 0);
                return search.exitCode() == 0 && !window.isEmpty();
            }(),
            20000);
        QTest::qWait(500); // the dialog takes the focus as it is shown
        QVERIFY(XInput::Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        QVERIFY(XInput::Key(QStringLiteral("Return")));
        // The first player has to end by itself after the reset. Only then does the search for its
        // successor begin.
        QVERIFY(player.waitForFinished(20000));

        // The player it started: found by the mark its environment carries.
        const auto read = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        qint64 restarted = 0;
        QByteArray environment, command;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    // Names in /proc that are not numbers, such as "self", convert to 0 and are
                    // skipped.
                    const qint64 id = entry.toLongLong();
                    if (id <= 0 || id == player.processId())
                        continue;
                    const QByteArray env
                        = read(QLatin1String("/proc/") + entry + QLatin1String("/environ"));
                    // The entries are separated by null bytes. Splitting there compares the whole
                    // variable. A process whose environment may not be read gives an empty array
                    // and does not match.
                    if (env.split('\0').contains("QUILLON_STARTUP_TEST=" + mark.toLatin1())) {
                        restarted = id;
                        environment = env;
                        command = read(QLatin1String("/proc/") + entry + QLatin1String("/cmdline"));
                        return true;
                    }
                }
                return false;
            }(),
            20000);
        ::kill(pid_t(restarted), SIGKILL);
        // The environment and command line were copied before the process was killed, so these
        // checks no longer need it, and a failure leaves no player running.
        for (const QByteArray& variable : environment.split('\0'))
            QVERIFY2(!variable.startsWith("QT_XCB_GL_INTEGRATION="), variable.constData());
        QVERIFY(environment.split('\0').contains("QT_QPA_PLATFORM=xcb")); // the rest passed on
        QList<QByteArray> given = command.split('\0');
        given.removeFirst(); // the program
        // Each argument in cmdline ends with a null byte, so the split leaves an empty piece at
        // the end: "--given", "two words" and "" once the program is removed. Only that last piece
        // is dropped.
        if (!given.isEmpty() && given.last().isEmpty())
            given.removeLast();
        QCOMPARE(given, (QList<QByteArray> {"--given", "two words"}));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
