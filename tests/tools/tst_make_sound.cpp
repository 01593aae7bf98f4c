// The sound of a course: `quillon course make` measures each lesson's loudness and long silences
// into the document ("gain", "sil"), keeps the measurement of an unchanged lesson and measures
// one made before it existed; `quillon play` applies the gain, so two lessons recorded 24 dB
// apart sound alike from the sound server's output (recorded from a private PulseAudio null
// sink's monitor and measured with FFmpeg's ebur128), and with --skip-silences it jumps over a
// stored silence.
#include "support/Files.h"
#include "support/Processes.h"
#include "support/SoundServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>

namespace {

using Processes::Ffmpeg;
using Processes::Run;
using Processes::Tool;

// Speech-like sound: noise whose level swells and falls four times a second.
QString Speech(double seconds, int decibels)
{
    return QStringLiteral("anoisesrc=c=white:a=0.5:d=%1,tremolo=f=4:d=0.9,volume=%2dB")
        .arg(seconds)
        .arg(decibels);
}

QJsonObject Document(const QString& course)
{
    return QJsonDocument::fromJson(ReadFile(course + QStringLiteral("/course.json"))).object();
}

QMap<QString, QJsonObject> Lessons(const QString& course)
{
    QMap<QString, QJsonObject> items;
    for (const QJsonValue& v : Document(course).value(QLatin1String("items")).toArray())
        if (v.toObject().value(QLatin1String("size")).isArray())
            items.insert(v.toObject().value(QLatin1String("name")).toString(), v.toObject());
    return items;
}

// Integrated loudness (LUFS) of a sound file by FFmpeg's own ebur128 summary; NaN when none.
double Loudness(const QString& file, const QStringList& input = {})
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner")} + input
                     + QStringList {QStringLiteral("-i"), file, QStringLiteral("-af"),
                                    QStringLiteral("ebur128"), QStringLiteral("-f"),
                                    QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    const QString out = QString::fromUtf8(ffmpeg.readAll());
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Integrated loudness:\\s*I:\\s*(-?[0-9.]+) LUFS"))
              .match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

} // namespace

class TestMakeSound : public QObject
{
    Q_OBJECT

private slots:
    void measuresEachLesson_data();
    void measuresEachLesson();
    void keepsAndCatchesUpMeasurements();
    void lessons24DbApartPlayAlike();
    void playSkipsStoredSilences();

private:
    // Makes SOURCE (files made by ffmpeg, name -> arguments) into COURSE; false on failure.
    static bool Make(const QString& source, const QString& course,
                     const QMap<QString, QStringList>& inputs, QString* out = nullptr)
    {
        QDir().mkpath(source);
        for (auto it = inputs.begin(); it != inputs.end(); ++it)
            if (!QFileInfo::exists(source + '/' + it.key())
                && !Ffmpeg(it.value() + QStringList {source + '/' + it.key()}))
                return false;
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course});
        if (out)
            *out = run.out + run.err;
        if (run.code != 0)
            qWarning("%s%s", qPrintable(run.out), qPrintable(run.err));
        return run.code == 0;
    }
    static QStringList Audio(const QString& graph)
    {
        return {QStringLiteral("-f"),   QStringLiteral("lavfi"),
                QStringLiteral("-i"),   graph,
                QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-ac"),  QStringLiteral("2")};
    }
};

void TestMakeSound::measuresEachLesson_data()
{
    QTest::addColumn<QStringList>("ffmpeg");
    QTest::addColumn<bool>("speech"); // a "gain" key that brings it to -16 LUFS; else none
    QTest::addColumn<QList<int>>("silences"); // start, end pairs in ms (±300)

    // White noise swelling with the tremolo measures about -13 LUFS (checked against
    // FFmpeg's own ebur128 below): the gain lifts it to -16.
    QTest::newRow("speech") << Audio(Speech(6, 0)) << true << QList<int> {};
    QTest::newRow("24 dB quieter") << Audio(Speech(6, -24)) << true << QList<int> {};
    QTest::newRow("silent stretch")
        << Audio(QStringLiteral("%1[a];anullsrc=r=44100:cl=stereo:d=4[b];%2[c];"
                                "[a][b][c]concat=n=3:v=0:a=1")
                     .arg(Speech(3, -18), Speech(3, -18)))
        << true << QList<int> {3000, 7000};
    QTest::newRow("silence at the end")
        << Audio(QStringLiteral("%1,apad=pad_dur=5").arg(Speech(3, -18))) << true
        << QList<int> {3000, 8000};
    QTest::newRow("all silent") << Audio(QStringLiteral("anullsrc=r=44100:cl=stereo:d=5")) << false
                                << QList<int> {0, 5000};
    QTest::newRow("no sound track")
        << QStringList {QStringLiteral("-f"),       QStringLiteral("lavfi"),
                        QStringLiteral("-i"),       QStringLiteral("testsrc2=size=160x120:d=3"),
                        QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                        QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
        << false << QList<int> {};
}

void TestMakeSound::measuresEachLesson()
{
    QFETCH(QStringList, ffmpeg);
    QFETCH(bool, speech);
    QFETCH(QList<int>, silences);
    QTemporaryDir dir;
    const QString file = ffmpeg.contains(QStringLiteral("libx264")) ? QStringLiteral("lesson.mp4")
                                                                    : QStringLiteral("lesson.m4a");
    QString out;
    QVERIFY(Make(dir.filePath("src"), dir.filePath("course"), {{file, ffmpeg}}, &out));
    const QJsonObject item = Lessons(dir.filePath("course")).value(QStringLiteral("lesson"));
    if (file.endsWith(QLatin1String(".mp4"))) {
        // No sound track: no lesson (its length is its sound's), and the measuring is no fault.
        QVERIFY2(item.isEmpty() && out.contains(QLatin1String("it has no sound")), qPrintable(out));
        return;
    }
    QVERIFY2(
        !item.isEmpty(),
        qPrintable(QString::fromUtf8(QJsonDocument(Document(dir.filePath("course"))).toJson())));

    if (!speech) {
        QVERIFY2(!item.contains(QLatin1String("gain")), "no gain for a lesson without speech");
    } else {
        // The gain brings FFmpeg's own measurement of the source to -16 LUFS.
        const double measured = Loudness(dir.filePath("src/") + file);
        QVERIFY(!std::isnan(measured));
        QVERIFY2(item.value(QLatin1String("gain")).isDouble(), "a gain in the item");
        QVERIFY2(qAbs(item.value(QLatin1String("gain")).toDouble() - (-16 - measured)) < 0.6,
                 qPrintable(QStringLiteral("gain %1 for a lesson at %2 LUFS")
                                .arg(item.value(QLatin1String("gain")).toDouble())
                                .arg(measured)));
    }
    const QJsonArray sil = item.value(QLatin1String("sil")).toArray();
    QCOMPARE(sil.size() * 2, silences.size());
    for (int i = 0; i < sil.size(); ++i) {
        const QJsonArray pair = sil.at(i).toArray();
        QVERIFY2(
            qAbs(pair.at(0).toInt() - silences[2 * i]) <= 300
                && qAbs(pair.at(1).toInt() - silences[2 * i + 1]) <= 300,
            qPrintable(
                QStringLiteral("silence %1-%2").arg(pair.at(0).toInt()).arg(pair.at(1).toInt())));
    }
}

void TestMakeSound::keepsAndCatchesUpMeasurements()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src"), course = dir.filePath("course");
    QString out;
    QVERIFY(Make(source, course, {{QStringLiteral("a.m4a"), Audio(Speech(4, -30))}}, &out));
    QVERIFY2(out.contains(QLatin1String("LUFS")), qPrintable(out));
    const QJsonObject first = Lessons(course).value(QStringLiteral("a"));
    QVERIFY(first.value(QLatin1String("gain")).isDouble());

    // Unchanged: kept as it was, not measured again.
    QVERIFY(Make(source, course, {}, &out));
    QVERIFY2(!out.contains(QLatin1String("LUFS")), qPrintable(out));
    QCOMPARE(Lessons(course).value(QStringLiteral("a")), first);

    // A course made before lessons were measured: its kept lesson is measured now.
    QJsonObject state = QJsonDocument::fromJson(ReadFile(course + "/.quillon-make.json")).object();
    QJsonObject files = state.value(QLatin1String("files")).toObject();
    QJsonObject record = files.value(QLatin1String("a.m4a")).toObject();
    QVERIFY(record.contains(QLatin1String("sound")));
    record.remove(QStringLiteral("sound"));
    QJsonObject item = record.value(QLatin1String("item")).toObject();
    item.remove(QStringLiteral("gain"));
    record.insert(QStringLiteral("item"), item);
    files.insert(QStringLiteral("a.m4a"), record);
    state.insert(QStringLiteral("files"), files);
    QVERIFY(WriteFileInFolder(course + "/.quillon-make.json", QJsonDocument(state).toJson()));
    QVERIFY(Make(source, course, {}, &out));
    QVERIFY2(out.contains(QLatin1String("kept")) && out.contains(QLatin1String("LUFS")),
             qPrintable(out));
    QCOMPARE(Lessons(course).value(QStringLiteral("a")), first);
}

void TestMakeSound::lessons24DbApartPlayAlike()
{
    QTemporaryDir dir;
    const QString course = dir.filePath("course");
    QVERIFY(Make(dir.filePath("src"), course,
                 {{QStringLiteral("1 Loud.m4a"), Audio(Speech(8, 0))},
                  {QStringLiteral("2 Quiet.m4a"), Audio(Speech(8, -24))}}));
    const QMap<QString, QJsonObject> lessons = Lessons(course);
    QCOMPARE(lessons.size(), 2);

    SoundServer sound;
    QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
    QMap<QString, double> heard;
    for (auto it = lessons.begin(); it != lessons.end(); ++it) {
        // The sound server's output as a listener hears it: the null sink's monitor.
        const QString recorded = dir.filePath(it.key() + ".f32");
        QProcess record;
        record.setProcessEnvironment(sound.Environment());
        record.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("null.monitor"),
                      QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                      QStringLiteral("--channels=2"), QStringLiteral("--raw"), recorded});
        QVERIFY(record.waitForStarted());
        QTest::qWait(300);
        const Processes::Play play = Processes::RunPlay(
            {course, it.value().value(QLatin1String("_id")).toString(), QStringLiteral("--quiet")},
            60000, sound.Environment());
        QTest::qWait(500); // the last of the sound leaves the server
        record.terminate();
        QVERIFY(record.waitForFinished(10000));
        QCOMPARE(play.exitCode, 0);

        // No sample at full scale: the limiter after the gain keeps peaks below it.
        const QByteArray samples = ReadFile(recorded);
        QVERIFY2(samples.size() > 48000 * 8 * 4, "the lesson was heard");
        float peak = 0;
        for (int i = 0; i + 4 <= samples.size(); i += 4) {
            float v;
            std::memcpy(&v, samples.constData() + i, 4);
            peak = std::max(peak, std::fabs(v));
        }
        QVERIFY2(peak < 0.999f,
                 qPrintable(QStringLiteral("%1 peaks at %2").arg(it.key()).arg(peak)));
        heard.insert(
            it.key(),
            Loudness(recorded,
                     {QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
                      QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2")}));
    }
    const double loud = heard.value(QStringLiteral("Loud")),
                 quiet = heard.value(QStringLiteral("Quiet"));
    QVERIFY2(qAbs(loud - quiet) <= 2.0,
             qPrintable(QStringLiteral("heard at %1 and %2 LUFS").arg(loud).arg(quiet)));
    QVERIFY2(qAbs(loud - (-16)) <= 2.0, qPrintable(QStringLiteral("heard at %1 LUFS").arg(loud)));
}

void TestMakeSound::playSkipsStoredSilences()
{
    QTemporaryDir dir;
    const QString course = dir.filePath("course");
    // Speech 0-3 s, silence 3-9 s, speech 9-12 s.
    QVERIFY(Make(dir.filePath("src"), course,
                 {{QStringLiteral("gaps.m4a"),
                   Audio(QStringLiteral("%1[a];anullsrc=r=44100:cl=stereo:d=6[b];%2[c];"
                                        "[a][b][c]concat=n=3:v=0:a=1")
                             .arg(Speech(3, -18), Speech(3, -18)))}}));
    const QString id
        = Lessons(course).value(QStringLiteral("gaps")).value(QLatin1String("_id")).toString();
    QVERIFY(!id.isEmpty());

    const Processes::Play skipping = Processes::RunPlay(
        {course, id, QStringLiteral("--quiet"), QStringLiteral("--skip-silences")});
    QCOMPARE(skipping.exitCode, 0);
    // One jump, from the silence's second second to just before its end, then on to the end.
    QCOMPARE(skipping.Values(QStringLiteral("Skip")), QList<int> {4});
    QCOMPARE(skipping.First(QStringLiteral("Skip")), QStringLiteral("Skip 4 8"));
    const QList<int> played = skipping.Values(QStringLiteral("Playing"));
    QVERIFY2(!played.contains(5) && !played.contains(6), qPrintable(skipping.lines.join('\n')));
    QVERIFY(played.contains(11));

    // Without the setting every second plays.
    const Processes::Play all = Processes::RunPlay({course, id, QStringLiteral("--quiet")});
    QCOMPARE(all.exitCode, 0);
    QVERIFY(all.Values(QStringLiteral("Skip")).isEmpty());
    for (int s : {5, 6})
        QVERIFY(all.Values(QStringLiteral("Playing")).contains(s));
}

QTEST_GUILESS_MAIN(TestMakeSound)
#include "tst_make_sound.moc"
