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

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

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

    // Whether a recording stream is connected to a source (parec on "null.monitor").
    bool Recording();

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

// What the server's default output "null" plays, as a listener hears it: its monitor recorded by
// `parec` as 48 kHz stereo float samples into a file.
//
//   MonitorRecording heard(sound, dir.filePath("heard.f32"));
//   QVERIFY(heard.Start());      // recording, connected: nothing played from here on is missed
//   ... play ...
//   QVERIFY(heard.Stop(0.5));    // half a second more recorded, then the recording ends
//   const QVector<float> samples = heard.Samples();
class MonitorRecording
{
public:
    static constexpr int Rate = 48000;
    static constexpr int Channels = 2;

    MonitorRecording(SoundServer& server, const QString& file);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Starts `parec` and waits until its stream is connected and samples arrive.
    bool Start();
    // Records `tailSeconds` more of the output (counted in samples recorded, not in wall time,
    // so a loaded machine loses nothing of what was played before), then ends the recording.
    bool Stop(double tailSeconds);
    // Bytes recorded so far (the position in the file).
    qint64 Bytes() const;
    // All samples recorded, interleaved.
    QVector<float> Samples() const;
    QString File() const { return file; }

private:
    SoundServer& server;
    QString file;
    QProcess parec;
};