/*
 * Runs the download queue: a daily time window, the pause flag and the lessons held for the player
 * decide whether the one worker may fetch, and Next picks the row. Triggers such as the edge
 * timer, the pause button, a new row or a reset end in Next or in stopping the worker. The
 * worker's reports travel through Update and Report to Handle on the main thread, which marks the
 * row, or deletes it when complete, and so reaches Next again. `current` links the two threads: it
 * is set before a transfer starts and must not change while the worker is busy.
 */
#include "SDownloads.h"

#include "library/WCourse.h"

#include "SDownloader.h"
#include "WDownload.h"
#include "base/Globals.h"
#include "media/Decoder.h"
#include "media/ThreadOrder.h"
#include "widgets/BButton.h"

#include <QThread>

#include "BuildSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSqlRecord>
#include <QUrl>
#include <QVBoxLayout>

SDownloads::SDownloads(QWidget* parent)
    : WPane(parent)
{
    title->setText(tr("Download List"));
    playIcon = QIcon(QStringLiteral(":/img/play.svg"));
    pauseIcon = QIcon(QStringLiteral(":/img/pause.svg"));
    playOnIcon = QIcon(QStringLiteral(":/img/play_on.svg"));
    pauseOnIcon = QIcon(QStringLiteral(":/img/pause_on.svg"));
    timer.setSingleShot(true);
    timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer, &QTimer::timeout, this, &SDownloads::Schedule);
    clockCheck.setInterval(ClockCheckMs);
    clockCheck.setTimerType(Qt::VeryCoarseTimer);
    connect(&clockCheck, &QTimer::timeout, this, &SDownloads::CheckClock);

    resetButton = new BButton(QStringLiteral("refresh"), tr("Reset Errors"), 18, 30);
    resetButton->hide();
    connect(resetButton, &QPushButton::clicked, this, &SDownloads::Reset);
    rowLayout->addWidget(resetButton);
    pauseButton = new BButton(QStringLiteral("pause"), tr("Pause/Download"), 18, 30);
    connect(pauseButton, &QPushButton::clicked, this, [this] { Pause(!paused, QByteArray()); });
    rowLayout->addWidget(pauseButton);
    auto* help = new BButton(QStringLiteral("help"), tr("Downloads Help"), 18, 30);
    connect(help, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(Web(QStringLiteral("/player/help/downloads")))); });
    rowLayout->addWidget(help);

    // Each notice goes in at index 1 of the main layout and pushes down what was there, so the off
    // notice, made second, stands above the empty one.
    auto notice = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(15, 15, 15, 15);
        label->setStyleSheet(QStringLiteral("background: #402; border-top: 1px solid #102;"));
        mainLayout->insertWidget(1, label);
        return label;
    };
    emptyLabel = notice(tr("Downloads Empty."));
    offLabel = notice(tr("Downloads Off."));

    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(15, 15, 15, 15);
    outer->setSpacing(0);
    // The rows get a holder and a layout of their own, with the stretch outside it, so
    // list->count() counts rows alone and can serve as the test for an empty list.
    auto* holder = new QWidget(content);
    list = new QVBoxLayout(holder);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(15);
    outer->addWidget(holder);
    outer->addStretch(1);

    if (query.exec(QStringLiteral("SELECT * FROM downloads"))) {
        const QSqlRecord record = query.record();
        const int id = record.indexOf(QStringLiteral("id")),
                  lid = record.indexOf(QStringLiteral("lid")),
                  cid = record.indexOf(QStringLiteral("cid")),
                  mid = record.indexOf(QStringLiteral("mid")),
                  low = record.indexOf(QStringLiteral("low")),
                  size = record.indexOf(QStringLiteral("size")),
                  name = record.indexOf(QStringLiteral("name"));
        while (query.next()) {
            list->addWidget(new WDownload(
                this, query.value(id).toInt(), query.value(lid).toByteArray(),
                query.value(cid).toByteArray(), query.value(mid).toByteArray(),
                query.value(low).toInt(), query.value(size).toInt(), query.value(name).toString()));
        }
    }
    if (list->count() > 0)
        emptyLabel->hide();

    // Init is posted rather than called because it has to run on the worker's own thread; the
    // queued call waits until that thread's event loop takes it.
    worker = new SDownloader(this);
    worker->start(QThread::InheritPriority);
    const ThreadOrder post;
    QMetaObject::invokeMethod(
        worker, [w = worker] { w->Init(); }, Qt::QueuedConnection);
}

// The worker goes first: until its thread has ended it may still read `current` and post to the
// page, so the rows and members must outlive it.
SDownloads::~SDownloads()
{
    delete worker; // stops the transfer and waits for the thread
}

QList<WDownload*> SDownloads::Rows() const
{
    QList<WDownload*> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (auto* row = qobject_cast<WDownload*>(list->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// The window flag and both timers are cleared before the new hours are applied. With -1 the flag
// stays false, so Next starts nothing; otherwise Schedule works out all three again.
void SDownloads::Set(int start, int end)
{
    offLabel->setVisible(start == -1);
    pauseButton->setVisible(start != -1);
    from = start;
    till = end;
    inWindow = false;
    timer.stop();
    clockCheck.stop();
    if (from == -1)
        worker->Stop(false);
    else
        Schedule();
}

// Both edges lie on today's date, so a window cannot run across midnight. An end of 24 becomes
// 0:00 of the next day, since QTime has no hour 24. With a window of 22 to 24 at 23:00, the start
// is -3600000 ms away and the end 3600000 ms: open. Exactly on an edge the distance is 0 and the
// window counts as closed.
bool SDownloads::Open(const QDateTime& now, int* toStart, int* toEnd) const
{
    const QDateTime start(now.date(), QTime(from, 0));
    const QDateTime end = till >= 24 ? QDateTime(now.date().addDays(1), QTime(0, 0))
                                     : QDateTime(now.date(), QTime(till, 0));
    const int msStart = static_cast<int>(now.msecsTo(start));
    const int msEnd = static_cast<int>(now.msecsTo(end));
    if (toStart)
        *toStart = msStart;
    if (toEnd)
        *toEnd = msEnd;
    return msStart < 0 && msEnd > 0;
}

void SDownloads::Schedule()
{
    if (from < 0)
        return; // switched off: nothing to schedule
    const QDateTime now = clock();
    int toStart = 0, toEnd = 0;
    inWindow = Open(now, &toStart, &toEnd);
    // Three cases, shown for a window of 9 to 17: at 10:00 the timer aims at today's end, 7 hours
    // plus a second; at 18:00 at tomorrow's start, 15 hours plus a second; at 8:00 at today's
    // start, an hour plus a second. The extra second carries the next run past the edge, where
    // Open would still say closed.
    if (inWindow)
        timer.start(toEnd + 1000);
    else if (toStart < 0)
        timer.start(static_cast<int>(now.msecsTo(QDateTime(now.date().addDays(1), QTime(from, 0))))
                    + 1000);
    else
        timer.start(toStart + 1000);
    // The wall clock and the monotonic clock are noted together; CheckClock measures drift from
    // this pair.
    planned = now;
    sincePlan.start();
    if (!clockCheck.isActive())
        clockCheck.start();
    // Passing the flag's own value and no mid changes neither the pause nor the held lessons; it
    // only applies the new window state to the worker and the button icon.
    Pause(paused, QByteArray());
}

void SDownloads::CheckClock()
{
    if (from < 0 || !sincePlan.isValid())
        return;
    const QDateTime now = clock();
    // If the plan was made at 10:00:00 and a minute has passed while the wall clock shows
    // 11:01:00, the drift is 3600000 ms, far above MaxDrift. Schedule then takes a new pair, so
    // the same jump is not counted twice.
    const qint64 drift = planned.msecsTo(now) - sincePlan.elapsed();
    if (qAbs(drift) > MaxDrift || Open(now) != inWindow)
        Schedule();
}

void SDownloads::Follow(Decoder* engine)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(!player); // once
    player = engine;
    // Queued: the run ends on the decoder thread; `pending` is read here, on the main thread,
    // where every new run is queued (so a run started since is seen).
    connect(engine, &Decoder::Ended, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        if (!held.isEmpty())
            Release();
    });
}

void SDownloads::Release()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (player && player->pending > 0)
        return; // a run may still write a held file: its Ended comes later
    // With no run pending, none of the lessons can still be written, so the whole list goes at
    // once instead of matching a run to its mid.
    held.clear();
    Next();
}

bool SDownloads::Held(const WDownload* row) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!held.contains(row->mid))
        return false;
    // The player is asked afresh each time, so a lesson counts as free once nothing is pending,
    // even if the Ended signal has not been handled yet.
    return player && player->pending > 0;
}

void SDownloads::Pause(bool pause, const QByteArray& mid)
{
    Q_ASSERT(QThread::currentThread() == thread());
    paused = pause;
    // The lesson is held before Next can run below, so Next already passes over its rows. An empty
    // mid, as the button and Schedule give, holds nothing.
    if (player && !mid.isEmpty() && !held.contains(mid))
        held.append(mid);
    if (paused || !inWindow) {
        WDownload* row = current;
        // Only a stop for the very lesson being fetched waits for the worker, so that its file is
        // let go before this returns; other stops leave the main thread free.
        const bool same = row && row->mid == mid;
        worker->Stop(same);
    } else {
        Next();
    }
    if (inWindow)
        pauseButton->setIcon(paused ? playOnIcon : pauseOnIcon);
    else
        pauseButton->setIcon(paused ? playIcon : pauseIcon);
}

// Starts at most one row, since Start sets busy and the next call returns early. Rows in state 0
// or -1 are eligible; a positive state is passed over until Reset. A row without a course is
// marked failed and the search goes on, so it does not block those behind it.
void SDownloads::Next()
{
    if (paused || !inWindow || worker->busy || list->count() == 0)
        return;
    for (WDownload* row : Rows()) {
        if (row->state > 0 || Held(row))
            continue;
        QString path;
        const QString address = Address(row, &path);
        Q_ASSERT(!worker->busy); // the worker reads `current` while it is busy
        current = row;
        if (address.isEmpty()) {
            // No storage folder without the course: the row waits for Reset Errors.
            row->state = MissingCourse;
            row->Error(WDownload::tr("Course Missing."));
            resetButton->show();
            continue;
        }
        worker->Start(address, path, row->size);
        row->Pause(false);
        if (starting)
            starting(row->lid, row->cid, row->mid);
        return;
    }
}

// The lookup uses the page's shared query, so it must not be called while another result of that
// query is still being read. A missing course and an empty folder both give an empty address and
// leave `path` unset.
QString SDownloads::Address(const WDownload* row, QString* path)
{
    query.prepare(QStringLiteral("SELECT path, info FROM courses WHERE lid=? AND cid=?"));
    query.addBindValue(row->lid);
    query.addBindValue(row->cid);
    if (!query.exec() || !query.next())
        return QString();
    const QString folder = query.value(0).toString();
    const QJsonObject info = QJsonDocument::fromJson(query.value(1).toByteArray()).object();
    query.finish();
    if (folder.isEmpty())
        return QString();
    *path = QDir(folder).filePath(row->FileName());
    // The same segment as playback's addresses (WCourse::AccessSegment).
    const QString access = QString::fromLatin1(WCourse::AccessSegment(info));
    QString host = contentHost.isEmpty() ? QStringLiteral(QUILLON_CONTENT_HOST) : contentHost;
    // The finished template keeps %1 for the "s" of the scheme, so the host number moves to %2: a
    // host pattern "node%1" becomes "node%2".
    host.replace(QLatin1String("%1"), QLatin1String("%2"));
    return QLatin1String("http%1://") + host + QLatin1Char('/')
        + QString::fromLatin1(row->lid.toHex()) + QLatin1Char('/') + access + QLatin1Char('/')
        + QString::fromLatin1(row->cid.toHex()) + QLatin1Char('/') + row->FileName();
}

void SDownloads::Reset()
{
    for (WDownload* row : Rows()) {
        row->state = 0;
        row->ClearError();
    }
    resetButton->hide();
    Next();
}

void SDownloads::Delete(WDownload* row)
{
    query.prepare(QStringLiteral("DELETE FROM downloads WHERE id=?"));
    query.addBindValue(row->id);
    query.exec();
    row->hide();
    list->removeWidget(row);
    if (list->count() == 0)
        emptyLabel->show();
    // The row being fetched is only asked to stop. Calling Next here would do nothing, as busy
    // stays set until the worker is done.
    if (row == current && worker->busy) {
        worker->Stop(false); // its final report runs Next
        return;
    }
    Next();
}

// Writes nothing to the table: `id` must be the key of a record already there, because Delete
// later removes the record by it.
void SDownloads::Add(int id, const QByteArray& lid, const QByteArray& cid, const QByteArray& mid,
                     int low, int size, const QString& name)
{
    list->addWidget(new WDownload(this, id, lid, cid, mid, low, size, name));
    emptyLabel->hide();
    Next();
}

void SDownloads::Update(double progress, int code, int sub)
{
    Q_ASSERT(QThread::currentThread() == worker);
    // `current` is read now, on the worker thread, so the posted report keeps its own row even if
    // another one is being fetched when it is handled.
    Report(current, progress, code, sub);
}

void SDownloads::Report(WDownload* row, double progress, int code, int sub)
{
    const ThreadOrder post;
    QMetaObject::invokeMethod(
        this, [this, row, progress, code, sub] { Handle(row, progress, code, sub); },
        Qt::QueuedConnection);
}

void SDownloads::Handle(WDownload* row, double progress, int code, int sub)
{
    if (!row)
        return;
    if (progress < 1) {
        // The cast cuts off the fraction, so 0.999 shows as 99% and never as 100% before the file
        // is complete.
        row->status->setText(QString::number(static_cast<int>(progress * 100)) + QLatin1Char('%'));
        row->setAccessibleDescription(row->status->text());
        if (code != 0) {
            // Pause must come before Error, because it hides the error icon that Error then shows.
            // A code of -1 stops here: no icon, and the row stays eligible for Next.
            row->Pause(true);
            row->state = code;
            if (code > 0) {
                switch (code) {
                case SDownloader::SpaceError:
                    row->Error(WDownload::tr("File Space."));
                    break;
                case 2:
                    row->Error(WDownload::tr("File Open %1.").arg(sub));
                    break;
                case 3:
                    row->Error(WDownload::tr("File Write %1.").arg(sub));
                    break;
                case UnknownVersion:
                    row->Error(WDownload::tr("File Version."));
                    break;
                default:
                    // Other codes, such as an HTTP status, get the icon without a tooltip.
                    row->Error(QString());
                }
            }
        }
    }
    // Delete runs Next itself, so only an unfinished row that has ended needs the call here. A
    // plain progress report, with code 0, does neither.
    if (progress >= 1)
        Delete(row);
    else if (code != 0)
        Next();
    if (code > 0)
        resetButton->show();
}
