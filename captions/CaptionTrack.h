// A caption track a lesson's item names in the course document:
//
//   "caps": [{"lang": "fa", "label": "فارسی", "file": "0123abcd.fa.vtt"}, ...]
//
// "lang" is a BCP 47 tag, "label" what the captions menu shows, "file" a plain file name (the
// rule for pictures) in the course folder's "cap/" folder, fetched from the content host as
// pictures are. The key is optional: a lesson without it has no captions.
#pragma once

#include "CueTimeline.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

struct CaptionTrack
{
    QString lang;
    QString label;
    QString file;

    // The folder of the caption files inside a course folder (and on the content host).
    static constexpr const char* Folder = "cap";

    // The item's tracks in document order. Entries without a plain file name are left out (the
    // document comes from a server: a name is never a path); a missing label reads as the tag.
    static QList<CaptionTrack> FromItem(const QJsonObject& item);
    // The tracks of the lesson `id` (12 bytes) anywhere in a course document's items, segments'
    // "items" included; none when no item has that "_id".
    static QList<CaptionTrack> OfLesson(const QJsonArray& items, const QByteArray& id);
    static QJsonArray ToJson(const QList<CaptionTrack>& tracks);
    // A plain file name: not empty, no '/' or '\\', not starting with '.', no NUL.
    static bool IsPlainName(const QString& name);

    // Where the track's file is kept in a course folder: <course>/cap/<file>.
    QString PathIn(const QDir& course) const;
    // Reads the kept file (cues past `lengthMs` cut, as WebVtt::Read); false with `error` in
    // words when it is missing, unreadable or holds no good cue.
    bool Load(const QDir& course, qint64 lengthMs, CueTimeline* timeline, QString* error) const;
};
