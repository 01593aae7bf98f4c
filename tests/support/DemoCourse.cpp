#include "DemoCourse.h"

#include <QProcess>
#include <QStringList>

namespace {

QString Run(const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(QUILLON_TOOL), arguments);
    if (!tool.waitForFinished(timeoutMs))
        return QStringLiteral("quillon %1: did not finish").arg(arguments.join(' '));
    const QString said = QString::fromUtf8(tool.readAll());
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
