// The request log of `quillon serve`: one entry per answered request (method, path, query,
// status, body bytes sent), kept in memory for the control endpoint and, optionally, appended
// to a file as one JSON object per line.
//
// Thread rule: shared by all server threads; every member function takes the log's mutex.
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <mutex>

class RequestLog
{
public:
    // Appends to file (created if missing) as well; returns false when it cannot be opened.
    bool OpenFile(const QString& path);

    // status 0: the connection was closed without an answer.
    void Add(const QString& method, const QString& path, const QString& query, int status,
             qint64 bytes);

    QJsonArray Entries();
    void Clear();

private:
    std::mutex mutex;
    QJsonArray entries;
    QFile file;
};
