/*
 * Reports one file at a time. Start sets the label and starts both timers, Update stores the
 * figures and passes them through Text to Write at a limited rate, and Finish closes the line
 * using the last figures stored. Start has to come first, because the other two read its timers.
 */
#include "ProgressLine.h"

#include <unistd.h>

ProgressLine::ProgressLine(FILE* out)
    : out(out)
    , terminal(isatty(fileno(out)))
{
}

// Rounds to the nearest second and treats negative input as 0: 3599.6 becomes 3600 and gives
// "1:00:00".
QString ProgressLine::Clock(double seconds)
{
    const qint64 s = qint64(qMax(0.0, seconds) + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ProgressLine::Start(const QString& text)
{
    label = text;
    done = total = 0;
    started.start();
    lastPlain.start();
    if (terminal)
        Write(label, false);
}

QString ProgressLine::Text(double d, double t) const
{
    QString line = label;
    const double elapsed = started.elapsed() / 1000.0;
    if (t > 0)
        line += QStringLiteral("  %1%").arg(qBound(0, int(100 * d / t), 100), 3);
    // The short wait avoids wild early speeds and a division by zero. With 30 of 120 s done after
    // 10 s, the speed is 3.0x and 90 / 3 = 30 gives "0:30 left".
    if (elapsed > 0.2 && d > 0) {
        const double speed = d / elapsed;
        line += QStringLiteral("  %1x").arg(speed, 0, 'f', 1);
        if (t > d)
            line += QStringLiteral("  %1 left").arg(Clock((t - d) / speed));
    }
    return line;
}

void ProgressLine::Update(double d, double t)
{
    done = d;
    total = t;
    if (terminal) {
        // Ten redraws a second are enough to read and cost nothing next to the encoding.
        if (lastPlain.elapsed() >= 100) {
            lastPlain.restart();
            Write(Text(d, t), false);
        }
    } else if (lastPlain.elapsed() >= 5000) {
        lastPlain.restart();
        Write(Text(d, t), true);
    }
}

void ProgressLine::Finish(const QString& result)
{
    QString line = label;
    // Files without measured progress get only the label and the closing word.
    if (total > 0 && done > 0) {
        const double elapsed = qMax(0.001, started.elapsed() / 1000.0);
        line += QStringLiteral("  %1%  %2x  %3 in %4")
                    .arg(qBound(0, int(100 * done / total), 100), 3)
                    .arg(done / elapsed, 0, 'f', 1)
                    .arg(result, Clock(elapsed));
    } else {
        line += QStringLiteral("  ") + result;
    }
    Write(line, true);
}

void ProgressLine::Write(const QString& line, bool final)
{
    const QByteArray text = line.toUtf8();
    // If 40 bytes were drawn and the new text has 34, six spaces follow it.
    if (terminal) {
        // Back to the line's start; spaces wipe what a longer earlier text left.
        const int pad = qMax(0, drawn - int(text.size()));
        std::fprintf(out, "\r%s%*s", text.constData(), pad, "");
        drawn = final ? 0 : int(text.size());
        if (final)
            std::fputc('\n', out);
    } else {
        std::fprintf(out, "%s\n", text.constData());
    }
    // A redraw ends without a newline, so buffering could otherwise hold it back.
    std::fflush(out);
}
