/*
 * Runs the quillon command-line tool to create a demo course and add it to a database, and reads
 * or rewrites the course's course.json directly. Make and Add share one runner that blocks until
 * the tool ends and turns its result into an error text, where empty means success. Make has to
 * come first, since the other steps work on the folder it fills.
 */
#include "DemoCourse.h"

#include "Files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

namespace {

QString Run(const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    // Error output joins normal output here, so the text returned on failure holds both.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(QUILLON_TOOL), arguments);
    // False also when the tool could not be started; on a timeout, destroying the QProcess kills
    // the tool.
    if (!tool.waitForFinished(timeoutMs))
        return QStringLiteral("quillon %1: did not finish").arg(arguments.join(' '));
    const QString said = QString::fromUtf8(tool.readAll());
    // A tool that fails silently still needs a text, because an empty one would read as success.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("quillon %1 failed").arg(arguments.join(' ')) : said;
    return QString();
}

} // namespace

QString DemoCourse::Make(const QString& folder, int seconds)
{
    return Run({QStringLiteral("course"), QStringLiteral("new"), folder,
                QStringLiteral("--seconds"), QString::number(seconds)},
               300000);
}

QString DemoCourse::Add(const QString& folder, const QString& database)
{
    return Run(
        {QStringLiteral("course"), QStringLiteral("add"), folder, QStringLiteral("--db"), database},
        30000);
}

QJsonObject DemoCourse::Read(const QString& folder)
{
    return QJsonDocument::fromJson(ReadFile(QDir(folder).filePath(QStringLiteral("course.json"))))
        .object();
}

bool DemoCourse::Write(const QString& folder, const QJsonObject& document)
{
    return WriteFile(QDir(folder).filePath(QStringLiteral("course.json")),
                     QJsonDocument(document).toJson());
}

QByteArray DemoCourse::Id(const QJsonObject& item)
{
    // Two hex digits make one byte, so 24 digits give 12; a missing "_id" gives an empty array.
    return QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1());
}

QByteArray DemoCourse::IdOf(const QJsonObject& document, const QString& name)
{
    for (const QJsonValue& item : document.value(QLatin1String("items")).toArray())
        if (item.toObject().value(QLatin1String("name")).toString() == name)
            return Id(item.toObject());
    return QByteArray();
}
