// The picture panel: the course picture while nothing plays and the lesson picture of an
// audio lesson, over a blurred, enlarged copy of itself.
#pragma once

#include <QDir>
#include <QFrame>
#include <QPixmap>

class MImage : public QFrame
{
    Q_OBJECT

public:
    explicit MImage(QWidget* parent);

    // Shows the picture of that file name in `folder`; hides the panel when the name is empty
    // or the file cannot be read.
    void Show(const QString& name);

    QDir folder; // the course's image folder, set when a course opens
    QPixmap pixmap;
    QPixmap backdrop; // blurred once per picture

protected:
    void paintEvent(QPaintEvent* event) override;
};
