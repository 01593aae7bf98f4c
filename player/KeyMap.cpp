/*
 * Turns key presses into player actions and keeps two actions from being given the same key. A
 * table indexed by action holds the stored names and the defaults; Key() lays the learner's choice
 * over the default, and both Find() and Set() ask Key(), so matching and the conflict check see
 * the same bindings. Combinations are compared as ints that hold the key code and the modifier
 * bits together.
 */
#include "KeyMap.h"

#include "base/Configs.h"

#include <QKeyEvent>
#include <QThread>

namespace {

struct Entry
{
    // Choices are stored under this name: after a rename the learner's stored key is no longer
    // found.
    const char* name;
    int key; // the default: a Qt::Key, possibly with modifiers
};

// In the order of KeyMap::Action.
constexpr Entry Entries[KeyMap::Count] = {
    {"play", Qt::Key_Space},
    {"back", Qt::Key_Left},
    {"forward", Qt::Key_Right},
    {"volup", Qt::Key_Up},
    {"voldown", Qt::Key_Down},
    {"slower", Qt::Key_BracketLeft},
    {"faster", Qt::Key_BracketRight},
    {"rate1", Qt::Key_Backslash},
    {"full", Qt::Key_Return},
    {"repeat", Qt::Key_L},
    {"note", Qt::Key_N},
    {"noteprev", Qt::Key_Comma},
    {"notenext", Qt::Key_Period},
    {"chapprev", Qt::Key_PageUp},
    {"chapnext", Qt::Key_PageDown},
    {"transcript", Qt::Key_T},
    {"captions", Qt::Key_C},
};

// The keypad bit is left out, so masking with this drops it and a keypad digit matches like the
// ordinary one.
constexpr int Modifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The fixed keys, which no action may take.
bool IsFixed(int combination)
{
    // Modifiers are stripped first, so Ctrl+F1 is refused as F1 is.
    const int key = combination & ~Modifiers;
    // Find() turns Enter into Return, so a binding to Enter would never match.
    return key == Qt::Key_Escape || key == Qt::Key_F1 || key == Qt::Key_Question
        || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab
        || (key >= Qt::Key_Back && key <= Qt::Key_LaunchF) || key == Qt::Key_MediaTogglePlayPause
        || key == Qt::Key_MediaPause;
}

void MainThread()
{
    Q_ASSERT(!QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

QString KeyMap::Name(Action action)
{
    return QLatin1String(Entries[action].name);
}

QString KeyMap::Text(Action action)
{
    switch (action) {
    case PlayPause:
        return tr("Play or pause");
    case Back:
        return tr("10 seconds back");
    case Forward:
        return tr("10 seconds forward");
    case VolumeUp:
        return tr("Volume up");
    case VolumeDown:
        return tr("Volume down");
    case Slower:
        return tr("Speed 0.1x slower");
    case Faster:
        return tr("Speed 0.1x faster");
    case RateReset:
        return tr("Speed back to 1.0x");
    case FullScreen:
        return tr("Full screen on or off");
    case Repeat:
        return tr("A-B repeat: start, end, clear");
    case NoteAdd:
        return tr("Note at this moment");
    case NotePrevious:
        return tr("Previous note");
    case NoteNext:
        return tr("Next note");
    case ChapterPrevious:
        return tr("Previous chapter");
    case ChapterNext:
        return tr("Next chapter");
    case Transcript:
        return tr("Transcript on or off");
    case Captions:
        return tr("Captions: off, then each track");
    default:
        return QString();
    }
}

QKeySequence KeyMap::Default(Action action)
{
    return QKeySequence(Entries[action].key);
}

// The result is never empty: Find() takes its first combination without a check.
QKeySequence KeyMap::Key(Action action)
{
    MainThread();
    const auto chosen = CONFS->keys.constFind(Name(action));
    if (chosen == CONFS->keys.constEnd())
        return Default(action);
    const QKeySequence key = QKeySequence::fromString(*chosen, QKeySequence::PortableText);
    // A stored text that is no key (edited by hand: it parses as Qt::Key_unknown) leaves the
    // default.
    const int first = key.isEmpty() ? 0 : key[0];
    if (first == 0 || (first & ~Modifiers) == Qt::Key_unknown)
        return Default(action);
    return QKeySequence(first);
}

KeyMap::Action KeyMap::Find(const QKeyEvent* event)
{
    MainThread();
    int key = event->key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return; // the keypad's
    if (key == 0 || key == Qt::Key_unknown)
        return None;
    // Shift is dropped only for printed symbols; letters, digits and spaces keep it, so Shift+N
    // can be bound apart from N.
    int held = int(event->modifiers()) & Modifiers;
    const QString text = event->text();
    if ((held & Qt::ShiftModifier) && !text.isEmpty() && text.at(0).isPrint()
        && !text.at(0).isLetterOrNumber() && !text.at(0).isSpace())
        held &= ~Qt::ShiftModifier;
    // An exact match wins wherever it stands in the table; the bare key is only remembered. With
    // Back on Left and Forward on Shift+Left, Shift+Left first notes Back, then returns Forward,
    // while Ctrl+Left ends as Back.
    Action plain = None;
    for (int i = 0; i < Count; ++i) {
        const int bound = Key(Action(i))[0];
        if (bound == (key | held))
            return Action(i);
        if (bound == key)
            plain = Action(i);
    }
    return plain;
}

QList<KeyMap::Fixed> KeyMap::FixedKeys()
{
    return {
        {QKeySequence(Qt::Key_Escape), tr("Leave full screen; else clear the A-B repeat")},
        {QKeySequence(Qt::Key_MediaPlay), tr("Play or pause")},
        {QKeySequence(Qt::Key_F1), tr("This list of keys")},
        {QKeySequence(Qt::Key_Question), tr("This list of keys")},
    };
}

// `refusal` must not be null: it is written on every path, and emptied on success.
bool KeyMap::Set(Action action, const QKeySequence& key, QString* refusal)
{
    MainThread();
    Q_ASSERT(action > None && action < Count);
    if (key.isEmpty()) {
        *refusal = tr("Press a key for %1.").arg(Text(action));
        return false;
    }
    const QKeySequence one(key[0]);
    if (IsFixed(one[0])) {
        *refusal = tr("%1 is a fixed key of the player and cannot be given to %2.")
                       .arg(Shown(one), Text(action));
        return false;
    }
    // The action itself is skipped, so giving it the key it already has succeeds. Whole
    // combinations are compared: N and Ctrl+N may belong to two actions. Defaults still in force
    // count as taken too.
    for (int i = 0; i < Count; ++i) {
        if (i != action && Key(Action(i)) == one) {
            *refusal = tr("%1 is already the key of \"%2\". Give that action another key first.")
                           .arg(Shown(one), Text(Action(i)));
            return false;
        }
    }
    // Key() parses the same portable format, which does not change with the interface's language.
    if (!CONFS->SetKey(Name(action), one.toString(QKeySequence::PortableText))) {
        *refusal = tr("The key could not be stored.");
        return false;
    }
    refusal->clear();
    return true;
}

bool KeyMap::Reset()
{
    MainThread();
    return CONFS->ResetKeys();
}

// For display only: native text varies with platform and translation, so it must not be stored.
QString KeyMap::Shown(const QKeySequence& key)
{
    return key.toString(QKeySequence::NativeText);
}
