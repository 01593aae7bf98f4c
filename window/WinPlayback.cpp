// Opening and closing a content in the player area, and the decoder's signal handlers.
#include "Win.h"

#include "app/WDialog.h"
#include "app/BButton.h"
#include "app/Configs.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "library/WSide.h"
#include "library/WText.h"
#include "media/Decoder.h"
#include "media/MVideo.h"
#include "media/Player.h"
#include "media/ThreadOrder.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/MImage.h"
#include "player/MLoad.h"
#include "player/VView.h"
#include "player/WFoot.h"
#include "player/WMain.h"
#include "player/WSlider.h"

#include "downloads/SDownloads.h"
#include "library/WSide.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>

void Win::Start(WContent* content)
{
    if (!content || content == current || (decoder && decoder->pending > 1) || ExamActive())
        return;
    Stop(false, false);
    area->Loading(0.0, QString());

    next = content->prerequisite;
    if (next && !static_cast<WExam*>(next)->passed) {
        area->HideAll();
        area->error->Show(5, 0, QString());
        return;
    }

    current = content;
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
        media = static_cast<WMedia*>(content);
        decoder->Start(media, Resume(content));
        break;
    }
    }
}

int Win::Resume(const WContent* content) const
{
    if (!CONFS->pcont)
        return 0;
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(content->id);
    return query.exec() && query.next() ? query.value(0).toInt() : 0; // no row: from the start
}

void Win::CloseStretch()
{
    if (lastPosition - stretchStart > 5)
        views.append(new VView(stretchStart, lastPosition));
}

QByteArray Win::Report() const
{
    QByteArray report = current ? current->id : QByteArray();
    QDataStream stream(&report, QIODevice::Append); // big-endian, the stream's default
    for (const VView* view : views)
        stream << view->start << view->end;
    return report;
}

void Win::Stop(bool keepScreen, bool exitThread)
{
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
    if (!current)
        return;
    current->Mark(false);
    if (current->type == WContent::MEDIA) {
        QSqlQuery store;
        store.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
        store.addBindValue(current->id);
        store.addBindValue(lastPosition);
        store.exec(); // a failed store only loses the resume position
        CloseStretch();
        stretchStart = 0;
        lastPosition = 0;
        area->foot->Playing(0);
        if (!views.isEmpty()) {
            Upload(-1, Report(), exitThread);
            qDeleteAll(views);
            views.clear();
        }
        if (decoder) {
            decoder->stop = true;
            decoder->player->Stop(); // not running, all three conditions woken, queue flushed
            if (exitThread) {
                decoder->quit();
                decoder->wait();
                ThreadOrder::Receive();
            }
        }
        if (side->downloads)
            side->downloads->Pause(false, QByteArray());
    }
    current = nullptr;
    next = nullptr;
}

void Win::Remove(WMedia* lesson)
{
    if (!lesson)
        return;
    if (lesson == media)
        Stop(false, false);
    const QString hex = QString::fromLatin1(lesson->id.toHex());
    QFile::remove(lesson->folder.filePath(hex + QLatin1String(".zarn")));
    QFile::remove(lesson->folder.filePath(hex + QLatin1String("L.zarn")));
}

bool Win::ExamActive()
{
    if (!next || next->type != WContent::EXAM || !static_cast<WExam*>(next)->running)
        return false;
    auto* dialog = new WDialog(this);
    dialog->Button(QCoreApplication::translate("WDialog", "Close"), nullptr);
    dialog->Message(tr("Exam Active."), true);
    return true;
}

void Win::Started(WMedia* lesson, int width, int height)
{
    area->mediaStarted = true;
    area->videoWidth = width;
    area->videoHeight = height;

    WFoot* foot = area->foot;
    {
        const QSignalBlocker block(foot->slider);
        foot->slider->setMaximum(lesson->duration);
        foot->slider->setValue(0);
        foot->slider->downloaded = 0;
        foot->slider->chapters = &lesson->chapters;
        foot->slider->update();
    }
    foot->chapters = &lesson->chapters;
    foot->chapter = nullptr;
    foot->title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold"));
    foot->title->ensurePolished();
    foot->title->setText(foot->title->fontMetrics().elidedText(QChar(0x200F) + lesson->title,
                                                                Qt::ElideRight, 300));
    foot->chapterLabel->hide();
    foot->time->Duration(lesson->duration);
    foot->time->Playing(0);

    area->loading->Stop();
    area->picture->hide();
    if (lesson->audio)
        area->picture->Show(lesson->image.isEmpty() ? area->courseImage : lesson->image);
    else if (area->surface)
        area->surface->Show(width, height);
    area->Controls(true);
    area->Layout();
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
        if (afterSeek) {
            CloseStretch();
            stretchStart = position;
        }
        lastPosition = position;
        area->foot->Playing(position);
        return;
    }
    if (decoder) {
        area->Controls(true);
        bool state = false;
        if (!decoder->stop) {
            if (position == -1) {
                decoder->player->Play(true);
                state = true;
            } else if (decoder->player->running) {
                decoder->player->playing = false;
            }
        }
        PlayState(state);
    }
    side->show();
    area->sideVisible = true;
    area->SideIcons();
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
