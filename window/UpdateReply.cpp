#include "UpdateReply.h"

#include <QList>

int UpdateReply::Code(const QByteArray& body, int build)
{
    const QList<QByteArray> parts = body.split('-');
    if (parts.size() != 2)
        return 0;
    // Unparsable numbers read as 0.
    const int minimum = parts[0].toInt();
    const int newest = parts[1].toInt();
    if (newest <= build)
        return 0;
    return minimum > build ? 550 : 1;
}
