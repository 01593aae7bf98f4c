// A text page or a download page of the course page.
#pragma once

#include "WContent.h"

#include <QDir>

class WText : public WContent
{
    Q_OBJECT

public:
    // Image references "/img/<name>" in the page point into folder's "data" subfolder.
    WText(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
          const QDir& folder);

    QString html;
};
