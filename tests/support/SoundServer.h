// A private PulseAudio server for a test that does things to the sound server itself (kills
// it, stops it, unplugs an output), so that the suite's shared server, used by tests running
// beside it, is never touched. Two null outputs: "null" (the default) and "second".
//
//   SoundServer sound;
//   QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
//   process.setProcessEnvironment(sound.Environment()); // a child plays through it
//   sound.Use();                                          // or this process does (before Qt's
//   audio) sound.Kill(); sound.Start();                          // the server gone and back
//
// The server lives in a temporary runtime folder; the destructor kills it.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server (again) and waits until it answers. False on failure (see Errors()).
    bool Start();
    // Ends the server at once (SIGKILL), as a crashed or restarted sound service does.
    void Kill();
    // SIGSTOP / SIGCONT of the server: a server that hangs, then goes on.
    bool Pause(bool paused);
    // Unloads / loads the output "second" (a headset unplugged / plugged in again).
    bool UnloadSecond();
    bool LoadSecond();
    // The name of the output each playback stream plays on now, in stream order.
    QStringList StreamOutputs();

    // The system environment with the variables that lead PulseAudio clients here.
    QProcessEnvironment Environment() const;
    // Sets those variables in this process (before the first audio call).
    void Use() const;
    QString Errors() const { return errors; }

private:
    bool Ctl(const QStringList& args, QString* out = nullptr);
    qint64 Pid() const;

    QTemporaryDir runtime;
    QString errors;
};
