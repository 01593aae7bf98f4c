/*
 * Adapts D-Bus property reads, writes and method calls to the owning MediaControls, keeping no
 * playback state here, so each answer reflects the state at the moment of the call. Seeked goes
 * the other way: MediaControls emits it through this object.
 */
#include "MprisPlayer.h"

#include "MediaControls.h"

MprisPlayer::MprisPlayer(MediaControls* controls)
    : QDBusAbstractAdaptor(controls)
    , controls(controls)
{
}

QString MprisPlayer::PlaybackStatus() const
{
    return controls->Status();
}

QVariantMap MprisPlayer::Metadata() const
{
    return controls->Metadata();
}

qlonglong MprisPlayer::Position() const
{
    return controls->Position();
}

double MprisPlayer::Rate() const
{
    return controls->Rate();
}

void MprisPlayer::SetRate(double rate)
{
    // Non-finite, zero and negative rates are dropped there; others are bounded to the slider's
    // range.
    controls->SetRate(rate);
}

double MprisPlayer::MinimumRate() const
{
    return controls->MinimumRate();
}

double MprisPlayer::MaximumRate() const
{
    return controls->MaximumRate();
}

double MprisPlayer::Volume() const
{
    return controls->Volume();
}

void MprisPlayer::SetVolume(double volume)
{
    controls->SetVolume(volume);
}

bool MprisPlayer::CanPlay() const
{
    // Play, pause and seek share one condition: a lesson is open, whether playing or paused.
    return controls->MediaOpen();
}

bool MprisPlayer::CanPause() const
{
    return controls->MediaOpen();
}

bool MprisPlayer::CanSeek() const
{
    return controls->MediaOpen();
}

bool MprisPlayer::CanGoNext() const
{
    return controls->CanGoNext();
}

bool MprisPlayer::CanGoPrevious() const
{
    return controls->CanGoPrevious();
}

void MprisPlayer::PlayPause()
{
    controls->PlayPause();
}

void MprisPlayer::Play()
{
    controls->Play();
}

void MprisPlayer::Pause()
{
    controls->Pause();
}

void MprisPlayer::Stop()
{
    controls->Stop();
}

void MprisPlayer::Seek(qlonglong offset)
{
    // The offset is signed microseconds: -5000000 goes back five seconds, stopping at the start.
    controls->Seek(offset);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    // Passed as plain text because MediaControls compares it with its own TrackId string.
    controls->SetPosition(track.path(), position);
}

void MprisPlayer::Next()
{
    controls->Next();
}

void MprisPlayer::Previous()
{
    controls->Previous();
}
