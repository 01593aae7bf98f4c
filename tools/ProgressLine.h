// The progress of `quillon course make`, one line per file: percent done, speed in multiples of
// real time and the time left. On a terminal the line is redrawn in place (carriage return);
// otherwise (a log, a pipe) plain lines are written: one every few seconds while a long file is
// worked on, and one when it is done.
//
// Used from one thread (the command's).
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

class ProgressLine
{
public:
    explicit ProgressLine(FILE* out);

    // A new file: its label ("[3/12] Intro/01 Welcome.webm").
    void Start(const QString& label);
    // Seconds of media done out of total (0: unknown).
    void Update(double done, double total);
    // Ends the file's line with a closing word ("encoded", "packed", "kept", "failed: ...").
    void Finish(const QString& result);

    // "1:02:03" or "2:03".
    static QString Clock(double seconds);

private:
    QString Text(double done, double total) const;
    void Write(const QString& line, bool final);

    FILE* out;
    bool terminal;
    QString label;
    QElapsedTimer started, lastPlain; // lastPlain: the last line written or drawn
    double done = 0, total = 0;
    int drawn = 0; // length of the line last drawn in place
};
