// The learner's notes at moments of lessons: kept in the `notes` table per course and lesson,
// so they survive a course refresh and (if the learner says so) the course leaving the
// library; exported as a Markdown file. Nothing of them goes to the servers.
//
// Thread rule: main thread only (database rule).
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

class Notes
{
public:
    struct Note
    {
        qint64 id = -1; // row identifier
        QByteArray mid; // the lesson
        int time = 0; // seconds into the lesson
        QString text;
    };

    // Stores a new note of a course in the library; its id, or -1 when the statement failed or
    // the course is not in the library (any more).
    static qint64 Add(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid, int time,
                      const QString& text);
    static bool Edit(qint64 id, const QString& text);
    // One stored note with its course; an id of -1 when there is none.
    static Note Find(qint64 id, QByteArray* lid = nullptr, QByteArray* cid = nullptr);
    static bool Remove(qint64 id);
    // The notes of a course, by lesson, then by time, then in the order they were made.
    static QList<Note> OfCourse(const QByteArray& lid, const QByteArray& cid);
    static int Count(const QByteArray& lid, const QByteArray& cid);
    // Drops the notes of a course (it left the library and the learner let them go).
    static bool Forget(const QByteArray& lid, const QByteArray& cid);

    // A time as minutes and seconds, "m:ss" ("75:03" past an hour).
    static QString Time(int seconds);
    // The first line of a note, for its row.
    static QString FirstLine(const QString& text);
    // The notes as Markdown: the course name as the title, each lesson's name as a heading
    // (in the course's order), each note as an item starting with its time. Notes of lessons
    // the course no longer has come last under `others`.
    static QString Markdown(const QString& courseName, const QJsonArray& items,
                            const QList<Note>& notes, const QString& others);
    // Writes a course's notes to a Markdown file (whole or not at all). False with a reason.
    static bool Export(const QByteArray& lid, const QByteArray& cid, const QString& file,
                       QString* error);
};
