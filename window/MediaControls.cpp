#include "MediaControls.h"

#include "MprisPlayer.h"
#include "MprisRoot.h"
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WRate.h"
#include "player/WSlider.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cmath>

static const char Path[] = "/org/mpris/MediaPlayer2";
static const char PlayerInterface[] = "org.mpris.MediaPlayer2.Player";
static const qlonglong Micro = 1000000;

static void OnMainThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

MediaControls::MediaControls(Win* win)
    : QObject(win)
    , win(win)
{
    OnMainThread();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no desktop session: the player runs without media controls
    // The adaptors must exist before the object is registered: they are its interfaces.
    new MprisRoot(this);
    player = new MprisPlayer(this);
    if (!bus.registerObject(QLatin1String(Path), this))
        return;
    QString name = QStringLiteral("org.mpris.MediaPlayer2.QuillonPlayer");
    if (!bus.registerService(name)) {
        // Another player of ours holds the name: a second instance, as media players name it.
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(QLatin1String(Path));
            return;
        }
    }
    service = name;
    Changed(); // what is said from now on is measured against the state now
}

MediaControls::~MediaControls()
{
    OnMainThread();
    if (service.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(service);
    bus.unregisterObject(QLatin1String(Path));
}

void MediaControls::Changed()
{
    OnMainThread();
    if (service.isEmpty())
        return;
    const QVariantMap metadata = Metadata();
    const QVariantMap now {
        {QStringLiteral("PlaybackStatus"), Status()},
        {QStringLiteral("Metadata"), metadata},
        {QStringLiteral("Rate"), Rate()},
        {QStringLiteral("MinimumRate"), MinimumRate()},
        {QStringLiteral("MaximumRate"), MaximumRate()},
        {QStringLiteral("Volume"), Volume()},
        {QStringLiteral("CanPlay"), MediaOpen()},
        {QStringLiteral("CanPause"), MediaOpen()},
        {QStringLiteral("CanSeek"), MediaOpen()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
    };
    // The metadata is compared as text: a track id (an object path) has no value comparison.
    QStringList parts {TrackId()};
    for (auto i = metadata.cbegin(); i != metadata.cend(); ++i)
        if (i.key() != QLatin1String("mpris:trackid"))
            parts << i.key() + QLatin1Char('=') + i.value().toString();
    const QString signature = parts.join(QLatin1Char('\n'));
    const bool first = said.isEmpty();
    QVariantMap changed;
    for (auto i = now.cbegin(); i != now.cend(); ++i) {
        const QVariant compared = i.key() == QLatin1String("Metadata") ? signature : i.value();
        if (said.value(i.key()) != compared)
            changed.insert(i.key(), i.value());
        said.insert(i.key(), compared);
    }
    if (first || changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(Path), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(PlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MediaControls::Seeked(int seconds)
{
    OnMainThread();
    if (player && MediaOpen())
        emit player->Seeked(qlonglong(seconds) * Micro);
}

bool MediaControls::MediaOpen() const
{
    return win->opened.IsMedia();
}

QString MediaControls::Status() const
{
    if (!MediaOpen())
        return QStringLiteral("Stopped");
    return win->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QString MediaControls::TrackId() const
{
    if (!MediaOpen())
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/quillonplayer/lesson/")
        + QString::fromLatin1(win->opened.id.toHex());
}

QVariantMap MediaControls::Metadata() const
{
    QVariantMap data {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId()))}};
    if (!MediaOpen())
        return data;
    data.insert(QStringLiteral("xesam:title"), win->opened.title);
    data.insert(QStringLiteral("xesam:album"), win->courseName);
    data.insert(QStringLiteral("mpris:length"), qlonglong(win->opened.duration) * Micro);
    // The lesson's own picture (audio lessons have one), else the course's, as the player
    // area shows them; only a plain name inside the course's picture folder, as there.
    for (const QString& name : {win->opened.image, win->area->courseImage}) {
        if (!PlainFileName(name))
            continue;
        const QFileInfo file(win->folder.filePath(QStringLiteral("data/") + name));
        if (file.isFile()) {
            data.insert(QStringLiteral("mpris:artUrl"),
                        QUrl::fromLocalFile(file.absoluteFilePath()).toString());
            break;
        }
    }
    return data;
}

qlonglong MediaControls::Position() const
{
    return MediaOpen() ? qlonglong(win->lastPosition) * Micro : 0;
}

// The rate slider's steps are tenths above 0.5 (Win::Rate).
double MediaControls::Rate() const
{
    // The slider's: the open course's own speed when it has one, else `prate`.
    return 0.5 + 0.1 * win->area->foot->rate->slider->value();
}

double MediaControls::MinimumRate() const
{
    return 0.5 + 0.1 * win->area->foot->rate->slider->minimum();
}

double MediaControls::MaximumRate() const
{
    return 0.5 + 0.1 * win->area->foot->rate->slider->maximum();
}

double MediaControls::Volume() const
{
    return CONFS->pgain * 0.01;
}

void MediaControls::Raise()
{
    OnMainThread();
    if (win->isMinimized())
        win->setWindowState(win->windowState() & ~Qt::WindowMinimized);
    win->show();
    win->raise();
    win->activateWindow();
}

void MediaControls::Quit()
{
    OnMainThread();
    // After this call's answer has gone out: the close ends the event loop when it is allowed.
    QTimer::singleShot(0, win, [w = win] { w->close(); });
}

void MediaControls::PlayPause()
{
    OnMainThread();
    if (MediaOpen())
        win->PlayToggle();
}

void MediaControls::Play()
{
    OnMainThread();
    if (MediaOpen() && !win->playing)
        win->PlayToggle();
}

void MediaControls::Pause()
{
    OnMainThread();
    if (!MediaOpen())
        return;
    if (win->playing)
        win->PlayToggle();
    else
        win->opened.hold = Playback::Hold::Learner; // already paused: now the learner's pause
}

void MediaControls::Stop()
{
    OnMainThread();
    if (!MediaOpen())
        return;
    // As when the open lesson's files are deleted: its position and report are kept, the
    // player area shows the course again and a waiting update notice may come up.
    win->Stop(false, false);
    win->Notice();
}

void MediaControls::Seek(qlonglong offset)
{
    OnMainThread();
    if (!MediaOpen())
        return;
    // Bounded to the lesson while still a double: an offset of any size lands at an end (the
    // run's own length once it knows it, else the course document's).
    const int known = win->decoder ? win->decoder->duration.load() : -1;
    const double end = qMax(0, known > 0 ? known : win->opened.duration);
    const double target = qBound(0.0, win->lastPosition + double(offset) / Micro, end);
    const int seconds = int(std::lround(target)) - win->lastPosition;
    if (seconds != 0)
        win->Step(seconds);
}

void MediaControls::SetPosition(const QString& track, qlonglong position)
{
    OnMainThread();
    // A position for another lesson, or outside this one, is ignored as the protocol asks.
    if (!MediaOpen() || track != TrackId() || position < 0
        || position > qlonglong(win->opened.duration) * Micro)
        return;
    win->Jump(int(std::lround(double(position) / Micro)));
}

WMedia* MediaControls::Neighbour(int direction) const
{
    if (!win->current || !win->side || !win->side->course || !win->side->course->content)
        return nullptr;
    // The rows in the page's order: the page adds them in the course document's order, each
    // after its segment, and a depth-first search returns children in the order they were
    // added.
    const QList<WContent*> rows = win->side->course->content->findChildren<WContent*>();
    const int at = rows.indexOf(win->current.data());
    if (at < 0)
        return nullptr; // the open content is not a row of the page on show
    for (int i = at + direction; i >= 0 && i < rows.size(); i += direction)
        if (auto* lesson = qobject_cast<WMedia*>(rows[i]))
            return lesson;
    return nullptr;
}

void MediaControls::Next()
{
    OnMainThread();
    // As a click on the row: Start applies the gates (a locked lesson shows the lock panel).
    if (WMedia* lesson = Neighbour(1))
        win->Start(lesson);
}

void MediaControls::Previous()
{
    OnMainThread();
    if (WMedia* lesson = Neighbour(-1))
        win->Start(lesson);
}

void MediaControls::SetRate(double rate)
{
    OnMainThread();
    if (!std::isfinite(rate) || rate <= 0)
        return; // a rate of 0 is not a pause here: the protocol leaves it to the player
    // Bounded while still a double (a huge value would not fit the step), then through the
    // slider, as the keys do: Win::Rate and its notice follow from it.
    const double bounded = qBound(MinimumRate(), rate, MaximumRate());
    win->area->foot->rate->slider->setValue(int(std::lround((bounded - 0.5) * 10)));
}

void MediaControls::SetVolume(double volume)
{
    OnMainThread();
    if (!std::isfinite(volume))
        return;
    win->area->foot->gain->slider->setValue(int(std::lround(qBound(0.0, volume, 1.0) * 100)));
}
