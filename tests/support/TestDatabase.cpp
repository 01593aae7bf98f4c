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
    Database::Close();
}

QVariant TestDatabase::Scalar(const QString& sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}
