// Course opening: the stored course, its refresh from the application server, the course
// page, and the course's images.
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Globals.h"
#include "downloads/SDownloads.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "library/SCourse.h"
#include "library/SCourses.h"
#include "library/WCourse.h"
#include "library/WPane.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/PreviewSheet.h"
#include "model/LicenseUser.h"
#include "player/MError.h"
#include "player/MImage.h"
#include "player/MLoad.h"
#include "player/WLogo.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

// Kinds and format of the application server's binary requests.
constexpr char CourseRequestKind = 100;
constexpr char RequestFormat = 2;

// The course request: kind, format, lid, cid (12 bytes each), the stored stamp (8 bytes,
// big-endian).
QByteArray CourseRequest(const QByteArray& lid, const QByteArray& cid, qint64 sync)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    out << qint8(CourseRequestKind) << qint8(RequestFormat);
    out.writeRawData(lid.constData(), lid.size());
    out.writeRawData(cid.constData(), cid.size());
    out << sync;
    return body;
}

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString Compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

void Win::Course(const QByteArray& courseLid, const QByteArray& courseCid, bool resume)
{
    if (courseOpen)
        return;
    courseOpen = true;
    const quint64 ticket = ++opening; // answers of an earlier opening compare it
    area->courseImage.clear(); // the previous course's picture is not this one's
    setCursor(Qt::WaitCursor);
    side->setEnabled(false);
    area->Loading(0, QString());
    QApplication::processEvents();

    lid = courseLid;
    cid = courseCid;
    CourseRate(lid, cid);
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT * FROM courses AS c JOIN licenses AS l ON c.lid = l.lid "
                                 "WHERE c.lid = ? AND c.cid = ?"));
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.exec();
    if (DbError(query.lastError(),
                [this, courseLid, courseCid, resume] { Course(courseLid, courseCid, resume); })) {
        courseOpen = false;
        setCursor(Qt::ArrowCursor);
        side->setEnabled(true);
        return;
    }
    if (!query.next()) {
        CourseLoad(404, 0, tr("Course Missing."));
        return;
    }
    // Both tables have "info"; the course's comes first in the joined row.
    const QSqlRecord record = query.record();
    const QString storedInfo = query.value(record.indexOf(QStringLiteral("info"))).toString();
    const QByteArray storedData = query.value(record.indexOf(QStringLiteral("data"))).toByteArray();
    const QString path = query.value(record.indexOf(QStringLiteral("path"))).toString();
    const qint64 sync = query.value(record.indexOf(QStringLiteral("sync"))).toLongLong();
    // An empty path would make the working folder the course folder: pictures and lessons
    // would be written wherever the program was started. Such a row has no course folder.
    if (path.trimmed().isEmpty()) {
        CourseLoad(404, 0, tr("Course Missing."));
        return;
    }
    // What the library holds of the course: shown as it is when the server cannot be reached.
    CourseDocument stored;
    stored.info = QJsonDocument::fromJson(storedInfo.toUtf8()).object();
    stored.items = QJsonDocument::fromJson(storedData).array();
    stored.user
        = QJsonDocument::fromJson(query.value(record.indexOf(QStringLiteral("user"))).toByteArray())
              .object();

    QNetworkRequest request {QUrl(API)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
    QNetworkReply* reply = network.post(request, CourseRequest(lid, cid, sync));
    connect(reply, &QNetworkReply::finished, this, [=] {
        if (ticket != opening)
            return; // not the opening this answer was for (cannot happen while it is pending)
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300) {
            CourseLoad(status, 0, QString());
            return;
        }
        // A course whose document never arrived (added while offline by a tool that did not
        // store it, or its first opening failed) has nothing to show: saying why beats an
        // empty page.
        if (reply->error() != QNetworkReply::NoError && storedData.trimmed().isEmpty()) {
            CourseLoad(NeverLoaded, 0, tr("Course Never Loaded."));
            return;
        }
        CourseFolder(path);
        CourseDocument course = stored;
        if (reply->error() == QNetworkReply::NoError)
            CourseUpdate(QJsonDocument::fromJson(reply->readAll()).object(), &course);
        CourseShow(course);
        if (resume && ticket == opening) // still this opening after the page's events ran
            side->course->Continue();
        CoursePicture(course.info.value(QLatin1String("img")).toString(), ticket);
        Images(course.items);
        CourseVisited();
    });
}

void Win::CourseFolder(const QString& path)
{
    folder = QDir(path);
    folder.mkpath(QStringLiteral("data"));
    // The panels' picture folders and the video surface belong to the course, not to its
    // picture: a lesson or page opened before the picture arrives needs them.
    area->picture->folder = QDir(folder.absoluteFilePath(QStringLiteral("data")));
    area->exam->folder = area->picture->folder;
    area->text->folder = area->picture->folder;
    area->Surface();
}

void Win::CourseUpdate(const QJsonObject& answer, CourseDocument* course)
{
    // "crs": the course document changed since the sync stamp sent.
    const QJsonValue crs = answer.value(QLatin1String("crs"));
    if (crs.isObject()) {
        course->info = crs.toObject().value(QLatin1String("info")).toObject();
        course->items = crs.toObject().value(QLatin1String("data")).toArray();
        QSqlQuery update;
        update.prepare(
            QStringLiteral("UPDATE courses SET info=?, data=?, sync=? WHERE lid = ? AND cid = ?"));
        update.addBindValue(Compact(course->info));
        update.addBindValue(Compact(course->items).toUtf8());
        update.addBindValue(answer.value(QLatin1String("sync")).toVariant().toLongLong());
        update.addBindValue(lid);
        update.addBindValue(cid);
        update.exec();
    }
    // "lcn": the learner's own document (passed exams, waits) and the owner's information.
    const QJsonValue lcn = answer.value(QLatin1String("lcn"));
    if (lcn.isObject()) {
        course->user = lcn.toObject().value(QLatin1String("data")).toObject();
        const QJsonValue owner = lcn.toObject().value(QLatin1String("info"));
        QSqlQuery update;
        if (owner.isObject()) {
            update.prepare(QStringLiteral("UPDATE licenses SET user=?, info=? WHERE lid=?"));
            update.addBindValue(Compact(course->user).toUtf8());
            update.addBindValue(Compact(owner.toObject()));
        } else {
            update.prepare(QStringLiteral("UPDATE licenses SET user=? WHERE lid=?"));
            update.addBindValue(Compact(course->user).toUtf8());
        }
        update.addBindValue(lid);
        update.exec();
    }
}

void Win::CourseShow(const CourseDocument& course)
{
    courseName = course.info.value(QLatin1String("name")).toString();
    contentPrefix = QLatin1Char('/') + QString::fromLatin1(lid.toHex()) + QLatin1Char('/')
        + QString::fromLatin1(WCourse::AccessSegment(course.info)) + QLatin1Char('/')
        + QString::fromLatin1(cid.toHex()) + QLatin1Char('/');
    user = course.user;
    QApplication::processEvents();

    side->courses->setEnabled(false);
    QApplication::processEvents();
    side->courses->hide();
    for (QObject* child : side->children()) // the settings page and the download list
        if (auto* page = qobject_cast<WPane*>(child))
            if (page != side->course)
                page->hide();
    side->course->lid = lid;
    side->course->cid = cid;
    side->course->Course(folder, course.info, course.items, user);
    QApplication::processEvents();
    setCursor(Qt::ArrowCursor);
    side->setEnabled(true);
    QApplication::processEvents();
}

void Win::CoursePicture(const QString& picture, quint64 ticket)
{
    Image(picture, [this, picture, ticket] {
        if (ticket != opening)
            return; // the course was closed, or another one opened, meanwhile
        area->courseImage = picture;
        // The picture takes the area only while it shows the opening's ring or the
        // course picture: a lesson, page, exam, error or notice there keeps it.
        if (opened.Open())
            return;
        const bool ring = area->loading->isVisibleTo(area);
        if (!ring && !area->picture->isVisibleTo(area))
            return;
        if (ring)
            area->Loading(1, QString());
        area->picture->Show(picture);
    });
}

void Win::CloseCourse()
{
    if (!courseOpen || ExamActive())
        return;
    Stop(true, false);
    // A note being written goes with its course: stored now, while the course is still there.
    NoteKeep();
    courseOpen = false;
    CourseRate({}, {}); // the speed of courses without one of their own
    ++opening; // answers still on their way for this course find it closed
    QCoreApplication::processEvents();
    area->HideAll();
    area->logo->show();
    side->show();
    area->sideVisible = true;
    area->SideIcons();
    side->Home();
    Notice();
}

void Win::Home()
{
    if (side)
        side->Home();
}

void Win::Queued(int row, const QByteArray& mid, int low, int size, const QString& title)
{
    if (side && side->downloads)
        side->downloads->Add(row, lid, cid, mid, low, size, title);
}

void Win::ExamPassed(const QByteArray& examId)
{
    user = LicenseUser::WithExamPassed(user, examId);
    LicenseUser::Store(lid, user);
}

void Win::CourseVisited()
{
    // The courses list puts the most recently opened course first.
    QSqlQuery last;
    last.prepare(QStringLiteral("UPDATE courses SET last = ? WHERE lid = ? AND cid = ?"));
    last.addBindValue(QDateTime::currentMSecsSinceEpoch());
    last.addBindValue(lid);
    last.addBindValue(cid);
    last.exec();
}

void Win::CourseLoad(int code, int sub, const QString& text)
{
    QApplication::processEvents();
    if (code != 0) {
        area->HideAll();
        area->error->Show(code, sub, text);
        courseOpen = false;
    }
    setCursor(Qt::ArrowCursor);
    side->setEnabled(true);
    QApplication::processEvents();
}

void Win::Image(const QString& name, const std::function<void()>& done)
{
    const quint64 ticket = opening;
    QApplication::processEvents();
    // The course may have been closed (or another opened) while events ran: its folder is
    // no longer the window's; what is missing is fetched at its next opening.
    if (ticket != opening) {
        done();
        return;
    }
    // A name from the server never leaves the course's image folder.
    if (!PlainFileName(name)) {
        done();
        return;
    }
    const QString file = folder.absoluteFilePath(QLatin1String("data/") + name);
    if (QFile::exists(file)) {
        done();
        return;
    }
    QString address = API;
    address.replace(address.indexOf(QLatin1Char('?')), 1,
                    QLatin1String("img/") + QString::fromUtf8(QUrl::toPercentEncoding(name))
                        + QLatin1Char('?'));
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address, QUrl::StrictMode)));
    connect(reply, &QNetworkReply::finished, this, [reply, file, done] {
        if (reply->error() == QNetworkReply::NoError) {
            // Written whole to a side file, then renamed, so a half-written picture is
            // never taken for a fetched one at the next opening.
            QFile out(file + QLatin1String(".part"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const bool written = out.write(reply->readAll()) >= 0 && out.flush();
                out.close();
                if (written) {
                    QFile::remove(file);
                    out.rename(file);
                } else {
                    out.remove();
                }
            }
        }
        done();
    });
}

void Win::Images(const QJsonArray& items)
{
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.contains(QLatin1String("items")))
            Images(item.value(QLatin1String("items")).toArray());
        if (item.contains(QLatin1String("img")))
            Image(item.value(QLatin1String("img")).toString(), [] {});
        if (item.contains(QLatin1String("imgs")))
            for (const QJsonValue& name : item.value(QLatin1String("imgs")).toArray())
                Image(name.toString(), [] {});
        const PreviewSheet sheet = PreviewSheet::FromItem(item);
        if (sheet.Valid())
            Image(sheet.image, [] {});
    }
}
