// Small text helpers shared by the course library's rows and pages, the exam panel and the
// player's footer: formatting only, no widgets.
#pragma once

#include <QChar>
#include <QString>

class QFontMetrics;

namespace LibraryText {

// U+200E when the interface runs left to right, U+200F otherwise; put in front of names and
// descriptions so that mixed-script text keeps the interface's direction.
QChar DirectionMark();

// An HTML description with the direction mark put into its first line of text: after the
// opening tags of the blocks it starts with (a "<p>" from the server), or in front when it
// starts with text. A mark in front of a block would stand in a paragraph of its own: an
// empty line above the description, and a description whose own paragraph takes its
// direction from its first letters instead of the interface's.
QString Marked(QChar mark, const QString& html);

// Server HTML for a label without anything that would load a file: pictures, linked style
// sheets, background attributes and CSS url() references. A label cannot fetch from the web,
// so such a reference could only ever name a file on this computer.
QString WithoutFiles(const QString& html);

// A tooltip that shows a name as it is written: tooltips take text that starts with a tag as
// rich text, so the name is escaped inside a rich-text span ("The <div> element" stays so).
QString PlainTip(const QString& name);

// Elided at the right to 2300 units of the window's reference font (about 29 characters);
// unchanged until the window has given its font's metrics (which must outlive every call).
QString Elide(const QString& text);
void SetReferenceMetrics(const QFontMetrics* metrics);

// "h:mm:ss" with a leading "0:" or "0:0" dropped (45 s -> "0:45", 3723 s -> "1:02:03").
// Lengths of a day or more keep counting hours; negative lengths give an empty text.
QString Duration(int seconds);

// True when an HTML description has any visible character once markup and blanks are gone.
bool HasVisibleText(const QString& html);

} // namespace LibraryText
