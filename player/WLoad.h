// The progress ring of the loading panel: an arc that grows and shrinks while the whole ring
// turns, with the progress in percent in its centre.
#pragma once

#include <QColor>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

class WLoad : public QWidget
{
    Q_OBJECT

public:
    // Hidden until Show; `background` null leaves the ground unpainted.
    WLoad(QWidget* parent, int diameter, int penWidth, int fontSize, const QColor& color,
          const QColor* background = nullptr);
    ~WLoad() override;

    // Progress below 1 shows and animates the ring; 1 or more stops and hides it.
    void Show(double progress);
    void Animate(const QVariant& value);

    int diameter, penWidth, fontSize;
    double progress = 0;
    double phase = 0; // 0 to 2
    QVariantAnimation* animation;
    QColor* background = nullptr; // owned, may be null
    QColor* color; // owned
    QRect* updateRect; // owned; the ring's square, centred in the widget

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Centre();
};
