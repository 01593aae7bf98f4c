// One note under its lesson on the course page: its time and first line. A click (or Enter)
// plays the lesson from the note's time; a right click, a long press or the menu key offers
// Edit and Delete. The row is rebuilt with the page: it keeps the note's values, never a
// pointer to the lesson.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QString>

class QMenu;

class WNote : public QFrame
{
    Q_OBJECT

public:
    WNote(qint64 id, const QByteArray& mid, int time, const QString& text, QWidget* parent);

    // What a click does: the lesson from the note's time.
    void Activate();
    // The menu's entries, Edit Note and Delete Note (the caller runs or deletes it).
    QMenu* BuildMenu();
    void Menu(const QPoint& globalPosition);
    // Asks before the note is deleted (the dialog opens at once).
    void Delete();

    qint64 id;
    QByteArray mid;
    int time;
    QString text;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
