// The decoder's error value, thrown inside a decoder run and caught once at its outer level.
// Code 0 is a stop on request and is never reported.
#pragma once

#include <QString>

class EX
{
public:
    explicit EX(int code, int sub = 0, QString text = QString())
        : code(code)
        , sub(sub)
        , text(std::move(text))
    {
    }

    int code;
    int sub;
    QString text;
};
