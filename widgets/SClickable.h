// A style that makes a left click set a slider straight to the clicked position.
#pragma once

#include <QProxyStyle>

class SClickable : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
