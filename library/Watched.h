// The parts of a lesson the learner has really played: the union of the stretches the viewing
// report is built from, in seconds of media time, merged. A seek over a part leaves it out; a
// part played twice counts once. Kept per course and lesson in the `watched` table, with the
// time the lesson was last played (what Continue starts); nothing of it goes to the servers.
//
// Thread rule: a value type; the storage functions run on the main thread (database rule).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QVector>

class QSqlError;

class Watched
{
public:
    struct Span
    {
        int start = 0; // seconds, start < end
        int end = 0;
    };

    // Adds a played stretch; an empty or reversed one adds nothing.
    void Add(int start, int end);
    void Add(const Watched& other);
    // Seconds covered within [0, duration] (all of them when the duration is unknown, 0).
    int Seconds(int duration) const;
    // Share of the duration covered, 0 to 1 (0 for an unknown duration).
    double Share(int duration) const;
    // At least 90 % of the duration is covered: the lesson counts as watched.
    bool Done(int duration) const;
    bool Empty() const { return spans.isEmpty(); }

    // Stored form: start and end of each span as 32-bit big-endian numbers. Decoding drops
    // what cannot be a span (a cut-off tail, negative or reversed ends) and merges the rest.
    QByteArray Encode() const;
    static Watched Decode(const QByteArray& bytes);

    // The stored parts of one lesson (empty when none).
    static Watched Load(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid);
    // Stores a lesson's parts and makes it the course's lesson last played. False when the
    // statement failed (the stored row stays as it was).
    // False when the write failed (its error in `error` when given).
    static bool Store(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid,
                      const Watched& watched, QSqlError* error = nullptr);
    // Every stored lesson of a course, by lesson id.
    static QHash<QByteArray, Watched> OfCourse(const QByteArray& lid, const QByteArray& cid);
    // The lesson of the course played last, or empty when none was played.
    static QByteArray Last(const QByteArray& lid, const QByteArray& cid);
    // The course's share watched, 0 to 1: the seconds covered of its lessons over their whole
    // duration, lessons as the course page lists them (active, with content hosts).
    static double CourseShare(const QByteArray& lid, const QByteArray& cid,
                              const QJsonArray& items);
    // Drops what is stored of a course (it left the library).
    static void Forget(const QByteArray& lid, const QByteArray& cid);

    // The share in the interface language: "Watched" once done, else "40 % watched".
    static QString Text(double share, bool done);

    QVector<Span> spans; // sorted by start, disjoint and not touching
};
