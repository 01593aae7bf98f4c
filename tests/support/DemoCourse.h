// The demo course of the end-to-end tests, made and added as a new user would: `quillon course
// new FOLDER --seconds N`, then `quillon course add FOLDER --db DATABASE`. A test that needs the
// published items' ids reads the course document; one that changes it (an exam's wait) writes
// it back before the server serves it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace DemoCourse {
// Each returns an empty string when the command succeeded, else what it printed.
QString Make(const QString& folder, int seconds);
QString Add(const QString& folder, const QString& database);
// The folder's course.json; an empty object when it cannot be read.
QJsonObject Read(const QString& folder);
// Replaces the folder's course.json; false when it could not be written.
bool Write(const QString& folder, const QJsonObject& document);
// The 12-byte identifier of an item of the document (its "_id" of 24 hex digits).
QByteArray Id(const QJsonObject& item);
// The identifier of the document's first item of that name; empty when there is none.
QByteArray IdOf(const QJsonObject& document, const QString& name);
} // namespace DemoCourse
