// The logo screen shown while nothing plays: the program's logo, name and version.
#pragma once

#include <QWidget>

class WLogo : public QWidget
{
    Q_OBJECT

public:
    explicit WLogo(QWidget* parent);
};
