/*
 * Turns a Markdown or HTML file into one HTML fragment with a title and a reading time, and lists
 * or rewrites the pictures it refers to. Load fills the fields: Markdown is converted line by
 * line, HTML is cut down to its body, and the title and word count are then taken from the result
 * as plain text. Pictures and ReplacePicture work on that stored fragment through one shared
 * pattern, so they agree on what counts as a picture source. Load has to come first, and
 * ReplacePicture expects a source as Pictures returned it.
 */
#include "TextPage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Group 1 is the tag up to the quote, group 2 the quote, group 3 the source. The closing quote
// must equal the opening one, so a double-quoted source may hold an apostrophe. Unquoted sources
// do not match.
const QRegularExpression ImageSource(
    QStringLiteral("(<img\\b[^>]*?\\bsrc\\s*=\\s*)([\"'])(.*?)\\2"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

// Inline Markdown of one block's text, already HTML-escaped.
QString Inline(const QString& escaped)
{
    // The order of the replacements matters. Pictures go before links, because the link pattern
    // would also match the part of a picture after its "!". Double markers go before single ones,
    // or "**a**" would be read as emphasis around "*a*".
    QString t = escaped;
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    // The optional picture title is looked for as &quot; because the text is already escaped. It
    // is dropped: ![Loop](loop.png "A loop") keeps only the source and "Loop" as alt text.
    static const QRegularExpression picture(
        QStringLiteral("!\\[([^\\]]*)\\]\\(\\s*([^)\\s]+)(?:\\s+&quot;[^)]*&quot;)?\\s*\\)"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\(\\s*([^)\\s]+)\\s*\\)"));
    static const QRegularExpression strong(QStringLiteral("(\\*\\*|__)(.+?)\\1"));
    // The checks around the markers leave names such as snake_case_name and sums such as "2 * 3 *
    // 4" as they are.
    static const QRegularExpression emphasis(
        QStringLiteral("(?<![\\w*])([*_])(?!\\s)(.+?)(?<!\\s)\\1(?![\\w*])"));
    t.replace(code, QStringLiteral("<code>\\1</code>"));
    t.replace(picture, QStringLiteral("<img src=\"\\2\" alt=\"\\1\"/>"));
    t.replace(link, QStringLiteral("<a href=\"\\2\">\\1</a>"));
    t.replace(strong, QStringLiteral("<b>\\2</b>"));
    t.replace(emphasis, QStringLiteral("<i>\\2</i>"));
    return t;
}

// The words of an HTML fragment: tags dropped, the common entities read.
QString PlainText(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // A space in place of each tag keeps words apart that only a tag separated, as in
    // "One<br/>Two"; simplified() then removes the surplus.
    QString t = QString(html).replace(tag, QStringLiteral(" "));
    // &amp; is read last, so "&amp;lt;" becomes the text "&lt;" and is not decoded twice.
    t.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return t.simplified();
}

} // namespace

QString TextPage::MarkdownToHtml(const QString& markdown)
{
    // A space must follow the hashes, and closing hashes are dropped: "## Loops ##" gives a level
    // 2 heading "Loops", while "#1" stays paragraph text.
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.*?)\\s*#*\\s*$"));
    static const QRegularExpression bullet(QStringLiteral("^\\s*[-*+]\\s+(.*)$"));
    static const QRegularExpression numbered(QStringLiteral("^\\s*\\d+[.)]\\s+(.*)$"));
    QString html;
    QStringList paragraph;
    QString list; // "ul", "ol" or empty
    bool fence = false;
    // Paragraph lines are collected and joined with spaces before Inline runs, so emphasis or a
    // link may span a line break.
    auto closeParagraph = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + Inline(paragraph.join(QLatin1Char(' ')))
                + QStringLiteral("</p>\n");
        paragraph.clear();
    };
    auto closeList = [&] {
        if (!list.isEmpty())
            html += QStringLiteral("</%1>\n").arg(list);
        list.clear();
    };
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = QString(raw).remove(QLatin1Char('\r'));
        // Any text after the opening backticks is ignored. Lines inside the fence are escaped but
        // not passed to Inline, so their markers stay visible.
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            closeParagraph();
            closeList();
            html += fence ? QStringLiteral("</pre>\n") : QStringLiteral("<pre>");
            fence = !fence;
            continue;
        }
        if (fence) {
            html += line.toHtmlEscaped() + QLatin1Char('\n');
            continue;
        }
        // Escaping comes before Inline: HTML typed in the Markdown shows as text, while the tags
        // Inline adds stay real.
        const QString escaped = line.toHtmlEscaped();
        QRegularExpressionMatch m;
        if (line.trimmed().isEmpty()) {
            closeParagraph();
            closeList();
        } else if ((m = heading.match(escaped)).hasMatch()) {
            closeParagraph();
            closeList();
            const int level = int(m.capturedLength(1));
            // The heading text is filled in last, so a "%1" inside it is not taken for a
            // placeholder.
            html += QStringLiteral("<h%1>%2</h%1>\n").arg(level).arg(Inline(m.captured(2)));
        } else if ((m = bullet.match(escaped)).hasMatch()
                   || (m = numbered.match(escaped)).hasMatch()) {
            closeParagraph();
            const QString kind
                = bullet.match(escaped).hasMatch() ? QStringLiteral("ul") : QStringLiteral("ol");
            // Items of the same kind share one list; a change from bullets to numbers closes the
            // old list and opens a new one. Indentation is ignored, so nested items become flat.
            if (list != kind) {
                closeList();
                list = kind;
                html += QStringLiteral("<%1>\n").arg(kind);
            }
            html += QStringLiteral("<li>") + Inline(m.captured(1)) + QStringLiteral("</li>\n");
        } else {
            closeList();
            paragraph.append(escaped.trimmed());
        }
    }
    closeParagraph();
    closeList();
    // A fence left open runs to the end of the text and is closed here to keep the tags balanced.
    if (fence)
        html += QStringLiteral("</pre>\n");
    return html;
}

bool TextPage::Load(const QString& path, QString* error)
{
    *this = TextPage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read it: %1").arg(file.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) {
        html = MarkdownToHtml(text);
    } else {
        html = text;
        static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression titleTag(
            QStringLiteral("<title[^>]*>(.*?)</title>"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::DotMatchesEverythingOption);
        // Searched in the whole text, since the title stands outside the body that replaces html
        // below.
        const QRegularExpressionMatch t = titleTag.match(text);
        if (t.hasMatch())
            title = PlainText(t.captured(1));
        const QRegularExpressionMatch b = body.match(text);
        if (b.hasMatch())
            html = b.captured(1).trimmed();
        // Scripts never run in a text page; they are dropped rather than shown as text.
        static const QRegularExpression script(
            QStringLiteral("<script\\b.*?</script>"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::DotMatchesEverythingOption);
        html.remove(script);
    }
    if (title.isEmpty()) {
        static const QRegularExpression h(QStringLiteral("<h[1-6][^>]*>(.*?)</h[1-6]>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = h.match(html);
        if (m.hasMatch())
            title = PlainText(m.captured(1));
    }
    const QString plain = PlainText(html);
    const int words
        = int(plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
    // Rounds up: 200 words give 1 minute, 201 give 2, and an empty page still gives 1.
    minutes = qMax(1, (words + 199) / 200);
    return true;
}

QStringList TextPage::Pictures() const
{
    QStringList found;
    auto it = ImageSource.globalMatch(html);
    while (it.hasNext()) {
        const QString src = it.next().captured(3).trimmed();
        // A colon marks an address with a scheme, such as "https:" or "data:". A repeated source
        // is listed once.
        if (src.isEmpty() || src.startsWith(QLatin1Char('/')) || src.contains(QLatin1String(":"))
            || found.contains(src))
            continue;
        found.append(src);
    }
    return found;
}

// Copies the text between matches unchanged and swaps only the source itself, in one pass over the
// old html. The new source starts with "/", so Pictures no longer lists it.
void TextPage::ReplacePicture(const QString& from, const QString& name)
{
    QString out;
    qsizetype last = 0;
    auto it = ImageSource.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(3).trimmed() != from)
            continue;
        out += html.mid(last, m.capturedStart(3) - last) + QStringLiteral("/img/") + name;
        last = m.capturedEnd(3);
    }
    html = out + html.mid(last);
}
