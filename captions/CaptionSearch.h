// Finding words in caption text, for the transcript's search and the course page's search.
// A match ignores case and markup (the caller searches WebVtt::Plain text), takes the Arabic
// letters yeh (ي, ى) and kaf (ك) as the Farsi ی and ک that look the same, and skips zero-width
// non-joiners (U+200C), which Farsi writers put in or leave out of the same word.
//
// Plain functions on values: any thread.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class CaptionSearch
{
public:
    // A match: its start and length in the searched text.
    using Span = QPair<int, int>;

    // `text` in its compared form; `from` (when given) gets, for every character of the result,
    // the index of the character of `text` it came from.
    static QString Fold(const QString& text, QVector<int>* from = nullptr);
    // Every match of `query` in `plain`, in order and not overlapping; none for a query that
    // folds to nothing.
    static QVector<Span> Find(const QString& plain, const QString& query);
    // `plain` as rich text (escaped) with every span between `open` and `close`; the spans at
    // `strong` (an index into `spans`, -1 for none) between `strongOpen` and `close`.
    static QString Marked(const QString& plain, const QVector<Span>& spans, const QString& open,
                          const QString& close, int strong = -1, const QString& strongOpen = {});
};
