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
class WPane;

namespace RowKeys {

// Makes `row` a focusable row of its page (Tab focus, found by the arrow keys).
void Setup(QWidget* row);

// Handles a key of a focused row and returns true when it was one of the row's keys.
bool Handle(QWidget* row, QKeyEvent* event, const std::function<void()>& activate);

// Gives the focus to the first visible row of `content` (once it is enabled) when the page change
// was asked by a row's key (opening a course, going back), so that the keyboard user lands on the
// new page; a pointer user's focus is left where it is.
void FocusFirst(QWidget* content);

// Gives the focus to `target` when the key of a row opened it (an exam's Start button shown by
// Enter on the exam's row); returns whether it did. A pointer user's focus is left alone.
bool TakeFocus(QWidget* target);

// Puts the focus on a page the keyboard opened (a header button pressed with Space or Enter):
// its first row, or else its first control, or else its back button.
void Enter(WPane* page);

// Moves the focus off `row` to the row below it, or above it at the end, or to the page's back
// button when it is the only row, before the row goes.
void Leave(QWidget* row);

// The keys of a page of form controls (the settings): Up and Down move to the control above
// or below, except in a box or slider, whose arrows change its value. Installed on the
// controls inside `pane`'s body once the page is built.
void Form(WPane* pane);

// Presses the page's back button for a key (Escape or Backspace), so that the page opened next
// takes the keyboard's focus on its first row; false when the page has no back button on show.
bool Back(WPane* pane);

// Draws the focus mark of a focused row: a frame along its edges.
void PaintMark(QWidget* row);

} // namespace RowKeys
