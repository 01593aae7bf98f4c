// Reading SubStation Alpha (.ssa) and Advanced SubStation Alpha (.ass) caption text into cues.
//
// The [Events] section's "Format:" line says where Start, End and Text are (ASS's usual order
// when it is missing); each "Dialogue:" line is a cue, "Comment:" and other lines are skipped,
// as are the other sections (styles, fonts, pictures). Times are "H:MM:SS.cc". As
// WebVtt::Read, every good cue is kept and the rest dropped with the first bad line reported:
// a dialogue line with too few fields, a malformed time, an end not after the start, empty
// text, control characters, a line longer than WebVtt::MaxLine, a start at or after the
// lesson's end (a cue running past it is cut there). Cues come out sorted by start.
//
// Styling is SubStation's own and is not carried over: override blocks ("{\i1}") are dropped,
// "\N" becomes a line break, "\n" a space and "\h" a no-break space, and the text is escaped
// for WebVTT.
//
// Static functions without state; any thread.
#pragma once

#include "Cue.h"
#include "WebVtt.h"

#include <QList>
#include <QString>

class SubStation
{
public:
    static QList<Cue> Read(const QString& text, WebVtt::Report* report = nullptr,
                           qint64 lengthMs = -1);
    // A dialogue's Text field as WebVTT cue text (the rules above).
    static QString Markup(const QString& text);
    // The Text field of an event line as FFmpeg's decoders give it ("ReadOrder, Layer, Style,
    // Name, MarginL, MarginR, MarginV, Effect, Text"), as WebVTT cue text.
    static QString EventText(const QString& event);
    // "H:MM:SS.cc" (hundredths; one to three digits read as a decimal fraction); -1 when
    // malformed.
    static qint64 ParseTime(const QString& text);
};
