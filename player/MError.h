// The error panel over the player area: turns an error triple (code, sub-code, text) into a
// translated message with an icon, a button to the matching section of the online help and
// the actions that can recover (retry, download the lesson again, go to the required exam).
// This file holds the one table of error codes of the whole program.
//
// The panel never hides the other layers: callers call WMain::HideAll first.
#pragma once

#include "MPanel.h"

#include <QPixmap>

class QLabel;
class QPushButton;

class MError : public MPanel
{
    Q_OBJECT

public:
    explicit MError(QWidget* parent);

    // Words an error triple; code 0 hides the panel.
    void Show(int code, int sub, const QString& text);
    // The general form. Flag bits: 4 Retry, 8 Redownload, 16 Go to Exam.
    void Show(const QString& message, const QString& anchor, int flags, const QString& helpLabel);
    // A newer version of the program is needed or available: a link to its download.
    void ShowUp(const QString& message);
    // Opens the online help at the current anchor.
    void Link();

    QWidget* foot;
    QLabel* message;
    QLabel* icon;
    QPushButton* retry;
    QPushButton* redownload;
    QPushButton* exam;
    QPushButton* help;
    QString anchor;
    QPixmap errorIcon;
    QPixmap warningIcon;

private:
    // Rows that set the panel directly: no help button, anchor kept.
    void Direct(const QString& text, Qt::TextFormat format, bool withFoot, int flags);
};
