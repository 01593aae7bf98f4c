/*
 * Builds the strip of controls at the foot of the player and keeps it in step with playback. The
 * constructor stacks three rows: the time beside the names, the position slider, and the buttons.
 * Playing feeds a position in seconds to the slider and the time label, then looks up the chapter
 * in `chapters`; Repeat passes the ends of the repeat to the slider and rewords the repeat button.
 * The slider's press and release signals set `dragging`, which Playing reads before it moves the
 * handle.
 */
#include "WFoot.h"

#include "LTime.h"
#include "WGain.h"
#include "WRate.h"
#include "WSlider.h"
#include "model/LibraryText.h"
#include "widgets/BButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WFoot::WFoot(QWidget* parent)
    : QFrame(parent)
    , playIcon(QStringLiteral(":/img/play.svg"))
    , pauseIcon(QStringLiteral(":/img/pause.svg"))
{
    setFixedHeight(125);
    setStyleSheet(QStringLiteral(
        "WFoot {background: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgba(0, 0, 0, "
        "0), stop: 1 rgba(0, 0, 0, 0.8));}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);
    // Takes up the spare height, so the rows sit at the bottom of the 125 pixels.
    layout->addStretch();

    auto* info = new QHBoxLayout;
    info->setContentsMargins(10, 0, 10, 5);
    time = new LTime;
    time->setFixedSize(110, 18);
    time->setContentsMargins(0, 0, 0, 0);
    time->setStyleSheet(QStringLiteral("font-size: 14px"));
    info->addWidget(time, 0, Qt::AlignBottom);
    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    // Lesson and chapter names are text, never markup.
    title = new QLabel;
    title->setTextFormat(Qt::PlainText);
    chapterLabel = new QLabel;
    chapterLabel->setTextFormat(Qt::PlainText);
    chapterLabel->hide();
    names->addWidget(title);
    names->addWidget(chapterLabel);
    info->addLayout(names);
    layout->addLayout(info);

    // The empty range holds the value at 0 until a real one is set, and with nothing downloaded
    // the slider refuses presses.
    slider = new WSlider(0, 0, 0);
    slider->downloaded = 0.0;
    slider->setTracking(false); // the value is reported when the handle is released
    slider->setAccessibleName(tr("Position"));
    slider->timeText = true;
    connect(slider, &QSlider::sliderPressed, this, [this] { dragging = true; });
    connect(slider, &QSlider::sliderReleased, this, [this] { dragging = false; });
    layout->addWidget(slider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    playButton = new BButton(QStringLiteral("play"), tr("Play/Pause"), 20, 42, 0, 14);
    row->addWidget(playButton);
    gain = new WGain;
    row->addWidget(gain);
    row->addStretch();
    repeatButton = new BButton(QStringLiteral("repeat"), tr("Set Repeat Start"), 22, 42, 0, 14);
    row->addWidget(repeatButton);
    captionsButton = new BButton(QStringLiteral("captions"), tr("Captions"), 22, 42, 0, 14);
    captionsButton->setObjectName(QStringLiteral("captionsButton"));
    captionsButton->hide();
    row->addWidget(captionsButton);
    noteButton = new BButton(QStringLiteral("note"), tr("Add Note"), 20, 42, 0, 14);
    row->addWidget(noteButton);
    transcriptButton = new BButton(QStringLiteral("transcript"), tr("Transcript"), 20, 42, 0, 14);
    row->addWidget(transcriptButton);
    rate = new WRate;
    row->addWidget(rate);
    row->addSpacing(5);
    sideButton = new BButton(QStringLiteral("side_on"), tr("Open Sidebar"), 22, 42, 0, 14);
    row->addWidget(sideButton);
    layout->addLayout(row);
}

// Relies on `chapters` being in order of time, since the scan stops at the first one that starts
// after `seconds`. The chapter label is rewritten only when the index changes.
void WFoot::Playing(int seconds)
{
    if (!dragging) {
        const QSignalBlocker block(slider); // showing the position requests no seek
        slider->setValue(seconds);
    }
    time->Playing(seconds);
    if (chapters.isEmpty())
        return;
    // With chapters at 10, 60 and 200, second 75 stops the scan at index 2 and leaves 1; second 5
    // leaves -1.
    int current = -1;
    for (int i = 0; i < chapters.size() && chapters[i].time <= seconds; ++i)
        current = i;
    if (current < 0) {
        chapter = -1;
        chapterLabel->hide();
    } else if (current != chapter) {
        chapter = current;
        chapterLabel->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold"));
        chapterLabel->ensurePolished(); // elide with the font the style sheet gives
        // A name wider than 300 pixels ends in an ellipsis. U+200F is the invisible right-to-left
        // mark.
        chapterLabel->setText(chapterLabel->fontMetrics().elidedText(
            QChar(0x200F) + LibraryText::Isolated(chapters[current].name), Qt::ElideRight, 300));
        chapterLabel->show();
    }
}

// An end without a start counts as no repeat. Start 65 with end -1 offers to set the end; 65 with
// 90 offers to clear both.
void WFoot::Repeat(int start, int end)
{
    slider->repeatStart = start;
    slider->repeatEnd = end;
    // The two fields are plain values, so the slider has to be told to repaint.
    slider->update();
    QString icon = QStringLiteral("repeat");
    QString next = tr("Set Repeat Start");
    QString passage;
    if (start >= 0 && end >= 0) {
        icon = QStringLiteral("repeat_on");
        next = tr("Clear Repeat");
        passage = tr("Repeating %1 to %2")
                      .arg(LibraryText::Duration(start), LibraryText::Duration(end));
    } else if (start >= 0) {
        icon = QStringLiteral("repeat_a");
        next = tr("Set Repeat End");
        passage = tr("Repeat from %1").arg(LibraryText::Duration(start));
    }
    repeatButton->setIcon(QIcon(QLatin1String(":/img/") + icon + QLatin1String(".svg")));
    repeatButton->setToolTip(passage.isEmpty() ? next : next + QLatin1Char('\n') + passage);
    // Screen readers get the action as the name and the passage separately, as the description.
    repeatButton->setAccessibleName(next);
    repeatButton->setAccessibleDescription(passage);
}
