#include "WSPane.h"

#include "model/LibraryText.h"
#include "player/WLoad.h"
#include "widgets/BButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

WSPane::WSPane(QWidget* parent)
    : WPane(parent)
{
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, [this] {
        Search(searchEdit->text().toLower());
        loader->hide();
        scroll->show();
    });

    loader = new WLoad(this, 50, 8, 22, QColor(QStringLiteral("#61D")));
    loader->setMaximumSize(16777215, 16777215);
    mainLayout->addWidget(loader, 1);
    loader->hide();

    searchBar = new QWidget(this);
    searchBar->setObjectName(QStringLiteral("search"));
    headerLayout->addWidget(searchBar);
    searchBar->hide();
    auto* barLayout = new QHBoxLayout(searchBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    searchEdit = new QLineEdit(searchBar);
    barLayout->addWidget(searchEdit);
    auto* close = new BButton(QStringLiteral("close"), tr("Close Search"), 18, 30);
    barLayout->addWidget(close);

    // The empty field runs right to left; what is typed reads in its own direction (below).
    QKeyEvent direction(QEvent::KeyPress, Qt::Key_Direction_R, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(searchEdit, &direction);
    searchEdit->setPlaceholderText(tr("Search"));
    connect(searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // "Python آموزش" typed in the Farsi interface reads left to right, as it was written.
        // The field's own text direction is set as the key above sets it (its widget direction
        // places the frame, not the text); it starts from its own side, as the note editor does.
        const bool ltr = !text.isEmpty() && LibraryText::DirectionOf(text) == Qt::LeftToRight;
        QKeyEvent own(QEvent::KeyPress, ltr ? Qt::Key_Direction_L : Qt::Key_Direction_R,
                      Qt::NoModifier, QString());
        QCoreApplication::sendEvent(searchEdit, &own);
        scroll->hide();
        loader->Show(0);
        delay.start(1500);
    });
    connect(close, &QPushButton::clicked, this, [this] {
        Search(QString());
        CloseSearch();
    });

    auto* open = new BButton(QStringLiteral("search"), tr("Search"), 18, 30);
    rowLayout->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        searchEdit->setFocus();
        searchBar->show();
        headerRow->hide();
    });
}

void WSPane::CloseSearch()
{
    searchEdit->clear();
    headerRow->show();
    searchBar->hide();
}
