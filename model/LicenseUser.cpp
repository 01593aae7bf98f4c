/*
 * Adds a passed exam to a copy of the learner's document and writes a document as compact JSON
 * into its licence's row; adding stores nothing, so the result must go to Store() to last.
 */
#include "LicenseUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

QJsonObject LicenseUser::WithExamPassed(QJsonObject user, const QByteArray& examId)
{
    // A missing "exams" reads as an empty array, so the first pass starts the list.
    QJsonArray passed = user.value(QLatin1String("exams")).toArray();
    const QString hex = QString::fromLatin1(examId.toHex());
    if (!passed.contains(hex))
        passed.append(hex);
    user.insert(QStringLiteral("exams"), passed);
    return user;
}

bool LicenseUser::Store(const QByteArray& lid, const QJsonObject& user, QSqlError* error)
{
    QSqlQuery store;
    store.prepare(QStringLiteral("UPDATE licenses SET user=? WHERE lid=?"));
    store.addBindValue(QJsonDocument(user).toJson(QJsonDocument::Compact));
    store.addBindValue(lid);
    if (store.exec())
        return true;
    if (error)
        *error = store.lastError();
    return false;
}
