// Server housekeeping of the window: the persistent upload queue, the update check and the
// permission check of online exams.
#include "Win.h"

#include "UpdateReply.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Globals.h"
#include "player/MError.h"
#include "player/WLogo.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

QByteArray Win::Record(int kind, const QByteArray& owner, const QByteArray& course,
                       const QByteArray& payload)
{
    return ProgressStore::Record(kind, owner, course, payload);
}

void Win::Upload(int id, QByteArray body, bool queueOnly)
{
    auto row = std::make_shared<UploadRow>();
    if (id < 0) {
        body = Record(id, lid, cid, body); // framed with the open course's ids
        // A failed insert still posts the record; without a row its success deletes nothing.
        UploadQueue(body, row);
        if (queueOnly)
            return; // sent at the next start
    } else {
        row->id = id;
    }
    Post(body, row);
}

void Win::Post(const QByteArray& body, const std::shared_ptr<UploadRow>& row)
{
    QNetworkRequest request {QUrl(API)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
    QNetworkReply* reply = network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, row] {
        if (reply->error() != QNetworkReply::NoError)
            return; // the row stays and is posted again at the next start
        row->delivered = true; // a later Retry of its insert keeps nothing
        if (row->id == 0)
            return;
        QSqlQuery remove;
        remove.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
        remove.addBindValue(row->id);
        remove.exec();
    });
}

void Win::UploadQueue(const QByteArray& body, const std::shared_ptr<UploadRow>& row)
{
    if (row->delivered || row->id != 0)
        return; // the server has it, or the row is there already
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"));
    insert.addBindValue(body);
    if (insert.exec())
        row->id = insert.lastInsertId().toInt();
    else
        WriteError(insert.lastError(), [this, body, row] { UploadQueue(body, row); });
}

void Win::UpdateCheck()
{
    QString address = API;
    address.replace(address.indexOf(QLatin1Char('?')), 1, QStringLiteral("player/?"));
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply->error() != QNetworkReply::NoError)
            return;
        const int code = UpdateReply::Code(reply->readAll(), BuildNumber);
        if (code == 0)
            return;
        notice = code;
        Notice();
    });
}

void Win::Notice()
{
    // A lesson, a text page or an exam is open: the notice waits for it to close.
    if (notice == 0 || opened.Open())
        return;
    const int code = notice;
    notice = 0;
    area->HideAll();
    // Above the logo screen, which lies over the other layers while nothing has played.
    area->logo->hide();
    area->error->Show(code, 0, QString());
    if (code == 550)
        side->hide(); // no course can be opened with an unsupported build
}

void Win::ExamCheck(const QByteArray& body, const std::function<void(int, int)>& done)
{
    QNetworkRequest request {QUrl(API)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
    QNetworkReply* reply = network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        // A missing or unreadable header reads as 0: no wait.
        done(int(reply->error()), reply->rawHeader("x-wait").toInt());
    });
}
