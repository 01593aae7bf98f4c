/*
 * Keeps request entries in a JSON array and mirrors each new one to the file once OpenFile has
 * succeeded; entries added earlier are not written there, and Clear empties only the array.
 */
#include "RequestLog.h"

#include <QDateTime>
#include <QJsonDocument>

bool RequestLog::OpenFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RequestLog::Add(const QString& method, const QString& path, const QString& query, int status,
                     qint64 bytes)
{
    QJsonObject entry {
        {QStringLiteral("method"), method},
        {QStringLiteral("path"), path},
        {QStringLiteral("query"), query},
        {QStringLiteral("status"), status},
        {QStringLiteral("bytes"), double(bytes)},
        {QStringLiteral("time"), double(QDateTime::currentMSecsSinceEpoch())},
    };
    // Covers both the array and the file, so their order agrees and lines from different threads
    // cannot mix.
    std::lock_guard<std::mutex> lock(mutex);
    entries.append(entry);
    if (file.isOpen()) {
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        file.flush();
    }
}

QJsonArray RequestLog::Entries()
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

void RequestLog::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    entries = QJsonArray();
}
