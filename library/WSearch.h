// A searchable element of the course page: a segment or a content.
#pragma once

#include <QFrame>
#include <QString>

class WSearch : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    // Shows or hides the element for a search text (already lower case); true when it matches.
    virtual bool Search(const QString& text) = 0;

    QString name; // the texts a search matches
    QString desc;
};
