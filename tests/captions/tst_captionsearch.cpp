// Finding words in caption text: case, markup, the Arabic and Farsi forms of yeh and kaf and
// the zero-width non-joiner do not stop a match, and the spans found point into the text as it
// shows, so that marking them marks the words the learner typed.
#include "captions/CaptionSearch.h"
#include "captions/WebVtt.h"

#include <QtTest>

using Span = CaptionSearch::Span;
Q_DECLARE_METATYPE(QVector<Span>)

class CaptionSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void finds_data()
    {
        QTest::addColumn<QString>("cue"); // as written in the file, markup and all
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // the matched text, in order

        QTest::newRow("case ignored, every match")
            << "The <i>Spectrum</i> and the spectrum"
            << "SPECTRUM" << QStringList {"Spectrum", "spectrum"};
        QTest::newRow("markup ignored") << "<c.loud>colour</c> <b>bars</b>"
                                        << "colour bars" << QStringList {"colour bars"};
        QTest::newRow("character references read")
            << "salt &amp; pepper"
            << "salt & pepper" << QStringList {"salt & pepper"};
        // Arabic yeh and kaf typed, Farsi letters written, and the other way round.
        QTest::newRow("Arabic yeh and kaf find Farsi letters")
            << QString::fromUtf8("کتاب یک") << QString::fromUtf8("كتاب يك")
            << QStringList {QString::fromUtf8("کتاب یک")};
        QTest::newRow("Farsi letters find Arabic ones")
            << QString::fromUtf8("مكتب علي") << QString::fromUtf8("مکتب علی")
            << QStringList {QString::fromUtf8("مكتب علي")};
        QTest::newRow("zero-width non-joiner in the text")
            << QString::fromUtf8("این می\u200Cخواهد") << QString::fromUtf8("میخواهد")
            << QStringList {QString::fromUtf8("می\u200Cخواهد")};
        QTest::newRow("zero-width non-joiner in the query")
            << QString::fromUtf8("این میخواهد") << QString::fromUtf8("می\u200Cخواهد")
            << QStringList {QString::fromUtf8("میخواهد")};
        QTest::newRow("no match") << "colour bars"
                                  << "pattern" << QStringList {};
        QTest::newRow("blank query finds nothing") << "colour bars"
                                                   << "  " << QStringList {};
        QTest::newRow("non-joiner alone finds nothing")
            << "colour bars" << QString(QChar(0x200C)) << QStringList {};
        QTest::newRow("matches do not overlap") << "aaaa"
                                                << "aa" << QStringList {"aa", "aa"};
        QTest::newRow("a character outside the BMP keeps its pair")
            << QString::fromUtf8("go \U0001D400x") << QString::fromUtf8("\U0001D400")
            << QStringList {QString::fromUtf8("\U0001D400")};
    }

    void finds()
    {
        QFETCH(QString, cue);
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QString plain = WebVtt::Plain(cue);
        QStringList got;
        for (const Span& span : CaptionSearch::Find(plain, query))
            got.append(plain.mid(span.first, span.second));
        QCOMPARE(got, found);
    }

    void marksTheSpans()
    {
        const QString plain = QStringLiteral("a <b> and b");
        const QVector<Span> spans = CaptionSearch::Find(plain, QStringLiteral("b"));
        QCOMPARE(spans.size(), 2);
        QCOMPARE(CaptionSearch::Marked(plain, spans, "[", "]", 1, "{"),
                 QStringLiteral("a &lt;[b]&gt; and {b]"));
        QCOMPARE(CaptionSearch::Marked(plain, {}, "[", "]"), plain.toHtmlEscaped());
    }
};

QTEST_GUILESS_MAIN(CaptionSearchTest)
#include "tst_captionsearch.moc"
