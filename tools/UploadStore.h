// The server's own SQLite file: every accepted upload record (viewing reports and exam
// results), and from them the exams each owner has passed and the time of the last failed
// attempt.
//
// Thread rule: the store lives on the main thread, which owns its named connection
// ("quillon-serve"; the default connection is never touched). The server's worker threads call
// the public functions; each call runs on the main thread while the caller waits.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <functional>

class UploadStore : public QObject
{
    Q_OBJECT

public:
    struct Record
    {
        int kind = 0; // first byte of the record: 110 viewing report, 111 exam result
        QByteArray lid, cid; // 12 bytes each
        QByteArray item; // the content or exam identifier, 12 bytes
        int correct = -1; // exam results: correct answers; -1 otherwise
        bool passed = false; // exam results: the pass mark was reached
        QByteArray body; // the record as posted
    };

    ~UploadStore() override;

    // Main thread, before the server starts. Creates the file and table when missing.
    bool Open(const QString& file, QString* error);

    bool Add(const Record& record);
    // Identifiers (12 bytes) of the exams that the owner has passed.
    QList<QByteArray> PassedExams(const QByteArray& lid);
    // Seconds since the epoch of the owner's last failed result of the exam, or 0 when there
    // is none or the exam has been passed since.
    qint64 LastFailure(const QByteArray& lid, const QByteArray& exam);
    // Every stored record as JSON (kind, hex ids, correct, passed, hex body, received).
    QJsonArray All();

private:
    void Run(const std::function<void()>& work);

    bool open = false;
};
