// The keys of a side-panel row (a course, a segment header, a content), so that the panel is
// usable without a pointer: Enter or Return does what a left click does, Up and Down move
// the focus to the row above or below on the same page, Escape or Backspace press the page's
// back button. Every other key goes on to the window, so the playback keys (Space, Left,
// Right, the brackets) keep working while a row has the focus.
// Rows take the focus from Tab only, never from a click: a pointer user's keys stay the
// window's, as before.
#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace RowKeys {

// Makes `row` a focusable row of its page (Tab focus, found by the arrow keys).
void Setup(QWidget* row);

// Handles a key of a focused row and returns true when it was one of the row's keys.
bool Handle(QWidget* row, QKeyEvent* event, const std::function<void()>& activate);

// Gives the focus to the first visible row of `content` (once it is enabled) when the page change
// was asked by a row's key (opening a course, going back), so that the keyboard user lands on the
// new page; a pointer user's focus is left where it is.
void FocusFirst(QWidget* content);

// Draws the focus mark of a focused row: a frame along its edges.
void PaintMark(QWidget* row);

} // namespace RowKeys
