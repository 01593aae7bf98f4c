/*
 * Turns the caption entries of a course document into track values and back, and loads a track's
 * file as a timeline. FromItem drops entries whose file name fails IsPlainName, and PathIn relies
 * on that, since it joins the name to the folder unchecked. Load passes the file's bytes through
 * WebVtt and the resulting cues to CueTimeline.
 */
#include "CaptionTrack.h"

#include "WebVtt.h"

#include <QFile>
#include <QJsonValue>

// Refusing a leading dot also rules out "..", so with both separators refused a joined name stays
// inside its folder.
bool CaptionTrack::IsPlainName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QList<CaptionTrack> CaptionTrack::FromItem(const QJsonObject& item)
{
    QList<CaptionTrack> tracks;
    // A missing or non-array "caps" converts to an empty array, which gives an empty list.
    for (const QJsonValue& value : item.value(QLatin1String("caps")).toArray()) {
        const QJsonObject o = value.toObject();
        CaptionTrack track;
        track.lang = o.value(QLatin1String("lang")).toString();
        track.file = o.value(QLatin1String("file")).toString();
        track.label = o.value(QLatin1String("label")).toString();
        if (!IsPlainName(track.file))
            continue;
        if (track.label.isEmpty())
            track.label = track.lang.isEmpty() ? track.file : track.lang;
        tracks.append(track);
    }
    return tracks;
}

QList<CaptionTrack> CaptionTrack::OfLesson(const QJsonArray& items, const QByteArray& id)
{
    const QString hex = QString::fromLatin1(id.toHex());
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("_id")).toString().compare(hex, Qt::CaseInsensitive) == 0)
            return FromItem(item);
        // Depth first: nested items are searched before the next sibling. An empty result may mean
        // a match without captions, and the search then goes on.
        const QList<CaptionTrack> inner
            = OfLesson(item.value(QLatin1String("items")).toArray(), id);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

QJsonArray CaptionTrack::ToJson(const QList<CaptionTrack>& tracks)
{
    QJsonArray array;
    for (const CaptionTrack& t : tracks)
        array.append(QJsonObject {{QStringLiteral("lang"), t.lang},
                                  {QStringLiteral("label"), t.label},
                                  {QStringLiteral("file"), t.file}});
    return array;
}

QString CaptionTrack::PathIn(const QDir& course) const
{
    return course.filePath(QLatin1String(Folder) + QLatin1Char('/') + file);
}

// Sets `timeline` only on success and `error` only on failure, so a failed load leaves the
// caller's old timeline in place. A file of exactly 64 MiB is still read.
bool CaptionTrack::Load(const QDir& course, qint64 lengthMs, CueTimeline* timeline,
                        QString* error) const
{
    QFile in(PathIn(course));
    if (!in.exists()) {
        *error = QStringLiteral("not fetched");
        return false;
    }
    // A caption file is small; one far larger than any lecture's is not read whole.
    if (in.size() > 64 << 20 || !in.open(QIODevice::ReadOnly)) {
        *error = in.size() > 64 << 20 ? QStringLiteral("too large") : in.errorString();
        return false;
    }
    WebVtt::Report report;
    const QList<Cue> cues = WebVtt::Read(in.readAll(), &report, lengthMs);
    if (cues.isEmpty()) {
        *error = QStringLiteral("no cue could be read");
        return false;
    }
    *timeline = CueTimeline(cues);
    return true;
}
