// One place in a lesson's captions that the course page's search found: the lesson's name, the
// cue's time (m:ss) and its text with the words marked. A click (or Enter) plays the lesson from
// that second as a click on the lesson's row starts it (Shell::LessonAt). The row keeps the
// lesson's id and values, never a pointer to the lesson's row.
#pragma once

#include "captions/CaptionSearch.h"

#include <QByteArray>
#include <QFrame>
#include <QString>
#include <QVector>

class WCaptionHit : public QFrame
{
    Q_OBJECT

public:
    WCaptionHit(const QByteArray& mid, const QString& lesson, int seconds, const QString& plain,
                const QVector<CaptionSearch::Span>& spans, QWidget* parent);

    void Activate();

    QByteArray mid;
    int seconds;
    QString text; // the cue's words as marked rich text

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
