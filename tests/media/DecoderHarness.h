// A real Decoder (with its Player and Downloader threads) inside a test: records every signal,
// frees painted frames, and stops a run the way the window does.
//
//   DecoderHarness h;
//   h.settings.device = "second";           // what the next run plays with
//   h.Start(folder, id, mediaSize, resume);
//   QTRY_VERIFY(h.Has("Playing", 3));
//   h.Stop();                               // waits until the run has ended
//
// Header-only: included by the engine tests, which link the engine.
// Thread rule: use from the test's (main) thread; signals arrive there queued.
#pragma once

#include "support/Timeouts.h"

#include "media/Decoder.h"
#include "media/Media.h"
#include "media/Player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <QStringList>
#include <QTest>
#include <atomic>

class DecoderHarness : public QObject
{
public:
    DecoderHarness();
    ~DecoderHarness() override;

    // Queues a run of the lesson `id` (cache file in `folder`) of `size` media bytes.
    void Start(const QString& folder, const QByteArray& id, int size, int resume = 0,
               int hostMask = 1);
    // Stops the run as the window does (Decoder::StopRun) and waits, running events, until no
    // run is left.
    bool Stop(int timeoutMs = 10000);
    // Requests a seek the way the window does.
    void Seek(int seconds, int flags = 0);

    // Recorded events, one line each ("Playing 3 0", "Started 640 360", "Paint 640x360 bgra").
    QStringList events;
    bool Has(const QString& event, int value) const;
    QList<int> Values(const QString& event) const;
    int Count(const QString& event) const;
    // The picture count once no picture arrived for a moment: a picture the player handed over
    // just before it paused may still be on its way to this thread.
    int SettledPaints();

    RunSettings settings; // copied by each Start
    Decoder* decoder;
    Media media;
    int paints = 0;
    int lastPaintFormat = -1, lastPaintWidth = 0, lastPaintHeight = 0;
};

inline DecoderHarness::DecoderHarness()
{
    decoder = new Decoder;
    connect(decoder, &Decoder::Started, this,
            [this](int w, int h) { events << QStringLiteral("Started %1 %2").arg(w).arg(h); });
    connect(decoder, &Decoder::Downloading, this,
            [this](int s) { events << QStringLiteral("Downloading %1").arg(s); });
    connect(decoder, &Decoder::Loading, this,
            [this](double p, const QString&) { events << QStringLiteral("Loading %1").arg(p); });
    connect(decoder, &Decoder::Playing, this, [this](int s, bool after) {
        events << QStringLiteral("Playing %1 %2").arg(s).arg(after ? 1 : 0);
    });
    connect(decoder, &Decoder::Error, this, [this](int code, int sub, const QString&) {
        events << QStringLiteral("Error %1 %2").arg(code).arg(sub);
    });
    connect(decoder, &Decoder::Paint, this, [this](AVFrame* frame) {
        ++paints;
        lastPaintFormat = frame->format;
        lastPaintWidth = frame->width;
        lastPaintHeight = frame->height;
        av_frame_free(&frame); // the receiver owns painted frames
    });
}

inline DecoderHarness::~DecoderHarness()
{
    Stop();
    delete decoder;
}

inline void DecoderHarness::Start(const QString& folder, const QByteArray& id, int size, int resume,
                                  int hostMask)
{
    media.contentId = id;
    media.sizes[0] = size;
    media.hostMasks[0] = hostMask;
    settings.folder = folder;
    decoder->Start(media, resume, settings);
}

inline int DecoderHarness::SettledPaints()
{
    int settled = -1;
    for (int i = 0; i < 20 && settled != paints; ++i) {
        settled = paints;
        QTest::qWait(Timeout(50));
    }
    return settled;
}

inline bool DecoderHarness::Stop(int timeoutMs)
{
    decoder->StopRun();
    QElapsedTimer clock;
    clock.start();
    while (decoder->pending > 0 && clock.elapsed() < Timeout(timeoutMs)) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();
    return decoder->pending == 0;
}

inline void DecoderHarness::Seek(int seconds, int flags)
{
    decoder->seekTarget = seconds;
    decoder->seekFlags = flags;
    decoder->seekRequested = true;
    decoder->player->Flush();
}

inline bool DecoderHarness::Has(const QString& event, int value) const
{
    return Values(event).contains(value);
}

inline QList<int> DecoderHarness::Values(const QString& event) const
{
    QList<int> out;
    for (const QString& line : events)
        if (line.startsWith(event + ' '))
            out.append(line.section(' ', 1, 1).toInt());
    return out;
}

inline int DecoderHarness::Count(const QString& event) const
{
    return Values(event).size();
}
