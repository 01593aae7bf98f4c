/*
 * Paints a slider as a thin bar with layers for the downloaded part, the played part, chapter
 * gaps, the repeat passage and note ticks, and keeps the pointer within the downloaded part.
 * Positions are scaled from 0 to maximum() over the full width, in paintEvent and in Column alike,
 * so the minimum is taken to be 0. `downloaded` is a share of the width, with 1 for the whole.
 * SetNotes schedules a repaint itself; code that writes the repeat fields directly has to call
 * update.
 */
#include "WSlider.h"

#include "base/Globals.h"
#include "model/LibraryText.h"
#include "widgets/SClickable.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <cmath>
#include <cstdlib>

WSlider::WSlider(int minimum, int maximum, int value, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto* style = new SClickable;
    style->setParent(this); // QWidget::setStyle does not take ownership
    setStyle(style);
    setRange(minimum, maximum);
    setValue(value);
}

void WSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int top = height() / 2 - 1;
    // The lower bound of 1 avoids a division by zero while the range is empty. At width 600 and
    // maximum 300 a second takes 2 pixels, so value 60 gives v = 120.
    const double unit = double(w) / std::max(maximum(), 1);
    const int d = int(std::lround(downloaded * w));
    const int v = int(std::lround(value() * unit));
    auto fill = [&](int from, int to, const QColor& color) { // inclusive pixel columns
        if (to >= from)
            painter.fillRect(from, top, to - from + 1, 2, color);
    };
    // Paints three layers over each other, the later ones covering the earlier. Each is cut at the
    // segment's end, and fill skips a layer that ends before the segment begins.
    auto segment = [&](int from, int end) { // end: the segment's last column + 1
        fill(from, end - 1, groove);
        fill(from, std::min(d, end) - 1, loaded);
        fill(from, std::min(v, end) - 1, played);
    };
    int u = 0;
    for (const Chapter& chapter : qAsConst(chapters)) {
        // At 2 pixels a second, a chapter at 100 gives b = 200: the segment before it ends at
        // column 198 and the next starts at 201. A chapter at 0 gives an empty segment, and the
        // bar starts at column 1.
        const int b = int(std::lround(chapter.time * unit));
        // Columns b - 1 and b stay empty: the gap that marks the chapter start.
        segment(u, b - 1);
        u = b + 1;
    }
    segment(u, w);

    if (repeatStart >= 0) {
        // Over the bar, translucent, so the played and downloaded parts show through the band.
        const int a = int(std::lround(repeatStart * unit));
        // While the end is unset, b equals a, so only the start mark is drawn.
        const int b = repeatEnd >= 0 ? int(std::lround(repeatEnd * unit)) : a;
        QColor band = repeat;
        band.setAlpha(110);
        if (b > a)
            painter.fillRect(a, top - 3, b - a, 8, band);
        painter.fillRect(a - 1, top - 3, 2, 8, repeat);
        if (b > a)
            painter.fillRect(b - 1, top - 3, 2, 8, repeat);
    }

    // Over the bar and the repeat band, so that a note inside the passage still shows.
    for (const Tick& tick : qAsConst(notes))
        painter.fillRect(Column(tick.time) - 1, top - 4, 2, 10, note);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // The bar is already painted, so the style is asked for the handle alone.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (hasFocus()) { // a slider that Tab reaches (the settings' buffer size) shows the mark
        painter.setPen(QPen(QColor(QLatin1String(FocusMark)), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// At width 600 with half downloaded, column 299 is passed on and 300 is not. A refused press never
// reaches QSlider, so no drag starts and sliderPressed is not emitted.
void WSlider::mousePressEvent(QMouseEvent* event)
{
    if (std::lround(event->localPos().x()) < width() * downloaded)
        QSlider::mousePressEvent(event);
    else
        event->accept(); // the part not downloaded yet cannot be played
}

void WSlider::mouseMoveEvent(QMouseEvent* event)
{
    const double limit = width() * downloaded;
    if (std::lround(event->localPos().x()) > limit) {
        // Only the local x changes: a drag past the downloaded part holds the handle at its edge.
        QMouseEvent clamped(event->type(), QPointF(limit, event->localPos().y()),
                            event->windowPos(), event->screenPos(), event->button(),
                            event->buttons(), event->modifiers());
        QSlider::mouseMoveEvent(&clamped);
        return;
    }
    QSlider::mouseMoveEvent(event);
}

// Keeps the spoken position current. It is a virtual call and not a signal, so it also runs while
// the slider's signals are blocked.
void WSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (timeText && (change == SliderValueChange || change == SliderRangeChange))
        setAccessibleDescription(
            tr("%1 of %2").arg(LibraryText::Duration(value()), LibraryText::Duration(maximum())));
}

int WSlider::Column(int seconds) const
{
    return int(std::lround(seconds * (double(width()) / std::max(maximum(), 1))));
}

void WSlider::SetNotes(QList<Tick> ticks)
{
    notes = std::move(ticks);
    update();
}

// Notes go before chapters: the chapter name is tried only when no note lies within 3 pixels of
// the pointer.
bool WSlider::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !notes.isEmpty() && maximum() > 0) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The notes under the pointer (ticks a few pixels apart share one tooltip).
        QStringList texts;
        // The text is escaped before its line breaks become tags; the other order would escape
        // those tags too.
        for (const Tick& tick : qAsConst(notes))
            if (std::abs(Column(tick.time) - help->pos().x()) <= 3)
                texts.append(
                    QLatin1String("<p dir=\"")
                    + (LibraryText::DirectionOf(tick.text) == Qt::RightToLeft
                           ? QLatin1String("rtl")
                           : QLatin1String("ltr"))
                    + QLatin1String("\">")
                    + tick.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
                    + QLatin1String("</p>"));
        if (!texts.isEmpty()) {
            QToolTip::showText(help->globalPos(), texts.join(QString()), this);
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip && !chapters.isEmpty() && maximum() > 0) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Qt leaves a tooltip in place while its text stays the same. The blank one changes the
        // text, so the name that follows is placed at the pointer again, even within one chapter.
        QToolTip::showText(help->globalPos(), QStringLiteral(" "), this);
        const Chapter* under = nullptr;
        for (const Chapter& chapter : qAsConst(chapters)) {
            // Stops at the first chapter that starts right of the pointer, which needs them in
            // order of time. At width 602 and maximum 300, a chapter at 100 starts at column 200.
            if (chapter.time * (width() - 2) / maximum() > help->pos().x())
                break;
            under = &chapter;
        }
        if (under)
            QToolTip::showText(help->globalPos(),
                               QLatin1String("<span>") + under->name.toHtmlEscaped()
                                   + QLatin1String("</span>"), // a name, never markup
                               this);
        return true;
    }
    return QSlider::event(event);
}
