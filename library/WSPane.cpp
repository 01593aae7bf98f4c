#include "WSPane.h"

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

    // Lets the platform's input method pick the writing direction from what is typed.
    QKeyEvent direction(QEvent::KeyPress, Qt::Key_Direction_R, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(searchEdit, &direction);
    searchEdit->setPlaceholderText(tr("Search"));
    connect(searchEdit, &QLineEdit::textChanged, this, [this] {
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
