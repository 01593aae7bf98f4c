// The caption renderer (widgets/CaptionRenderer): libass with the program's own fonts draws
// cues where they belong, sharp at the device pixel size, Farsi right to left.
#include "widgets/CaptionRenderer.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

namespace {

// The box holding every pixel with some coverage; null when the image is empty.
QRect Ink(const QImage& image, int minAlpha = 1)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) >= minAlpha)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The drawn box placed in a transparent picture of `size` device pixels, as the overlay shows
// it; a null image when nothing was drawn.
QImage Picture(const CaptionRenderer::Drawn& drawn, QSize size)
{
    if (drawn.IsNull())
        return QImage();
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QImage image = drawn.image;
    image.setDevicePixelRatio(1);
    painter.drawImage(drawn.at, image);
    return picture;
}

CaptionRenderer::Shown At(const QString& text, int row = 0, const QString& settings = {})
{
    CaptionRenderer::Shown shown;
    shown.cue.start = 0;
    shown.cue.end = 1000;
    shown.cue.text = text;
    shown.cue.settings = settings;
    shown.row = row;
    return shown;
}

CaptionStyle Plain()
{
    CaptionStyle style;
    style.background = CaptionStyle::None;
    return style;
}

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(renderer.Ready()); }

    // A bottom cue lies in the lower part, above the band kept clear for the footer; the same
    // cue with the footer shown moves up by the footer's height.
    void bottomCueAvoidsTheFooter()
    {
        const QSize size(640, 360);
        const QImage free = Render({At(QStringLiteral("Hello there"))}, size, 1, 0, Plain());
        const QRect a = Ink(free);
        QVERIFY(!a.isNull());
        QVERIFY2(a.top() > size.height() / 2 && a.bottom() < size.height(),
                 qPrintable(QString::number(a.top())));
        QVERIFY(qAbs(a.center().x() - size.width() / 2) < 20); // centred
        const QImage up = Render({At(QStringLiteral("Hello there"))}, size, 1, 100, Plain());
        const QRect b = Ink(up);
        QVERIFY(b.bottom() < size.height() - 100);
        QCOMPARE(b.height(), a.height());
        QVERIFY(qAbs((a.top() - b.top()) - 100) <= 2);
        // Nothing to show: nothing drawn.
        QVERIFY(renderer.Render({}, size, 1, 0, Plain()).IsNull());
    }

    // Device pixels: the same cue at 2x scale is twice as large in pixels (not an upscaled
    // 1x image: its image has twice the pixels and carries the ratio).
    void doubleScaleDoublesPixels()
    {
        const QImage one = Render({At(QStringLiteral("Scale"))}, QSize(400, 300), 1, 0, Plain());
        const CaptionRenderer::Drawn drawn
            = renderer.Render({At(QStringLiteral("Scale"))}, QSize(800, 600), 2, 0, Plain());
        QCOMPARE(drawn.image.devicePixelRatio(), 2.0);
        QVERIFY(QRect(0, 0, 800, 600).contains(drawn.Box()));
        const QImage two = Picture(drawn, QSize(800, 600));
        const QRect a = Ink(one, 128), b = Ink(two, 128);
        QVERIFY(!a.isNull() && !b.isNull());
        QVERIFY2(qAbs(b.height() - 2 * a.height()) <= 3,
                 qPrintable(QStringLiteral("%1 %2").arg(a.height()).arg(b.height())));
        QVERIFY(qAbs(b.width() - 2 * a.width()) <= 4);
        // The larger size step draws larger text.
        CaptionStyle large = Plain();
        large.size = 3;
        QVERIFY(
            Ink(Render({At(QStringLiteral("Scale"))}, QSize(400, 300), 1, 0, large), 128).height()
            > a.height());
    }

    // The image covers only the cues' box, not the picture: about as large as its ink, inside
    // the picture, above the footer's band, carrying the ratio. Two cues far apart share one
    // box.
    void imageIsTheCuesBox_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("background");
        QTest::addColumn<QString>("placed"); // the settings of a second cue; none without
        QTest::newRow("1080p one line") << QSize(1920, 1080) << 1.0 << 0 << 1 << QString();
        QTest::newRow("4K at 2x over the footer")
            << QSize(3840, 2160) << 2.0 << 200 << 2 << QString();
        QTest::newRow("no box") << QSize(1280, 720) << 1.0 << 0 << 0 << QString();
        QTest::newRow("top and bottom") << QSize(1280, 720) << 1.0 << 0 << 1 << "line:0";
    }
    void imageIsTheCuesBox()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, ratio);
        QFETCH(int, bottom);
        QFETCH(int, background);
        QFETCH(QString, placed);
        CaptionStyle style;
        style.background = CaptionStyle::Background(background);
        QList<CaptionRenderer::Shown> cues {At(QStringLiteral("Hello there"))};
        if (!placed.isEmpty())
            cues.append(At(QStringLiteral("Up here"), 0, placed));
        const CaptionRenderer::Drawn drawn = renderer.Render(cues, pixels, ratio, bottom, style);
        QVERIFY(!drawn.IsNull());
        QCOMPARE(drawn.image.devicePixelRatio(), ratio);
        QVERIFY(QRect(QPoint(0, 0), pixels).contains(drawn.Box()));
        QVERIFY(drawn.Box().bottom() < pixels.height() - bottom);
        // libass pads its bitmaps a little: the image is about the ink's size, no more.
        const QRect ink = Ink(drawn.image);
        QVERIFY(!ink.isNull());
        QVERIFY2(drawn.image.width() * drawn.image.height() < 2 * ink.width() * ink.height(),
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4 in %5x%6")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(drawn.image.width())
                                .arg(drawn.image.height())));
        QVERIFY(drawn.image.width() < pixels.width() / 2);
        if (placed.isEmpty())
            QVERIFY(drawn.image.height() < pixels.height() / 8);
        else
            QVERIFY(drawn.image.height() > pixels.height() * 3 / 4);
    }

    // A Farsi cue is shaped with the program's font and reads right to left: its first word
    // (underlined) stands right of the Latin word that follows it. Drawn left to right, the
    // underline would be on the left.
    void farsiReadsRightToLeft()
    {
        const QSize size(800, 300);
        const QString farsi = QStringLiteral(u"سلام");
        const QRect plain
            = Ink(Render({At(farsi + QStringLiteral(" ABCDEFGHIJKLMNOP"))}, size, 1, 0, Plain()));
        const QImage marked
            = Render({At(QStringLiteral("<u>") + farsi + QStringLiteral("</u> ABCDEFGHIJKLMNOP"))},
                     size, 1, 0, Plain());
        QVERIFY(!plain.isNull());
        // The underline is what the marked cue adds to the plain one.
        const QImage unmarked
            = Render({At(farsi + QStringLiteral(" ABCDEFGHIJKLMNOP"))}, size, 1, 0, Plain());
        QRect line;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (qAlpha(marked.pixel(x, y)) - qAlpha(unmarked.pixel(x, y)) > 128)
                    line |= QRect(x, y, 1, 1);
        QVERIFY2(!line.isNull(), "no underline");
        QVERIFY2(line.width() > plain.width() / 8, "the underline is not under a word");
        QVERIFY(line.right() >= plain.right() - 4);
        QVERIFY2(line.left() > plain.center().x(),
                 qPrintable(QStringLiteral("underline %1..%2, text %3..%4")
                                .arg(line.left())
                                .arg(line.right())
                                .arg(plain.left())
                                .arg(plain.right())));
        // Shaped: the joined word is narrower than its letters drawn apart.
        const QRect joined = Ink(Render({At(QStringLiteral(u"سلام"))}, size, 1, 0, Plain()));
        const QRect apart = Ink(Render({At(QStringLiteral(u"س ل ا م"))}, size, 1, 0, Plain()));
        QVERIFY(joined.width() < apart.width());
    }

    // Two tracks at once: the second row stands above the first.
    void secondTrackAboveFirst()
    {
        const QSize size(640, 360);
        const QRect first = Ink(Render({At(QStringLiteral("First"), 0)}, size, 1, 0, Plain()));
        // Given in the other order: the row decides, not the order.
        const QRect both
            = Ink(Render({At(QStringLiteral("Second"), 1), At(QStringLiteral("First"), 0)}, size, 1,
                         0, Plain()));
        QCOMPARE(both.bottom(), first.bottom());
        QVERIFY(both.top() < first.top() - first.height() / 2);
    }

    // WebVTT placement: line as a percentage from the top, position and align across.
    void placement_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QRect>("within"); // in a 1000 x 500 picture
        QTest::newRow("line 10%") << "line:10%" << QRect(0, 40, 1000, 120);
        QTest::newRow("line 0") << "line:0" << QRect(0, 0, 1000, 120);
        QTest::newRow("align start") << "align:start" << QRect(0, 250, 400, 250);
        QTest::newRow("align end") << "align:end" << QRect(600, 250, 400, 250);
        QTest::newRow("position 80% line 50%")
            << "position:80% line:50%" << QRect(700, 240, 300, 120);
    }
    void placement()
    {
        QFETCH(QString, settings);
        QFETCH(QRect, within);
        const QRect ink = Ink(
            Render({At(QStringLiteral("Placed"), 0, settings)}, QSize(1000, 500), 1, 0, Plain()));
        QVERIFY(!ink.isNull());
        QVERIFY2(within.contains(ink),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())));
    }

    // Markup and plain text: the tags libass would read from the text never reach it, braces
    // and backslashes show as written.
    void eventText_data()
    {
        QTest::addColumn<QString>("webvtt");
        QTest::addColumn<QString>("ass");
        QTest::newRow("italic") << "<i>a</i>"
                                << "{\\i1}a{\\i0}";
        QTest::newRow("bold underline") << "<b><u>a</u></b>"
                                        << "{\\b1}{\\u1}a{\\u0}{\\b0}";
        QTest::newRow("class and voice dropped") << "<c.yellow><v Tom>hi</v></c>"
                                                 << "hi";
        QTest::newRow("lines") << "one\ntwo"
                               << "one\\Ntwo";
        QTest::newRow("references") << "a &amp; b &lt;c&gt;"
                                    << "a & b <c>";
        QTest::newRow("brace") << "{\\pos(0,0)}x" << QStringLiteral(u"\\{\\\u2060pos(0,0)\\}x");
        QTest::newRow("escape") << "a\\Nb" << QStringLiteral(u"a\\\u2060Nb");
    }
    void eventText()
    {
        QFETCH(QString, webvtt);
        QFETCH(QString, ass);
        QCOMPARE(QString::fromUtf8(CaptionRenderer::EventText(webvtt)), ass);
    }

    // An override written as text is drawn as text, not obeyed: wider than the word alone and
    // at the bottom, not moved to the top left.
    void textIsNotAnOverride()
    {
        const QSize size(800, 400);
        const QRect word = Ink(Render({At(QStringLiteral("x"))}, size, 1, 0, Plain()));
        const QRect braces = Ink(Render({At(QStringLiteral("{\\an7}x"))}, size, 1, 0, Plain()));
        QVERIFY(braces.width() > 3 * word.width());
        QVERIFY(braces.top() > size.height() / 2);
    }

    // Background styles: an opaque box covers the cue's area fully, a translucent one partly,
    // none leaves the space between letters clear.
    void background()
    {
        const QSize size(640, 360);
        auto alphaAtTextCentre = [&](CaptionStyle::Background b, QRgb color, QRgb* pixel) {
            CaptionStyle style;
            style.background = b;
            style.color = color;
            const QImage image = Render({At(QStringLiteral("H      H"))}, size, 1, 0, style);
            const QRect ink = Ink(image); // the centre is the space between the letters
            *pixel = image.pixel(ink.center());
            return qAlpha(*pixel);
        };
        QRgb pixel;
        QCOMPARE(alphaAtTextCentre(CaptionStyle::Opaque, qRgb(255, 255, 0), &pixel), 255);
        const int translucent
            = alphaAtTextCentre(CaptionStyle::Translucent, qRgb(255, 255, 0), &pixel);
        QVERIFY2(translucent > 60 && translucent < 200, qPrintable(QString::number(translucent)));
        QCOMPARE(alphaAtTextCentre(CaptionStyle::None, qRgb(255, 255, 0), &pixel), 0);
        // The text's colour: a yellow cue has no blue in its letters.
        CaptionStyle yellow;
        yellow.color = qRgb(255, 255, 0);
        yellow.background = CaptionStyle::Opaque;
        yellow.size = 3;
        const QImage image = Render({At(QStringLiteral("HHHH"))}, size, 1, 0, yellow);
        int yellowPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                yellowPixels += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 40;
            }
        QVERIFY(yellowPixels > 50);
    }

private:
    // The cues drawn and placed in the whole picture, as the overlay shows them.
    QImage Render(const QList<CaptionRenderer::Shown>& cues, QSize pixels, qreal ratio, int bottom,
                  const CaptionStyle& style)
    {
        return Picture(renderer.Render(cues, pixels, ratio, bottom, style), pixels);
    }

    CaptionRenderer renderer;
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
