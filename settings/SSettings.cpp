/*
 * Builds the settings pane as one long form, a section at a time, in the order of the Init calls.
 * A control takes its starting value from CONFS or KeyMap, and a change by the user goes back
 * there, into the running program's field as well as the stored record. Most handlers are
 * connected after the starting value is set, so that opening the pane stores nothing; the night
 * download's start hour is deliberately the other way round. Its handlers also steer the downloads
 * page, and the loudness and caption controls emit signals for a lesson that is playing.
 */
#include "SSettings.h"

#include "base/Configs.h"
#include "base/Globals.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "library/RowKeys.h"
#include "player/KeyMap.h"
#include "player/WSlider.h"
#include "widgets/BButton.h"
#include "widgets/MVideo.h"
#include "widgets/WDialog.h"

#include <QAudioDeviceInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QUrl>

namespace {
// Not translated: it is an entry of the hour boxes, and StartHour recognises it by comparing the
// text.
const QString Off = QStringLiteral("Off");
}

// `page` is kept and used by the night download's handlers, already during construction, so it
// must be ready to use by then.
SSettings::SSettings(SDownloads* page, QWidget* parent)
    : WPane(parent)
    , downloads(page)
{
    title->setText(tr("Settings"));
    auto* help = new BButton(QStringLiteral("help"), tr("Settings Help"), 18, 30);
    connect(help, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(Web(QStringLiteral("/player/help/setting")))); });
    rowLayout->addWidget(help);

    // Must exist before the Init calls, which add their rows to it.
    form = new QFormLayout(content);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(15, 15, 15, 15);
    form->setHorizontalSpacing(15);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft);

    InitGeneral();
    InitDownload();
    InitNetwork();
    InitVideo();
    InitAudio();
    InitCaptions();
    InitKeys();
    InitActions();
    // Called after the last section, when all the rows are there.
    RowKeys::Form(this);
}

// Adds a heading across both columns; all but the first get 15 pixels of space above.
void SSettings::Section(const QString& text, bool first)
{
    auto* label = new QLabel(text, content);
    label->setObjectName(QStringLiteral("sect"));
    label->setContentsMargins(0, first ? 0 : 15, 0, 5);
    // The rule underneath is a frame, and a framed label indents its text by half an "x":
    // the heading would stand in from the rows' labels.
    label->setIndent(0);
    form->addRow(label);
}

// Adds a box for a yes/no setting. `key` names both the record and the widget, and `assign` puts
// the value into the field that the running program reads.
void SSettings::Check(const QString& text, const QString& key, bool value,
                      const std::function<void(bool)>& assign)
{
    auto* box = new QCheckBox(text, content);
    box->setObjectName(key);
    box->setChecked(value);
    // `clicked` comes from the user's action and not from setChecked, so showing a value never
    // stores it. `assign` runs before the record is written.
    connect(box, &QCheckBox::clicked, this, [key, assign](bool checked) {
        assign(checked);
        CONFS->Update(key, checked ? 1 : 0);
    });
    form->addRow(box);
}

// Makes the box but neither adds its row nor connects it: the caller first sets the value and then
// connects, or the starting value would count as a change.
QComboBox* SSettings::Combo(const QString& key, const QStringList& items)
{
    auto* box = new QComboBox(content);
    box->setObjectName(key);
    box->addItems(items);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The entries are mostly numbers and technical names, so the box keeps this direction in a
    // Farsi interface too.
    box->setLayoutDirection(Qt::LeftToRight);
    return box;
}

void SSettings::InitGeneral()
{
    Section(tr("General Settings"), true);
    // The names are the stored values themselves and so are not translated.
    QComboBox* language
        = Combo(QStringLiteral("plang"), QStringLiteral("English&Farsi").split(QLatin1Char('&')));
    language->setCurrentText(CONFS->plang);
    // Connected after the value is set; otherwise a stored Farsi would bring up the restart
    // question each time the pane is built.
    connect(language, &QComboBox::currentTextChanged, this, &SSettings::Language);
    form->addRow(tr("Language"), language);
    Check(tr("Continue Playback"), QStringLiteral("pcont"), CONFS->pcont,
          [](bool on) { CONFS->pcont = on; });
    Check(tr("Pause on Focus Lost"), QStringLiteral("ppause"), CONFS->ppause,
          [](bool on) { CONFS->ppause = on; });
}

// The start box offers Off and the hours 0 to 23. The end box depends on the start, so it begins
// disabled with Off alone and is filled by StartHour.
void SSettings::InitDownload()
{
    Section(tr("Night Download"));
    QStringList hours {Off};
    for (int hour = 0; hour <= 23; ++hour)
        hours.append(QString::number(hour));
    QComboBox* fromBox = Combo(QStringLiteral("dlfrom"), hours);
    tillBox = Combo(QStringLiteral("dltill"), {Off});
    tillBox->setEnabled(false);
    form->addRow(tr("From"), fromBox);
    form->addRow(tr("Till"), tillBox);
    auto* warning
        = new QLabel(QLatin1String("<div>") + tr("Dl Warn.") + QLatin1String("</div>"), content);
    warning->setWordWrap(true);
    form->addRow(warning);

    // Connected before its value is set, so that setting it from the record starts the
    // scheduler with the stored window.
    connect(fromBox, &QComboBox::currentTextChanged, this, &SSettings::StartHour);
    connect(tillBox, &QComboBox::currentTextChanged, this, &SSettings::EndHour);
    // Off is entry 0, so hour 22 is entry 23. Any other stored value leaves the box on Off, where
    // it already stands; no signal comes from that, so WindowOff is called directly.
    if (CONFS->dlfrom >= 0 && CONFS->dlfrom <= 23)
        fromBox->setCurrentIndex(CONFS->dlfrom + 1);
    else
        WindowOff();
}

// Stores the start hour, offers the end hours that can follow it and hands the window to the
// downloads page. It also runs while the pane is built, with the stored hour.
void SSettings::StartHour(const QString& text)
{
    const bool off = text == Off;
    // -1 in the record means no window; InitDownload reads it back as Off.
    CONFS->dlfrom = off ? -1 : text.toInt();
    CONFS->Update(QStringLiteral("dlfrom"), CONFS->dlfrom);
    tillBox->setEnabled(!off);
    if (off) {
        WindowOff();
        return;
    }
    const int start = text.toInt();
    // Clearing and refilling the box changes its text several times, and each change would reach
    // EndHour and store an end hour nobody picked.
    const QSignalBlocker blocker(tillBox);
    tillBox->clear();
    // The window ends on the same day: a start of 22 offers 23 and 24, a start of 23 just 24.
    for (int hour = start + 1; hour <= 24; ++hour)
        tillBox->addItem(QString::number(hour));
    // A stored end hour past midnight (never offered) is taken as midnight.
    const int end = qBound(start + 1, CONFS->dltill, 24);
    // The end is kept if it still fits and moved to the nearest offered hour if not. With a start
    // of 22 the range is 23 to 24, so a stored 23 stays, 30 becomes 24 and 6 becomes 23.
    CONFS->DlTill(end);
    tillBox->setCurrentText(QString::number(end));
    // EndHour needs this as the other half of the window when the end alone is changed.
    from = start;
    // Called here because the blocked end box doesn't bring EndHour to do it.
    downloads->Set(start, end);
}

// Puts the downloads page into its state without a window: the note instead of the pause button,
// no start hour, timer and worker stopped. The record isn't touched; StartHour has written it
// before it calls this.
void SSettings::WindowOff()
{
    from = -1;
    downloads->offLabel->show();
    downloads->pauseButton->hide();
    downloads->from = -1;
    downloads->inWindow = false;
    downloads->timer.stop();
    downloads->worker->Stop(false);
}

// Runs when the user picks an end hour. The box is enabled only while a start hour is set, so
// `from` is a real hour here.
void SSettings::EndHour(const QString& text)
{
    const int end = text.toInt();
    CONFS->DlTill(end);
    downloads->Set(from, end);
}

// The buffer size is shown at once while the slider moves, but stored when the movement is over.
void SSettings::InitNetwork()
{
    Section(tr("Network Settings"));
    auto* label = new QLabel(content);
    label->setFixedWidth(70);
    // A stored value outside the slider's range is brought into it: 0 shows as 1 and 500 as 99.
    auto* slider = new WSlider(1, 99, qBound(1, CONFS->pcache.load(), 99), content);
    slider->setObjectName(QStringLiteral("pcache"));
    slider->setOrientation(Qt::Horizontal);
    slider->setLayoutDirection(Qt::LeftToRight);
    auto text = [label](int value) {
        label->setText(tr("Buffer") + QLatin1Char(' ') + QString::number(value)
                       + QLatin1String("MB"));
    };
    // Called once by hand, since the signal is connected after the slider has its value.
    text(slider->value());
    connect(slider, &QSlider::valueChanged, this, text);
    auto store = [slider] {
        CONFS->pcache = slider->value();
        CONFS->Update(QStringLiteral("pcache"), slider->value());
    };
    // A drag passes through many values; this stores the one it ends on.
    connect(slider, &QSlider::sliderReleased, this, store);
    // The keyboard's arrows change it without a drag: stored at once.
    slider->setFocusPolicy(Qt::StrongFocus);
    // A second handler beside the label's. While the handle is held down it leaves storing to the
    // release, so a drag doesn't write the record at every step.
    connect(slider, &QSlider::valueChanged, this, [slider, store] {
        if (!slider->isSliderDown())
            store();
    });
    slider->setAccessibleName(tr("Buffer")); // its value is the slider's
    form->addRow(label, slider);
    Check(tr("Download Low Complexity File"), QStringLiteral("vlow"), CONFS->vlow,
          [](bool on) { CONFS->vlow = on; });
}

void SSettings::InitVideo()
{
    Section(tr("Video Settings"));
    // Started with the software surface, the player has no OpenGL loaded (it costs memory and
    // start-up time): the OpenGL surface then applies from the next start, which is said.
    auto* restart = new QLabel(tr("Applies when the player starts again."), content);
    restart->setObjectName(QStringLiteral("vgpunote"));
    restart->setWordWrap(true);
    // The note shows when the setting is on and OpenGL isn't loaded in this run. It is used for
    // the stored value as well as for each click.
    const auto note = [restart](bool on) { restart->setVisible(on && !MVideo::OpenGLAvailable()); };
    Check(tr("Render Video Using GPU"), QStringLiteral("vgpu"), CONFS->vgpu, [note](bool on) {
        CONFS->vgpu = on;
        note(on);
    });
    form->addRow(restart);
    note(CONFS->vgpu);
    // Radio buttons with the same parent exclude each other, so the group is what makes these
    // three one choice.
    auto* group = new QGroupBox(content);
    group->setObjectName(QStringLiteral("vquality"));
    group->setFlat(true);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(25);
    const QStringList names {tr("High"), tr("Medium"), tr("Low")};
    // The stored quality counts from 1, the list of names from 0: 1 is High and 3 is Low. A stored
    // value outside 1 to 3 leaves all three unchecked.
    for (int quality = 1; quality <= 3; ++quality) {
        auto* button = new QRadioButton(names[quality - 1], group);
        button->setChecked(CONFS->vquality == quality);
        connect(button, &QRadioButton::clicked, this, [quality](bool checked) {
            if (checked)
                CONFS->Quality(quality);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    form->addRow(tr("Quality"), group);
}

// Device and sample type are stored as the text of their entry, the rate as a number, the switches
// as 1 or 0.
void SSettings::InitAudio()
{
    Section(tr("Audio Settings"));
    // This entry's text goes into the record like a device name, so it stays the same in each
    // language.
    QStringList devices {QStringLiteral("Default Output Device")};
    for (const QAudioDeviceInfo& device : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
        // Qt can list a device once for each audio backend, its realm; keeping to one realm avoids
        // the same name twice.
        if (device.realm() == QLatin1String("default"))
            devices.append(device.deviceName());
    }
    QComboBox* device = Combo(QStringLiteral("adevice"), devices);
    // Long device names would otherwise set the box's width and stretch the pane.
    device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A device that is gone leaves the box on its first entry; the record keeps the name
    // until the user picks another.
    device->setCurrentText(CONFS->adevice);
    connect(device, &QComboBox::currentTextChanged, this, [](const QString& text) {
        CONFS->adevice = text;
        CONFS->Update(QStringLiteral("adevice"), text);
    });
    form->addRow(tr("Device"), device);

    QComboBox* sample
        = Combo(QStringLiteral("asample"),
                {QStringLiteral("Auto"), QStringLiteral("Float"), QStringLiteral("Int16"),
                 QStringLiteral("Int32"), QStringLiteral("UInt8")});
    // A stored text that isn't among the entries leaves the box on Auto, and the record unchanged
    // until the user picks.
    sample->setCurrentText(CONFS->asample);
    connect(sample, &QComboBox::currentTextChanged, this, [](const QString& text) {
        CONFS->asample = text;
        CONFS->Update(QStringLiteral("asample"), text);
    });
    form->addRow(tr("Sample Type"), sample);

    QStringList rates {QStringLiteral("Auto")};
    for (int rate : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000})
        rates.append(QString::number(rate));
    QComboBox* rate = Combo(QStringLiteral("arate"), rates);
    // The record has 0 for Auto: 0 shows "Auto" and 44100 shows "44100". A rate that isn't offered
    // leaves the first entry, Auto, on show.
    rate->setCurrentText(CONFS->arate == 0 ? QStringLiteral("Auto")
                                           : QString::number(CONFS->arate));
    connect(rate, &QComboBox::currentTextChanged, this, [](const QString& text) {
        // The way back: "Auto" gives 0, "48000" gives 48000.
        CONFS->arate = text == QLatin1String("Auto") ? 0 : text.toInt();
        CONFS->Update(QStringLiteral("arate"), CONFS->arate.load());
    });
    form->addRow(tr("Sample Rate"), rate);

    // The field is a number here, so it is compared with 0 for the box and set to 1 or 0 by it.
    Check(tr("Mono Audio"), QStringLiteral("amono"), CONFS->amono != 0,
          [](bool on) { CONFS->amono = on ? 1 : 0; });
    Check(tr("Amplify Audio"), QStringLiteral("aamp"), CONFS->aamp != 0,
          [](bool on) { CONFS->aamp = on ? 1 : 0; });
    // The signal goes out after the field is set but before Check writes the record, so a directly
    // connected receiver should read the field.
    Check(tr("Even out loudness"), QStringLiteral("alevel"), CONFS->alevel, [this](bool on) {
        CONFS->alevel = on;
        emit LevelChanged();
    });
    Check(tr("Skip silences"), QStringLiteral("pskip"), CONFS->pskip,
          [](bool on) { CONFS->pskip = on; });
}

// The three boxes are made by one local function that takes the address of the field to set. The
// connections keep that address, so CONFS has to live as long as the pane.
void SSettings::InitCaptions()
{
    Section(tr("Captions"));
    Check(tr("Show captions when a lesson has a track in my language"), QStringLiteral("capauto"),
          CONFS->capauto, [](bool on) { CONFS->capauto = on; });
    // Each box stores its index and shows the change on a playing lesson at once.
    const auto box = [this](const QString& key, const QString& label, const QStringList& items,
                            int value, int* field) {
        QComboBox* combo = Combo(key, items);
        // An index out of range is brought to the nearest entry: with four items 9 shows as the
        // last and -1 as the first. The box isn't connected yet, so the record keeps its value.
        combo->setCurrentIndex(qBound(0, value, items.size() - 1));
        combo->setAccessibleName(label);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, key, field](int index) {
                    if (index < 0)
                        return;
                    *field = index;
                    // Field and record are both up to date before the signal is sent, so receivers
                    // may read either.
                    CONFS->Update(key, index);
                    emit CaptionsChanged();
                });
        form->addRow(label, combo);
    };
    // What is stored is the place in the list. Putting the entries in another order would change
    // what existing records mean; new ones belong at the end.
    box(QStringLiteral("capsize"), tr("Text Size"),
        {tr("Small"), tr("Normal"), tr("Large"), tr("Largest")}, CONFS->capsize, &CONFS->capsize);
    box(QStringLiteral("capbg"), tr("Background"),
        {tr("None"), tr("Translucent Box"), tr("Opaque Box")}, CONFS->capbg, &CONFS->capbg);
    box(QStringLiteral("capcolor"), tr("Text Colour"),
        {tr("White"), tr("Yellow"), tr("Cyan"), tr("Green")}, CONFS->capcolor, &CONFS->capcolor);
}

// One row per action, in KeyMap's order. A key is tried in KeyMap the moment it is pressed, and
// KeyMap decides whether the action gets it.
void SSettings::InitKeys()
{
    Section(tr("Keys"));
    // Made before the edits, whose handlers write to it, but added to the form below them.
    keyMessage = new QLabel(content);
    keyMessage->setObjectName(QStringLiteral("keymsg"));
    keyMessage->setWordWrap(true);
    keyMessage->hide();
    for (int i = 0; i < KeyMap::Count; ++i) {
        const auto action = KeyMap::Action(i);
        auto* edit = new QKeySequenceEdit(KeyMap::Key(action), content);
        edit->setObjectName(QLatin1String("key:") + KeyMap::Name(action));
        edit->setAccessibleName(KeyMap::Text(action));
        edit->setLayoutDirection(Qt::LeftToRight); // key names read left to right
        // Edit i belongs to action i; the reset below relies on this order.
        keyEdits.append(edit);
        // Lets this pane's eventFilter take Tab before the edit does.
        edit->installEventFilter(this);
        // One key per action: the first key pressed is tried at once, and the edit shows what
        // the action has afterwards (the old key when it was refused).
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this,
                [this, edit, action](const QKeySequence& key) {
                    if (key.isEmpty())
                        return;
                    QString refusal;
                    // When it returns false, `refusal` holds the reason to show; the action's key
                    // is read back afterwards in either case.
                    const bool given = KeyMap::Set(action, key, &refusal);
                    keyMessage->setText(refusal);
                    keyMessage->setVisible(!given);
                    if (!given)
                        keyMessage->setAccessibleName(refusal); // read out when it changes
                    // Setting the sequence sends the same signal again, and this handler would run
                    // a second time for a key nobody pressed.
                    const QSignalBlocker block(edit);
                    edit->setKeySequence(KeyMap::Key(action));
                });
        form->addRow(KeyMap::Text(action), edit);
    }
    form->addRow(keyMessage);
    auto* defaults = new QPushButton(tr("Default Keys"), content);
    defaults->setObjectName(QStringLiteral("keyreset"));
    connect(defaults, &QPushButton::clicked, this, [this] {
        // The result tells whether the defaults could be stored.
        const bool reset = KeyMap::Reset();
        keyMessage->setText(reset ? QString() : tr("The keys could not be stored."));
        keyMessage->setVisible(!reset);
        // All the edits are read from KeyMap again, also after a failure, so they show the keys in
        // force. Blocked, because each would otherwise try its key through KeyMap::Set in the
        // middle of the reset.
        for (int i = 0; i < keyEdits.size(); ++i) {
            const QSignalBlocker block(keyEdits[i]);
            keyEdits[i]->setKeySequence(KeyMap::Key(KeyMap::Action(i)));
        }
    });
    form->addRow(defaults);
}

// A key edit records whatever is pressed, Tab included, and the keyboard could then never leave
// it. Tab and Shift+Tab therefore move the focus, and can't be given to an action here.
bool SSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QKeySequenceEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports Shift+Tab as a key of its own, Backtab, which goes backwards.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            focusNextPrevChild(key == Qt::Key_Tab);
            // Consumed, so the edit doesn't record it as well.
            return true;
        }
    }
    return WPane::eventFilter(watched, event);
}

// The button stands last in the form and only opens a question; nothing is reset by the click
// itself.
void SSettings::InitActions()
{
    auto* reset = new QPushButton(tr("Reset Database"), content);
    reset->setObjectName(QStringLiteral("reset"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, &SSettings::ResetDatabase);
    form->addRow(reset);
}

void SSettings::Language(const QString& language)
{
    // Stored before the question is asked, so the choice holds with either answer; Later merely
    // leaves the restart to the user.
    CONFS->Lang(language);
    (new WDialog(this))
        ->Button(tr("Later"), nullptr)
        ->Button(tr("Restart"),
                 [] {
                     // Comes before quit, which ends this run by asking the event loop to stop.
                     Restart();
                     QCoreApplication::quit();
                 })
        ->Message(tr("Language Change Restart."), true);
}

// The reset runs from the second button alone; Cancel has no action attached.
void SSettings::ResetDatabase()
{
    (new WDialog(this))
        ->Button(tr("Cancel"), nullptr)
        ->Button(QStringLiteral("Reset DB"), [] { Configs::Reset(); })
        ->Message(tr("Reset Database?"), true);
}
