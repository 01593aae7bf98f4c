// The note editor over the player area: a heading (the note's time and lesson), a short text,
// Save and Cancel. It places itself in the middle of its parent and follows its size. The
// window opens it and says what a save does and what happens when it closes (playback
// resumes); both run once, from the event loop of the main thread.
#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class MNote : public QFrame
{
    Q_OBJECT

public:
    explicit MNote(QWidget* area);

    // Opens the editor with a text; `save` gets the text when Save is pressed (Ctrl+Return)
    // and says whether it was stored, `closed` runs after either button (Escape cancels). An
    // editor already open is closed first, as Cancel closes it. `selected`: the text is
    // selected, so that typing replaces it (else the cursor goes to its end).
    void Open(const QString& heading, const QString& text,
              const std::function<bool(const QString&)>& save, const std::function<void()>& closed,
              bool selected = false);
    // Closes the editor, saving its text when `saved`: false when that save failed.
    bool Close(bool saved);

    QLabel* heading;
    QPlainTextEdit* editor;
    QPushButton* saveButton;
    QPushButton* cancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Place();
    std::function<bool(const QString&)> onSave;
    std::function<void()> onClosed;
};
