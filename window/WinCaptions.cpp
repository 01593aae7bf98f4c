// Captions in the window: the caption files of a lesson fetched with it (and by the download
// list) as its pictures are, the footer's menu and key C, the course's stored choice, the style
// from the settings, the position the overlay (player/MCaption) shows, and the transcript panel
// beside the player area.
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "captions/WebVtt.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "player/MCaption.h"
#include "player/WFoot.h"
#include "player/WTranscript.h"
#include "widgets/BButton.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QJsonDocument>
#include <QMenu>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

namespace {

// The settings page's text colours (Configs::capcolor).
constexpr QRgb CaptionColors[]
    = {qRgb(255, 255, 255), qRgb(255, 235, 59), qRgb(128, 222, 234), qRgb(165, 214, 167)};

bool SameLanguage(const QString& tag, const QString& primary)
{
    return tag.section(QLatin1Char('-'), 0, 0).compare(primary, Qt::CaseInsensitive) == 0;
}

// Fetches one caption file of `course` into its "cap/" from the same base as the pictures, with
// "cap/" in place of "img/"; `done(here)` once it is known. Only a file that reads as captions
// is kept (an error page never takes its name), written whole to a side file and renamed (a
// half file is never taken for a fetched one). The reply is the window's child: its answer
// never outlives the window.
void GetCaption(QObject* context, QNetworkAccessManager& network, const QDir& course,
                const QString& name, const std::function<void(bool)>& done)
{
    // A name from the document never leaves the captions folder.
    if (!CaptionTrack::IsPlainName(name)) {
        done(false);
        return;
    }
    const QString folderPath = course.absoluteFilePath(QLatin1String(CaptionTrack::Folder));
    const QString path = folderPath + QLatin1Char('/') + name;
    if (QFile::exists(path)) {
        done(true);
        return;
    }
    QString address = API;
    address.replace(address.indexOf(QLatin1Char('?')), 1,
                    QLatin1String(CaptionTrack::Folder) + QLatin1Char('/')
                        + QString::fromUtf8(QUrl::toPercentEncoding(name)) + QLatin1Char('?'));
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address, QUrl::StrictMode)));
    reply->setParent(context);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, path, folderPath, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(QFile::exists(path));
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (WebVtt::Read(bytes).isEmpty() || !QDir().mkpath(folderPath)) {
            done(QFile::exists(path));
            return;
        }
        QFile out(path + QLatin1String(".part"));
        bool kept = false;
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const bool written = out.write(bytes) == bytes.size() && out.flush();
            out.close();
            kept = written && (QFile::exists(path) || out.rename(path));
            if (!kept)
                out.remove();
        }
        done(kept || QFile::exists(path));
    });
}

} // namespace

void Win::CaptionsOpen()
{
    Q_ASSERT(QThread::currentThread() == thread());
    area->captions->Clear();
    captionClock.stop();
    const QList<CaptionTrack>& tracks = opened.captions;
    area->foot->captionsButton->setVisible(!tracks.isEmpty());
    opened.captionState = QVector<int>(tracks.size(), 0);
    if (tracks.isEmpty())
        return;
    CaptionsStyle();

    // The course's choice by language; a course never chosen for follows the setting.
    const QString stored = CONFS->CaptionChoice(lid, cid);
    QVector<int> shown;
    if (stored.isEmpty()) {
        if (CONFS->capauto)
            for (int i = 0; i < tracks.size() && shown.isEmpty(); ++i)
                if (SameLanguage(tracks[i].lang, InterfaceLanguage()))
                    shown.append(i);
    } else if (stored != QLatin1String("off")) {
        for (const QString& lang : stored.split(QLatin1Char('+'), Qt::SkipEmptyParts))
            for (int i = 0; i < tracks.size(); ++i)
                if (tracks[i].lang == lang && !shown.contains(i)) {
                    shown.append(i);
                    break;
                }
    }
    opened.captionShown = shown;

    const QByteArray id = opened.id;
    const quint64 run = opened.run;
    CaptionsFetch(folder, tracks, [this, id, run](int index, bool here) {
        // Only for the lesson that asked, still open in the same run.
        if (opened.id != id || opened.run != run || index >= opened.captionState.size())
            return;
        opened.captionState[index] = here ? 1 : -1;
        if (opened.captionShown.contains(index))
            CaptionsChoose(opened.captionShown, false);
    });
}

void Win::CaptionsFetch(const QDir& course, const QList<CaptionTrack>& tracks,
                        const std::function<void(int, bool)>& done)
{
    course.mkpath(QLatin1String(CaptionTrack::Folder));
    for (int index = 0; index < tracks.size(); ++index)
        GetCaption(this, network, course, tracks[index].file,
                   [index, done](bool here) { done(index, here); });
}

void Win::CaptionsForDownload(const QByteArray& courseLid, const QByteArray& courseCid,
                              const QByteArray& mid)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT path, data FROM courses WHERE lid = ? AND cid = ?"));
    query.addBindValue(courseLid);
    query.addBindValue(courseCid);
    if (!query.exec() || !query.next())
        return;
    const QString path = query.value(0).toString();
    const QJsonArray items = QJsonDocument::fromJson(query.value(1).toByteArray()).array();
    query.finish();
    if (path.trimmed().isEmpty())
        return;
    const QList<CaptionTrack> tracks = CaptionTrack::OfLesson(items, mid);
    if (!tracks.isEmpty())
        CaptionsFetch(QDir(path), tracks, [](int, bool) {});
}

QString Win::CaptionsLabel(const QList<CaptionTrack>& tracks, const QVector<int>& shown)
{
    QStringList labels;
    for (int index : shown)
        labels.append(tracks.value(index).label);
    return labels.join(QLatin1String(" + "));
}

void Win::CaptionsMenu()
{
    if (!opened.IsMedia() || opened.captions.isEmpty())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("captionsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<CaptionTrack> tracks = opened.captions;
    const QByteArray id = opened.id;
    auto entry = [&](const QString& text, const QVector<int>& shown, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(shown == opened.captionShown);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, id, shown] {
            if (opened.id == id) // the lesson the menu was for is still open
                CaptionsChoose(shown, true);
        });
    };
    entry(tr("Off"), {}, true);
    for (int i = 0; i < tracks.size(); ++i) {
        const bool unavailable = opened.captionState.value(i) < 0;
        entry(unavailable ? tr("%1 (unavailable)").arg(tracks[i].label) : tracks[i].label, {i},
              !unavailable);
    }
    // Two at once, the second above the first.
    for (int i = 0; i < tracks.size(); ++i)
        for (int j = 0; j < tracks.size(); ++j)
            if (i != j && opened.captionState.value(i) >= 0 && opened.captionState.value(j) >= 0)
                entry(CaptionsLabel(tracks, {i, j}), {i, j}, true);
    BButton* button = area->foot->captionsButton;
    menu->popup(button->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

void Win::CaptionsCycle()
{
    if (!opened.IsMedia() || opened.captions.isEmpty())
        return;
    QList<QVector<int>> steps {{}};
    for (int i = 0; i < opened.captions.size(); ++i)
        if (opened.captionState.value(i) >= 0)
            steps.append({i});
    const int at = steps.indexOf(opened.captionShown); // two tracks: not a step, Off is next
    const QVector<int> next = steps[(at + 1) % steps.size()];
    CaptionsChoose(next, true);
    area->Flash(next.isEmpty() ? tr("Captions Off")
                               : tr("Captions: %1").arg(CaptionsLabel(opened.captions, next)));
}

void Win::CaptionsChoose(const QVector<int>& shown, bool store)
{
    Q_ASSERT(QThread::currentThread() == thread());
    opened.captionShown = shown;
    if (store) {
        QStringList langs;
        for (int index : shown)
            langs.append(opened.captions.value(index).lang);
        CONFS->SetCaptionChoice(
            lid, cid, langs.isEmpty() ? QStringLiteral("off") : langs.join(QLatin1Char('+')));
    }
    QList<CueTimeline> timelines;
    for (int index : shown) {
        if (opened.captionState.value(index) != 1)
            continue; // shown once its file is here
        CueTimeline timeline;
        QString error;
        if (opened.captions[index].Load(folder, qint64(opened.duration) * 1000, &timeline, &error))
            timelines.append(timeline);
        else
            opened.captionState[index] = -1; // a file that cannot be read is no track
    }
    area->captions->SetTracks(timelines);
    // Audio lessons have no frames to follow: a clock does.
    if (opened.audio && !timelines.isEmpty())
        captionClock.start(100);
    else
        captionClock.stop();
}

void Win::CaptionsStyle()
{
    CaptionStyle style;
    style.size = CONFS->capsize;
    style.background = CaptionStyle::Background(qBound(0, CONFS->capbg, 2));
    style.color = CaptionColors[qBound(0, CONFS->capcolor, 3)];
    area->captions->SetStyle(style);
}

void Win::CaptionsAt(qint64 ms)
{
    area->captions->Position(ms);
}

void Win::TranscriptMake()
{
    transcript = new WTranscript(this);
    transcript->hide();
    // Seeks reach the lesson that was open when the line was chosen, never a later one.
    connect(transcript, &WTranscript::SeekTo, this, [this](qint64 ms) {
        if (!opened.IsMedia() || opened.run == 0)
            return;
        const int seconds = int(ms / 1000);
        if (progress.positioned)
            Jump(seconds);
        else
            opened.jumpTo = seconds; // still loading: once it plays
    });
    connect(transcript, &WTranscript::Leave, this,
            [this] { area->setFocus(Qt::OtherFocusReason); });
    connect(transcript, &WTranscript::Missing, this, [this](const QString& file) {
        const quint64 run = opened.run;
        CaptionFetch(file, [this, run](bool there) {
            // Only for the lesson that asked: another may be open by now.
            if (run != 0 && opened.run == run)
                transcript->Reload(!there);
        });
    });
}

void Win::TranscriptPlace()
{
    if (!transcript)
        return;
    grid->removeWidget(transcript);
    if (narrow == 1) {
        transcript->setMinimumWidth(0);
        transcript->setMaximumWidth(QWIDGETSIZE_MAX);
        transcript->setFixedHeight(200);
        grid->addWidget(transcript, 1, 0);
    } else {
        transcript->setMinimumHeight(0);
        transcript->setMaximumHeight(QWIDGETSIZE_MAX);
        transcript->setFixedWidth(300);
        grid->addWidget(transcript, 0, 1);
    }
}

void Win::TranscriptTog()
{
    if (!transcript)
        return;
    const bool show = transcript->isHidden();
    // The keyboard inside the panel goes back to the player before the panel hides.
    if (!show && transcript->isAncestorOf(QApplication::focusWidget()))
        area->setFocus(Qt::OtherFocusReason);
    transcript->setVisible(show);
    if (show)
        transcript->Position(qint64(lastPosition) * 1000);
}

void Win::TranscriptLesson()
{
    if (!transcript)
        return;
    if (!opened.IsMedia() || opened.run == 0) {
        transcript->Clear();
        return;
    }
    // The track the captions show first, else the interface's language.
    const QString shown = opened.captionShown.isEmpty()
        ? QString()
        : opened.captions.value(opened.captionShown.first()).lang;
    transcript->Lesson(opened.folder, opened.captions, qint64(opened.duration) * 1000, shown,
                       InterfaceLanguage());
}

QString Win::InterfaceLanguage()
{
    return CONFS && !CONFS->ltr ? QStringLiteral("fa") : QStringLiteral("en");
}

QString Win::CaptionAt(int seconds) const
{
    if (!transcript)
        return QString();
    const CueTimeline& cues = transcript->Timeline();
    QStringList lines;
    for (int index : cues.Showing(qint64(seconds) * 1000))
        lines.append(WebVtt::Plain(cues.At(index).text));
    return lines.join(QLatin1Char('\n'));
}

void Win::CaptionFetch(const QString& file, const std::function<void(bool)>& done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const quint64 ticket = opening;
    if (!courseOpen) {
        done(false);
        return;
    }
    GetCaption(this, network, folder, file, [this, ticket, done](bool here) {
        // The course closed or another opened meanwhile: its folder is not this one.
        done(here && ticket == opening);
    });
}
