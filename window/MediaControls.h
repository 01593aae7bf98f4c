// The player on the desktop's session bus as an MPRIS 2 media player, so that media keys,
// headset buttons and the desktop's media controls drive it: bus name
// org.mpris.MediaPlayer2.QuillonPlayer (".instance<pid>" added when another player holds it),
// object /org/mpris/MediaPlayer2, with the root and player interfaces (MprisRoot, MprisPlayer).
//
// Every action goes through the window's own functions for the mouse and the keys (PlayToggle,
// Step, Jump, the volume and rate sliders, Start for a click on a lesson, close), so their rules
// hold alike. Nothing here keeps a row of the course page: the open lesson is what the window
// copied of it (Win::opened) and Next/Previous look the rows up afresh at each call.
// Without a session bus nothing is registered and nothing is said.
//
// Ownership and thread: a child of the window, which outlives it and deletes it first thing in
// its destructor; main thread only (D-Bus calls arrive through the main event loop).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

class Win;
class WMedia;
class MprisPlayer;

class MediaControls : public QObject
{
    Q_OBJECT

public:
    explicit MediaControls(Win* win);
    ~MediaControls() override;

    // The service name registered on the session bus; empty when there is none.
    QString Service() const { return service; }

    // The window's state may have changed (play state, lesson, volume, rate): sends
    // PropertiesChanged with what differs from what was last said.
    void Changed();
    // The open lesson was seeked to this position (seconds): the Seeked signal.
    void Seeked(int seconds);

    // What the interfaces report.
    bool MediaOpen() const;
    QString Status() const;
    QVariantMap Metadata() const;
    qlonglong Position() const; // microseconds
    double Rate() const;
    double MinimumRate() const;
    double MaximumRate() const;
    double Volume() const;
    bool CanGoNext() const { return Neighbour(1) != nullptr; }
    bool CanGoPrevious() const { return Neighbour(-1) != nullptr; }

    // What they ask for.
    void Raise();
    void Quit();
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Seek(qlonglong offset); // microseconds, relative
    void SetPosition(const QString& track, qlonglong position);
    void Next();
    void Previous();
    void SetRate(double rate);
    void SetVolume(double volume);

    // The object path naming the open lesson in the metadata.
    QString TrackId() const;

private:
    // The next (+1) or previous (-1) lesson of the course page from the open content, in the
    // page's order; null when there is none.
    WMedia* Neighbour(int direction) const;

    Win* win; // the parent
    MprisPlayer* player = nullptr; // child adaptor
    QString service;
    QVariantMap said; // the player properties last announced
};
