/*
 * Looks up the cues that show at a position, has them rendered when that set changes, and repaints
 * only the area concerned. Position fills showing, Draw turns it into an image or reuses the last
 * one, and Show keeps the result for paintEvent. Draw compares only the cues, so a change of
 * style, bottom or size has to call Forget first, or the outdated image would be used again.
 */
#include "MCaption.h"

#include <QPainter>
#include <QThread>

MCaption::MCaption(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("captions"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void MCaption::SetTracks(const QList<CueTimeline>& chosen)
{
    Q_ASSERT(QThread::currentThread() == thread());
    tracks = chosen.mid(0, 2);
    showing.clear();
    Forget();
    const qint64 at = position;
    position = -1;
    if (tracks.isEmpty()) {
        Show({});
        return;
    }
    // showing was cleared above and the lookup gives one entry per track, so the comparison in
    // Position differs and a draw follows even when no cue shows.
    if (at >= 0)
        Position(at);
    else
        Draw();
}

void MCaption::SetStyle(const CaptionStyle& next)
{
    if (next == style)
        return;
    style = next;
    Forget();
    Draw();
}

void MCaption::SetBottom(int pixels)
{
    if (pixels == bottom)
        return;
    bottom = pixels;
    Forget();
    Draw();
}

void MCaption::Position(qint64 ms)
{
    Q_ASSERT(QThread::currentThread() == thread());
    position = ms;
    QVector<QVector<int>> now;
    for (const CueTimeline& track : qAsConst(tracks))
        now.append(track.Showing(ms));
    if (now == showing)
        return;
    showing = now;
    Draw();
}

void MCaption::Clear()
{
    tracks.clear();
    showing.clear();
    Forget();
    position = -1;
    Show({});
}

void MCaption::Draw()
{
    QList<CaptionRenderer::Shown> cues;
    for (int t = 0; t < showing.size(); ++t)
        for (int index : showing[t])
            cues.append({tracks[t].At(index), t});
    if (cues.isEmpty()) {
        Show({});
        return;
    }
    if (last.IsNull() || showing != lastShowing) {
        const qreal ratio = devicePixelRatioF();
        ++draws;
        // Rendering is in device pixels: at ratio 1.5 a widget of 800 by 400 gives 1200 by 600,
        // and a bottom of 41 becomes 62.
        last = renderer.Render(cues, size() * ratio, ratio, qRound(bottom * ratio), style);
        lastShowing = showing;
    }
    Show(last);
}

void MCaption::Forget()
{
    last = CaptionRenderer::Drawn();
    lastShowing.clear();
}

QRect MCaption::Logical(const QRect& box) const
{
    // An empty box has to stay empty: the margin of one pixel below would turn it into an area to
    // repaint.
    if (box.isEmpty())
        return QRect();
    const qreal ratio = devicePixelRatioF();
    // Outward to whole logical pixels: a box at an odd device pixel is fully repainted.
    return QRectF(QPointF(box.topLeft()) / ratio, QSizeF(box.size()) / ratio)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void MCaption::Show(CaptionRenderer::Drawn next)
{
    // Only where the old and the new image lie is painted again.
    const QRect dirty = Logical(drawn.Box()) | Logical(next.Box());
    drawn = std::move(next);
    if (!dirty.isEmpty())
        update(dirty);
}

void MCaption::resizeEvent(QResizeEvent*)
{
    Forget();
    Draw();
}

void MCaption::paintEvent(QPaintEvent*)
{
    if (drawn.IsNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(drawn.at) / devicePixelRatioF(), drawn.image);
}
