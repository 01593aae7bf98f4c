/*
 * Keeps notes as rows of the `notes` table and turns a course's rows into a Markdown file. The
 * database methods each run one prepared statement with bound values on the default connection.
 * Export reads the course's name and contents from `courses`, takes the notes from OfCourse, lets
 * Markdown group them by lesson and writes the text out. Markdown, Time and FirstLine work on
 * their arguments alone and touch no database.
 */
#include "Notes.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

void MainThread()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
}

// A name in a heading or an item stays on its line.
QString OneLine(const QString& text)
{
    return text.simplified();
}

} // namespace

qint64 Notes::Add(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid, int time,
                  const QString& text)
{
    MainThread();
    QSqlQuery query;
    // One statement: a course removed a moment ago (its notes with it) gets no new note.
    query.prepare(
        QStringLiteral("INSERT INTO notes (lid, cid, mid, time, text) SELECT ?, ?, ?, ?, ? "
                       "WHERE EXISTS (SELECT 1 FROM courses WHERE lid=? AND cid=?)"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.addBindValue(mid);
    // A negative time is stored as 0, the start of the lesson.
    query.addBindValue(qMax(0, time));
    query.addBindValue(text);
    query.addBindValue(lid);
    query.addBindValue(cid);
    // The insert succeeds with no row when the EXISTS test finds no course, so the row count is
    // checked before the new id is read.
    return query.exec() && query.numRowsAffected() == 1 ? query.lastInsertId().toLongLong() : -1;
}

bool Notes::Edit(qint64 id, const QString& text)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("UPDATE notes SET text=? WHERE id=?"));
    query.addBindValue(text);
    query.addBindValue(id);
    // An UPDATE that matches no row still succeeds; the row count is what makes an unknown id
    // return false.
    return query.exec() && query.numRowsAffected() == 1;
}

// The course ids are written only when the note is found; otherwise the caller's variables keep
// what they held.
Notes::Note Notes::Find(qint64 id, QByteArray* lid, QByteArray* cid)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT mid, time, text, lid, cid FROM notes WHERE id=?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return Note();
    if (lid)
        *lid = query.value(3).toByteArray();
    if (cid)
        *cid = query.value(4).toByteArray();
    return {id, query.value(0).toByteArray(), query.value(1).toInt(), query.value(2).toString()};
}

// True also when no row has this id: only a failed statement gives false.
bool Notes::Remove(qint64 id)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("DELETE FROM notes WHERE id=?"));
    query.addBindValue(id);
    return query.exec();
}

// Markdown depends on this order: it keeps the notes of a lesson as they come and does no sorting
// by time itself.
QList<Notes::Note> Notes::OfCourse(const QByteArray& lid, const QByteArray& cid)
{
    MainThread();
    QList<Note> notes;
    QSqlQuery query;
    query.prepare(QStringLiteral(
        "SELECT id, mid, time, text FROM notes WHERE lid=? AND cid=? ORDER BY mid, time, id"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    if (query.exec())
        while (query.next())
            notes.append({query.value(0).toLongLong(), query.value(1).toByteArray(),
                          query.value(2).toInt(), query.value(3).toString()});
    return notes;
}

int Notes::Count(const QByteArray& lid, const QByteArray& cid)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT count(*) FROM notes WHERE lid=? AND cid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

bool Notes::Forget(const QByteArray& lid, const QByteArray& cid)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("DELETE FROM notes WHERE lid=? AND cid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    return query.exec();
}

QString Notes::Time(int seconds)
{
    seconds = qMax(0, seconds);
    // Minutes are not carried into hours and seconds are padded to two digits: 4503 splits into 75
    // and 3 and gives "75:03".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Notes::FirstLine(const QString& text)
{
    // Trimming first skips blank lines at the top, so the result is empty only for a note of
    // nothing but white space.
    const QString trimmed = text.trimmed();
    const int end = trimmed.indexOf(QLatin1Char('\n'));
    return (end < 0 ? trimmed : trimmed.left(end)).trimmed();
}

QString Notes::Markdown(const QString& courseName, const QJsonArray& items,
                        const QList<Note>& notes, const QString& others)
{
    // Each lesson's notes leave this map once their section is written, so what remains after the
    // loop belongs to no lesson in `items`.
    QHash<QByteArray, QList<Note>> byLesson;
    for (const Note& note : notes)
        byLesson[note.mid].append(note);
    auto section = [](const QString& heading, const QList<Note>& list) -> QString {
        QString text = QLatin1String("## ") + heading + QLatin1String("\n\n");
        for (const Note& note : list) {
            // Further lines of a note stay inside its item.
            QString body = note.text.trimmed();
            body.replace(QLatin1Char('\n'), QLatin1String("\n  "));
            text += QLatin1String("- ") + Time(note.time) + QLatin1Char(' ') + body
                + QLatin1Char('\n');
        }
        return text + QLatin1Char('\n');
    };
    QString text = QLatin1String("# ") + OneLine(courseName) + QLatin1String("\n\n");
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        // The course's JSON spells a lesson's id in hex while a note holds its raw bytes, so it is
        // decoded before the lookup.
        const QByteArray id
            = QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1());
        const auto found = byLesson.find(id);
        // A lesson without notes gets no heading.
        if (id.isEmpty() || found == byLesson.end())
            continue;
        text += section(OneLine(item.value(QLatin1String("name")).toString()), *found);
        byLesson.erase(found);
    }
    // The remaining notes are gathered from the list, not from the hash, because a QHash has no
    // fixed order and the export would change from run to run.
    QList<Note> rest;
    for (const Note& note : notes)
        if (byLesson.contains(note.mid))
            rest.append(note);
    if (!rest.isEmpty())
        text += section(others, rest);
    return text;
}

bool Notes::Export(const QByteArray& lid, const QByteArray& cid, const QString& file,
                   QString* error)
{
    MainThread();
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT info, data FROM courses WHERE lid=? AND cid=?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    QString name;
    QJsonArray items;
    // With no row for the course, name and items stay empty, and its notes all land under the
    // heading for lessons no longer in it.
    if (query.exec() && query.next()) {
        name = QJsonDocument::fromJson(query.value(0).toString().toUtf8())
                   .object()
                   .value(QLatin1String("name"))
                   .toString();
        items = QJsonDocument::fromJson(query.value(1).toByteArray()).array();
    }
    const QString text
        = Markdown(name, items, OfCourse(lid, cid),
                   QCoreApplication::translate("Notes", "Lessons no longer in the course"));
    // Written to a side file and renamed over the target once complete.
    QSaveFile out(file);
    // The chain stops at the first failure, so commit is not reached after a failed open or write,
    // and an existing target keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}
