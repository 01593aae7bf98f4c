// The keys overlay (F1 or "?"): every key of what the window shows, in sections (the player,
// the side panel's page, a running exam), each a key and what it does. It covers its parent
// and follows its size; Escape, F1, "?" or a click anywhere close it, and the focus goes back
// to where it was. The list is a table, so screen readers read it row by row, key and action.
//
// Threads: main thread only.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QTableWidget;

class MKeys : public QFrame
{
    Q_OBJECT

public:
    struct Row
    {
        QString key; // as the learner reads it
        QString text; // what it does
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
    };

    explicit MKeys(QWidget* parent);

    // Fills the list, covers the parent and takes the focus (`direction`: the interface's).
    void Open(const QList<Section>& sections, Qt::LayoutDirection direction);
    void Close();
    // Whether a key press is one of the overlay's own (it opens and closes it).
    static bool IsOwnKey(int key);

    QLabel* title;
    QTableWidget* table;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> before; // the focus when it opened
};
