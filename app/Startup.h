// The start-up sequence of the player, step by step, so that tests can run each step.
#pragma once

#include <QString>

class QApplication;
class QTranslator;

class Startup
{
public:
    // Runs the whole sequence and the event loop; returns the process exit code.
    static int Run(int argc, char** argv);

    // Steps 1-2: main-thread priority and high-DPI attributes (before the QApplication).
    static void BeforeApplication();
    // Steps 4-8: fonts, name and version, icon, palette, style sheet.
    static void Prepare(QApplication& app);
    // The application style sheet.
    static QString StyleSheet();
    // Step 9: opens (and creates or upgrades) the database and loads CONFS.
    // `file` overrides the database file (tests); false when it cannot be opened.
    static bool OpenDatabase(const QString& file = QString());
    // The database failure dialog; returns its result, the process exit code.
    static int DatabaseFailure();
    // Step 10: asks for the language when none is stored.
    static void AskLanguage();
    // Steps 11-13: help address, translation, text direction. Returns the translator.
    static QTranslator* Translate();
    // Step 3, right after the application object is made: the platform has chosen its OpenGL
    // support, and the environment is again the one the player was started with.
    static void AfterApplication();
    // The help site host with the language path for `language` ("…/fa" for Farsi).
    static QString Domain(const QString& language);
};
