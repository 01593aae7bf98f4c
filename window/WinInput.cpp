// Keyboard, mouse, focus, resize and close handling of the window; seek, volume and rate.
#include "DisplaySleep.h"
#include "MediaControls.h"
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "downloads/SDownloads.h"
#include "exams/MExam.h"
#include "library/Notes.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "player/KeyMap.h"
#include "player/MKeys.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WHead.h"
#include "player/WPreview.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "settings/SSettings.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSizeGrip>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>
#include <limits>

bool Win::Seek(int target, int flags)
{
    if (!decoder || decoder->seekRequested || !decoder->ready)
        return false;
    // A target below zero is passed on: the decoder clamps it to the lesson.
    decoder->seekTarget = target;
    if (target > decoder->maxPlayable)
        return false; // not downloaded yet
    decoder->seekFlags = flags;
    decoder->seekRequested = true;
    decoder->player->Flush();
    return true;
}

void Win::Jump(int seconds)
{
    Seek(seconds, 0);
}

void Win::Step(int seconds)
{
    // Added in 64 bits: a step of any size stays a target beyond the lesson's end (dropped)
    // or before its start (the decoder clamps it), never one wrapped round.
    const qint64 target
        = qBound<qint64>(std::numeric_limits<int>::min(), qint64(lastPosition) + seconds,
                         std::numeric_limits<int>::max());
    Seek(int(target), seconds < 0 ? 1 : 16);
    if (area->foot->isVisible())
        area->preview->Glance(int(qBound<qint64>(0, target, opened.duration)));
}

void Win::Repeat()
{
    // Only a lesson that has reported where it plays has a position to mark.
    if (!opened.IsMedia() || !progress.positioned)
        return;
    const int at = lastPosition;
    if (opened.repeatStart < 0) {
        opened.repeatStart = at;
    } else if (opened.repeatEnd < 0) {
        if (at == opened.repeatStart)
            return; // an empty passage: the end waits for another position
        // An end before the start marks the passage from here to the start.
        opened.repeatEnd = qMax(at, opened.repeatStart);
        opened.repeatStart = qMin(at, opened.repeatStart);
        // Marked at the end: the first repeat begins now.
        if (at == opened.repeatEnd && !opened.repeatJump)
            opened.repeatJump = Seek(opened.repeatStart, 0);
    } else {
        RepeatClear();
        return;
    }
    area->foot->Repeat(opened.repeatStart, opened.repeatEnd);
}

void Win::RepeatClear()
{
    // A jump back already on its way still starts a stretch over the passage: repeatJump
    // stays until its position arrives.
    opened.repeatStart = -1;
    opened.repeatEnd = -1;
    area->foot->Repeat(-1, -1);
}

void Win::PlayToggle()
{
    if (!decoder)
        return;
    const bool play = !decoder->stop && !decoder->player->playing;
    Play(play, play ? Playback::Hold::None : Playback::Hold::Learner);
}

void Win::Play(bool play, Playback::Hold why)
{
    if (!decoder)
        return;
    area->Controls(true);
    bool state = false;
    if (!decoder->stop) {
        state = play;
        decoder->player->Play(state); // wakes the player when it resumes
    }
    opened.hold = state ? Playback::Hold::None : why;
    PlayState(state);
    if (!state)
        Checkpoint(); // a pause may be the last thing the learner does
}

void Win::PlayState(bool state)
{
    playing = state;
    area->foot->playButton->setIcon(state ? area->foot->pauseIcon : area->foot->playIcon);
    const bool video = opened.IsMedia() && !opened.audio;
    if (state && video)
        DisplaySleep::Hold();
    else
        DisplaySleep::Release();
    if (controls)
        controls->Changed();
}

void Win::Gain(int volume)
{
    CONFS->pgain = volume; // stored when the window closes
    if (decoder) {
        decoder->gain = volume * 0.01;
        decoder->volumeChanged = true;
    }
    if (controls)
        controls->Changed();
}

void Win::Rate(int step)
{
    // A learner's change (keys, the slider, the desktop's controls) is the rate of the course
    // whose rate shows and of courses without a rate of their own; showing a course's rate
    // changes neither.
    if (!rateShowing) {
        CONFS->prate = step; // stored when the window closes
        if (!rateLid.isEmpty())
            CONFS->SetCourseRate(rateLid, rateCid, step);
    }
    const double rate = 0.5 + 0.1 * step;
    if (decoder) {
        decoder->rate = rate;
        decoder->tempoChanged = true;
    }
    area->foot->rate->label->setText(QString::asprintf("%01.1fx", rate));
    Checkpoint(); // the position the new rate starts from
    if (controls)
        controls->Changed();
    if (step >= 6 && !CONFS->pratea && !rateNotice) {
        rateNotice = new WDialog(this);
        rateNotice->Button(tr("Understand"), [] {
            CONFS->pratea = true;
            CONFS->Update(QStringLiteral("pratea"), 1);
        });
        // Escape only hides the notice: it must come back at the next raise.
        connect(rateNotice, &QDialog::rejected, rateNotice, &QObject::deleteLater);
        rateNotice->Message(tr("Rate Computation."), true);
    }
}

void Win::CourseRate(const QByteArray& courseLid, const QByteArray& courseCid)
{
    if (courseLid == rateLid && courseCid == rateCid)
        return; // the course's rate shows, perhaps changed since: it stays
    rateLid = courseLid;
    rateCid = courseCid;
    const int own = courseLid.isEmpty() ? -1 : CONFS->CourseRate(courseLid, courseCid);
    const QScopedValueRollback<bool> showing(rateShowing, true);
    area->foot->rate->slider->setValue(own >= 0 ? own : int(CONFS->prate));
}

void Win::NoteJump(bool forward)
{
    if (!opened.IsMedia() || !progress.positioned)
        return;
    int target = -1;
    for (const Notes::Note& note : Notes::OfCourse(opened.lid, opened.cid)) {
        if (note.mid != opened.id)
            continue;
        target = Neighbour(target, note.time, forward);
    }
    if (target >= 0)
        Jump(target);
}

void Win::ChapterJump(bool forward)
{
    if (!opened.IsMedia() || !progress.positioned)
        return;
    int target = -1;
    for (const Chapter& chapter : qAsConst(opened.chapters))
        target = Neighbour(target, chapter.time, forward);
    if (target >= 0)
        Jump(target);
}

int Win::Neighbour(int best, int time, bool forward) const
{
    // Forward: the first time past the position. Back: the last one a little before it, so
    // that a second press while a note's moment plays reaches the one before.
    const int at = lastPosition;
    if (forward ? time <= at : time > at - 2)
        return best;
    if (best < 0)
        return time;
    return forward ? qMin(best, time) : qMax(best, time);
}

void Win::SideTog()
{
    const bool shown = side->isHidden();
    side->setVisible(shown);
    area->sideVisible = shown;
    area->SideIcons();
}

void Win::Narrow()
{
    if (grip)
        grip->move(width() - grip->width(), height() - grip->height());
    const int now = width() < 651 ? 1 : 0;
    if (now == narrow)
        return;
    narrow = now;
    area->narrow = now;
    area->SideIcons();
    if (now) {
        side->setMinimumWidth(0);
        side->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        side->setFixedWidth(350);
    }
    grid->removeWidget(side);
    grid->addWidget(side, now ? 2 : 0, now ? 0 : 2);
    TranscriptPlace();
}

static void ToggleFullScreen(QWidget* window)
{
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

bool Win::Key(const QKeyEvent* event)
{
    QSlider* volume = area->foot->gain->slider;
    QSlider* rate = area->foot->rate->slider;
    // The fixed keys first: no learner's choice takes them (KeyMap).
    switch (event->key()) {
    case Qt::Key_Escape:
        // Full screen is left first; a second Escape ends the repeat.
        if (isFullScreen())
            showNormal();
        else if (opened.repeatStart >= 0)
            RepeatClear();
        return true;
    case Qt::Key_MediaPlay:
        PlayToggle();
        return true;
    case Qt::Key_F1:
    case Qt::Key_Question:
        KeysOverlay();
        return true;
    default:
        break;
    }
    switch (KeyMap::Find(event)) {
    case KeyMap::FullScreen:
        ToggleFullScreen(this);
        return true;
    case KeyMap::Back:
        Step(-10);
        return true;
    case KeyMap::Forward:
        Step(10);
        return true;
    case KeyMap::VolumeUp:
        volume->setValue(volume->value() + 1);
        return true;
    case KeyMap::VolumeDown:
        volume->setValue(volume->value() - 1);
        return true;
    case KeyMap::PlayPause:
        PlayToggle();
        return true;
    case KeyMap::Slower:
        rate->setValue(rate->value() - 1);
        return true;
    case KeyMap::Faster:
        rate->setValue(rate->value() + 1);
        return true;
    case KeyMap::RateReset:
        rate->setValue(5);
        return true;
    case KeyMap::Repeat:
        Repeat();
        return true;
    case KeyMap::NoteAdd:
        NoteAdd();
        return true;
    case KeyMap::NotePrevious:
        NoteJump(false);
        return true;
    case KeyMap::NoteNext:
        NoteJump(true);
        return true;
    case KeyMap::ChapterPrevious:
        ChapterJump(false);
        return true;
    case KeyMap::ChapterNext:
        ChapterJump(true);
        return true;
    case KeyMap::Transcript:
        TranscriptTog();
        return true;
    case KeyMap::Captions:
        CaptionsCycle();
        return true;
    case KeyMap::None:
    case KeyMap::Count:
        break;
    }
    return false;
}

void Win::KeysOverlay()
{
    if (keysOverlay && keysOverlay->isVisible()) {
        keysOverlay->Close();
        return;
    }
    if (!keysOverlay)
        keysOverlay = new MKeys(this);
    auto row = [](const QKeySequence& key, const QString& text) {
        return MKeys::Row {KeyMap::Shown(key), text};
    };
    QList<MKeys::Section> sections;
    MKeys::Section player {tr("Player"), {}};
    for (int i = 0; i < KeyMap::Count; ++i) {
        const auto action = KeyMap::Action(i);
        player.rows.append(row(KeyMap::Key(action), KeyMap::Text(action)));
    }
    for (const KeyMap::Fixed& fixed : KeyMap::FixedKeys())
        player.rows.append(row(fixed.key, fixed.text));
    player.rows.append(
        {tr("Back, Forward mouse buttons"),
         KeyMap::Text(KeyMap::Back) + QLatin1String(" / ") + KeyMap::Text(KeyMap::Forward)});
    sections.append(player);
    // The side panel's page that shows: its keys answer there before the player's.
    if (side->isVisible()) {
        const bool downloads = side->downloads && side->downloads->isVisible();
        const bool settings = side->settings && side->settings->isVisible();
        MKeys::Section page {downloads      ? tr("Download list")
                                 : settings ? tr("Settings")
                                            : tr("Course page"),
                             {}};
        page.rows.append({tr("Tab"), tr("Move to the next row or control")});
        if (downloads) {
            page.rows.append({tr("Delete"), tr("Remove the download with the focus")});
        } else if (!settings) {
            page.rows.append({tr("Up, Down"), tr("The row above or below")});
            page.rows.append({tr("Return, Enter"), tr("Open the row, as a click does")});
            page.rows.append({tr("Escape, Backspace"), tr("Back to the previous page")});
            page.rows.append({tr("Menu"), tr("The menu of the note with the focus")});
        }
        sections.append(page);
    }
    if (area->exam && area->exam->isVisible())
        sections.append({tr("Exam"),
                         {{tr("Tab"), tr("Move to the next answer or button")},
                          {tr("Space, Return, Enter"), tr("Press the button with the focus")}}});
    keysOverlay->Open(sections, CONFS->ltr ? Qt::LeftToRight : Qt::RightToLeft);
}

bool Win::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Timer:
        if (static_cast<QTimerEvent*>(event)->timerId() != tickTimer)
            break;
        setAttribute(Qt::WA_Mapped);
        if (playing)
            area->Controls(false);
        return true;
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton) {
            Step(-10);
            return true;
        }
        if (button == Qt::ForwardButton) {
            Step(10);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        area->Controls(true);
        if (Key(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    }
    case QEvent::Resize:
        Narrow();
        return true;
    case QEvent::Close:
        event->ignore(); // never closed by Qt: a controlled exit instead
        End(false);
        return true;
    case QEvent::WindowActivate:
        if (!CONFS->ppause || !decoder)
            break;
        area->Controls(true);
        // Only the pause the lost focus made ends here: one of the learner's or of an open
        // note editor stays.
        if (opened.hold == Playback::Hold::Focus)
            Play(true, Playback::Hold::None);
        return true;
    case QEvent::WindowDeactivate:
        Checkpoint(); // the learner turns to something else (or the session is ending)
        if (!CONFS->ppause || !decoder)
            break;
        area->Controls(true);
        if (playing)
            Play(false, Playback::Hold::Focus);
        return true;
    case QEvent::WindowStateChange: {
        WHead* head = area->head;
        head->norm->setVisible(isMaximized() || isFullScreen());
        head->max->setVisible(!isMaximized());
        head->full->setVisible(!isFullScreen());
        area->Controls(true);
        return true;
    }
    default:
        break;
    }
    return QFrame::event(event);
}

void Win::End(bool forced)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A second request while ending (a SIGTERM during the events processed below, a close
    // after a SIGTERM) finds the work done or under way.
    if (ending)
        return;
    if (!forced && ExamActive())
        return;
    if (!NoteKeep() && !forced)
        return;
    if (ending)
        return; // ended by a signal while a dialog above waited for an answer
    ending = true;
    hide();
    QCoreApplication::processEvents();
    Stop(true, true);
    CONFS->Update(QStringLiteral("prate"), int(CONFS->prate));
    CONFS->Update(QStringLiteral("pgain"), int(CONFS->pgain));
    QCoreApplication::quit();
}

bool Win::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != area)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (!isFullScreen()) {
                dragOrigin = QPoint(qRound(mouse->screenPos().x()), qRound(mouse->screenPos().y()));
                dragging = true;
            }
        } else {
            dragging = false;
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (dragging) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at(qRound(mouse->screenPos().x()), qRound(mouse->screenPos().y()));
            move(pos() + at - dragOrigin);
            dragOrigin = at;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            ToggleFullScreen(this);
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && decoder)
            PlayToggle();
        return true;
    case QEvent::Resize:
        if (decoder) {
            const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
            decoder->targetWidth = qRound(area->width() * ratio);
            decoder->targetHeight = qRound(area->height() * ratio);
            decoder->scaleChanged = true;
        }
        return false;
    case QEvent::Wheel: {
        QSlider* volume = area->foot->gain->slider;
        volume->setValue(volume->value()
                         + (static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? 1 : -1));
        return true;
    }
    case QEvent::HoverMove:
        area->Controls(true);
        return true;
    default:
        return false;
    }
}

bool Win::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return QFrame::nativeEvent(eventType, message, result);
}
