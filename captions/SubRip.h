// Reading SubRip (.srt) caption text into cues with WebVTT markup.
//
// A cue is an optional number line, a timing line "00:00:01,000 --> 00:00:02,500" (',' or '.',
// hours optional, coordinates after it ignored) and its text up to a blank line, or up to the
// next number-and-timing pair when a blank line is missing. As WebVtt::Read, every good cue is
// kept and the rest dropped with the first bad line reported: a block without a timing line or
// with a malformed one, an end not after the start, empty text, control characters (binary
// garbage), a line longer than WebVtt::MaxLine, a start at or after the lesson's end (a cue
// running past the end is cut there). Cues come out sorted by start.
//
// Markup: <i> <b> <u> (any case) become WebVTT's; <font ...> and SubStation override blocks
// ("{\an8}") are dropped; any other '<', '>' and '&' is text and written escaped.
//
// Static functions without state; any thread.
#pragma once

#include "Cue.h"
#include "WebVtt.h"

#include <QList>
#include <QString>

class SubRip
{
public:
    static QList<Cue> Read(const QString& text, WebVtt::Report* report = nullptr,
                           qint64 lengthMs = -1);
    // One cue's SubRip text as WebVTT cue text (the markup rules above).
    static QString Markup(const QString& text);
};
