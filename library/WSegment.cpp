/*
 * Builds a chapter from its JSON item: the header, then a body with an optional description,
 * closed at first. Searching and counting both walk the direct children of body, so a content
 * takes part only while body is its parent.
 */
#include "WSegment.h"

#include "WMedia.h"
#include "WSegHead.h"
#include "WebLinks.h"
#include "model/LibraryText.h"

#include <QLabel>
#include <QVBoxLayout>

WSegment::WSegment(const QJsonObject& item)
{
    // Segment texts keep their case, so a lower-case search only matches lower-case words.
    name = item.value(QLatin1String("name")).toString();
    desc = item.value(QLatin1String("desc")).toString();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    head = new WSegHead(this, name);
    layout->addWidget(head);
    body = new QWidget(this);
    bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 7, 0, 7);
    bodyLayout->setSpacing(0);
    layout->addWidget(body);

    if (LibraryText::HasVisibleText(desc)) {
        auto* label = new QLabel(QLatin1String("<style>a {color: #FF0}</style>"
                                               "<div style='line-height: 1.1;'>")
                                     + LibraryText::Directed(LibraryText::WithoutFiles(desc))
                                     + QLatin1String("</div>"),
                                 body);
        label->setTextFormat(Qt::RichText);
        label->setObjectName(QStringLiteral("desc"));
        label->setContentsMargins(15, 0, 15, 7);
        label->setWordWrap(true);
        WebLinks::Only(label);
        bodyLayout->addWidget(label);
    }
    // SetExpanded uses head and body, so it can run only after both were made.
    SetExpanded(false);
}

void WSegment::SetExpanded(bool on)
{
    expanded = on;
    body->setVisible(on);
    head->Expand(on);
}

bool WSegment::Search(const QString& text)
{
    bool any = false;
    // The layout and the description label are children too, and the cast skips them. Search
    // stands before "|| any" so that it runs for each content even after a match; the other way
    // round, later contents would keep their old visibility.
    for (QObject* child : body->children())
        if (auto* element = qobject_cast<WSearch*>(child))
            any = element->Search(text) || any;
    // A match in the segment's own texts keeps the header on show even when the search has hidden
    // all its contents.
    const bool visible = any || text.isEmpty() || name.indexOf(text, 0, Qt::CaseSensitive) >= 0
        || desc.indexOf(text, 0, Qt::CaseSensitive) >= 0;
    setVisible(visible);
    return visible;
}

void WSegment::CountWatched()
{
    int lessons = 0, done = 0;
    for (QObject* child : body->children())
        if (auto* lesson = qobject_cast<WMedia*>(child)) {
            ++lessons;
            // Done() adds 1 for a watched lesson and 0 otherwise.
            done += lesson->Done();
        }
    // Without lessons the text set next would read "0 of 0 watched", so the label is hidden.
    head->count->setVisible(lessons > 0);
    head->count->setText(tr("%1 of %2 watched").arg(done).arg(lessons));
    head->setAccessibleDescription(head->count->isVisible() ? head->count->text() : QString());
}
