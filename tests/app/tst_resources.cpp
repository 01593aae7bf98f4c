// The compiled-in resources: icons, skin images, fonts and translations.
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// Pixels with any coverage in an image rendered on a transparent ground.
int inkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++n;
    return n;
}

// Scales the document to fill a square of size by size pixels, so the counts and means taken from
// the result depend only on what is drawn. A document that does not parse paints nothing and
// leaves the image fully transparent.
QImage render(const QByteArray& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without this fill, inkedPixels and inkLuminance would
    // count whatever the memory held.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

// A file that cannot be opened and an empty one give the same empty array, so a caller that must
// know the resource exists checks isEmpty().
QByteArray readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mean luminance (0..255) of the painted pixels, weighted by coverage.
double inkLuminance(const QImage& image)
{
    // Each pixel counts by its alpha, so faint edge pixels pull the mean less than solid ones. One
    // opaque white pixel (alpha 255) and one black pixel of alpha 85 give 255 * 255 / (255 + 85) =
    // 191.25, not the plain mean of 127.5.
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (!qAlpha(p))
                continue;
            const QColor c = QColor::fromRgba(p).toRgb(); // un-premultiplied
            sum += qAlpha(p) * (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue());
            weight += qAlpha(p);
        }
    // With nothing painted there is no mean. -1 lies outside 0..255 and avoids a division by zero.
    return weight ? sum / weight : -1;
}

// One entry of a translation source file. readTs fills it by position in a braced list, so the
// order of the members matters there.
struct Message
{
    QString context, source, translation;
    bool unfinished;
};

// Reads the file as a stream and relies on the order of its elements: a context's name comes
// before its messages, and each source before its translation. A translation element completes a
// message, which takes the last context name seen. A file that cannot be opened gives an empty
// list.
QList<Message> readTs(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            // Replacing the whole message clears the translation and the flag left by the one
            // before it.
            message = {context, xml.readElementText(), QString(), false};
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read before the text, since readElementText() moves the
            // reader on to the end tag, which has no attributes. Only the type "unfinished" sets
            // the flag; a message with another type or none counts as finished.
            message.unfinished
                = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            message.translation = xml.readElementText();
            messages.append(message);
        }
    }
    // An error also makes atEnd() true, so the loop stops there and the messages read so far are
    // returned. The warning names the file, as the caller would otherwise only see a shorter list.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return messages;
}

// Finds a percent sign followed by one digit. Sorting lets a translation change the word order:
// "%1 of %2" and "%2 of %1" both give %1, %2. Repeats are kept, so a placeholder used twice in one
// text and once in the other makes the lists differ.
QStringList placeholders(const QString& text)
{
    QStringList found;
    auto it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

} // namespace

// The slots share no fields; each loads what it needs from the resource paths. Qt Test runs icons
// and translationsLoad once for each row that the slot of the same name ending in _data adds.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // The names are written out, so an icon is checked only if it is listed here. "play" becomes
    // ":/img/play.svg"; the two skin images have their own folder and no file ending.
    void icons_data()
    {
        QTest::addColumn<QString>("path");
        const char* names[]
            = {"play",      "pause",    "play_on", "pause_on", "volume", "side",     "side_on",
               "side_on_v", "pin",      "pin_on",  "min",      "max",    "norm",     "full",
               "close",     "download", "setting", "help",     "search", "refresh",  "a1l",
               "a1r",       "arrow",    "arrow_b", "error",    "errory", "vid",      "aud",
               "exm",       "txt",      "dls",     "grip",     "repeat", "repeat_a", "repeat_on"};
        for (const char* name : names)
            QTest::newRow(name) << QStringLiteral(":/img/%1.svg").arg(QLatin1String(name));
        QTest::newRow("skin icon") << QStringLiteral(":/skin/icon");
        QTest::newRow("skin logo") << QStringLiteral(":/skin/logo");
    }

    // Each icon parses and draws something at the smallest size the program uses (13 pixels)
    // and at a large one.
    void icons()
    {
        QFETCH(QString, path);
        const QByteArray svg = readResource(path);
        QVERIFY2(!svg.isEmpty(), qPrintable(path));
        QVERIFY(QSvgRenderer(svg).isValid());
        QVERIFY2(!svg.contains("currentColor"), "the SVG renderer does not know currentColor");
        // The limits are low but above a stray dot: more than 10 of the 169 pixels at size 13, and
        // more than 200 of the 6400 at size 80.
        QVERIFY(inkedPixels(render(svg, 13)) > 10);
        QVERIFY(inkedPixels(render(svg, 80)) > 200);
        // Through the icon engine and the image reader, as buttons and labels load them.
        QVERIFY(!QIcon(path).pixmap(32, 32).isNull());
        // The skin paths have no ending to tell the format by, so the image reader has to
        // recognise it from the content.
        QVERIFY(!QPixmap(path).isNull());
    }

    // The combo box's arrow sits on a white box; the header and footer icons on dark ground.
    void iconContrast()
    {
        QVERIFY(inkLuminance(render(readResource(":/img/arrow_b.svg"), 48)) < 110);
        // These icons must be light. One that paints nothing gives -1 from inkLuminance and fails
        // here as well.
        for (const char* name : {"arrow", "play", "close", "side_on"})
            QVERIFY2(inkLuminance(render(
                         readResource(QStringLiteral(":/img/%1.svg").arg(QLatin1String(name))), 48))
                         > 200,
                     name);
    }

    // The volume control fades its two waves by replacing these exact texts.
    void volumeWaves()
    {
        const QByteArray svg = readResource(":/img/volume.svg");
        // Each text must occur exactly once, because the replacement below changes every
        // occurrence and could not tell two waves apart.
        QCOMPARE(svg.count("opacity: 1;"), 1);
        QCOMPARE(svg.count("opacity: 0;"), 1);
        auto level = [&](const char* nearWave, const char* farWave) {
            QByteArray edited = svg;
            // The second replacement also sees the result of the first. Turning the near wave off
            // and the far wave on would therefore switch both on; the three levels used below do
            // not need that combination.
            edited.replace("opacity: 1;", nearWave).replace("opacity: 0;", farWave);
            return inkedPixels(render(edited, 48));
        };
        const int mute = level("opacity: 0;", "opacity: 0;");
        const int half = level("opacity: 1;", "opacity: 0;");
        const int full = level("opacity: 1;", "opacity: 1;");
        QVERIFY(mute > 0); // the speaker itself always shows
        QVERIFY(half > mute);
        QVERIFY(full > half);
    }

    void fonts()
    {
        // addApplicationFont() returns -1 on failure, and that id has no families, so the
        // comparisons below also catch a font that did not load. The regular and bold files share
        // one family name and are told apart by weight. Registering them comes before the QFont
        // lookup further down, which finds them by that name.
        const int regular = QFontDatabase::addApplicationFont(":/font/fn.ttf");
        const int bold = QFontDatabase::addApplicationFont(":/font/fb.ttf");
        const int thin = QFontDatabase::addApplicationFont(":/font/ft.ttf");
        QCOMPARE(QFontDatabase::applicationFontFamilies(regular), QStringList {"zuvado"});
        QCOMPARE(QFontDatabase::applicationFontFamilies(bold), QStringList {"zuvado"});
        QVERIFY(QFontDatabase::applicationFontFamilies(thin).value(0).startsWith("Roboto"));

        // A QRawFont built from the bytes bypasses the font database, so its answers concern this
        // file alone, without substitutes from other installed fonts.
        QRawFont fn(readResource(":/font/fn.ttf"), 16);
        QRawFont fb(readResource(":/font/fb.ttf"), 16);
        QRawFont ft(readResource(":/font/ft.ttf"), 16);
        QVERIFY(fn.isValid() && fb.isValid() && ft.isValid());
        QCOMPARE(fn.weight(), int(QFont::Normal));
        QCOMPARE(fb.weight(), int(QFont::Bold));
        const QString thinFamily = QFontDatabase::applicationFontFamilies(thin).value(0);
        const QStringList thinStyles = QFontDatabase().styles(thinFamily);
        QVERIFY2(thinStyles.contains("Thin"), qPrintable(thinStyles.join(',')));
        // This relies on the style check above: weight() returns -1 for a style it does not know,
        // which would also be below Light.
        QVERIFY(QFontDatabase().weight(thinFamily, "Thin") < QFont::Light);

        // Latin and Persian script, including the letters Arabic lacks, in both faces.
        const QString persian = QStringLiteral("Az09 پچژگکیۀ ۰۱۲۳۴۵۶۷۸۹ ،؛؟") + QChar(0x200C);
        // The last character is U+200C, the zero-width non-joiner, added by code because it cannot
        // be seen in a literal. A failure prints the code point in hexadecimal, for example 67e
        // for the letter پ.
        for (const QChar c : persian) {
            QVERIFY2(fn.supportsCharacter(c), qPrintable(QString::number(c.unicode(), 16)));
            QVERIFY2(fb.supportsCharacter(c), qPrintable(QString::number(c.unicode(), 16)));
        }
        for (const QChar c : QStringLiteral("Quillon 0123456789:."))
            QVERIFY(ft.supportsCharacter(c));

        // The exam header's icons: duration, prerequisite, pass mark, retake, passed. Matched by
        // family name as the style sheet does, the bold face must draw them itself.
        QFont font(QStringLiteral("zuvado"));
        font.setBold(true);
        font.setPixelSize(20);
        // QFontInfo describes the font that was really matched, not the one asked for, so a
        // substitute family or a missing bold face shows up here.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("zuvado"));
        QVERIFY(QFontInfo(font).bold());
        const QFontMetrics metrics(font);
        QSet<QString> outlines;
        // These code points lie in Unicode's private use area, where no standard drawing exists,
        // so the meaning of each comes from this font alone.
        for (uint code = 0xE000; code <= 0xE004; ++code) {
            QVERIFY(metrics.inFont(QChar(code)));
            QVERIFY(fb.supportsCharacter(code));
            const QVector<quint32> glyphs = fb.glyphIndexesForString(QString(QChar(code)));
            const QPainterPath path = fb.pathForGlyph(glyphs.value(0));
            QVERIFY(!path.isEmpty());
            QVERIFY(metrics.horizontalAdvance(QChar(code)) > 0);
            // The outline is written out as text, one "x,y " for each path element. Equal drawings
            // give equal strings, which the set keeps once, so a glyph repeated under two codes
            // leaves fewer than five entries.
            QString outline;
            for (int i = 0; i < path.elementCount(); ++i)
                outline
                    += QStringLiteral("%1,%2 ").arg(path.elementAt(i).x).arg(path.elementAt(i).y);
            outlines.insert(outline);
        }
        QCOMPARE(outlines.size(), 5); // five different drawings
    }

    // The start-up loads ":/qm/" + language + ".qm"; the resource has no ending.
    void translationsLoad_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("resetApp");
        QTest::newRow("English") << "English"
                                 << "ltr"
                                 << "Reset the Program";
        QTest::newRow("Farsi") << "Farsi"
                               << "rtl" << QStringLiteral("بازنشانی برنامه");
    }
    void translationsLoad()
    {
        QFETCH(QString, language);
        QFETCH(QString, direction);
        QFETCH(QString, resetApp);
        QTranslator translator;
        // QTranslator tries the name as given and then shorter ones, cut at a delimiter such as
        // the dot. That is how ":/qm/English.qm" reaches the resource ":/qm/English".
        QVERIFY(translator.load(":/qm/" + language + ".qm", QString(), QString(), QString()));
        QCOMPARE(translator.translate("QObject", "direction"), direction);
        QCOMPARE(translator.translate("Win", "Reset APP"), resetApp);
    }

    // The translation sources: Farsi translates every key, English every key that has an
    // English text; translations keep the key's placeholders; the compiled files are current.
    void translationTables()
    {
        // The macro has to be a string literal, since it is joined to the text after it. The
        // tables are read from the source tree, while the translators below come from the
        // compiled-in resources.
        const QString dir = QStringLiteral(QUILLON_SOURCE_DIR "/resources/translations/");
        const QList<Message> english = readTs(dir + "English.ts");
        const QList<Message> farsi = readTs(dir + "Farsi.ts");
        // Two unreadable files would give two empty lists of equal size, and the loop below would
        // check nothing. The equal sizes then make each index valid in both lists, which are
        // walked in step and must hold the same keys in the same order.
        QVERIFY(english.size() > 50);
        QCOMPARE(english.size(), farsi.size());

        QTranslator en, fa;
        QVERIFY(en.load(":/qm/English"));
        QVERIFY(fa.load(":/qm/Farsi"));
        const QRegularExpression arabicScript(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
        for (int i = 0; i < english.size(); ++i) {
            const Message& e = english[i];
            const Message& f = farsi[i];
            const QString where = e.context + "/" + e.source;
            QCOMPARE(f.context, e.context);
            QCOMPARE(f.source, e.source);
            QVERIFY2(!f.unfinished && !f.translation.isEmpty(), qPrintable(where));
            // The value for "direction" is "rtl", which has no Arabic letters. Elsewhere one
            // character of that script is enough, so a translation may still contain Latin names.
            if (e.source != "direction")
                QVERIFY2(f.translation.contains(arabicScript), qPrintable(where));
            // Both languages are compared with the key, not with each other, because the key is
            // what the program fills in when there is no English text.
            QVERIFY2(placeholders(f.translation) == placeholders(e.source), qPrintable(where));
            QCOMPARE(fa.translate(qPrintable(e.context), qPrintable(e.source)), f.translation);
            if (e.unfinished) {
                // No English text: the English interface shows the key itself.
                QVERIFY2(en.translate(qPrintable(e.context), qPrintable(e.source)).isEmpty(),
                         qPrintable(where));
            } else {
                QVERIFY2(placeholders(e.translation) == placeholders(e.source), qPrintable(where));
                QCOMPARE(en.translate(qPrintable(e.context), qPrintable(e.source)), e.translation);
            }
        }
    }
};

// Creates the application object before the first slot runs; pixmaps and the font database need
// it.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
