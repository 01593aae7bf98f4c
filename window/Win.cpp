#include "Win.h"

#include "EndSignals.h"
#include "MediaControls.h"
#include "SleepWatch.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Database.h"
#include "downloads/SDownloads.h"
#include "exams/BLoadAccess.h"
#include "library/Icon.h"
#include "library/RowAccess.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/FramePreviews.h"
#include "media/Player.h"
#include "model/LibraryText.h"
#include "player/MError.h"
#include "player/VView.h"
#include "player/WFoot.h"
#include "player/WGain.h"
#include "player/WHead.h"
#include "player/WPreview.h"
#include "player/WRate.h"
#include "player/WSlider.h"
#include "settings/SSettings.h"
#include "widgets/BButton.h"
#include "widgets/WDialog.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A path inside a sentence of either direction: escaped for the rich-text message and kept
// left to right as a whole (a Farsi sentence would otherwise reorder its parts).
QString Isolated(const QString& path)
{
    return QChar(0x202A) + path.toHtmlEscaped() + QChar(0x202C);
}

} // namespace

QFontMetrics* Win::fmetrics = nullptr;

Win::Win()
{
    // 1. The frame is always left to right; only the side panel follows the language.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setWindowModality(Qt::NonModal);
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(QCoreApplication::applicationName());
    setFocusPolicy(Qt::ClickFocus);
    setLayoutDirection(Qt::LeftToRight);
    setMinimumSize(352, 198);
    resize(900, 600);

    // 2. Reference font: an average character width of about 78 pixels.
    if (!fmetrics) {
        QFont font(QStringLiteral("zuvado"), 100);
        const int average = QFontMetrics(font).averageCharWidth();
        font.setPointSize(average > 0 ? 7800 / average : 100);
        fmetrics = new QFontMetrics(font); // lives until the process ends
    }
    LibraryText::SetReferenceMetrics(fmetrics);

    // 3-4. Layout and player area.
    grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    area = new WMain;
    // Tab reaches the player area (never a click: that keeps giving the window the focus);
    // its keys go on to the window's playback keys.
    area->setFocusPolicy(Qt::TabFocus);
    area->setAccessibleName(tr("Player"));
    RowAccess::Install();
    BLoadAccess::Install();
    grid->addWidget(area, 0, 0);

    // 5. Side panel.
    side = new WSide(this);
    side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    side->setFixedWidth(350);
    side->setMinimumHeight(0);
    side->setLayoutDirection(CONFS && CONFS->ltr ? Qt::LeftToRight : Qt::RightToLeft);

    // 6. Courses list with its header buttons, and the course page; the list is filled.
    side->Courses();

    // 7-8. First placement of the side panel and the transcript, size grip.
    TranscriptMake();
    Narrow();
    grip = new QSizeGrip(this);
    grip->setFixedSize(16, 16);
    Narrow(); // places the grip

    // 9. On screen before the slower steps.
    show();
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();

    // 10-11. Icon table, side-panel pages, overlays.
    Icon::Fill();
    side->Init();
    area->Init();

    // 12-15. Playback machinery; its signals are queued into this thread.
    decoder = new Decoder; // starts its own threads; ended and deleted by the destructor
    av_log_set_level(AV_LOG_QUIET);
    // Previews of lessons without a sheet read their cache files under the engine's file
    // mutex; answers for a lesson no longer shown carry an old ticket and are dropped.
    previews = new FramePreviews(&decoder->downloader->mutex);
    connect(previews, &FramePreviews::Frame, area->preview, &WPreview::Frame);
    area->preview->ask = [this](quint64 ticket, const QString& file, int second) {
        if (previews)
            previews->Ask(ticket, file, second);
    };
    // Every signal carries its run; only the run of the open lesson gets through. A queued
    // signal of a stopped run can arrive after the next lesson has started.
    const auto live = [this](quint64 run) { return run != 0 && run == opened.run; };
    connect(decoder, &Decoder::Paint, this, [this, live](AVFrame* frame, quint64 run) {
        if (live(run)) {
            // The frame's time for the captions, before the surface takes the frame.
            const qint64 pts = frame->pts;
            area->Paint(frame);
            if (pts != AV_NOPTS_VALUE && decoder->videoTimeBase[1] > 0)
                CaptionsAt(pts * 1000 * decoder->videoTimeBase[0] / decoder->videoTimeBase[1]);
        } else
            av_frame_free(&frame); // ours all the same
    });
    connect(decoder, &Decoder::Loading, this,
            [this, live](double progress, const QString& text, quint64 run) {
                if (live(run))
                    area->Loading(progress, text);
            });
    connect(decoder, &Decoder::Error, this,
            [this, live](int code, int sub, const QString& text, quint64 run) {
                if (live(run))
                    Error(code, sub, text);
            });
    connect(decoder, &Decoder::Notice, this, [this, live](int code, quint64 run) {
        if (live(run) && code == Decoder::SoundMoved)
            area->Flash(tr("Sound Moved."));
    });
    connect(decoder, &Decoder::Started, this, [this, live](int width, int height, quint64 run) {
        if (live(run))
            Started(width, height);
    });
    connect(decoder, &Decoder::Downloading, this, [this, live](int seconds, quint64 run) {
        if (live(run))
            Downloading(seconds);
    });
    connect(decoder, &Decoder::Playing, this,
            [this, live](int position, bool afterSeek, quint64 run) {
                if (live(run))
                    Playing(position, afterSeek);
            });
    // The download list leaves a lesson's file alone until the run that played it has ended.
    if (side->downloads)
        side->downloads->Follow(decoder);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    decoder->targetWidth = qRound(area->width() * ratio);
    decoder->targetHeight = qRound(area->height() * ratio);
    decoder->scaleChanged = true;

    // 16. Dragging, hovering, the wheel and resizing of the player area.
    area->installEventFilter(this);

    // 17. Header buttons.
    WHead* head = area->head;
    connect(head->pin, &QPushButton::clicked, this, [this, head] {
        onTop = !onTop;
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        show();
        head->pin->setIcon(onTop ? head->pinOnIcon : head->pinIcon);
    });
    connect(head->min, &QPushButton::clicked, this, [this] {
        // A frameless window cannot be minimised on every platform: frame it for the moment.
        setWindowFlag(Qt::FramelessWindowHint, false);
        show();
        showMinimized();
        setWindowFlag(Qt::FramelessWindowHint, true);
        show();
    });
    connect(head->max, &QPushButton::clicked, this, &QWidget::showMaximized);
    connect(head->norm, &QPushButton::clicked, this, &QWidget::showNormal);
    connect(head->full, &QPushButton::clicked, this, &QWidget::showFullScreen);
    connect(head->close, &QPushButton::clicked, this, &QWidget::close);

    // 18. Footer controls.
    WFoot* foot = area->foot;
    connect(foot->playButton, &QPushButton::clicked, this, &Win::PlayToggle);
    connect(foot->repeatButton, &QPushButton::clicked, this, &Win::Repeat);
    connect(foot->captionsButton, &QPushButton::clicked, this, &Win::CaptionsMenu);
    // The caption style applies at once to a playing lesson; the download list fetches a
    // lesson's caption files with it.
    if (side->settings)
        connect(side->settings, &SSettings::CaptionsChanged, this, &Win::CaptionsStyle);
    // "Even out loudness" reaches a playing lesson at its next packet (a graph command).
    if (side->settings)
        connect(side->settings, &SSettings::LevelChanged, this, [this] {
            if (!decoder)
                return;
            decoder->level = CONFS->alevel;
            decoder->levelChanged = true;
        });
    if (side->downloads)
        side->downloads->starting
            = [this](const QByteArray& rowLid, const QByteArray& rowCid, const QByteArray& mid) {
                  CaptionsForDownload(rowLid, rowCid, mid);
              };
    connect(&captionClock, &QTimer::timeout, this, [this] {
        // An audio lesson's position: what is heard, not what the decoder reached (it runs a
        // full queue, most of a second, ahead).
        const qint64 heard = decoder->player->heardMs;
        if (heard >= 0 && playing)
            CaptionsAt(heard);
    });
    connect(foot->slider, &QSlider::valueChanged, this, &Win::Jump);
    connect(foot->gain->slider, &QSlider::valueChanged, this, &Win::Gain);
    foot->gain->slider->setValue(CONFS->pgain);
    Gain(CONFS->pgain); // also when the stored volume equals the slider's start
    connect(foot->rate->slider, &QSlider::valueChanged, this, &Win::Rate);
    foot->rate->slider->setValue(CONFS->prate);
    connect(foot->sideButton, &QPushButton::clicked, this, &Win::SideTog);
    connect(foot->noteButton, &QPushButton::clicked, this, &Win::NoteAdd);
    connect(foot->transcriptButton, &QPushButton::clicked, this, &Win::TranscriptTog);
    connect(area->sideButton, &QPushButton::clicked, this, &Win::SideTog);

    // 19. Error panel buttons: the lesson that failed, or the exam that a content requires.
    // The lesson is a guarded row: null once the course page has been rebuilt.
    connect(area->error->retry, &QPushButton::clicked, this, [this] { Start(media); });
    connect(area->error->redownload, &QPushButton::clicked, this, [this] {
        const QPointer<WMedia> lesson = media;
        if (!lesson)
            return;
        Remove(lesson);
        Start(lesson);
    });
    connect(area->error->exam, &QPushButton::clicked, this, [this] { Start(next); });

    // 20. Every request of the window.
    network.setTransferTimeout(60000);
    network.setAutoDeleteReplies(true);

    // 21-22. Queued uploads, update check.
    // A viewing report left pending by a run that never stopped (a crash, a power cut) joins
    // the queue first, once.
    ProgressStore::QueueLeftBehind();
    QSqlQuery uploads;
    if (uploads.exec(QStringLiteral("SELECT * FROM uploads")))
        while (uploads.next())
            Upload(uploads.value(QStringLiteral("id")).toInt(),
                   uploads.value(QStringLiteral("body")).toByteArray(), false);
    UpdateCheck();

    // 23-24.
    tickTimer = startTimer(1000, Qt::CoarseTimer);
    setCursor(Qt::ArrowCursor);

    // 25. Media keys and the desktop's media controls, when there is a session bus.
    controls = new MediaControls(this);
    // 26. A logout or shutdown ends the program as the close button does; a sleep stores the
    // open lesson's progress first.
    endSignals = new EndSignals(this);
    connect(endSignals, &EndSignals::Ended, this, [this] { End(true); });
    sleepWatch = new SleepWatch(this);
    connect(sleepWatch, &SleepWatch::Sleeping, this, &Win::Checkpoint);
}

// The close handling has normally stopped playback already. A window deleted without it (an
// embedding, a quit while a lesson plays) stops here as closing does, minus the user-facing
// parts: the run must end while the lesson it reads and the player area it reports to still
// exist, and the engine's threads must not outlive the window into the process's exit.
Win::~Win()
{
    delete controls; // nothing is answered for a window being taken apart
    controls = nullptr;
    delete endSignals; // a signal from here on does what it did before the window
    endSignals = nullptr;
    delete sleepWatch;
    sleepWatch = nullptr;
    Stop(true, true);
    delete previews; // before the decoder: it reads under the decoder's downloader's mutex
    previews = nullptr;
    delete decoder; // also ends the downloader and player threads
    decoder = nullptr;
}

bool Win::DbError(const QSqlError& error, std::function<void()> retry)
{
    if (error.type() == QSqlError::NoError)
        return false;
    DbShow(error, std::move(retry), false);
    return true;
}

void Win::WriteError(const QSqlError& error, std::function<void()> retry)
{
    if (isVisible() && error.type() != QSqlError::NoError)
        DbShow(error, std::move(retry), true);
}

void Win::DbShow(const QSqlError& error, std::function<void()> retry, bool write)
{
    if (dbDialog && dbDialog->isVisible()) {
        // Already told: a full or read-only disk fails every write after the first. The write
        // joins the open dialog's Retry (a damaged file's dialog has none).
        if (retry && dbRetry) {
            dbRetries.append(std::move(retry));
            dbRetry->show();
        }
        return;
    }
    dbRetries.clear();
    dbDialog = new WDialog(this);
    // Escape dismisses it for good: a later failure opens a new one.
    connect(dbDialog, &QDialog::rejected, dbDialog, &QObject::deleteLater);
    const QString file = Database::CurrentFile();
    const QString details = QLatin1String("</div><div>") + error.text().toHtmlEscaped();

    // Only a damaged file is a reason to start over; it is checked whatever the statement
    // said, since a damaged page can fail a write with any code.
    if (Database::Damaged()) {
        dbRetry = nullptr;
        const QString aside = Database::AsideName(file);
        dbDialog->Button(tr("Reset APP"), [aside] { Configs::Reset(aside); });
        dbDialog->Button(tr("Close"), nullptr);
        dbDialog->Message(tr("DB Damaged %1.").arg(Isolated(aside)) + details, true);
        return;
    }

    // The file is sound: nothing in it is lost, so the words say what to do and the failed
    // writes can run again.
    dbDialog->Button(tr("Retry"), [this] { DbRetry(); });
    dbRetry = dbDialog->findChildren<QPushButton*>().value(0);
    dbDialog->Button(tr("Continue"), nullptr);
    if (retry)
        dbRetries.append(std::move(retry));
    if (dbRetry)
        dbRetry->setVisible(!dbRetries.isEmpty());
    QString text;
    switch (Database::Kind(error)) {
    case Database::Failure::Full:
        text = tr("Disk Full.");
        break;
    case Database::Failure::Unwritable:
        text = tr("Folder Locked %1.").arg(Isolated(QFileInfo(file).absolutePath()));
        break;
    case Database::Failure::Other:
        text = tr("DB %1 Failed.").arg(error.nativeErrorCode().toHtmlEscaped()) + details;
        break;
    }
    if (write)
        text += QLatin1String("</div><div>") + tr("Nothing Lost.");
    dbDialog->Message(text, true);
}

void Win::DbRetry()
{
    const QList<std::function<void()>> pending = std::exchange(dbRetries, {});
    for (int i = 0; i < pending.size(); ++i) {
        pending[i]();
        // The old dialog is closed by now: a visible one is new, opened by this write failing
        // again. It keeps the rest for its own Retry.
        if (dbDialog && dbDialog->isVisible()) {
            if (!dbRetry)
                return; // the file turned out damaged: nothing to run again
            for (int j = i + 1; j < pending.size(); ++j)
                dbRetries.append(pending[j]);
            dbRetry->setVisible(!dbRetries.isEmpty());
            return;
        }
    }
}
