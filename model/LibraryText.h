// Small text helpers shared by the course library's rows and pages, the exam panel and the
// player's footer: formatting only, no widgets.
#pragma once

#include <QChar>
#include <QString>
#include <Qt>

class QFontMetrics;

namespace LibraryText {

// U+200E when the interface runs left to right, U+200F otherwise; put in front of names and
// descriptions so that mixed-script text keeps the interface's direction.
QChar DirectionMark();

// Server HTML for a label without anything that would load a file: pictures, linked style
// sheets, background attributes and CSS url() references. A label cannot fetch from the web,
// so such a reference could only ever name a file on this computer.
QString WithoutFiles(const QString& html);

// Text from a course, the server or the learner reads in its own direction, decided by its
// first strong character (HTML's dir="auto"), whatever the interface's direction; it stays
// aligned to the interface's side, and what the interface puts around it (numbers, times)
// keeps its place.
// The direction of `text`'s first strong character; the interface's when it has none.
Qt::LayoutDirection DirectionOf(const QString& text);
// Plain text isolated in its own direction (U+2068 ... U+2069), for a label or a line that also
// holds the interface's own words or numbers. A plain label takes its direction from its text's
// first strong character, which an isolate does not give: such a label starts with the
// interface's DirectionMark().
QString Isolated(const QString& text);
// Server HTML in a block of its own direction (that of its first strong character outside
// markup), aligned to the side the page starts from (`page`: the interface's when Auto), for a
// rich-text label.
QString Directed(const QString& html, Qt::LayoutDirection page = Qt::LayoutDirectionAuto);
// `text` without the direction controls the two above add: for accessible names.
QString Bare(QString text);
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
