// Faults that `quillon serve` injects into its answers, for tests of the player's network
// handling. A plan is a list of rules (JSON, docs/protocol.md "Fault injection"); the first
// rule that applies to a request decides its fault.
//
// Thread rule: shared by all server threads; every member function takes the plan's mutex.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QVector>
#include <mutex>

class FaultPlan
{
public:
    // What to do to one answer. A default Fault changes nothing.
    struct Fault
    {
        int status = 0; // answer this status with an empty body instead
        bool drop = false; // close the connection without an answer
        qint64 cut = -1; // close the connection after this many body bytes
        int stall = 0; // pause this many milliseconds ...
        qint64 stallAt = 0; // ... once this many body bytes are sent
        qint64 rate = 0; // at most this many body bytes per second
        bool whole = false; // content: send the whole file, ignoring the requested offset
    };

    // Replaces the plan (counters restart). Returns false with *error when rules is malformed;
    // the plan is then unchanged.
    bool Set(const QJsonArray& rules, QString* error);

    // The fault for a request. host is the content host number, or -1 for the application
    // server, images, the update check and help. Counts the request for every matching rule.
    Fault Take(int host, const QString& path);

private:
    struct Rule
    {
        int host = -2; // -2: any request; -1: application server; n: content host n
        QString path; // substring of the path that must occur; empty: any
        int skip = 0; // matching requests let through first
        int count = -1; // matching requests faulted after the skipped ones; -1: all
        int seen = 0; // matching requests so far
        Fault fault;
    };

    std::mutex mutex;
    QVector<Rule> rules;
};
