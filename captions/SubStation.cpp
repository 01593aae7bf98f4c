/*
 * Reads a SubStation script line by line, carrying two things from one line to the next: whether
 * the [Events] section is open, and which comma-separated fields hold the times. A Format line
 * sets the field positions for the Dialogue lines after it. Each Dialogue line is split by them,
 * its times go through ParseTime and its text through Markup, and WebVtt::Keep accepts or drops
 * the cue. EventText shares Markup for single events that come without times.
 */
#include "SubStation.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

// Works in two passes: the first resolves override blocks and backslash codes into plain text, the
// second splits that at the line breaks and escapes each line. Splitting has to wait until "\N"
// has become a real break.
QString SubStation::Markup(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            const int close = text.indexOf(QLatin1Char('}'), i);
            if (close >= 0) { // an override block; an unclosed '{' is text
                // Stops on the '}' itself; the loop's ++i steps over it.
                i = close;
                continue;
            }
        }
        // A backslash at the very end, or before another character, is kept as text.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('N')) {
                plain += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('n')) {
                plain += QLatin1Char(' ');
                ++i;
                continue;
            }
            if (next == QLatin1Char('h')) {
                plain += QChar(0xa0);
                ++i;
                continue;
            }
        }
        plain += c;
    }
    QStringList lines;
    for (const QString& line : plain.split(QLatin1Char('\n'))) {
        // trimmed() counts the no-break space as white space, so a line of nothing but "\h" is
        // left out too.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(WebVtt::Escape(trimmed));
    }
    return lines.join(QLatin1Char('\n'));
}

// Steps over eight commas and takes all that follows, so commas in the text survive:
// "0,0,Default,,0,0,0,,Hi, there" gives "Hi, there". Fewer commas give an empty string.
QString SubStation::EventText(const QString& event)
{
    int at = 0;
    for (int field = 0; field < 8; ++field) {
        at = event.indexOf(QLatin1Char(','), at);
        if (at < 0)
            return QString();
        ++at;
    }
    return Markup(event.mid(at));
}

qint64 SubStation::ParseTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3}):([0-5]?\\d):([0-5]?\\d)[.:](\\d{1,3})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    QString fraction = m.captured(4);
    // Padded to milliseconds: in "0:01:02.5" the fraction becomes "500" and the result is 62500;
    // unpadded, it would count as 5 ms.
    while (fraction.size() < 3)
        fraction += QLatin1Char('0');
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60
            + m.captured(3).toLongLong())
        * 1000
        + fraction.toLongLong();
}

QList<Cue> SubStation::Read(const QString& text, WebVtt::Report* report, qint64 lengthMs)
{
    WebVtt::Report local;
    WebVtt::Report& r = report ? *report : local;
    r = WebVtt::Report();

    const QStringList lines = WebVtt::Lines(text);
    // ASS's usual order: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text.
    int fields = 10, startAt = 1, endAt = 2;
    bool events = false;
    QList<Cue> cues;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        const int number = i + 1;
        // Outside [Events] a long line cannot be a cue, so it is skipped without being counted as
        // dropped.
        if (raw.size() > WebVtt::MaxLine) {
            if (events)
                r.Drop(number,
                       QStringLiteral("a line longer than %1 characters").arg(WebVtt::MaxLine));
            continue;
        }
        const QString line = raw.trimmed();
        // Tested before the events flag, so that a later section header closes [Events] again.
        if (line.startsWith(QLatin1Char('['))) {
            events = line.compare(QLatin1String("[Events]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!events)
            continue;
        if (line.startsWith(QLatin1String("Format:"), Qt::CaseInsensitive)) {
            const QStringList names = line.mid(7).split(QLatin1Char(','));
            int s = -1, e = -1;
            for (int k = 0; k < names.size(); ++k) {
                const QString name = names[k].trimmed().toLower();
                if (name == QLatin1String("start"))
                    s = k;
                else if (name == QLatin1String("end"))
                    e = k;
            }
            // Text is the last field (it may hold commas); a Format line without the three
            // leaves the usual order.
            if (s >= 0 && e >= 0
                && names.last().trimmed().compare(QLatin1String("text"), Qt::CaseInsensitive)
                    == 0) {
                // "Marked, Start, End, Style, Text" gives 5 fields with the times at 1 and 2. As
                // Text is last, both positions stay below fields - 1.
                fields = names.size();
                startAt = s;
                endAt = e;
            }
            continue;
        }
        if (!line.startsWith(QLatin1String("Dialogue:"), Qt::CaseInsensitive))
            continue;
        const QString body = line.mid(9);
        QStringList parts;
        int from = 0;
        // Cuts at the first fields - 1 commas and leaves from at the start of the text, whose own
        // commas stay.
        for (int k = 0; k < fields - 1; ++k) {
            const int comma = body.indexOf(QLatin1Char(','), from);
            if (comma < 0)
                break;
            parts.append(body.mid(from, comma - from));
            from = comma + 1;
        }
        // Also guards the indexing below: with all the parts present, startAt and endAt are in
        // range.
        if (parts.size() != fields - 1) {
            r.Drop(number, QStringLiteral("too few fields"));
            continue;
        }
        Cue cue;
        cue.start = ParseTime(parts[startAt]);
        cue.end = ParseTime(parts[endAt]);
        if (cue.start < 0 || cue.end < 0) {
            r.Drop(number, QStringLiteral("malformed timestamp"));
            continue;
        }
        cue.text = Markup(body.mid(from));
        WebVtt::Keep(cue, number, lengthMs, &cues, &r);
    }
    return WebVtt::Sorted(cues, &r);
}
