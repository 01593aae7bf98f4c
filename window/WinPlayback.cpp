// Opening and closing a content in the player area, and the decoder's signal handlers.
#include "Win.h"

#include "MediaControls.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "library/WText.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "media/ThreadOrder.h"
#include "model/LibraryText.h"
#include "player/LTime.h"
#include "player/MCaption.h"
#include "player/MError.h"
#include "player/MImage.h"
#include "player/MLoad.h"
#include "player/WFoot.h"
#include "player/WPreview.h"
#include "player/WSlider.h"
#include "player/WTranscript.h"
#include "widgets/BButton.h"
#include "widgets/MVideo.h"
#include "widgets/WDialog.h"

#include "downloads/SDownloads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QSqlError>
#include <QThread>

void Win::Start(WContent* content, int at)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!content || content == current || (decoder && decoder->pending > 1) || ExamActive())
        return;
    Stop(false, false);
    area->Loading(0.0, QString());

    next = content->prerequisite;
    if (next && !static_cast<WExam*>(next.data())->passed) {
        area->HideAll();
        area->error->Show(5, 0, QString());
        return;
    }

    Open(content);
    content->Mark(true);
    switch (content->type) {
    case WContent::TEXT:
        area->HideAll();
        area->sideButton->show();
        area->text->Show(content->name, static_cast<WText*>(content)->html);
        area->Controls(true);
        break;
    case WContent::EXAM:
        next = content;
        area->HideAll();
        area->sideButton->show();
        area->exam->Show(static_cast<WExam*>(content));
        area->Controls(true);
        break;
    case WContent::MEDIA: {
        // The download list and the player never write the same file.
        if (side->downloads)
            side->downloads->Pause(true, content->id);
        // Until the run reports a position, the lesson stands where it was left: a stop
        // before the first played second keeps the stored position.
        const int resume = at >= 0 ? at : Resume(content);
        progress.ResumeAt(resume);
        auto* lesson = static_cast<WMedia*>(content);
        RunSettings run = RunFor(lesson->folder.path(), contentPrefix);
        // Frames are made for the surface that shows them (RGB of its size, or YUV for the
        // OpenGL one), whatever the setting says since that surface was made.
        run.gpu = area->surfaceGpu;
        decoder->level = CONFS->alevel; // the leveller follows the setting while it plays too
        opened.run = decoder->Start(*lesson, resume, run);
        CaptionsOpen();
        TranscriptLesson(); // after the captions: it follows the track they show
        break;
    }
    }
}

RunSettings Win::RunFor(const QString& folder, const QString& prefix)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread()); // the record's strings are main-thread
    RunSettings run;
    run.folder = folder;
    run.prefix = prefix;
    run.device = CONFS->adevice;
    run.sample = CONFS->asample;
    run.sampleRate = CONFS->arate;
    run.mono = CONFS->amono != 0;
    run.amplify = CONFS->aamp != 0;
    run.cacheMiB = CONFS->pcache;
    run.quality = CONFS->vquality;
    run.gpu = CONFS->vgpu;
    run.low = CONFS->vlow;
    return run;
}

void Win::Open(WContent* content)
{
    current = content;
    opened = Playback();
    progress.Close();
    opened.id = content->id;
    opened.lid = lid;
    opened.cid = cid;
    opened.type = content->type;
    if (content->type != WContent::MEDIA)
        return;
    auto* lesson = static_cast<WMedia*>(content);
    media = lesson;
    opened.audio = lesson->audio;
    opened.duration = lesson->duration;
    opened.title = lesson->title;
    opened.image = lesson->image;
    opened.chapters = lesson->chapters;
    opened.sheet = lesson->sheet;
    opened.cacheFile = lesson->File();
    opened.captions = lesson->captions;
    opened.skip = SilenceSkip(lesson->sound);
    opened.folder = lesson->folder;
    progress.Open(lid, cid, lesson->id);
    CourseRate(lid, cid); // its course's speed, from its first lesson on
}

int Win::Resume(const WContent* content) const
{
    return CONFS->pcont ? StoredPosition(content->id) : 0;
}

int Win::StoredPosition(const QByteArray& id)
{
    return ProgressStore::Position(id);
}

void Win::ShowWatched()
{
    if (!opened.IsMedia())
        return;
    // The stretch being watched counts as it will when it closes.
    side->course->Watch(opened.lid, opened.cid, opened.id, progress.Parts());
}

void Win::Checkpoint()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!opened.IsMedia() || !progress.positioned)
        return; // nothing played yet: what is stored stays
    opened.checkpointed = QDateTime::currentMSecsSinceEpoch();
    QSqlError error;
    if (!progress.Checkpoint(&error)) {
        // Everything stays in memory; Retry, or the next checkpoint, writes all of it again.
        WriteError(error, [this] { Checkpoint(); });
        return;
    }
    side->course->Watch(opened.lid, opened.cid, opened.id, progress.Parts());
}

void Win::Stop(bool keepScreen, bool exitThread)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (decoder) {
        area->Controls(true);
        if (!decoder->stop && decoder->player->running)
            decoder->player->playing = false;
        PlayState(false); // play icon, display may sleep again
    }
    if (!keepScreen) {
        area->HideAll();
        area->picture->Show(area->courseImage);
    }
    if (!opened.Open()) {
        // A refused start recorded its gate; nothing is open, so nothing is gated any more.
        next = nullptr;
        return;
    }
    if (current)
        current->Mark(false);
    if (opened.IsMedia()) {
        // From here on the run's late signals find no open lesson and are dropped.
        opened.run = 0;
        if (progress.positioned) {
            // Resume point, watched parts and the report queued, in one transaction.
            ProgressStore::State state;
            auto row = std::make_shared<UploadRow>();
            QSqlError error;
            const int upload = progress.Finish(&state, &error);
            if (upload >= 0) {
                row->id = upload;
                if (upload > 0 && !exitThread)
                    Post(state.record, row);
            } else {
                // Nothing of it was written. Without a pending report stored by a checkpoint
                // the report is posted all the same, as a failed queue posts it; with one, that
                // one goes at the next start and posting this one too could count the
                // stretches twice. Retry stores it all (the report only if the server has not
                // taken it).
                const bool postNow
                    = !state.record.isEmpty() && !progress.pendingStored && !exitThread;
                if (postNow)
                    Post(state.record, row);
                const bool postLater = !postNow && !exitThread;
                WriteError(error,
                           [this, state, row, postLater] { StopStore(state, row, postLater); });
            }
            side->course->Watch(opened.lid, opened.cid, opened.id, state.watched);
        }
        progress.Close();
        area->foot->Playing(0);
        opened.captions.clear();
        TranscriptLesson();
        if (decoder) {
            decoder->StopRun(); // also a run still queued behind the thread's current work
            if (exitThread) {
                decoder->quit();
                decoder->wait();
                ThreadOrder::Receive();
            }
        }
        if (side->downloads)
            side->downloads->Pause(false, QByteArray());
    }
    // The footer keeps nothing of the lesson that was open, nor do the captions.
    area->captions->Clear();
    area->foot->captionsButton->hide();
    area->foot->chapters.clear();
    area->foot->chapter = -1;
    area->foot->slider->chapters.clear();
    area->preview->Clear();
    area->foot->slider->SetNotes({});
    area->foot->Repeat(-1, -1); // the repeat ends with the lesson (`opened` below)
    current = nullptr;
    next = nullptr;
    opened = Playback();
    if (controls)
        controls->Changed();
}

void Win::StopStore(ProgressStore::State state, const std::shared_ptr<UploadRow>& row, bool post)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (row->delivered || row->id != 0)
        state.record.clear(); // the server has the report, or its row is there already
    QSqlError error;
    const int upload = ProgressStore::Finish(state, &error);
    if (upload < 0) {
        WriteError(error, [this, state, row, post] { StopStore(state, row, post); });
        return;
    }
    if (upload == 0)
        return;
    row->id = upload;
    if (post)
        Post(state.record, row);
}

void Win::Remove(WMedia* lesson)
{
    if (!lesson)
        return;
    if (opened.IsMedia() && lesson->id == opened.id) {
        Stop(false, false);
        Notice(); // the player area is free now
    }
    const QString hex = QString::fromLatin1(lesson->id.toHex());
    QFile::remove(lesson->folder.filePath(hex + QLatin1String(".zarn")));
    QFile::remove(lesson->folder.filePath(hex + QLatin1String("L.zarn")));
}

bool Win::ExamActive()
{
    const auto* exam = qobject_cast<const WExam*>(next.data());
    if (!exam || !exam->running)
        return false;
    auto* dialog = new WDialog(this);
    dialog->Button(QCoreApplication::translate("WDialog", "Close"), nullptr);
    dialog->Message(tr("Exam Active."), true);
    return true;
}

void Win::Started(int width, int height)
{
    area->mediaStarted = true;
    area->videoWidth = width;
    area->videoHeight = height;

    WFoot* foot = area->foot;
    {
        const QSignalBlocker block(foot->slider);
        foot->slider->setMaximum(opened.duration);
        foot->slider->setValue(0);
        foot->slider->downloaded = 0;
        foot->slider->chapters = opened.chapters;
        foot->slider->update();
    }
    NoteTicks();
    foot->chapters = opened.chapters;
    foot->chapter = -1;
    if (opened.audio)
        area->preview->Clear();
    else
        area->preview->Lesson(opened.sheet,
                              PlainFileName(opened.sheet.image) ? folder.absoluteFilePath(
                                  QLatin1String("data/") + opened.sheet.image)
                                                                : QString(),
                              opened.cacheFile, opened.chapters);
    foot->title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold"));
    foot->title->ensurePolished();
    foot->title->setText(foot->title->fontMetrics().elidedText(
        QChar(0x200F) + LibraryText::Isolated(opened.title), Qt::ElideRight, 300));
    foot->chapterLabel->hide();
    foot->time->Duration(opened.duration);
    foot->time->Playing(0);

    // Paused while the run was getting ready: the run's player starts playing, the pause holds.
    if (opened.hold != Playback::Hold::None && decoder)
        decoder->player->Play(false);
    area->loading->Stop();
    area->picture->hide();
    if (opened.audio)
        area->picture->Show(opened.image.isEmpty() ? area->courseImage : opened.image);
    else if (area->surface)
        area->surface->Show(width, height);
    area->Controls(true);
    area->Layout();
    if (controls)
        controls->Changed();
}

void Win::Downloading(int seconds)
{
    WSlider* slider = area->foot->slider;
    slider->downloaded = slider->maximum() > 0 ? double(seconds) / slider->maximum() : 0.0;
    slider->update();
}

void Win::Playing(int position, bool afterSeek)
{
    if (position >= 0) {
        const int before = lastPosition;
        const bool first = !progress.positioned;
        // A jump over a silence goes on with the stretch being watched: the learner missed
        // nothing, so the silence counts as watched (share and viewing report alike).
        const bool skipLanded = afterSeek && opened.skipJump;
        if (afterSeek)
            opened.skipJump = false;
        // After the repeat's own jump, the first position plays the passage again.
        progress.Played(position, afterSeek, opened.repeatJump, skipLanded);
        // Progress is stored every 10 s of playback, at the first position and after a seek.
        const bool checkpoint = first || afterSeek; // first: Continue starts from here on
        // Started from a moment (a note, a caption hit) the engine did not start at: the seek
        // is asked again at the next positions while it is dropped (its second not fetched yet).
        if (opened.jumpTo >= 0 && (qAbs(position - opened.jumpTo) <= 1 || Seek(opened.jumpTo, 0)))
            opened.jumpTo = -1;
        if (!first && afterSeek) {
            opened.repeatJump = false;
            if (controls)
                controls->Seeked(position);
        }
        area->foot->Playing(position);
        if (transcript)
            transcript->Position(qint64(position) * 1000);
        // Playing on across the end returns to the start; a seek that lands past the end is
        // the learner's own and plays on.
        if (opened.repeatEnd >= 0 && !afterSeek && !opened.repeatJump && before < opened.repeatEnd
            && position >= opened.repeatEnd)
            opened.repeatJump = Seek(opened.repeatStart, 0);
        SkipSilence(position, afterSeek);
        // The course page follows at most once a second.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (checkpoint || now - opened.checkpointed >= CheckpointEvery) {
            Checkpoint(); // also shows the watched parts
            opened.watchShown = now;
        } else if (now - opened.watchShown >= 1000) {
            opened.watchShown = now;
            ShowWatched();
        }
        return;
    }
    if (decoder) {
        area->Controls(true);
        bool state = false;
        if (!decoder->stop) {
            if (position == -1) {
                // A run starts, also again under the open lesson: it plays unless something
                // holds the lesson paused.
                state = opened.hold == Playback::Hold::None;
                decoder->player->Play(state);
            } else if (decoder->player->running) {
                decoder->player->playing = false;
            }
            if (position == -2) { // the lesson's end
                progress.Ended(decoder->duration);
                Checkpoint();
            }
        }
        PlayState(state);
    }
    side->show();
    area->sideVisible = true;
    area->SideIcons();
}

void Win::SkipSilence(int position, bool afterSeek)
{
    const int target = opened.skip.Played(position, afterSeek);
    if (target < 0 || !CONFS->pskip || opened.repeatJump || opened.skipJump)
        return;
    // The A-B repeat keeps its loop: a jump stays inside it and never starts from before it,
    // so a repeat inside a silence plays that silence.
    if (opened.repeatEnd >= 0 && (position < opened.repeatStart || target >= opened.repeatEnd))
        return;
    if (!Seek(target, 0))
        return; // asked again at the next second
    opened.skip.Jumped();
    opened.skipJump = true;
    if (!CONFS->pskipseen && !skipNotice) {
        skipNotice = new WDialog(this);
        skipNotice->Button(tr("Understand"), [] {
            CONFS->pskipseen = true;
            CONFS->Update(QStringLiteral("pskipseen"), 1);
        });
        // Escape only hides the notice: it comes back at the next skip.
        connect(skipNotice, &QDialog::rejected, skipNotice, &QObject::deleteLater);
        skipNotice->Message(tr("Silences Skipped."), true);
    }
}

void Win::Error(int code, int sub, const QString& text)
{
    Stop(false, false);
    side->show();
    area->sideVisible = true;
    area->SideIcons();
    area->HideAll();
    area->error->Show(code, sub, text);
}
