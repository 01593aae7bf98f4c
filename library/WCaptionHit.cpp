/*
 * Lays out one caption search result as a row, with time and lesson name above and the cue's
 * marked words below, and asks the Shell to open the lesson there. RowPress and RowKeys decide
 * whether an event counts as choosing the row; both paths end in Activate(), which passes on the
 * stored mid and seconds.
 */
#include "WCaptionHit.h"

#include "RowKeys.h"
#include "RowPress.h"
#include "Shell.h"
#include "model/LibraryText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

WCaptionHit::WCaptionHit(const QByteArray& mid, const QString& lesson, int seconds,
                         const QString& plain, const QVector<CaptionSearch::Span>& spans,
                         QWidget* parent)
    : QFrame(parent)
    , mid(mid)
    , seconds(seconds)
{
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 4, 15, 4);
    layout->setSpacing(1);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    const QString time = LibraryText::Duration(seconds);
    auto* at = new QLabel(LibraryText::DirectionMark() + time, this);
    at->setObjectName(QStringLiteral("time"));
    head->addWidget(at);
    auto* name = new QLabel(
        LibraryText::DirectionMark() + LibraryText::Isolated(LibraryText::Elide(lesson)), this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText); // names are text, never markup
    head->addWidget(name, 1);
    layout->addLayout(head);
    QString line = plain;
    // One character replaces one, so the line keeps the length of plain and offsets counted in
    // plain still fit when the spans are marked.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = CaptionSearch::Marked(line, spans,
                                 QStringLiteral("<span style='background: #FFD400; color: #000'>"),
                                 QStringLiteral("</span>"));
    auto* words = new QLabel(LibraryText::Directed(text), this);
    words->setObjectName(QStringLiteral("desc"));
    words->setTextFormat(Qt::RichText);
    words->setWordWrap(true);
    layout->addWidget(words);
    RowKeys::Setup(this);
    setAccessibleName(tr("%1 at %2: %3").arg(lesson, time, line));
}

void WCaptionHit::Activate()
{
    // The Shell is looked up at the moment of use; a row without one does nothing.
    if (Shell* shell = Shell::Of(this))
        shell->LessonAt(mid, seconds);
}

bool WCaptionHit::event(QEvent* event)
{
    bool result = false;
    // The second callback is empty because a caption row has no menu. result is returned only when
    // Handle() reports the event as dealt with.
    if (RowPress::Handle(
            this, event, [this] { Activate(); }, [](const QPoint&) {}, &result))
        return result;
    return QFrame::event(event);
}

void WCaptionHit::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the release comes here
}

void WCaptionHit::keyPressEvent(QKeyEvent* event)
{
    if (!RowKeys::Handle(this, event, [this] { Activate(); }))
        QFrame::keyPressEvent(event);
}

void WCaptionHit::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    RowKeys::PaintMark(this);
}
