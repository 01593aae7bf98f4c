// The org.mpris.MediaPlayer2 interface of the player's media controls object: identity, raise
// and quit. Thread: main thread only; a child of its MediaControls, which answers for it.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class MediaControls;

class MprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ Empty)
    Q_PROPERTY(QStringList SupportedMimeTypes READ Empty)

public:
    explicit MprisRoot(MediaControls* controls);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList Empty() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MediaControls* controls; // the parent
};
