// What `quillon course make` reads from a source media file before packing it: whether it has
// pictures, its title tag, length, chapter marks (MP4 and Matroska chapters) and cover art, and
// the first picture of a video for a course picture.
//
// A plain value filled by Probe; blocking FFmpeg reads on the calling thread, nothing shared.
#pragma once

#include "media/PreviewSheet.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <atomic>

class MediaSource
{
public:
    struct Chapter
    {
        QString name;
        qint64 start = 0; // milliseconds from the beginning
    };

    // Reads the file's streams and tags. On failure returns false with *error.
    bool Probe(const QString& path, QString* error);

    // The first picture of the file's video, or a null image when it has none.
    static QImage FirstFrame(const QString& path);
    // FFmpeg's text for one of its error codes, for the tool's messages.
    static QString ErrorText(int code);
    // The preview sheet of a lesson of `milliseconds` made from the file's video (decoded once
    // from the start), with *sheet describing it (its image name left empty); a null image
    // when the file has no video that can be decoded or `stop` was set.
    static QImage Sheet(const QString& path, int milliseconds, const std::atomic<bool>* stop,
                        PreviewSheet* sheet);

    bool video = false; // has a video stream that is not cover art
    bool audio = false; // has an audio stream
    QString title; // the "title" tag, trimmed; may be empty
    qint64 duration = 0; // milliseconds; 0 when unknown
    QList<Chapter> chapters; // in playing order
    QByteArray cover; // the attached picture's bytes, when the file has one
    QString coverSuffix; // "jpg" or "png"
};
