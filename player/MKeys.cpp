/*
 * Covers the parent with a read-only table of keys and closes on its own keys or a mouse press.
 * Open rebuilds the rows, remembers which widget had the focus and moves it to the table; Close
 * hides the overlay and gives the focus back. Input arrives by two ways, the event filter on the
 * table and the overlay's own handlers, and both end in Close. The same filter watches the parent
 * to keep the overlay at its size.
 */
#include "MKeys.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

MKeys::MKeys(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("keys"));
    setAccessibleName(tr("Keys"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#keys { background: #1e1e1e; }"
                                 "#keys QLabel { color: white; font-size: 18px; }"
                                 "#keys QTableWidget { background: transparent; color: white;"
                                 " border: none; font-size: 14px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    title = new QLabel(tr("Keys"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    table = new QTableWidget(0, 2, this);
    table->setAccessibleName(tr("Keys"));
    table->setHorizontalHeaderLabels({tr("Key"), tr("Action")});
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the table and mouse presses to its viewport, so both need the filter.
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    layout->addWidget(table);
    // A parent is required: its resize events drive the overlay's size, and Open reads its
    // rectangle.
    parent->installEventFilter(this);
    hide();
}

void MKeys::Open(const QList<Section>& sections, Qt::LayoutDirection direction)
{
    setLayoutDirection(direction);
    table->clearContents();
    // Open can run many times, so the rows of the last call go first.
    table->setRowCount(0);
    for (const Section& section : sections) {
        if (section.rows.isEmpty())
            continue;
        const int head = table->rowCount();
        table->insertRow(head);
        auto* heading = new QTableWidgetItem(section.title);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        // Enabled but not selectable: a heading can be the current cell without being marked as a
        // selected row.
        heading->setFlags(Qt::ItemIsEnabled);
        table->setItem(head, 0, heading);
        // The heading spans both columns. Sections of 2 and 3 rows put their headings at table
        // rows 0 and 3.
        table->setSpan(head, 0, 1, 2);
        for (const Row& row : section.rows) {
            const int at = table->rowCount();
            table->insertRow(at);
            auto* key = new QTableWidgetItem(row.key);
            // Key names read left to right ("Ctrl+K") in both interfaces.
            key->setData(Qt::AccessibleTextRole, row.key);
            table->setItem(at, 0, key);
            table->setItem(at, 1, new QTableWidgetItem(row.text));
        }
    }
    setGeometry(parentWidget()->rect());
    // If the overlay is already open the focus may be in its own table; storing that would make
    // Close hand the focus to a hidden widget.
    if (!isVisible())
        before = QApplication::focusWidget();
    show();
    raise();
    table->setFocus(Qt::OtherFocusReason);
    table->setCurrentCell(0, 0);
}

void MKeys::Close()
{
    hide();
    // The pointer is null when nothing had the focus or that widget was deleted in the meantime;
    // the parent then takes the focus.
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    else
        parentWidget()->setFocus(Qt::OtherFocusReason);
    before = nullptr;
}

bool MKeys::IsOwnKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_F1 || key == Qt::Key_Question;
}

bool MKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize && isVisible())
            setGeometry(parentWidget()->rect());
        // The parent's events are only observed, so they go on to the parent.
        return false;
    }
    if (event->type() == QEvent::KeyPress && IsOwnKey(static_cast<QKeyEvent*>(event)->key())) {
        Close();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        Close();
        return true;
    }
    // Other keys reach the table, so the arrow keys still move through the rows.
    return false;
}

void MKeys::keyPressEvent(QKeyEvent* event)
{
    if (IsOwnKey(event->key()))
        Close();
    // Every other key stays here: the player's keys wait until the list is closed.
    event->accept();
}

void MKeys::mousePressEvent(QMouseEvent* event)
{
    Close();
    event->accept();
}
