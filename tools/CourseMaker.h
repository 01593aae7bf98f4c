// `quillon course make SOURCE OUTPUT`: a publisher's course folder (docs/publishing.md) made
// from a folder of lecture files.
//
// SOURCE's subfolders become segments and its media files lessons, both in natural order
// ("2 Intro" before "10 Wrap-up"); Markdown and HTML files become text pages with their
// pictures; anything else is listed as skipped. Lessons are packed by LessonEncoder
// (re-encoded when they are not H.264/AAC), chapters and cover art come from the sources, and
// each lesson's sound is measured (SoundScan: its loudness gain and long silences).
//
// Runs again over the same OUTPUT continue and update: the state file ".quillon-make.json" in
// OUTPUT keeps, by each source's path relative to SOURCE, its content identifier, a hash of
// the source and the size of the finished lesson file, so a finished lesson is kept, a new
// source gets a new lesson and identifiers never change. A source that is still there but
// cannot be made this time (a file still arriving) keeps its record and its earlier lesson;
// only a source that is gone takes them along. Lesson files are written in OUTPUT/.partial
// and renamed into place when complete, so no half-written file ever has a final name. One
// run at a time works on an OUTPUT: the run holds an exclusive lock (flock) on
// ".quillon-make.lock" in OUTPUT from before it reads the state file until it ends.
//
// Only files inside SOURCE are published: a source file or picture whose real path (links
// and ".." resolved) lies outside it is refused and listed in the summary; links to folders
// are not followed.
//
// Every video lesson gets a preview sheet (media/PreviewSheet.h) in the picture folder; a kept
// lesson keeps its sheet, and one kept from a run that made none gets one.
//
// Blocking, on the calling thread. `stop` may be set by a signal handler: the run ends at the
// next packet, keeps what is finished and reports Interrupted().
#pragma once

#include "LessonEncoder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <atomic>
#include <cstdio>

class ProgressLine;

class CourseMaker
{
public:
    struct Options
    {
        QString name; // course title; default: SOURCE's folder name
        QByteArray owner; // 12 bytes, or empty: random on the first run, then kept
        QString picture; // the course picture; default: the first video lesson's first frame
        LessonEncoder::Options encoding;
        QByteArray captionEncoding; // caption files' text encoding; empty: detected
    };

    static constexpr const char* StateName = ".quillon-make.json";
    static constexpr const char* PartialFolder = ".partial";
    static constexpr const char* LockName = ".quillon-make.lock";
    // A lesson's record keeps "sound": this number once its sound was measured the current way.
    static constexpr int SoundVersion = 1;

    CourseMaker(const QString& source, const QString& output, const Options& options,
                const std::atomic<bool>* stop, FILE* out);
    ~CourseMaker(); // releases the lock on OUTPUT
    CourseMaker(const CourseMaker&) = delete;
    CourseMaker& operator=(const CourseMaker&) = delete;

    // Makes or updates the course. False with *error when nothing could be made (bad folders,
    // an unwritable OUTPUT, another run on OUTPUT, an interruption); files that fail alone are
    // listed in the summary and counted by Failures(): a lesson that could not be made, new or
    // published before.
    bool Make(QString* error);

    bool Interrupted() const { return interrupted; }
    int Failures() const { return failures; }

private:
    struct Source
    {
        QString relative; // path in SOURCE, '/'-separated
        QString absolute;
        enum Kind { Media, Page, Other } kind;
        bool outside = false; // a link to a file outside SOURCE: never read
    };

    QJsonObject Lesson(const Source& source, const QList<Source>& captions, ProgressLine& progress,
                       int index, int count);
    QString CaptionKey(const QString& hash, const QList<Source>& captions) const;
    void Captions(const Source& media, const QList<Source>& captions, qint64 lengthMs,
                  QJsonObject* item);
    bool KeepSheet(const QJsonObject& item);
    void Sheet(const Source& media, QJsonObject* item);
    bool Sound(const Source& media, QJsonObject* item);
    QJsonObject Failed(const Source& source, const QString& why, bool counts);
    bool Inside(const QString& path) const;
    bool Lock(QString* error);
    QJsonObject Page(const Source& source);
    bool CoursePicture(const QJsonArray& items, QString* name);
    QString CopyPicture(const QString& file, const QString& prefix);
    QByteArray NewId() const;
    bool SaveState();
    void Skip(const QString& relative, const QString& why);

    QDir source, output;
    Options options;
    const std::atomic<bool>* stop;
    FILE* out;
    QJsonObject state; // the state file's object
    QJsonObject files; // state["files"]: relative path -> record
    QString sourceRoot; // SOURCE's canonical path with a trailing '/'
    int lock = -1; // the lock file's descriptor while the run holds it
    QStringList skipped; // "path: why"
    QStringList failedKept; // "path: why" of sources whose earlier lesson stays
    QStringList warnings; // "path: what"
    QStringList pictures; // image names the document uses
    QStringList captionLines; // "path: N cues, first bad line L: why", "path: skipped, why"
    QStringList soundLines; // "path: -31.2 LUFS, peak -9.0 dBTP, gain +15.2 dB, 2 silences"
    int failures = 0, encoded = 0, packed = 0, kept = 0;
    bool interrupted = false;
};
