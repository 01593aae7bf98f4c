// The cache decoder of the slider previews (media/FramePreviews): pictures of the asked second
// from a complete cache file and from the cached part of one, nothing for a part not cached
// yet, a read only under the engine's file mutex, key frames only, and a clear "nothing" for
// files that are not lessons.
#include "media/FramePreviews.h"
#include "support/Processes.h"
#include "support/SecondColours.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class FramePreviewsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString lecture, lesson;
    QList<QImage> frames; // ffmpeg's picture of every second
    static constexpr int Seconds = 12;

    // The answer to one question (the picture, null for "nothing").
    static QImage Answer(FramePreviews& previews, const QString& file, int second,
                         quint64 ticket = 7)
    {
        QSignalSpy spy(&previews, &FramePreviews::Frame);
        previews.Ask(ticket, file, second);
        if (!spy.wait(10000) || spy.size() != 1)
            return QImage(1, 1, QImage::Format_Mono); // neither a picture nor "nothing"
        const QList<QVariant> answer = spy.takeFirst();
        if (answer.at(0).toULongLong() != ticket || answer.at(1).toInt() != second)
            return QImage(1, 1, QImage::Format_Mono);
        return answer.at(2).value<QImage>();
    }

private slots:
    void initTestCase()
    {
        lecture = dir.filePath(QStringLiteral("colours.mp4"));
        lesson = dir.filePath(QStringLiteral("colours.zarn"));
        QVERIFY(SecondColours::MakeLecture(lecture, Seconds, 320, 180, true));
        const Processes::Run pack = Processes::Tool({QStringLiteral("pack"), lecture, lesson});
        QVERIFY2(pack.code == 0, qPrintable(pack.err));
        for (int s = 0; s < Seconds; ++s)
            frames.append(SecondColours::FfmpegFrame(lecture, s));
    }

    // Each asked second of a complete file shows that second, decoding one key frame each.
    void showsTheAskedSecond()
    {
        std::mutex fileLock;
        FramePreviews previews(&fileLock);
        const QList<int> seconds {0, 7, 3, 11, 5};
        for (int second : seconds) {
            const QImage picture = Answer(previews, lesson, second);
            QVERIFY2(picture.width() == FramePreviews::Width && picture.height() == 90,
                     qPrintable(QStringLiteral("second %1: %2x%3")
                                    .arg(second)
                                    .arg(picture.width())
                                    .arg(picture.height())));
            QCOMPARE(SecondColours::Which(picture, frames), second);
        }
        QCOMPARE(previews.decoded.load(), seconds.size());
    }

    // A file being filled: what is cached shows, what is not gives nothing, and once more is
    // cached it shows too.
    void nothingForAPartNotCachedYet()
    {
        QFile whole(lesson);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString partial = dir.filePath(QStringLiteral("partial.zarn"));
        QFile part(partial);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(bytes.size() / 3));
        part.flush();

        std::mutex fileLock;
        FramePreviews previews(&fileLock);
        QCOMPARE(SecondColours::Which(Answer(previews, partial, 1), frames), 1);
        QVERIFY(Answer(previews, partial, Seconds - 1).isNull());
        {
            std::lock_guard<std::mutex> guard(fileLock); // as the downloader writes
            part.write(bytes.mid(bytes.size() / 3));
            part.flush();
        }
        QCOMPARE(SecondColours::Which(Answer(previews, partial, Seconds - 1), frames), Seconds - 1);
    }

    // While the file mutex is held (the downloader writing), no read happens and no answer
    // comes; it comes once the mutex is free. Both when the file is still to be opened and
    // when the picture lies past what the open file's read buffer holds.
    void readsOnlyUnderTheFileMutex()
    {
        QVERIFY(QFileInfo(lesson).size() > 4 * CacheReader::BufferSize);
        std::mutex fileLock;
        FramePreviews previews(&fileLock);
        QSignalSpy spy(&previews, &FramePreviews::Frame);
        for (int second : {1, Seconds - 1}) {
            {
                std::lock_guard<std::mutex> guard(fileLock);
                previews.Ask(1, lesson, second);
                QVERIFY(!spy.wait(500));
            }
            QVERIFY(spy.wait(10000));
            QCOMPARE(SecondColours::Which(spy.takeFirst().at(2).value<QImage>(), frames), second);
        }
    }

    // Files that are no lessons give nothing, and the next good question is answered.
    void nothingFromFilesThatAreNoLessons_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("not a lesson at all\n").repeated(20);
        QTest::newRow("header only")
            << QByteArray(1, char(3)) + QByteArray("QZRN") + QByteArray(179, '\0');
    }

    void nothingFromFilesThatAreNoLessons()
    {
        QFETCH(QByteArray, bytes);
        const QString bad = dir.filePath(QStringLiteral("bad.zarn"));
        QFile::remove(bad);
        if (!bytes.isEmpty()) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        std::mutex fileLock;
        FramePreviews previews(&fileLock);
        QVERIFY(Answer(previews, bad, 2).isNull());
        QCOMPARE(SecondColours::Which(Answer(previews, lesson, 2), frames), 2);
    }
};

QTEST_MAIN(FramePreviewsTest)
#include "tst_frame_previews.moc"
