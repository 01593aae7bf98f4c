// Reading and writing WebVTT caption files (UTF-8), the one format tracks are kept in.
//
// Reading keeps every good cue and drops the rest, so a damaged file still shows what it can:
// a block whose timing line is malformed, whose end is not after its start, whose text is empty
// or holds control characters (binary garbage), or that starts at or after the lesson's end is
// dropped; a cue running past the end is cut there; a line longer than MaxLine drops its block.
// NOTE, STYLE and REGION blocks are skipped. The header line is not required. The cues come out
// sorted by start (cues with one start keep their order).
#pragma once

#include "Cue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class WebVtt
{
public:
    // What a read kept and the first thing it dropped (line numbers from 1).
    struct Report
    {
        int kept = 0;
        int dropped = 0;
        int firstBadLine = 0; // 0: nothing was dropped
        QString firstBad; // why, in words ("malformed timestamp", "empty cue", ...)

        // A cue dropped at `line`: counted, and the first one's line and reason kept.
        void Drop(int line, const QString& why);
    };

    static constexpr int MaxLine = 64 * 1024;

    // `lengthMs` < 0: the lesson's length is not known, nothing is cut.
    static QList<Cue> Read(const QByteArray& utf8, Report* report = nullptr, qint64 lengthMs = -1);

    // What every reader does with a cue it parsed at `line`: it is kept in `cues` (cut at the
    // lesson's end), or dropped into `report` with the reason (ends before it starts, empty, not
    // text, starts after the lesson's end).
    static void Keep(Cue cue, int line, qint64 lengthMs, QList<Cue>* cues, Report* report);
    // The kept cues sorted by start (cues with one start keep their order), counted in `report`.
    static QList<Cue> Sorted(QList<Cue> cues, Report* report);
    // A caption file's text as lines: a byte order mark dropped, "\r\n" and "\r" read as "\n".
    static QStringList Lines(QString text);
    static QByteArray Write(const QList<Cue>& cues);

    // "hh:mm:ss.ttt" or "mm:ss.ttt" (',' accepted for '.', as SubRip writes it); -1 when malformed.
    static qint64 ParseTime(const QString& text);
    // "hh:mm:ss.ttt".
    static QString FormatTime(qint64 ms);
    // A timing line "START --> END [settings]"; false when malformed.
    static bool ParseTiming(const QString& line, Cue* cue);
    // A cue's text without its markup: tags removed, the character references &amp; &lt; &gt;
    // &nbsp; &lrm; &rlm; read (what the transcript, the search and a note show).
    static QString Plain(const QString& text);
    // Text fit to show: no control characters but tab and line breaks, and not mostly U+FFFD
    // (binary garbage read as text gives them).
    static bool IsShowable(const QString& text);
    // Plain text as WebVTT cue text: '&', '<' and '>' written as character references.
    static QString Escape(const QString& plain);
};
