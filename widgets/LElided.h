// A one-line label that fits its text into the width its layout gives it: the text is cut at
// its logical end with "…", so a Farsi title keeps its first words (on the right) and an
// English one its first words (on the left), and the widgets beside it (a page header's
// Continue and Search buttons) are never drawn over it. Its text is set as a QLabel's; it
// asks its layout for the whole text's width and accepts any less.
#pragma once

#include <QLabel>

class LElided : public QLabel
{
    Q_OBJECT

public:
    explicit LElided(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
