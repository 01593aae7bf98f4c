#include "LibraryText.h"

#include "base/Configs.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

namespace LibraryText {

QChar DirectionMark()
{
    return QChar(CONFS && CONFS->ltr ? 0x200E : 0x200F);
}

Qt::LayoutDirection DirectionOf(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return CONFS && CONFS->ltr ? Qt::LeftToRight : Qt::RightToLeft;
}

QString Isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString Directed(const QString& html, Qt::LayoutDirection page)
{
    // The first strong character outside tags and entities decides; the text's own markup is
    // kept as it is inside the block.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&[#a-zA-Z0-9]+;"));
    QString plain = html;
    plain.remove(markup);
    const bool ltr = DirectionOf(plain) == Qt::LeftToRight;
    if (page == Qt::LayoutDirectionAuto)
        page = CONFS && CONFS->ltr ? Qt::LeftToRight : Qt::RightToLeft;
    return QLatin1String("<div dir='") + (ltr ? QLatin1String("ltr") : QLatin1String("rtl"))
        + QLatin1String("' align='")
        + (page == Qt::LeftToRight ? QLatin1String("left") : QLatin1String("right"))
        + QLatin1String("'>") + html + QLatin1String("</div>");
}

QString Bare(QString text)
{
    for (const QChar c : {QChar(0x2068), QChar(0x2069), QChar(0x200E), QChar(0x200F)})
        text.remove(c);
    return text;
}

QString PlainTip(const QString& name)
{
    return Directed(QLatin1String("<span>") + name.toHtmlEscaped() + QLatin1String("</span>"));
}

namespace {
const QFontMetrics* reference = nullptr; // main thread; set once by the window
}

void SetReferenceMetrics(const QFontMetrics* metrics)
{
    reference = metrics;
}

QString Elide(const QString& text)
{
    if (!reference) // no window yet (tools, tests of the model alone)
        return text;
    return reference->elidedText(text, Qt::ElideRight, 2300);
}

QString Duration(int seconds)
{
    if (seconds < 0)
        return QString();
    static const QRegularExpression dropz(QStringLiteral("^0:0?"));
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600)
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text.remove(dropz);
}

bool HasVisibleText(const QString& html)
{
    if (html.isEmpty())
        return false;
    // Unicode blanks too: a literal no-break space shows as little as "&nbsp;" does.
    static const QRegularExpression spaces(QStringLiteral("\\s"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // Parsing the HTML is the costly part of building a large course page. Without entities
    // and without elements whose text is not shown (or that show an image, which counts as a
    // character), text outside the tags is what shows.
    static const QRegularExpression tags(QStringLiteral("<[^<>]*>"));
    static const QRegularExpression hidden(QStringLiteral("<\\s*(style|script|head|title|img)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (!html.contains(QLatin1Char('&')) && !hidden.match(html).hasMatch()) {
        QString text = html;
        text.remove(tags).remove(spaces);
        if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>')))
            return !text.isEmpty();
    }
    return !QTextDocumentFragment::fromHtml(html).toPlainText().remove(spaces).isEmpty();
}

QString WithoutFiles(const QString& html)
{
    static const QRegularExpression tags(QStringLiteral("<\\s*(img|link)\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression background(
        QStringLiteral("\\sbackground\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(QStringLiteral("url\\s*\\([^)]*\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString clean = html;
    clean.remove(tags);
    clean.remove(background);
    clean.replace(url, QStringLiteral("none"));
    return clean;
}

} // namespace LibraryText
