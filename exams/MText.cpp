#include "MText.h"

#include "model/LibraryText.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// A line break right before a preformatted block or a picture.
static const QRegularExpression br(QStringLiteral("<br/?>\\s*<(pre|img)"));

MText::MText(QWidget* parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLayoutDirection(Qt::RightToLeft);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setOpenExternalLinks(true);
    // Links that are not web addresses would load local files into the viewer: every click
    // goes through Link instead.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &MText::Link);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    scroller->setScrollerProperties(properties);
    document()->setDefaultStyleSheet(QStringLiteral("pre {white-space: normal}"));
    document()->setDocumentMargin(20);
    hide();
}

QList<QTextFragment> MText::Pictures() const
{
    QList<QTextFragment> found;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                found.append(it.fragment());
    return found;
}

void MText::Show(const QString& title, const QString& html)
{
    images.clear();
    QString body = html;
    body.replace(br, QStringLiteral("<\\1"));
    // The title is plain text: escaped so that a "<" in it shows as written.
    setHtml(QStringLiteral("<h2 style='text-align: center;'>") + title.toHtmlEscaped()
            + QStringLiteral("</h2>") + body);
    // Each paragraph reads in its own direction (its first strong character), aligned to the
    // page's side; a direction or an alignment the page gives itself is kept.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.layoutDirection() != Qt::LayoutDirectionAuto)
            continue;
        format.setLayoutDirection(LibraryText::DirectionOf(block.text()));
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            format.setAlignment(Qt::AlignAbsolute | Qt::AlignRight);
        QTextCursor(block).setBlockFormat(format);
    }
    images = Pictures();

    QTextBlockFormat bodyFormat;
    bodyFormat.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(bodyFormat);

    QTextBlockFormat pictureFormat;
    pictureFormat.setTopMargin(5);
    pictureFormat.setBottomMargin(10);
    pictureFormat.setAlignment(Qt::AlignCenter);
    // Fragment positions follow the edits. A run of adjacent pictures gets one centred block:
    // a block starts before its first picture and an ordinary one after its last.
    for (int i = 0; i < images.size(); ++i) {
        const bool afterPrevious = i > 0 && images[i].position() == images[i - 1].position() + 1;
        QTextCursor cursor(document());
        if (!afterPrevious) {
            cursor.setPosition(images[i].position());
            cursor.insertBlock(pictureFormat);
        }
        const bool beforeNext
            = i + 1 < images.size() && images[i + 1].position() == images[i].position() + 1;
        if (!beforeNext) {
            cursor.setPosition(images[i].position() + 1);
            cursor.insertBlock(bodyFormat);
        }
    }
    show();
    resizeEvent(nullptr);
}

QString MText::Local(const QString& name) const
{
    const QUrl url(name);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = url.path();
    const QString root = folder.canonicalPath();
    if (path.isEmpty() || root.isEmpty())
        return QString();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

QVariant MText::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant(); // no style sheets or pages from elsewhere
    QFile file(Local(name.toString()));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QVariant();
    return file.readAll();
}

void MText::Link(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
    } else if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
    }
}

void MText::resizeEvent(QResizeEvent* event)
{
    if (!images.isEmpty()) {
        const int available = width() - 42;
        // Applying a format may merge two equal adjacent pictures into one fragment, which
        // ends the older fragment: work on positions, and collect the fragments again after.
        QList<int> positions;
        for (const QTextFragment& fragment : Pictures())
            for (int k = 0; k < fragment.length(); ++k)
                positions.append(fragment.position() + k);
        for (int position : qAsConst(positions)) {
            QTextCursor cursor(document());
            cursor.setPosition(position);
            cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
            QTextImageFormat format = cursor.charFormat().toImageFormat();
            int natural = format.intProperty(QTextFormat::UserProperty);
            if (natural == 0) {
                // -1 marks a picture that cannot be read: it keeps no width and is not read
                // again on every resize.
                const QString file = Local(format.name());
                const QSize size = file.isEmpty() ? QSize() : QImageReader(file).size();
                natural = size.width() > 0 ? size.width() : -1;
                format.setProperty(QTextFormat::UserProperty, natural);
            }
            format.setQuality(100);
            if (natural > 0)
                format.setWidth(qreal(std::min(natural, available)));
            cursor.setCharFormat(format);
        }
        images = Pictures();
    }
    if (event)
        QTextBrowser::resizeEvent(event);
}
