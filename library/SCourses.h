// The courses list: the side panel's home page, one row per course of the library, most
// recently opened first.
#pragma once

#include "WSPane.h"

class BButton;
class Shell;

class SCourses : public WSPane
{
    Q_OBJECT

public:
    explicit SCourses(Shell* shell, QWidget* parent = nullptr);

    // Rebuilds the rows from the library; false when the query failed (its dialog is open).
    bool Fill();

    void Search(const QString& text) override;

    Shell* shell;
    BButton* downloadButton; // opens the download list (connected by the side panel)
    BButton* settingButton; // opens the settings page (connected by the side panel)
};
