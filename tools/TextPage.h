// A text page of `quillon course make`: a Markdown or HTML file turned into the HTML fragment
// of a "txt" item, with the pictures it refers to. The Markdown read is the common part
// (headings, paragraphs, lists, code blocks, emphasis, code, links and pictures); other HTML is
// passed through as the player's rich text shows it.
//
// A plain value; no threads.
#pragma once

#include <QString>
#include <QStringList>

class TextPage
{
public:
    // Reads a ".md"/".markdown" or ".html"/".htm" file. On failure returns false with *error.
    bool Load(const QString& path, QString* error);

    // Markdown to an HTML fragment (exposed for its own sake: the page's text is built by Load).
    static QString MarkdownToHtml(const QString& markdown);

    // Local picture references (src values that are neither addresses nor absolute paths),
    // in order of first appearance.
    QStringList Pictures() const;
    // Points every <img> whose src is `from` at the course picture `name` ("/img/NAME").
    void ReplacePicture(const QString& from, const QString& name);

    QString title; // the first heading (or the HTML title); empty when there is none
    QString html; // the page's HTML fragment
    int minutes = 1; // reading time at 200 words a minute, at least 1
};
