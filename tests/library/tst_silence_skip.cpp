// "Skip silences": which seconds jump where (SilenceSkip, over a lesson's stored silences), and a
// real run of `quillon play --skip-silences` over a lesson made with a silence, its positions fed
// to LessonProgress as the window feeds them: the skipped silence counts as watched, so the
// watched share and the viewing report are those of the whole lesson played through.
#include "support/Processes.h"

#include "library/LessonProgress.h"
#include "media/SilenceSkip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

LessonSound Sound(const QJsonArray& silences)
{
    return LessonSound::FromItem(QJsonObject {{QStringLiteral("sil"), silences}});
}

} // namespace

class TestSilenceSkip : public QObject
{
    Q_OBJECT

private slots:
    void jumps_data();
    void jumps();
    void skippedSilenceCountsAsWatched();
};

void TestSilenceSkip::jumps_data()
{
    // Each step: second played, after a seek (1) or not (0), the jump expected (-1 none); the
    // test calls Jumped() after each jump it expects. Silence 3000-9000 ms.
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("jumps once, a second in, to just before the end")
        << QList<int> {2, 0, -1, 3, 0, -1, 4, 0, 8, 8, 1, -1, 9, 0, -1};
    QTest::newRow("a seek into the silence plays it")
        << QList<int> {1, 0, -1, 5, 1, -1, 6, 0, -1, 7, 0, -1, 9, 0, -1};
    QTest::newRow("a landing on a key frame before it does not loop")
        << QList<int> {4, 0, 8, 2, 1, -1, 3, 0, -1, 4, 0, -1, 5, 0, -1, 9, 0, -1};
    QTest::newRow("back before it after passing it: jumps again")
        << QList<int> {4, 0, 8, 8, 1, -1, 10, 0, -1, 1, 1, -1, 3, 0, -1, 4, 0, 8};
}

void TestSilenceSkip::jumps()
{
    QFETCH(QList<int>, steps);
    SilenceSkip skip(Sound(QJsonArray {QJsonArray {3000, 9000}}));
    for (int i = 0; i + 2 < steps.size(); i += 3) {
        const int got = skip.Played(steps[i], steps[i + 1] != 0);
        QVERIFY2(got == steps[i + 2],
                 qPrintable(
                     QStringLiteral("step %1 (second %2): %3").arg(i / 3).arg(steps[i]).arg(got)));
        if (got >= 0)
            skip.Jumped();
    }
    // Short silences gain nothing at whole seconds: a 2 s silence is never jumped.
    SilenceSkip shortOne(Sound(QJsonArray {QJsonArray {3000, 5000}}));
    for (int s = 0; s < 7; ++s)
        QCOMPARE(shortOne.Played(s, false), -1);
}

void TestSilenceSkip::skippedSilenceCountsAsWatched()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src"), course = dir.filePath("course");
    QVERIFY(QDir().mkpath(source));
    // Sound 0-3 s, silence 3-13 s, sound 13-16 s.
    QVERIFY(Processes::Ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=f=300:d=3[a];anullsrc=r=44100:cl=mono:d=10[b];sine=f=500:d=3[c];"
                        "[a][b][c]concat=n=3:v=0:a=1"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), source + QStringLiteral("/gaps.m4a")}));
    const Processes::Run made
        = Processes::Tool({QStringLiteral("course"), QStringLiteral("make"), source, course});
    QCOMPARE(made.code, 0);
    QFile file(course + QStringLiteral("/course.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject item = QJsonDocument::fromJson(file.readAll())
                                 .object()
                                 .value("items")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    QVERIFY2(item.value(QLatin1String("sil")).toArray().size() == 1, qPrintable(made.out));
    const int duration = item.value(QLatin1String("time")).toInt() / 1000;

    const Processes::Play play
        = Processes::RunPlay({course, item.value(QLatin1String("_id")).toString(),
                              QStringLiteral("--quiet"), QStringLiteral("--skip-silences")});
    QCOMPARE(play.exitCode, 0);
    QVERIFY2(!play.First(QStringLiteral("Skip")).isEmpty(), qPrintable(play.lines.join('\n')));

    // The window's feed: the first position after the jump goes on with the stretch.
    LessonProgress progress;
    bool jumping = false;
    int last = -1;
    for (const QString& line : play.lines) {
        const QStringList words = line.split(' ');
        if (words.value(0) == QLatin1String("Skip"))
            jumping = true;
        // The end (-2): the engine then rewinds to the start, which the window does not count.
        if (words.value(0) == QLatin1String("Playing") && words.value(1).toInt() == -2)
            break;
        if (words.value(0) != QLatin1String("Playing") || words.value(1).toInt() < 0)
            continue;
        const bool afterSeek = words.value(2) == QLatin1String("1");
        progress.Played(words.value(1).toInt(), afterSeek, false, afterSeek && jumping);
        if (afterSeek)
            jumping = false;
        last = words.value(1).toInt();
    }
    QCOMPARE(last, duration - 1);
    // As a lesson played through: [0, last second], one stretch in the report.
    const Watched parts = progress.Parts();
    QCOMPARE(parts.Seconds(duration), duration - 1);
    QVERIFY(parts.Done(duration));
    const QByteArray report = progress.Report(true);
    QCOMPARE(report.size(), 4); // no id (none open), one stretch of two 16-bit numbers
}

QTEST_MAIN(TestSilenceSkip)
#include "tst_silence_skip.moc"
