// The settings page: every stored setting of the configuration record, in seven groups. Each
// control shows the record's value when the page is built and, when the user changes it,
// assigns the field and stores its key. The language asks for a restart, the download window
// drives the download list's scheduler at once, and the database reset asks first.
//
// The page is built once at start-up, after the download list; building it starts the
// scheduler with the stored window. Controls carry their configuration key as object name.
//
// Threads: main thread only.
#pragma once

#include "library/WPane.h"

#include <QList>
#include <functional>

class QComboBox;
class QFormLayout;
class QKeySequenceEdit;
class QLabel;
class SDownloads;

class SSettings : public WPane
{
    Q_OBJECT

public:
    explicit SSettings(SDownloads* downloads, QWidget* parent = nullptr);

    int from = -1; // the chosen start hour of the download window, -1 while it is off
    SDownloads* downloads;

signals:
    // The caption style changed (size, background, colour): a playing lesson shows it at once.
    void CaptionsChanged();
    // "Even out loudness" changed: a playing lesson takes it at once.
    void LevelChanged();

protected:
    // Tab and Backtab leave a key editor (which would record them) for the next control.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitGeneral();
    void InitDownload();
    void InitNetwork();
    void InitVideo();
    void InitAudio();
    void InitCaptions();
    // The player's keys (KeyMap): an edit per action, a refusal's message, back to defaults.
    void InitKeys();
    void InitActions();

    // A section heading; the first has no top margin.
    void Section(const QString& text, bool first = false);
    // A full-width check box showing value; a click assigns the field and stores key.
    void Check(const QString& text, const QString& key, bool value,
               const std::function<void(bool)>& assign);
    // A combo box with the common look (expanding, left to right).
    QComboBox* Combo(const QString& key, const QStringList& items);

    void Language(const QString& language);
    void StartHour(const QString& text);
    // The off steps: the download list shows its notice and stops.
    void WindowOff();
    void EndHour(const QString& text);
    void ResetDatabase();

    QFormLayout* form;
    QComboBox* tillBox = nullptr;
    QList<QKeySequenceEdit*> keyEdits; // in the order of KeyMap::Action
    QLabel* keyMessage = nullptr; // why the last key was refused; hidden when none was
};
