/*
 * Reads and writes WebVTT and holds the steps other caption readers share. Read splits the bytes
 * into blocks at blank lines, parses each timing with ParseTiming and ParseTime, and gives the cue
 * to Keep, which judges it with Plain and IsShowable. Sorted must follow the last Keep, since it
 * takes the kept count from the list. Write goes the other way, using FormatTime. Nothing is held
 * between calls; a Report gathers what one read dropped.
 */
#include "WebVtt.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

// A carriage return counts as a control character here, so line ends must be turned into "\n"
// beforehand, as the readers do.
bool WebVtt::IsShowable(const QString& text)
{
    int replaced = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0x7f)
            return false;
        if (u == 0xfffd)
            ++replaced;
    }
    // Rejects text once a quarter of it is U+FFFD: of 8 characters, 1 passes (4 < 8) and 2 do not
    // (8 < 8). Under 4 characters the share says little, so such text passes, as does empty text.
    return replaced * 4 < text.size() || text.size() < 4;
}

// One pass over the input, so the '&' of a reference just written is not escaped again.
QString WebVtt::Escape(const QString& plain)
{
    QString out;
    out.reserve(plain.size());
    for (QChar c : plain) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

// Minutes and seconds need two digits and the fraction three: "01:02.500" gives 62500, while
// "1:02.500" gives -1.
qint64 WebVtt::ParseTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(\\d{1,4}):)?([0-5]\\d):([0-5]\\d)[.,](\\d{3})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    const qint64 hours = m.captured(1).isEmpty() ? 0 : m.captured(1).toLongLong();
    return ((hours * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) * 1000
        + m.captured(4).toLongLong();
}

// A negative time is written as zero. 3723004 gives "01:02:03.004"; from 100 hours on, the hours
// simply take more digits.
QString WebVtt::FormatTime(qint64 ms)
{
    ms = qMax<qint64>(0, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The cue is written to only when both times are good, so on failure it keeps what it had. Whether
// the end comes after the start is left to Keep.
bool WebVtt::ParseTiming(const QString& line, Cue* cue)
{
    const int arrow = line.indexOf(QLatin1String("-->"));
    if (arrow < 0)
        return false;
    const qint64 start = ParseTime(line.left(arrow));
    QString rest = line.mid(arrow + 3).trimmed();
    // The first white space ends the end time; what follows is settings, with runs of spaces made
    // one.
    const int space = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const qint64 end = ParseTime(space < 0 ? rest : rest.left(space));
    if (start < 0 || end < 0)
        return false;
    cue->start = start;
    cue->end = end;
    cue->settings = space < 0 ? QString() : rest.mid(space).simplified();
    return true;
}

QString WebVtt::Plain(const QString& text)
{
    // A tag may not cross a line break, so a '<' without its '>' on the same line stays as text.
    static const QRegularExpression tag(QStringLiteral("<[^>\\n]*>"));
    QString plain = text;
    // Tags go before the references are read; otherwise an escaped "&lt;b&gt;" would turn into a
    // tag and vanish.
    plain.remove(tag);
    // "&amp;" is read last: "&amp;lt;" must give "&lt;", not "<".
    plain.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&nbsp;"), QString(QChar(0xa0)))
        .replace(QLatin1String("&lrm;"), QString(QChar(0x200e)))
        .replace(QLatin1String("&rlm;"), QString(QChar(0x200f)))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return plain;
}

void WebVtt::Report::Drop(int line, const QString& why)
{
    ++dropped;
    // Zero means that nothing was dropped yet, so line has to be 1 or more; callers add 1 to their
    // index.
    if (!firstBadLine) {
        firstBadLine = line;
        firstBad = why;
    }
}

// The first test that fails gives the reason. Emptiness is judged without markup, so a cue of tags
// or no-break spaces alone is dropped. A lengthMs of 0 is a known length.
void WebVtt::Keep(Cue cue, int line, qint64 lengthMs, QList<Cue>* cues, Report* report)
{
    if (cue.end <= cue.start)
        report->Drop(line, QStringLiteral("ends before it starts"));
    else if (Plain(cue.text).trimmed().isEmpty())
        report->Drop(line, QStringLiteral("empty cue"));
    else if (!IsShowable(cue.text))
        report->Drop(line, QStringLiteral("not text"));
    else if (lengthMs >= 0 && cue.start >= lengthMs)
        report->Drop(line, QStringLiteral("starts after the lesson ends"));
    else {
        // The start is below both values, so the cut cue still has a duration: with a length of
        // 10000, 9000 to 12000 becomes 9000 to 10000.
        if (lengthMs >= 0)
            cue.end = qMin(cue.end, lengthMs);
        cues->append(cue);
    }
}

QList<Cue> WebVtt::Sorted(QList<Cue> cues, Report* report)
{
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start < b.start; });
    report->kept = cues.size();
    return cues;
}

// "\r\n" is replaced before a lone "\r"; the other way round each line end would count twice, and
// the blank lines would split cues.
QStringList WebVtt::Lines(QString text)
{
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .split(QLatin1Char('\n'));
}

QList<Cue> WebVtt::Read(const QByteArray& utf8, Report* report, qint64 lengthMs)
{
    Report local;
    Report& r = report ? *report : local;
    r = Report();

    // Splitting bytes is sound in UTF-8, where no part of a longer character equals "\r" or "\n".
    // MaxLine therefore counts bytes in this reader.
    QByteArray bytes = utf8;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Lines as written: "\r\n", "\r" or "\n".
    QList<QByteArray> lines = bytes.replace("\r\n", "\n").replace('\r', '\n').split('\n');

    QList<Cue> cues;
    int i = 0;
    const int n = lines.size();
    if (n && QString::fromUtf8(lines[0]).startsWith(QLatin1String("WEBVTT"))) {
        // The header block runs to the first blank line.
        while (i < n && !lines[i].trimmed().isEmpty())
            ++i;
    }
    while (i < n) {
        while (i < n && lines[i].trimmed().isEmpty())
            ++i;
        if (i >= n)
            break;
        const int blockStart = i;
        QList<QByteArray> block;
        bool tooLong = false;
        // Runs on to the blank line even after an overlong line, so the rest of that block is not
        // taken for a new one.
        while (i < n && !lines[i].trimmed().isEmpty()) {
            if (lines[i].size() > MaxLine)
                tooLong = true;
            else
                block.append(lines[i]);
            ++i;
        }
        if (tooLong) {
            r.Drop(blockStart + 1, QStringLiteral("a line longer than %1 bytes").arg(MaxLine));
            continue;
        }
        const QString first = QString::fromUtf8(block.value(0));
        // NOTE may have text after it and is matched as a prefix; STYLE and REGION must be the
        // whole line. None of them counts as dropped.
        if (first.startsWith(QLatin1String("NOTE")) || first == QLatin1String("STYLE")
            || first == QLatin1String("REGION"))
            continue;
        // An identifier line may come before the timing line.
        int timingAt = 0;
        // Just the first two lines are looked at. If neither has an arrow, timingAt stays 0 and
        // the block is dropped as malformed.
        if (!first.contains(QLatin1String("-->")) && block.size() > 1
            && QString::fromUtf8(block[1]).contains(QLatin1String("-->")))
            timingAt = 1;
        Cue cue;
        if (!ParseTiming(QString::fromUtf8(block.value(timingAt)), &cue)) {
            r.Drop(blockStart + timingAt + 1, QStringLiteral("malformed timestamp"));
            continue;
        }
        QStringList text;
        for (int k = timingAt + 1; k < block.size(); ++k)
            text.append(QString::fromUtf8(block[k]).trimmed());
        cue.text = text.join(QLatin1Char('\n'));
        const int line = blockStart + timingAt + 1;
        Keep(cue, line, lengthMs, &cues, &r);
    }
    return Sorted(cues, &r);
}

// Cues are written in the order given, without the checks Keep makes.
QByteArray WebVtt::Write(const QList<Cue>& cues)
{
    QByteArray out("WEBVTT\n");
    for (const Cue& cue : cues) {
        out += '\n';
        out += (FormatTime(cue.start) + QLatin1String(" --> ") + FormatTime(cue.end)).toUtf8();
        if (!cue.settings.isEmpty())
            out += ' ' + cue.settings.toUtf8();
        out += '\n';
        // A blank line inside a cue would end it: keep its lines together.
        QStringList lines;
        for (const QString& line : cue.text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        out += lines.join(QLatin1Char('\n'))
                   .replace(QLatin1String("-->"), QLatin1String("->"))
                   .toUtf8();
        out += '\n';
    }
    return out;
}
