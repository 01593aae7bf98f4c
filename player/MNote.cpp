/*
 * Edits a short text in a frame over the parent and reports the outcome through two callbacks.
 * Open stores the callbacks, fills the text field and gives it the focus. The buttons, Escape and
 * Ctrl+Return all end in Close, which hides the frame, runs the save callback if asked to, and
 * then the closing one. An event filter follows the parent's size and catches Ctrl+Return in the
 * text field.
 */
#include "MNote.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

MNote::MNote(QWidget* area)
    : QFrame(area)
{
    setObjectName(QStringLiteral("note"));
    setStyleSheet(QStringLiteral(
        "MNote {background: rgba(20, 20, 20, 0.94); border: 1px solid #555; border-radius: 4px} "
        "QPlainTextEdit {background: #FFF; color: #000; font-size: 14px} "
        "QPushButton {padding: 3px 14px 5px; background: #DDD; color: #000; border: none} "
        "QPushButton:focus {background: #fe8d00; color: #FFF}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    heading = new QLabel(this);
    heading->setTextFormat(Qt::PlainText); // the lesson's name is text, never markup
    layout->addWidget(heading);
    editor = new QPlainTextEdit(this);
    editor->setAccessibleName(tr("Note"));
    // Tab moves on to the buttons instead of typing a tab into the note.
    editor->setTabChangesFocus(true);
    editor->installEventFilter(this); // Ctrl+Return saves
    layout->addWidget(editor, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton = new QPushButton(tr("Cancel"), this);
    saveButton = new QPushButton(tr("Save Note"), this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, [this] { Close(true); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { Close(false); });
    area->installEventFilter(this);
    hide();
}

void MNote::Open(const QString& title, const QString& text,
                 const std::function<bool(const QString&)>& save,
                 const std::function<void()>& closed, bool selected)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Closed before the members below are replaced, so the earlier note's own closing callback
    // still runs.
    if (isVisible())
        Close(false);
    onSave = save;
    onClosed = closed;
    heading->setText(title);
    editor->setPlainText(text);
    if (selected)
        editor->selectAll();
    else
        editor->moveCursor(QTextCursor::End);
    Place();
    show();
    raise();
    editor->setFocus(Qt::OtherFocusReason);
}

bool MNote::Close(bool saved)
{
    // Once the editor is hidden, a further call runs nothing and returns true, so the callbacks
    // run once per opening.
    if (!isVisible())
        return true;
    hide();
    // Taken first: what they run may open the editor again.
    const auto save = std::move(onSave);
    const auto closed = std::move(onClosed);
    // A moved-from std::function has an unspecified content, so both members are emptied
    // explicitly.
    onSave = nullptr;
    onClosed = nullptr;
    // False comes only from a save callback that reports failure; a cancel or an absent callback
    // counts as success. The closing callback runs in either case.
    const bool stored = !saved || !save || save(editor->toPlainText());
    if (closed)
        closed();
    return stored;
}

void MNote::Place()
{
    const QWidget* area = parentWidget();
    // An area of 1000 by 600 gives 460 by 240 at (270, 180). An area of 300 by 180 gives 260 by
    // 150 at (20, 15), where the minimum height applies.
    const int width = qMax(200, qMin(460, area->width() - 40));
    const int height = qMax(150, qMin(240, area->height() - 40));
    setGeometry((area->width() - width) / 2, (area->height() - height) / 2, width, height);
}

bool MNote::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden editor need not follow the parent, since Open places it again.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        Place();
    if (watched == editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier)) {
            Close(true);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void MNote::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Close(false);
        return;
    }
    // The filter covers only the text field; this handles the same keys when they reach the frame
    // from another child, such as a button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ControlModifier)) {
        Close(true);
        return;
    }
    // Every other key stays here: the player's keys do not act behind an open editor.
    event->accept();
}

void MNote::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // a press on the editor's frame does not drag the window
}
