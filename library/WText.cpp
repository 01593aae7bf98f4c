/*
 * Keeps the page's HTML with each "/img" replaced: for the folder /c, "/img/a.png" becomes
 * "/c/data/a.png".
 */
#include "WText.h"

WText::WText(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
             const QDir& folder)
    : WContent(number, item, segment, prerequisite, TEXT)
    , html(item.value(QLatin1String("text"))
               .toString()
               .replace(QLatin1String("/img"), folder.absoluteFilePath(QStringLiteral("data")),
                        Qt::CaseSensitive))
{
}
