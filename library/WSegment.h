// A segment (chapter) of the course page: a header that opens and closes a body of contents.
#pragma once

#include "WSearch.h"

#include <QJsonObject>

class QVBoxLayout;
class WSegHead;

class WSegment : public WSearch
{
    Q_OBJECT

public:
    explicit WSegment(const QJsonObject& item);

    // Opens or closes the body and turns the arrow.
    void SetExpanded(bool on);

    // Searches the contents first; the segment stays visible while any of them matches.
    bool Search(const QString& text) override;

    // Counts its lessons that count as watched into the header: "3 of 5 watched".
    void CountWatched();

    bool expanded = false;
    WSegHead* head;
    QWidget* body;
    QVBoxLayout* bodyLayout;
};
