// A throw-away player database for tests: a fresh folder, the default connection opened on
// "zr5.db" in it, closed and removed again at the end of the scope.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

class TestDatabase
{
public:
    // Opens the default connection on a new file; `create` also builds the schema.
    explicit TestDatabase(bool create = true);
    ~TestDatabase();

    QString folder() const { return dir.path(); }
    QString file() const { return dir.filePath(QStringLiteral("zr5.db")); }
    bool isOpen() const { return open; }

    // Runs one statement and returns the first column of the first row (invalid if none).
    static QVariant Scalar(const QString& sql);
    // Runs one statement and returns the first column of every row (none when it fails).
    static QList<QByteArray> Column(const QString& sql);

private:
    QTemporaryDir dir;
    bool open = false;
};
