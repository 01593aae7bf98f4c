// A picture that fills the label's width and keeps its proportions: the height follows the
// width on every resize.
#pragma once

#include <QLabel>

class LImage : public QLabel
{
    Q_OBJECT

public:
    explicit LImage(const QPixmap& pixmap, QWidget* parent = nullptr);

    int pixmapWidth;
    int pixmapHeight;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
