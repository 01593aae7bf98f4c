// A publisher's course folder: "course.json" (owner, access segment, info object, item list,
// user document), the lesson cache files "<id>.zarn" / "<id>L.zarn", the images in "img/" and
// the caption files (WebVTT) in "cap/".
// docs/publishing.md describes the format.
//
// A loaded folder is a plain value: copy it freely between threads.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class CourseFolder
{
public:
    static constexpr const char* DocumentName = "course.json";
    static constexpr const char* ImageFolder = "img";

    // Reads and checks DIR/course.json. On failure returns false with a message in *error.
    bool Load(const QString& folder, QString* error);

    // The info object as served: the document's info with "access" set to the access segment.
    QJsonObject ServedInfo() const;

    // The content item with this identifier (12 bytes), or an empty object.
    QJsonObject Item(const QByteArray& id) const;

    // Absolute path of a lesson file of a content, or empty when the document names no such
    // file (not a "vid"/"aud" item, or that variant's size is 0).
    QString LessonPath(const QByteArray& id, bool low) const;

    // Absolute path of an image, or empty when name is not a plain file name.
    QString ImagePath(const QString& name) const;

    // Every image name the document refers to ("img", "imgs", the preview sheets' "prev"
    // "img", recursively through "items").
    QStringList ImageNames() const;

    // Absolute path of a caption file, or empty when name is not a plain file name.
    QString CaptionPath(const QString& name) const;

    // Every caption file name the "vid"/"aud" items' "caps" name.
    QStringList CaptionNames() const;

    // A bare file name: not empty, no separators, not "." or "..", no leading dot.
    static bool IsPlainName(const QString& name);
    // 24 (or 32 for access segments) lowercase hexadecimal digits.
    static bool IsHex(const QString& text, int digits);
    // Header length of a lesson cache file by its version byte; 0 for unknown versions.
    static int HeaderSize(int version);
    // Lesson file name of a content: hex id, "L" for the low-complexity variant, ".zarn".
    static QString LessonName(const QByteArray& id, bool low);

    QDir folder;
    QByteArray lid; // owner identifier, 12 bytes
    QByteArray cid; // course identifier ("_id" of the info object), 12 bytes
    QString access; // 32 lowercase hexadecimal digits
    qint64 stamp = 0; // version of the document: "sync" of the file, else its mtime in ms
    QJsonObject info; // as written in the file
    QJsonArray items;
    QJsonObject user; // the owner's user document
    QJsonObject owner; // the owner's descriptive object (may be empty)
};
