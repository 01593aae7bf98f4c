// Captions of the playing lesson: fetching the tracks' files with the lesson, the footer's
// menu and key C, the course's stored choice, the style from the settings, and the position
// the overlay (player/MCaption) shows.
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "player/MCaption.h"
#include "player/WFoot.h"
#include "widgets/BButton.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

namespace {

// The settings page's text colours (Configs::capcolor).
constexpr QRgb CaptionColors[]
    = {qRgb(255, 255, 255), qRgb(255, 235, 59), qRgb(128, 222, 234), qRgb(165, 214, 167)};

// The interface language as a BCP 47 primary tag.
QString InterfaceLanguage()
{
    return CONFS->plang == QLatin1String("Farsi") ? QStringLiteral("fa") : QStringLiteral("en");
}

bool SameLanguage(const QString& tag, const QString& primary)
{
    return tag.section(QLatin1Char('-'), 0, 0).compare(primary, Qt::CaseInsensitive) == 0;
}

// The item `mid` anywhere in a course document's items.
QJsonObject FindItem(const QJsonArray& items, const QByteArray& mid)
{
    const QString hex = QString::fromLatin1(mid.toHex());
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("_id")).toString().compare(hex, Qt::CaseInsensitive) == 0)
            return item;
        const QJsonObject inner = FindItem(item.value(QLatin1String("items")).toArray(), mid);
        if (!inner.isEmpty())
            return inner;
    }
    return QJsonObject();
}

} // namespace

void Win::CaptionsOpen()
{
    Q_ASSERT(QThread::currentThread() == thread());
    area->captions->Clear();
    captionSecond = -1;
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
    for (int index = 0; index < tracks.size(); ++index) {
        const CaptionTrack& track = tracks[index];
        const QString file = track.PathIn(course);
        // A name from the document never leaves the captions folder (FromItem checked it).
        if (!CaptionTrack::IsPlainName(track.file)) {
            done(index, false);
            continue;
        }
        if (QFile::exists(file)) {
            done(index, true);
            continue;
        }
        // From the same base as the pictures, with "cap/" in place of "img/".
        QString address = API;
        address.replace(address.indexOf(QLatin1Char('?')), 1,
                        QLatin1String(CaptionTrack::Folder) + QLatin1Char('/')
                            + QString::fromUtf8(QUrl::toPercentEncoding(track.file))
                            + QLatin1Char('?'));
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address, QUrl::StrictMode)));
        connect(reply, &QNetworkReply::finished, this, [reply, file, index, done] {
            reply->deleteLater();
            bool here = false;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status == 200) {
                // Written whole to a side file, then renamed: a half file is never taken for
                // a fetched one.
                QFile out(file + QLatin1String(".part"));
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    const QByteArray bytes = reply->readAll();
                    const bool written = out.write(bytes) == bytes.size() && out.flush();
                    out.close();
                    if (written) {
                        QFile::remove(file);
                        here = out.rename(file);
                    }
                    if (!here)
                        out.remove();
                }
            }
            done(index, here || QFile::exists(file));
        });
    }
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
    const QList<CaptionTrack> tracks = CaptionTrack::FromItem(FindItem(items, mid));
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
