/*
 * Cuts SubRip text into blocks of lines, takes at most one cue from each, and reports a block that
 * gives none. Read makes a single forward pass: it finds a block's timing line and its end, parses
 * the timing through WebVtt::ParseTiming and passes the text lines through Markup. WebVtt::Keep
 * then accepts or drops the cue, and WebVtt::Sorted orders the result and sets the kept count.
 */
#include "SubRip.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// The digits are matched but not converted, so a number of any length passes, and gaps or repeats
// in the numbering have no effect.
bool IsNumber(const QString& line)
{
    static const QRegularExpression number(QStringLiteral("^\\s*\\d+\\s*$"));
    return number.match(line).hasMatch();
}

// The timing of a SubRip line; false when it is none. Coordinates ("X1:..") after the end are
// SubRip's, not WebVTT settings: they are not kept.
bool Timing(const QString& line, Cue* cue)
{
    if (!line.contains(QLatin1String("-->")) || !WebVtt::ParseTiming(line, cue))
        return false;
    cue->settings.clear();
    return true;
}

} // namespace

QString SubRip::Markup(const QString& text)
{
    static const QRegularExpression tag(
        QStringLiteral("<(/?)([a-zA-Z]+)(?:\\s[^<>]*)?>")); // anchored where matched
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            // Anchored at i: a free search could match a later tag, and i would then move on by
            // the wrong length. "<3" does not match and is escaped below.
            const QRegularExpressionMatch m = tag.match(text, i, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchoredMatchOption);
            if (m.hasMatch()) {
                const QString name = m.captured(2).toLower();
                if (name == QLatin1String("i") || name == QLatin1String("b")
                    || name == QLatin1String("u")) {
                    // Attributes are lost here and the name becomes lower case. Opening and
                    // closing tags are not paired up.
                    out += QLatin1Char('<') + m.captured(1) + name + QLatin1Char('>');
                    i += m.capturedLength();
                    continue;
                }
                if (name == QLatin1String("font")) {
                    i += m.capturedLength();
                    continue;
                }
            }
            out += QLatin1String("&lt;");
            ++i;
        } else if (c == QLatin1Char('{') && i + 1 < text.size()
                   && text[i + 1] == QLatin1Char('\\')) {
            // "{\an8}Hi" has its '}' at 5, so reading goes on at 6 with "Hi". With no '}' the
            // brace is written and what follows is read as text.
            const int close = text.indexOf(QLatin1Char('}'), i);
            if (close < 0) {
                out += c;
                ++i;
            } else {
                i = close + 1;
            }
        } else {
            if (c == QLatin1Char('&'))
                out += QLatin1String("&amp;");
            else if (c == QLatin1Char('>'))
                out += QLatin1String("&gt;");
            else
                out += c;
            ++i;
        }
    }
    return out;
}

QList<Cue> SubRip::Read(const QString& text, WebVtt::Report* report, qint64 lengthMs)
{
    WebVtt::Report local;
    WebVtt::Report& r = report ? *report : local;
    r = WebVtt::Report();

    const QStringList lines = WebVtt::Lines(text);
    const int n = lines.size();
    auto blank = [&lines](int i) { return lines[i].trimmed().isEmpty(); };
    // Whether a cue starts at line i (a timing line, or a number line before one).
    auto cueStart = [&](int i) {
        Cue ignored;
        if (lines[i].size() <= WebVtt::MaxLine && Timing(lines[i], &ignored))
            return true;
        return IsNumber(lines[i]) && i + 1 < n && lines[i + 1].size() <= WebVtt::MaxLine
            && Timing(lines[i + 1], &ignored);
    };

    QList<Cue> cues;
    int i = 0;
    while (i < n) {
        while (i < n && blank(i))
            ++i;
        if (i >= n)
            break;
        const int blockStart = i;
        int timingAt = -1;
        // The arrow alone marks a timing line here, so one with bad times is dropped as malformed
        // at its own line, not as missing.
        if (lines[i].contains(QLatin1String("-->")))
            timingAt = i;
        else if (IsNumber(lines[i]) && i + 1 < n && lines[i + 1].contains(QLatin1String("-->")))
            timingAt = i + 1;
        // The block runs to a blank line or to where the next cue starts.
        int end = timingAt < 0 ? i + 1 : timingAt + 1;
        // Starts past the block's own timing line, which would otherwise end it. With "1", a
        // timing, "Hi", "2", a timing and no blank line, end goes from 2 to 3 and stops, as "2"
        // has a timing after it. An arrow in the text without valid times does not end the cue.
        while (end < n && !blank(end) && !cueStart(end))
            ++end;
        // Set before the checks, so each continue below goes on with the next block.
        i = end;
        bool tooLong = false;
        for (int k = blockStart; k < end; ++k)
            tooLong |= lines[k].size() > WebVtt::MaxLine;
        if (tooLong) {
            r.Drop(blockStart + 1,
                   QStringLiteral("a line longer than %1 characters").arg(WebVtt::MaxLine));
            continue;
        }
        if (timingAt < 0) {
            r.Drop(blockStart + 1, QStringLiteral("missing timestamp"));
            continue;
        }
        Cue cue;
        if (!Timing(lines[timingAt], &cue)) {
            r.Drop(timingAt + 1, QStringLiteral("malformed timestamp"));
            continue;
        }
        QStringList textLines;
        for (int k = timingAt + 1; k < end; ++k) {
            // Trimmed after Markup: a line holding just an override block comes out empty and is
            // left out.
            const QString line = Markup(lines[k]).trimmed();
            if (!line.isEmpty())
                textLines.append(line);
        }
        cue.text = textLines.join(QLatin1Char('\n'));
        const int line = timingAt + 1;
        WebVtt::Keep(cue, line, lengthMs, &cues, &r);
    }
    return WebVtt::Sorted(cues, &r);
}
