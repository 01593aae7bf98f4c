// The update check's answer: two decimal build numbers joined by "-", the lowest build the
// server still supports and the newest one available.
#pragma once

#include <QByteArray>

class UpdateReply
{
public:
    // The error panel code the answer asks for: 550 when `build` is no longer supported, 1 when
    // a newer build exists, 0 when there is nothing to show (including any other answer).
    static int Code(const QByteArray& body, int build);
};
