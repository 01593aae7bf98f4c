#include "CaptionSearch.h"

namespace {

constexpr ushort ZeroWidthNonJoiner = 0x200C;

QChar Folded(QChar c)
{
    switch (c.unicode()) {
    case 0x064A: // ARABIC LETTER YEH
    case 0x0649: // ARABIC LETTER ALEF MAKSURA
        return QChar(0x06CC); // ARABIC LETTER FARSI YEH
    case 0x0643: // ARABIC LETTER KAF
        return QChar(0x06A9); // ARABIC LETTER KEHEH
    default:
        return c;
    }
}

} // namespace

QString CaptionSearch::Fold(const QString& text, QVector<int>* from)
{
    QString out;
    out.reserve(text.size());
    if (from) {
        from->clear();
        from->reserve(text.size());
    }
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() == ZeroWidthNonJoiner)
            continue;
        // A surrogate pair folds as a whole (its case folding may change both halves).
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString folded = length == 1 ? QString(Folded(text.at(i))).toCaseFolded()
                                           : text.mid(i, 2).toCaseFolded();
        out += folded;
        if (from)
            for (int k = 0; k < folded.size(); ++k)
                from->append(i);
        i += length - 1;
    }
    return out;
}

QVector<CaptionSearch::Span> CaptionSearch::Find(const QString& plain, const QString& query)
{
    QVector<Span> spans;
    const QString needle = Fold(query);
    if (needle.trimmed().isEmpty())
        return spans;
    QVector<int> from;
    const QString hay = Fold(plain, &from);
    for (int at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.size())) {
        const int start = from[at];
        const int lastSource = from[at + needle.size() - 1];
        // The last character of the match runs to the end of its source character (a pair).
        int end = lastSource + 1;
        if (end < plain.size() && plain.at(lastSource).isHighSurrogate())
            ++end;
        spans.append({start, end - start});
    }
    return spans;
}

QString CaptionSearch::Marked(const QString& plain, const QVector<Span>& spans, const QString& open,
                              const QString& close, int strong, const QString& strongOpen)
{
    QString html;
    int last = 0;
    for (int i = 0; i < spans.size(); ++i) {
        const Span& span = spans.at(i);
        if (span.first < last)
            continue;
        html += plain.mid(last, span.first - last).toHtmlEscaped();
        html += i == strong ? strongOpen : open;
        html += plain.mid(span.first, span.second).toHtmlEscaped();
        html += close;
        last = span.first + span.second;
    }
    html += plain.mid(last).toHtmlEscaped();
    return html;
}
