// The learner's own document of a licence (`licenses.user`): the exams passed, the course
// settings the server keeps for the learner. The window holds the open course's copy; this
// class is its bookkeeping and its store. No widgets; main thread (the database's).
#pragma once

#include <QByteArray>
#include <QJsonObject>

class QSqlError;

class LicenseUser
{
public:
    // `user` with `examId` among its passed exams ("exams": lowercase hex ids, each once).
    static QJsonObject WithExamPassed(QJsonObject user, const QByteArray& examId);
    // Stores `user` as licence `lid`'s document; false (with `error` when given) when the
    // write failed.
    static bool Store(const QByteArray& lid, const QJsonObject& user, QSqlError* error = nullptr);
};
