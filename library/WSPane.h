// A side-panel page with a search bar: typing hides the body behind a busy ring, and the
// search runs 1.5 seconds after the last change.
#pragma once

#include "WPane.h"

#include <QTimer>

class QLineEdit;
class WLoad;

class WSPane : public WPane
{
    Q_OBJECT

public:
    explicit WSPane(QWidget* parent = nullptr);

    // Shows or hides the page's rows for a lower-case text; the empty text shows all.
    virtual void Search(const QString& text) = 0;

    // Empties the box and gives the header back its title row.
    void CloseSearch();

    QWidget* searchBar;
    QLineEdit* searchEdit;
    WLoad* loader;
    QTimer delay;
};
