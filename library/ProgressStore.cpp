/*
 * Writes a lesson's resume point, watched parts and viewing report so that they change together or
 * not at all. Save, Finish and QueueLeftBehind each run their statements through a local
 * Transaction. The report waits in a `metas` row with key 1, which Save replaces; Finish and
 * QueueLeftBehind insert an `uploads` row and delete the waiting one in the same transaction. The
 * other database methods are single statements outside any Transaction.
 */
#include "ProgressStore.h"

#include <QCoreApplication>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

// Every statement of a transaction; the first failure rolls it back and names its error.
class Transaction
{
public:
    Transaction()
        : db(QSqlDatabase::database())
    {
        Q_ASSERT(QThread::currentThread() == qApp->thread());
        open = db.transaction();
        if (!open)
            error = db.lastError();
    }
    ~Transaction()
    {
        // A return before Commit ends here, so callers can leave at the first failure without
        // undoing anything themselves.
        if (open)
            db.rollback();
    }

    bool Run(const QString& sql, const QVariantList& values)
    {
        // Without an open transaction a statement would take effect on its own, so nothing is run
        // and the error from the constructor stays.
        if (!open)
            return false;
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (query.exec()) {
            // Holds the id of the latest successful statement only, so a caller must read it
            // before the next Run.
            lastId = query.lastInsertId();
            return true;
        }
        error = query.lastError();
        return false;
    }

    bool Store(const ProgressStore::State& state)
    {
        return open && (Watched::Store(state.lid, state.cid, state.id, state.watched, &error));
    }

    bool Commit()
    {
        if (!open)
            return false;
        // Cleared before the commit, so the destructor does not roll back a second time.
        open = false;
        if (db.commit())
            return true;
        error = db.lastError();
        db.rollback(); // a commit that failed leaves the transaction open
        return false;
    }

    QSqlDatabase db;
    bool open = false;
    QSqlError error;
    QVariant lastId;
};

// The part that Save and Finish share; the watched parts are not tried once the resume point has
// failed.
bool Progress(Transaction& run, const ProgressStore::State& state)
{
    return run.Run(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"),
                   {state.id, state.position})
        && run.Store(state);
}

bool Done(Transaction& run, QSqlError* error)
{
    if (run.Commit())
        return true;
    if (error)
        *error = run.error;
    return false;
}

} // namespace

bool ProgressStore::Save(const State& state, QSqlError* error)
{
    Transaction run;
    // A state without a record deletes the pending row instead of leaving an older report there,
    // so the row matches the latest checkpoint.
    const bool written = Progress(run, state)
        && (state.record.isEmpty()
                ? run.Run(QStringLiteral("DELETE FROM metas WHERE id=? AND key=1"), {state.id})
                : run.Run(
                    QStringLiteral("REPLACE INTO metas (id, key, num, buf) VALUES (?, 1, 0, ?)"),
                    {state.id, state.record}));
    if (!written) {
        if (error)
            *error = run.error;
        return false;
    }
    return Done(run, error);
}

int ProgressStore::Finish(const State& state, QSqlError* error)
{
    Transaction run;
    bool written = Progress(run, state);
    int upload = 0;
    if (written && !state.record.isEmpty()) {
        written = run.Run(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"), {state.record});
        upload = run.lastId.toInt();
    }
    // The pending row goes even when there is no record. If it outlived the stop, QueueLeftBehind
    // would queue the same report again at the next start.
    written
        = written && run.Run(QStringLiteral("DELETE FROM metas WHERE id=? AND key=1"), {state.id});
    if (!written) {
        if (error)
            *error = run.error;
        return -1;
    }
    return Done(run, error) ? upload : -1;
}

int ProgressStore::QueueLeftBehind()
{
    Transaction run;
    QList<QByteArray> records;
    {
        // The block ends the reading query before rows are changed, so no open result is left on
        // the connection at the commit.
        QSqlQuery pending(run.db);
        if (!run.open || !pending.exec(QStringLiteral("SELECT buf FROM metas WHERE key=1")))
            return 0;
        while (pending.next())
            records.append(pending.value(0).toByteArray());
    }
    if (records.isEmpty())
        return 0; // the usual start: nothing is written
    int queued = 0;
    for (const QByteArray& record : records) {
        if (record.isEmpty())
            continue; // nothing that could be a report: only the row goes
        // Returning here rolls back the earlier inserts too: if the third of three fails, none is
        // queued and all three rows stay pending.
        if (!run.Run(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"), {record}))
            return 0;
        ++queued;
    }
    if (!run.Run(QStringLiteral("DELETE FROM metas WHERE key=1"), {}) || !run.Commit())
        return 0;
    return queued;
}

int ProgressStore::Position(const QByteArray& id)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toInt() : 0; // no row: from the start
}

QByteArray ProgressStore::Pending(const QByteArray& id)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT buf FROM metas WHERE id=? AND key=1"));
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
}

// Reads the same kind of row as Position, but as 64 bits, since seconds since the epoch outgrow a
// 32-bit int in 2038.
qint64 ProgressStore::WaitFrom(const QByteArray& exam)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(exam);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

void ProgressStore::SetWaitFrom(const QByteArray& exam, qint64 seconds)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QSqlQuery query;
    query.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
    query.addBindValue(exam);
    query.addBindValue(seconds);
    query.exec();
}

QByteArray ProgressStore::Record(int kind, const QByteArray& lid, const QByteArray& cid,
                                 const QByteArray& payload)
{
    QByteArray record;
    // A viewing report, kind -1, starts with byte 110 (109 + 1). The parts follow one another
    // without lengths or separators, so their order is part of the format.
    record.append(char(109 - kind));
    record.append(char(2));
    record.append(lid);
    record.append(cid);
    record.append(payload);
    return record;
}
