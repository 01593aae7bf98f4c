// A lesson played by the real window in a child process (the test executable started again),
// for tests that end the program from outside: a kill, a signal. The parent serves an audio
// lesson with `quillon serve` at the player's built-in server address (where the child's upload
// queue posts) and passes the child its course and lesson through the environment; the child
// points its window at them and plays the lesson as a click does.
//
//   parent:  QByteArray id = LessonChild::Serve(server, course, mediaFolder, "long", &error);
//            env = LessonChild::Environment(server, *course, databaseFile, cacheFolder);
//   child:   Win win;  win.Start(LessonChild::Open(win));
//
// Header-only: only the window tests include it (the support library links no widgets).
#pragma once

#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"

#include "base/Globals.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <memory>

namespace LessonChild {

// Parent: serves an EngineMedia audio lesson of `kind` as the only lesson of a new course at
// the built-in port. Its id, or empty with `error` set (`portTaken` when another program
// listens there: the caller skips).
inline QByteArray Serve(ServeProcess& server, std::unique_ptr<TestCourse>& course,
                        const QString& mediaFolder, const QString& kind, QString* error,
                        bool* portTaken)
{
    *portTaken = false;
    EngineMedia engine(mediaFolder);
    const QByteArray audio = engine.Lesson(kind);
    if (audio.isEmpty()) {
        *error = engine.Errors();
        return QByteArray();
    }
    if (!server.StartOnPort(QUrl(API).port())) {
        *portTaken = server.PortTaken();
        *error = server.Errors();
        return QByteArray();
    }
    course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
    const QByteArray id
        = course->AddLesson(QStringLiteral("Audio"), audio.size() - 184, 1, 0, 1, true);
    QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(id));
    if (!course->Write() || !served.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || served.write(audio) != audio.size()) {
        *error = QStringLiteral("the course could not be written");
        return QByteArray();
    }
    return id;
}

// Parent: the environment of a child that plays the course's first lesson, with its database
// file and the folder of its cache files.
inline QProcessEnvironment Environment(const ServeProcess& server, const TestCourse& course,
                                       const QString& database, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_CHILD_DB"), database);
    env.insert(QStringLiteral("QUILLON_CHILD_FOLDER"), folder);
    env.insert(QStringLiteral("QUILLON_CHILD_LID"), QString::fromLatin1(course.lid.toHex()));
    env.insert(QStringLiteral("QUILLON_CHILD_CID"), QString::fromLatin1(course.cid.toHex()));
    env.insert(QStringLiteral("QUILLON_CHILD_PREFIX"),
               QStringLiteral("/%1/%2/%3/")
                   .arg(QString::fromLatin1(course.lid.toHex()), course.access,
                        QString::fromLatin1(course.cid.toHex())));
    env.insert(QStringLiteral("QUILLON_CHILD_HOSTS"),
               server.Base().toString() + QStringLiteral("/dl%1"));
    env.insert(QStringLiteral("QUILLON_CHILD_ITEM"),
               QString::fromUtf8(
                   QJsonDocument(course.items.first().toObject()).toJson(QJsonDocument::Compact)));
    return env;
}

// Child: the window set to the course of the environment; the lesson to start, owned by the
// window's side panel.
inline WMedia* Open(Win& win)
{
    win.lid = QByteArray::fromHex(qgetenv("QUILLON_CHILD_LID"));
    win.cid = QByteArray::fromHex(qgetenv("QUILLON_CHILD_CID"));
    win.contentPrefix = qEnvironmentVariable("QUILLON_CHILD_PREFIX");
    win.decoder->downloader->hostTemplate = qEnvironmentVariable("QUILLON_CHILD_HOSTS");
    const QJsonObject item = QJsonDocument::fromJson(qgetenv("QUILLON_CHILD_ITEM")).object();
    auto* lesson
        = new WMedia(1, item, nullptr, nullptr, QDir(qEnvironmentVariable("QUILLON_CHILD_FOLDER")));
    lesson->setParent(win.side);
    return lesson;
}

} // namespace LessonChild
