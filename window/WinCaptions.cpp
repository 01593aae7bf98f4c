// Captions in the window: the transcript panel beside the player area, and the caption files of
// the open course fetched from the server as its pictures are.
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "captions/WebVtt.h"
#include "player/WTranscript.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>

void Win::TranscriptMake()
{
    transcript = new WTranscript(this);
    transcript->hide();
    // Seeks reach the lesson that was open when the line was chosen, never a later one.
    connect(transcript, &WTranscript::SeekTo, this, [this](qint64 ms) {
        if (!opened.IsMedia() || opened.run == 0)
            return;
        const int seconds = int(ms / 1000);
        if (progress.positioned)
            Jump(seconds);
        else
            opened.jumpTo = seconds; // still loading: once it plays
    });
    connect(transcript, &WTranscript::Leave, this,
            [this] { area->setFocus(Qt::OtherFocusReason); });
    connect(transcript, &WTranscript::Missing, this, [this](const QString& file) {
        const quint64 run = opened.run;
        CaptionFetch(file, [this, run](bool there) {
            // Only for the lesson that asked: another may be open by now.
            if (run != 0 && opened.run == run)
                transcript->Reload(!there);
        });
    });
}

void Win::TranscriptPlace()
{
    if (!transcript)
        return;
    grid->removeWidget(transcript);
    if (narrow == 1) {
        transcript->setMinimumWidth(0);
        transcript->setMaximumWidth(QWIDGETSIZE_MAX);
        transcript->setFixedHeight(200);
        grid->addWidget(transcript, 1, 0);
    } else {
        transcript->setMinimumHeight(0);
        transcript->setMaximumHeight(QWIDGETSIZE_MAX);
        transcript->setFixedWidth(300);
        grid->addWidget(transcript, 0, 1);
    }
}

void Win::TranscriptTog()
{
    if (!transcript)
        return;
    const bool show = transcript->isHidden();
    // The keyboard inside the panel goes back to the player before the panel hides.
    if (!show && transcript->isAncestorOf(QApplication::focusWidget()))
        area->setFocus(Qt::OtherFocusReason);
    transcript->setVisible(show);
    if (show)
        transcript->Position(qint64(lastPosition) * 1000);
}

void Win::TranscriptLesson()
{
    if (!transcript)
        return;
    if (!opened.IsMedia() || opened.run == 0) {
        transcript->Clear();
        return;
    }
    // Until the captions menu says which track shows, the transcript takes the interface's.
    transcript->Lesson(opened.folder, opened.captions, qint64(opened.duration) * 1000, QString(),
                       InterfaceLanguage());
}

QString Win::InterfaceLanguage()
{
    return CONFS && !CONFS->ltr ? QStringLiteral("fa") : QStringLiteral("en");
}

QString Win::CaptionAt(int seconds) const
{
    if (!transcript)
        return QString();
    const CueTimeline& cues = transcript->Timeline();
    QStringList lines;
    for (int index : cues.Showing(qint64(seconds) * 1000))
        lines.append(WebVtt::Plain(cues.At(index).text));
    return lines.join(QLatin1Char('\n'));
}

void Win::CaptionFetch(const QString& file, const std::function<void(bool)>& done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const quint64 ticket = opening;
    // A name from the document never leaves the course's caption folder.
    if (!courseOpen || !CaptionTrack::IsPlainName(file)) {
        done(false);
        return;
    }
    const QString folderPath = folder.absoluteFilePath(QLatin1String(CaptionTrack::Folder));
    const QString path = folderPath + QLatin1Char('/') + file;
    if (QFile::exists(path)) {
        done(true);
        return;
    }
    QString address = API;
    address.replace(address.indexOf(QLatin1Char('?')), 1,
                    QLatin1String(CaptionTrack::Folder) + QLatin1Char('/')
                        + QString::fromUtf8(QUrl::toPercentEncoding(file)) + QLatin1Char('?'));
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address, QUrl::StrictMode)));
    // The reply is the window's child: its answer never outlives the window.
    connect(reply, &QNetworkReply::finished, this, [this, reply, path, folderPath, ticket, done] {
        // The course closed or another opened meanwhile: its folder is not this one.
        if (ticket != opening || reply->error() != QNetworkReply::NoError) {
            done(false);
            return;
        }
        const QByteArray bytes = reply->readAll();
        // Only a file that reads as captions is kept: an error page never takes its name.
        if (WebVtt::Read(bytes).isEmpty() || !QDir().mkpath(folderPath)) {
            done(false);
            return;
        }
        // Written whole to a side file, then renamed: a half-written file is never taken for
        // a fetched one.
        QFile out(path + QLatin1String(".part"));
        bool kept = false;
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const bool written = out.write(bytes) == bytes.size() && out.flush();
            out.close();
            kept = written && (QFile::exists(path) || out.rename(path));
            if (!kept)
                out.remove();
        }
        done(kept || QFile::exists(path));
    });
}
