/*
 * Opens the player's own database code on a file in a temporary folder; the query helpers use the
 * default connection, which is why they can be static.
 */
#include "TestDatabase.h"

#include "base/Database.h"

#include <QSqlQuery>
#include <QVariant>

TestDatabase::TestDatabase(bool create)
{
    open = Database::Open(file());
    if (open && create)
        Database::CreateOrUpgrade();
}

TestDatabase::~TestDatabase()
{
    // Runs before dir is destroyed, so the file is closed before its folder is removed.
    Database::Close();
}

QVariant TestDatabase::Scalar(const QString& sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

QList<QByteArray> TestDatabase::Column(const QString& sql)
{
    QList<QByteArray> values;
    QSqlQuery query;
    if (query.exec(sql))
        while (query.next())
            values.append(query.value(0).toByteArray());
    return values;
}
