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
    const qint64 at = position;
    position = -1;
    if (tracks.isEmpty()) {
        image = QImage();
        update();
        return;
    }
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
    Draw();
}

void MCaption::SetBottom(int pixels)
{
    if (pixels == bottom)
        return;
    bottom = pixels;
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
    position = -1;
    if (!image.isNull()) {
        image = QImage();
        update();
    }
}

void MCaption::Draw()
{
    QList<CaptionRenderer::Shown> cues;
    for (int t = 0; t < showing.size(); ++t)
        for (int index : showing[t])
            cues.append({tracks[t].At(index), t});
    const QImage before = image;
    if (cues.isEmpty()) {
        image = QImage();
    } else {
        const qreal ratio = devicePixelRatioF();
        image = renderer.Render(cues, size() * ratio, ratio, qRound(bottom * ratio), style);
        ++draws;
    }
    if (!image.isNull() || !before.isNull())
        update();
}

void MCaption::resizeEvent(QResizeEvent*)
{
    Draw();
}

void MCaption::paintEvent(QPaintEvent*)
{
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
}
