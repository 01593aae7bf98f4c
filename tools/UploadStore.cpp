/*
 * Keeps upload records in one SQLite table and answers questions about exam results from it. Each
 * public query or insert wraps its SQL in a lambda and hands it to Run, which executes it on the
 * thread the object lives in, the one where Open has to be called, because a Qt SQL connection may
 * only be used by the thread that created it. Results come back through captured references, which
 * stay valid because Run waits.
 */
#include "UploadStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {
const QString Connection = QStringLiteral("quillon-serve");
}

UploadStore::~UploadStore()
{
    if (!open)
        return;
    {
        // The handle lives in its own block because removeDatabase needs every copy of the
        // connection gone. The false keeps this lookup from opening a closed database.
        QSqlDatabase db = QSqlDatabase::database(Connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(Connection);
}

bool UploadStore::Open(const QString& file, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
    db.setDatabaseName(file);
    // Set before the open attempt, so the destructor also removes a connection whose database
    // failed to open.
    open = true;
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS uploads (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "kind INTEGER, lid BLOB, cid BLOB, item BLOB, correct INTEGER, passed INTEGER, "
            "body BLOB, received INTEGER)"))) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

void UploadStore::Run(const std::function<void()>& work)
{
    // A blocking queued call to the current thread would deadlock, so work runs directly there.
    // From other threads it needs the owner's event loop to be running.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

bool UploadStore::Add(const Record& record)
{
    bool ok = false;
    Run([&] {
        QSqlQuery q(QSqlDatabase::database(Connection));
        q.prepare(
            QStringLiteral("INSERT INTO uploads (kind, lid, cid, item, correct, passed, body, "
                           "received) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(record.kind);
        q.addBindValue(record.lid);
        q.addBindValue(record.cid);
        q.addBindValue(record.item);
        q.addBindValue(record.correct);
        q.addBindValue(record.passed ? 1 : 0);
        q.addBindValue(record.body);
        // The time is the server's clock at insertion, not a value from the record.
        q.addBindValue(QDateTime::currentSecsSinceEpoch());
        ok = q.exec();
    });
    return ok;
}

QList<QByteArray> UploadStore::PassedExams(const QByteArray& lid)
{
    QList<QByteArray> exams;
    Run([&] {
        QSqlQuery q(QSqlDatabase::database(Connection));
        q.prepare(QStringLiteral(
            "SELECT DISTINCT item FROM uploads WHERE kind = 111 AND passed = 1 AND lid = ?"));
        q.addBindValue(lid);
        // A failed query gives an empty list, the same as no passed exam.
        if (q.exec())
            while (q.next())
                exams.append(q.value(0).toByteArray());
    });
    return exams;
}

// Only the newest row counts: a failure at 1000 followed by a pass gives 0, and a later failure at
// 3000 gives 3000. A failed query also gives 0.
qint64 UploadStore::LastFailure(const QByteArray& lid, const QByteArray& exam)
{
    qint64 when = 0;
    Run([&] {
        QSqlQuery q(QSqlDatabase::database(Connection));
        q.prepare(
            QStringLiteral("SELECT passed, received FROM uploads WHERE kind = 111 AND lid = ? "
                           "AND item = ? ORDER BY id DESC LIMIT 1"));
        q.addBindValue(lid);
        q.addBindValue(exam);
        if (q.exec() && q.next() && q.value(0).toInt() == 0)
            when = q.value(1).toLongLong();
    });
    return when;
}

QJsonArray UploadStore::All()
{
    QJsonArray all;
    Run([&] {
        QSqlQuery q(QSqlDatabase::database(Connection));
        if (!q.exec(QStringLiteral("SELECT kind, lid, cid, item, correct, passed, body, received "
                                   "FROM uploads ORDER BY id")))
            return;
        while (q.next()) {
            // Binary columns are written as hex because JSON has no byte type.
            all.append(QJsonObject {
                {QStringLiteral("kind"), q.value(0).toInt()},
                {QStringLiteral("lid"), QString::fromLatin1(q.value(1).toByteArray().toHex())},
                {QStringLiteral("cid"), QString::fromLatin1(q.value(2).toByteArray().toHex())},
                {QStringLiteral("item"), QString::fromLatin1(q.value(3).toByteArray().toHex())},
                {QStringLiteral("correct"), q.value(4).toInt()},
                {QStringLiteral("passed"), q.value(5).toInt() != 0},
                {QStringLiteral("body"), QString::fromLatin1(q.value(6).toByteArray().toHex())},
                {QStringLiteral("received"), double(q.value(7).toLongLong())},
            });
        }
    });
    return all;
}
