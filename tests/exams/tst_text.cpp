// Text pages: line breaks before pictures, the centred picture blocks, the body line height,
// picture scaling to the panel's width, and pictures only from the course's image folder.
#include "exams/MText.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// A picture as the laid-out document holds it, not as the HTML gave it.
struct Picture
{
    int block; // index of the block holding it
    qreal width; // 0: no width set
};

// Lists the pictures in document order. The result is a snapshot, so it has to be taken again
// after a resize.
QList<Picture> Pictures(const QTextDocument* document)
{
    QList<Picture> found;
    int index = 0;
    // Neighbouring pictures with equal formats merge into one fragment with one character per
    // picture, so the fragment's length gives their number.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++index)
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int k = 0; k < it.fragment().length(); ++k)
                    found.append({index, it.fragment().charFormat().toImageFormat().width()});
    return found;
}

// An index past the end gives an invalid block, not a crash, because next() on an invalid block is
// invalid again.
QTextBlock Block(const QTextDocument* document, int index)
{
    QTextBlock block = document->begin();
    for (int i = 0; i < index; ++i)
        block = block.next();
    return block;
}

// 125 is a percentage: lines stand 1.25 times their natural height apart.
bool BodyBlock(const QTextBlock& block)
{
    return block.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight
        && qFuzzyCompare(block.blockFormat().lineHeight(), 125.0);
}

} // namespace

// Each test builds its own MText; the picture files are written once and shared. Where pictures
// matter, folder is set before Show(), since the page's pictures are looked up in it.
class TextTest : public QObject
{
    Q_OBJECT

    QTemporaryDir course;
    QString data; // the course's image folder
    QString wide; // a 1200 × 300 picture in it
    QString small; // a 40 × 40 picture in it
    QString outside; // a picture beside the course folder

    static QString Png(const QString& path, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::darkCyan);
        image.save(path, "PNG");
        return path;
    }

private slots:
    void initTestCase()
    {
        // Two levels deep on purpose: "/../../" from here leads back to the temporary directory,
        // where the outside picture lies.
        data = course.filePath(QStringLiteral("c/data"));
        QVERIFY(QDir().mkpath(data));
        wide = Png(data + QStringLiteral("/wide.png"), 1200, 300);
        small = Png(data + QStringLiteral("/small.png"), 40, 40);
        // As large as the wide picture, so it would get a width on an 800-pixel panel if it were
        // read.
        outside = Png(course.filePath(QStringLiteral("secret.png")), 1200, 300);
    }

    void lineBreakBeforePictureIsDropped()
    {
        MText text(nullptr);
        text.folder = QDir(data);
        // Three cases: a break before a picture goes, even with spaces and a newline between; one
        // before <b> stays; one before <pre> goes.
        text.Show(QStringLiteral("page"),
                  QStringLiteral("<p>one<br/> \n  <img src='%1'>x</p><p>two<br><b>bold</b></p>"
                                 "<p>three<br>\t<pre>code</pre></p>")
                      .arg(small));
        // Raw text keeps a line break as U+2028, which toPlainText() would turn into an ordinary
        // newline, like the end of a block.
        const QString raw = text.document()->toRawText();
        QVERIFY2(!raw.contains(QStringLiteral("one") + QChar(QChar::LineSeparator)),
                 qPrintable(raw));
        QVERIFY2(raw.contains(QStringLiteral("two") + QChar(QChar::LineSeparator)
                              + QStringLiteral("bold")),
                 qPrintable(raw));
        QVERIFY2(!raw.contains(QStringLiteral("three") + QChar(QChar::LineSeparator)),
                 qPrintable(raw));
    }

    void titleHeadsThePageAsPlainText()
    {
        MText text(nullptr);
        text.Show(QStringLiteral("a <b> page"), QStringLiteral("<p>body</p>"));
        // The tag is still readable in the heading, so the title was escaped and not parsed as
        // markup.
        QCOMPARE(text.document()->begin().text(), QStringLiteral("a <b> page"));
        // The mask drops any vertical alignment flags before the comparison.
        QCOMPARE(text.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QVERIFY(text.isVisible());
    }

    void pageWithoutPicturesGetsOnlyTheLineHeight()
    {
        // Plain setHtml() with the title as a heading gives the block count to match; a higher
        // count would mean that blocks were added for pictures that aren't there.
        MText reference(nullptr);
        reference.setHtml(QStringLiteral("<h2>t</h2><p>one</p><p>two</p>"));
        MText text(nullptr);
        text.Show(QStringLiteral("t"), QStringLiteral("<p>one</p><p>two</p>"));
        QCOMPARE(text.document()->blockCount(), reference.document()->blockCount());
        for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next())
            QVERIFY2(BodyBlock(block), qPrintable(block.text()));
        QVERIFY(text.images.isEmpty());
    }

    // Pictures written one after the other share one centred block; text after a picture
    // continues in an ordinary block.
    void picturesSitInCentredBlocks()
    {
        MText text(nullptr);
        text.folder = QDir(data);
        text.Show(
            QStringLiteral("t"),
            QStringLiteral("<p>before <img src='%1'><img src='%2'> middle <img src='%1'> after</p>")
                .arg(small, wide));
        const QList<Picture> pictures = Pictures(text.document());
        QCOMPARE(pictures.size(), 3);
        QCOMPARE(pictures[0].block, pictures[1].block);
        // A gap of more than one block means another block lies between the two picture blocks.
        QVERIFY(pictures[2].block > pictures[1].block + 1); // " middle " stands between
        for (const Picture& picture : pictures) {
            const QTextBlock block = Block(text.document(), picture.block);
            QCOMPARE(block.blockFormat().alignment(), Qt::AlignCenter);
            QCOMPARE(block.blockFormat().topMargin(), 5.0);
            QCOMPARE(block.blockFormat().bottomMargin(), 10.0);
            // Each picture stands in the block's text as an object replacement character; once
            // those are removed, nothing may be left.
            QVERIFY2(block.text().trimmed().remove(QChar::ObjectReplacementCharacter).isEmpty(),
                     qPrintable(block.text())); // nothing but pictures
        }
        const QTextBlock before = Block(text.document(), pictures[0].block - 1);
        const QTextBlock middle = Block(text.document(), pictures[1].block + 1);
        const QTextBlock after = Block(text.document(), pictures[2].block + 1);
        // The spaces next to the pictures survive the split and stay with the text.
        QCOMPARE(before.text(), QStringLiteral("before "));
        QCOMPARE(middle.text(), QStringLiteral(" middle "));
        QCOMPARE(after.text(), QStringLiteral(" after"));
        QVERIFY(BodyBlock(middle));
        QVERIFY(BodyBlock(after));
    }

    void picturesShrinkToThePanelAndNeverGrow()
    {
        MText text(nullptr);
        text.folder = QDir(data);
        text.Show(QStringLiteral("t"),
                  QStringLiteral("<p><img src='%1'></p><p>x <img src='%2'></p>").arg(wide, small));
        text.resize(800, 600);
        QList<Picture> pictures = Pictures(text.document());
        QCOMPARE(pictures.size(), 2);
        // The panel keeps 42 pixels for itself: 800 - 42 = 758. The small picture fits and stays
        // at 40.
        QCOMPARE(pictures[0].width, 758.0);
        QCOMPARE(pictures[1].width, 40.0);
        text.resize(1400, 600);
        pictures = Pictures(text.document());
        // 1400 - 42 = 1358 is more than the picture has, so it returns to its natural 1200.
        // Scaling must start from the natural width, or it would stay at 758.
        QCOMPARE(pictures[0].width, 1200.0);
        QCOMPARE(pictures[1].width, 40.0);
        text.resize(300, 600);
        QCOMPARE(Pictures(text.document())[0].width, 258.0);
    }

    // A page may only show pictures of its course: a path elsewhere, also through "..", loads
    // nothing and gets no width.
    void picturesOutsideTheImageFolderAreNotRead()
    {
        MText text(nullptr);
        text.folder = QDir(data);
        // Begins with the image folder's own path, so comparing prefixes without resolving ".."
        // would let it through.
        const QString escaped = data + QStringLiteral("/../../secret.png");
        text.Show(QStringLiteral("t"),
                  QStringLiteral("<p><img src='%1'><br><img src='%2'></p>").arg(outside, escaped));
        text.resize(800, 600);
        const QList<Picture> pictures = Pictures(text.document());
        // Both pictures keep their place in the document; they just have no width set.
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0].width, 0.0);
        QCOMPARE(pictures[1].width, 0.0);
        QVERIFY(text.loadResource(QTextDocument::ImageResource, QUrl(outside)).isNull());
        QVERIFY(text.loadResource(QTextDocument::ImageResource, QUrl(escaped)).isNull());
        // Even a file inside the folder is refused when asked for as a style sheet. The two checks
        // after it load the same file as a picture, by plain path and by file URL, so the refusals
        // above aren't a general failure to load.
        QVERIFY(text.loadResource(QTextDocument::StyleSheetResource, QUrl(wide)).isNull());
        QVERIFY(!text.loadResource(QTextDocument::ImageResource, QUrl(wide)).isNull());
        QVERIFY(
            !text.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(wide)).isNull());
    }

    // A missing picture keeps no width; the page around it shows as usual.
    void missingPictureLeavesItsSizeAlone()
    {
        MText text(nullptr);
        text.folder = QDir(data);
        text.Show(QStringLiteral("t"),
                  QStringLiteral("<p>a <img src='%1/gone.png'> b</p>").arg(data));
        text.resize(800, 600);
        const QList<Picture> pictures = Pictures(text.document());
        // The missing picture still takes a place and gets its own block, so the text after it
        // begins in the next one.
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].width, 0.0);
        QCOMPARE(Block(text.document(), pictures[0].block + 1).text(), QStringLiteral(" b"));
    }
};

// The tests create widgets and therefore need the application object this macro sets up.
QTEST_MAIN(TextTest)
#include "tst_text.moc"
