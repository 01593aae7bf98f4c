/*
 * Turns one JSON item of a course into a row and keeps the values that other code reads from it.
 * The constructor parses the item, builds the title line and prepares a hidden description. Clicks
 * and keys lead through Activate() to Shell::Start(), while Mark() switches the row and the head
 * of its segment between current and normal. Search() shows or hides the row by the lower-case
 * name and description kept at construction.
 */
#include "WContent.h"

#include <climits>

#include "Icon.h"
#include "RowKeys.h"
#include "Shell.h"
#include "WExam.h"
#include "WSegHead.h"
#include "WSegment.h"
#include "WebLinks.h"
#include "model/LibraryText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

WContent::WContent(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
                   TYPE type)
    : type(type)
    , id(QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1()))
    , prerequisite(prerequisite)
    , segment(segment)
{
    const QString itemName = item.value(QLatin1String("name")).toString();
    const QString itemDesc = item.value(QLatin1String("desc")).toString();
    name = itemName.toLower();
    desc = itemDesc.toLower();

    // The units differ by type: media time is in milliseconds, text and exam time in minutes.
    // Media 90500 becomes 90 seconds and a text page of 3 becomes 180. Minutes are multiplied in
    // 64 bits and then bounded, so 40000000 gives INT_MAX instead of overflowing. For exams the
    // result serves the time label here; WExam then stores minutes in duration.
    int t = type == EXAM
        ? item.value(QLatin1String("exam")).toObject().value(QLatin1String("time")).toInt(0)
        : item.value(QLatin1String("time")).toInt(0);
    // Minutes of a huge document value would overflow: whole seconds, kept within an int.
    if (t != 0)
        t = type == MEDIA ? t / 1000 : int(qBound<qint64>(-INT_MAX, qint64(t) * 60, INT_MAX));
    duration = t;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 6, 15, 6);
    layout->setSpacing(0);

    auto* row = new QWidget(this);
    row->setCursor(Qt::PointingHandCursor);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // The interface's direction mark sets the label's direction (a label takes it from its text's
    // first strong character); the number keeps its place on the interface's side, and the name
    // reads in its own direction.
    auto* title = new QLabel(LibraryText::DirectionMark()
                                 + LibraryText::Elide(QString::number(number) + QLatin1String(". ")
                                                      + LibraryText::Isolated(itemName)),
                             row);
    title->setObjectName(QStringLiteral("name"));
    title->setTextFormat(Qt::PlainText); // names are text, never markup
    title->setToolTip(LibraryText::PlainTip(itemName));
    rowLayout->addWidget(title);
    rowLayout->addStretch(1);
    if (t != 0) {
        auto* time = new QLabel(LibraryText::Duration(t), row);
        time->setObjectName(QStringLiteral("time"));
        time->setContentsMargins(4, 3, 4, 0);
        rowLayout->addWidget(time);
    }
    auto* icon = new QLabel(row);
    icon->setPixmap(Icon::Get(item.value(QLatin1String("type")).toString()));
    rowLayout->addWidget(icon);
    layout->addWidget(row);

    if (LibraryText::HasVisibleText(itemDesc)) {
        // The text is laid out when the content first becomes current: parsing rich text
        // for every hidden description is most of the cost of opening a large course.
        descLabel = new QLabel(this);
        // The finished markup waits in a property, and the empty label text tells Mark() that it
        // has not been laid out yet.
        descLabel->setProperty("html",
                               QString(QLatin1String("<style>a {color: #FF0}</style>"
                                                     "<div style='line-height: 1.1;'>")
                                       + LibraryText::Directed(LibraryText::WithoutFiles(itemDesc))
                                       + QLatin1String("</div>")));
        descLabel->setTextFormat(Qt::RichText);
        descLabel->setContentsMargins(0, 5, 0, 0);
        descLabel->setObjectName(QStringLiteral("desc"));
        descLabel->setWordWrap(true);
        WebLinks::Only(descLabel);
        descLabel->hide();
        layout->addWidget(descLabel);
    }

    RowKeys::Setup(this);
    // The visible title holds direction marks and may be shortened; the accessible name gets the
    // full name without them.
    setAccessibleName(QString::number(number) + QLatin1String(". ") + itemName);
    const QString kind = item.value(QLatin1String("type")).toString();
    kindText = kind == QLatin1String("vid") ? tr("Video")
        : kind == QLatin1String("aud")      ? tr("Audio")
        : kind == QLatin1String("dls")      ? tr("Download Page")
        : kind == QLatin1String("exm")      ? tr("Exam")
                                            : tr("Text Page");
}

QString WContent::Describe() const
{
    QStringList parts {kindText};
    // An exam's duration is already in minutes, so it must not go through LibraryText::Duration(),
    // which is given seconds elsewhere. 45 reads as "45 min" for an exam; a zero duration is left
    // out.
    if (duration > 0)
        parts.append(type == EXAM ? tr("%1 min").arg(duration) : LibraryText::Duration(duration));
    // Read from the exam on each call, so passing it removes the word without rebuilding this row.
    if (prerequisite && !prerequisite->passed)
        parts.append(tr("Locked"));
    return parts.join(tr(", "));
}

void WContent::Activate()
{
    if (Shell* shell = Shell::Of(this))
        shell->Start(this);
}

void WContent::keyPressEvent(QKeyEvent* event)
{
    if (!RowKeys::Handle(this, event, [this] { Activate(); }))
        WSearch::keyPressEvent(event);
}

void WContent::paintEvent(QPaintEvent* event)
{
    WSearch::paintEvent(event);
    RowKeys::PaintMark(this);
}

// The caller has to unmark the old row itself, since a row knows nothing of its siblings. When
// moving within one segment, unmark first: Mark(false) on the old row would otherwise make the
// shared head clickable again.
void WContent::Mark(bool on)
{
    setStyleSheet(on ? QStringLiteral("WContent {background: #fe8d00} #name {font-weight: bold} "
                                      "#desc, #time, #name {color: #FFF}")
                     : QString());
    if (descLabel) {
        // The markup is parsed on the first marking only; later ones just show the label again.
        if (on && descLabel->text().isEmpty())
            descLabel->setText(descLabel->property("html").toString());
        descLabel->setVisible(on);
    }
    if (!segment)
        return;
    // While it holds the current row, the head is not clickable and its arrow is dimmed. Unmarking
    // restores both but leaves the segment expanded.
    segment->head->clickable = !on;
    // 0.999, not 1.0: a full opacity drops the effect, and re-adding it flickers.
    segment->head->arrowEffect->setOpacity(on ? 0.3 : 0.999);
    if (on)
        segment->SetExpanded(true);
}

bool WContent::Search(const QString& text)
{
    // The comparison is case-sensitive against lower-case keys, so the caller must pass text in
    // lower case: "Intro" would miss a lesson named "Intro", while "intro" finds it. Empty text
    // matches, which brings hidden rows back.
    const bool match = text.isEmpty() || name.indexOf(text, 0, Qt::CaseSensitive) >= 0
        || desc.indexOf(text, 0, Qt::CaseSensitive) >= 0;
    setVisible(match);
    return match;
}

void WContent::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Activate();
}
