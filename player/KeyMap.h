// The player's keys: which key does what while the window has the keyboard. One map, read by
// the window's key handling, listed by the keys overlay and edited on the settings page.
//
// Each action has one key the learner may change; the choices live in the configuration record
// (Configs::keys, rows "key:" + the action's name), an action without one has its default. A
// few keys are fixed and never offered: Escape (leaves full screen, closes what is open), F1
// and "?" (the keys overlay) and the media keys (the desktop's media controls own them).
//
// Matching: a key bound without modifiers answers whatever modifiers are held (Shift+Left
// still steps back), one bound with modifiers only with them. Shift that only types a symbol
// ("?" on most layouts) is not counted, as QKeySequenceEdit does not count it. The keypad's
// Enter is Return.
//
// Thread rule: main thread only (the configuration record's rule).
#pragma once

#include <QCoreApplication>
#include <QKeySequence>
#include <QList>
#include <QString>

class QKeyEvent;

class KeyMap
{
    Q_DECLARE_TR_FUNCTIONS(KeyMap)

public:
    enum Action {
        None = -1,
        PlayPause,
        Back,
        Forward,
        VolumeUp,
        VolumeDown,
        Slower,
        Faster,
        RateReset,
        FullScreen,
        Repeat,
        NoteAdd,
        NotePrevious,
        NoteNext,
        ChapterPrevious,
        ChapterNext,
        Transcript,
        Captions,
        Count
    };

    // The action's name in the configuration record ("play", "notenext").
    static QString Name(Action action);
    // What the action does, translated, for the overlay and the settings page.
    static QString Text(Action action);
    static QKeySequence Default(Action action);
    // The key the action has now: the learner's choice, else the default.
    static QKeySequence Key(Action action);
    // The action a key press asks for; None when the key is not one of the changeable keys.
    static Action Find(const QKeyEvent* event);

    // The fixed keys with what they do, in the order the overlay lists them.
    struct Fixed
    {
        QKeySequence key;
        QString text;
    };
    static QList<Fixed> FixedKeys();

    // Gives `action` the key (only its first combination counts). Refused, with a message
    // naming who has it, when the key is empty, fixed or another action's; false with a
    // message too when it could not be stored.
    static bool Set(Action action, const QKeySequence& key, QString* refusal);
    // Every action back to its default key (the stored choices dropped).
    static bool Reset();

    // A key as the learner reads it ("Page Down", "Ctrl+K").
    static QString Shown(const QKeySequence& key);
};
