/*
 * Keeps the played parts of a lesson as a sorted list of separate spans and stores them as bytes
 * in the watched table under lid, cid and mid. Add keeps the list merged, so Seconds can sum it
 * without counting a second twice, and Share, Done and CourseShare rest on that sum. Decode
 * rebuilds the list through Add, so stored bytes end up under the same rules. The methods that
 * query the database belong on the application's main thread.
 */
#include "Watched.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cmath>

void Watched::Add(int start, int end)
{
    // A negative start is cut to 0, and what is then empty or reversed is dropped: (-5, 3) becomes
    // 0 to 3, (-5, 0) adds nothing.
    start = std::max(start, 0);
    if (end <= start)
        return;
    // Spans that overlap or touch the new one melt into it.
    QVector<Span> merged;
    merged.reserve(spans.size() + 1);
    Span span {start, end};
    bool placed = false;
    for (const Span& s : qAsConst(spans)) {
        // Stored spans wholly before the new one are copied, and it goes in ahead of the first one
        // wholly after it. The strict comparisons let touching spans merge: with 0-10 and 20-30
        // stored, adding 10-25 grows to 0-25 and then to 0-30.
        if (s.end < span.start) {
            merged.append(s);
        } else if (s.start > span.end) {
            if (!placed) {
                merged.append(span);
                placed = true;
            }
            merged.append(s);
        } else {
            span.start = std::min(span.start, s.start);
            span.end = std::max(span.end, s.end);
        }
    }
    // No stored span lies after the new one, or the list was empty.
    if (!placed)
        merged.append(span);
    spans = merged;
}

void Watched::Add(const Watched& other)
{
    for (const Span& s : other.spans)
        Add(s.start, s.end);
}

int Watched::Seconds(int duration) const
{
    qint64 total = 0;
    for (const Span& s : spans) {
        // With a known duration the part past the end does not count: for 100 seconds, a span
        // 90-120 adds 10. A duration of 0 or less leaves the spans uncut.
        const int end = duration > 0 ? std::min(s.end, duration) : s.end;
        if (end > s.start)
            total += end - s.start;
    }
    return int(std::min<qint64>(total, INT_MAX));
}

double Watched::Share(int duration) const
{
    return duration > 0 ? std::min(1.0, double(Seconds(duration)) / duration) : 0.0;
}

bool Watched::Done(int duration) const
{
    // Nine tenths, compared in whole numbers: of 100 seconds, 90 are enough (900 >= 900) and 89
    // are not. The LL factors keep the products from overflowing int.
    return duration > 0 && Seconds(duration) * 10LL >= duration * 9LL;
}

QByteArray Watched::Encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly); // big-endian, the stream's default
    // Each span takes 8 bytes, start before end; Decode relies on this layout.
    for (const Span& s : spans)
        out << qint32(s.start) << qint32(s.end);
    return bytes;
}

Watched Watched::Decode(const QByteArray& bytes)
{
    Watched watched;
    QDataStream in(bytes);
    // A remainder shorter than 8 bytes is ignored: 20 bytes give two pairs.
    for (int i = 0; i + 8 <= bytes.size(); i += 8) {
        qint32 start = 0, end = 0;
        in >> start >> end;
        if (start >= 0 && end > start)
            watched.Add(start, end);
    }
    return watched;
}

Watched Watched::Load(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT spans FROM watched WHERE lid=? AND cid=? AND mid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.addBindValue(mid);
    // A missing row and a failed query both give an empty result, so the caller cannot tell them
    // apart.
    return query.exec() && query.next() ? Decode(query.value(0).toByteArray()) : Watched();
}

bool Watched::Store(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid,
                    const Watched& watched, QSqlError* error)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(
        QStringLiteral("REPLACE INTO watched (lid, cid, mid, spans, last) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.addBindValue(mid);
    // The spans are written as given, without merging in an earlier row, so the caller has to pass
    // everything watched so far.
    query.addBindValue(watched.Encode());
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError();
    return false;
}

QHash<QByteArray, Watched> Watched::OfCourse(const QByteArray& lid, const QByteArray& cid)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QHash<QByteArray, Watched> lessons;
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT mid, spans FROM watched WHERE lid=? AND cid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    // Lessons without a row are absent from the result, and a failed query leaves it empty.
    if (query.exec())
        while (query.next())
            lessons.insert(query.value(0).toByteArray(), Decode(query.value(1).toByteArray()));
    return lessons;
}

QByteArray Watched::Last(const QByteArray& lid, const QByteArray& cid)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    // Two rows can carry the same millisecond in last; the higher rowid then wins.
    query.prepare(QStringLiteral(
        "SELECT mid FROM watched WHERE lid=? AND cid=? ORDER BY last DESC, rowid DESC LIMIT 1"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
}

// Lessons weigh by their length: with one of 100 seconds fully watched and one of 300 not started,
// the share is 0.25.
double Watched::CourseShare(const QByteArray& lid, const QByteArray& cid, const QJsonArray& items)
{
    const QHash<QByteArray, Watched> lessons = OfCourse(lid, cid);
    qint64 total = 0, seen = 0;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if ((type != QLatin1String("vid") && type != QLatin1String("aud"))
            || item.value(QLatin1String("stat")).toInt(0) == 0
            || item.value(QLatin1String("cdn")).toArray().isEmpty())
            continue;
        // The value is divided down to the seconds that spans use; anything below 1000 becomes 0
        // and is left out.
        const int duration = item.value(QLatin1String("time")).toInt(0) / 1000;
        if (duration <= 0)
            continue;
        total += duration;
        // The items carry ids as hex text, while the table's keys are the raw bytes.
        const QByteArray id
            = QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1());
        const auto found = lessons.constFind(id);
        if (found != lessons.constEnd())
            seen += found->Seconds(duration);
    }
    return total > 0 ? double(seen) / double(total) : 0.0;
}

void Watched::Forget(const QByteArray& lid, const QByteArray& cid)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("DELETE FROM watched WHERE lid=? AND cid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.exec(); // a failure leaves rows nobody reads
}

QString Watched::Text(double share, bool done)
{
    // Rounding down keeps 0.999 at 99. The tiny addition lifts products that land just under a
    // whole number, as 0.29 * 100 does.
    return done ? QCoreApplication::translate("Watched", "Watched")
                : QCoreApplication::translate("Watched", "%1 % watched")
                      .arg(int(std::floor(share * 100 + 1e-9))); // 0.5 shows 50, not 49
}
