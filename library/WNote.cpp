/*
 * Builds a note's row and routes its input: events pass through RowPress first and keys through
 * RowKeys, and both end in Activate or Menu. Playing and editing are handed to the Shell found
 * from the widget, with only the note's values passed along. Deleting goes through a dialog, whose
 * button removes the note and then tells the Shell that the notes changed.
 */
#include "WNote.h"

#include "Notes.h"
#include "RowKeys.h"
#include "RowPress.h"
#include "SCourse.h"
#include "Shell.h"
#include "WAction.h"
#include "model/LibraryText.h"
#include "widgets/WDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

WNote::WNote(qint64 id, const QByteArray& mid, int time, const QString& text, QWidget* parent)
    : QFrame(parent)
    , id(id)
    , mid(mid)
    , time(time)
    , text(text)
{
    setCursor(Qt::PointingHandCursor);
    // Without the grab Qt sends no tap-and-hold events to event().
    grabGesture(Qt::TapAndHoldGesture);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 2, 0, 2);
    layout->setSpacing(6);
    const QChar mark = LibraryText::DirectionMark();
    auto* at = new QLabel(mark + Notes::Time(time), this);
    at->setObjectName(QStringLiteral("time"));
    layout->addWidget(at);
    const QString line = Notes::FirstLine(text);
    auto* first = new QLabel(mark + LibraryText::Isolated(LibraryText::Elide(line)), this);
    first->setObjectName(QStringLiteral("desc"));
    first->setTextFormat(Qt::PlainText); // the learner's text, never markup
    // The label may be cut, so the tip is made from the whole text and not from the first line.
    first->setToolTip(LibraryText::PlainTip(text));
    layout->addWidget(first, 1);
    RowKeys::Setup(this);
    setAccessibleName(tr("Note at %1: %2").arg(Notes::Time(time), line));
}

void WNote::Activate()
{
    if (Shell* shell = Shell::Of(this))
        shell->NoteOpen(mid, time);
}

QMenu* WNote::BuildMenu()
{
    auto* menu = new QMenu(this);
    const qint64 note = id;
    Shell* shell = Shell::Of(this);
    menu->addAction(new WAction(tr("Edit Note"), menu, [shell, note] {
        if (shell)
            shell->NoteEdit(note);
    }));
    // The menu is a child of the row, so this action does not outlive the row it captures.
    menu->addAction(new WAction(tr("Delete Note"), menu, [this] { Delete(); }));
    return menu;
}

void WNote::Menu(const QPoint& globalPosition)
{
    QMenu* menu = BuildMenu();
    menu->exec(globalPosition);
    menu->deleteLater();
}

void WNote::Delete()
{
    // The dialog outlives this row when the page is rebuilt meanwhile: it keeps values only.
    Shell* shell = Shell::Of(this);
    // Having the window as parent is what lets the dialog outlive the row; without a shell the row
    // itself is the parent.
    auto* dialog = new WDialog(shell ? window() : this);
    const qint64 note = id;
    dialog->Button(tr("Cancel"), nullptr);
    dialog->Button(tr("Delete Note"), [shell, note] {
        Notes::Remove(note); // a failure leaves the note on show
        if (shell)
            shell->NotesChanged();
    });
    dialog->Message(tr("Delete Note %1?").arg(Notes::Time(time)), true);
}

bool WNote::event(QEvent* event)
{
    bool result = false;
    // True means the event was dealt with, and result then holds the answer for Qt. Everything
    // else takes the frame's normal path, which also leads to the handlers below.
    if (RowPress::Handle(
            this, event, [this] { Activate(); }, [this](const QPoint& at) { Menu(at); }, &result))
        return result;
    return QFrame::event(event);
}

void WNote::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the release comes here, not to the lesson's row
}

void WNote::keyPressEvent(QKeyEvent* event)
{
    // The key brings no pointer position, so the menu opens at the middle of the row.
    if (event->key() == Qt::Key_Menu) {
        Menu(mapToGlobal(rect().center()));
        return;
    }
    if (!RowKeys::Handle(this, event, [this] { Activate(); }))
        QFrame::keyPressEvent(event);
}

void WNote::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // Painted after the frame so that the mark lies on top.
    RowKeys::PaintMark(this);
}
