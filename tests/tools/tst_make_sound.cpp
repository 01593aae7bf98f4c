// The sound of a course: `quillon course make` measures each lesson's loudness and long silences
// into the document ("gain", "sil"), keeps the measurement of an unchanged lesson and measures
// one made before it existed; `quillon play` applies the gain, so two lessons recorded 24 dB
// apart sound alike from the sound server's output (recorded from a private PulseAudio null
// sink's monitor and measured with FFmpeg's ebur128), its limiter keeps peaks the gain lifts
// past full scale under it, and with --skip-silences it jumps over a stored silence.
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

// Integrated loudness (LUFS) and true peak (dBTP) of a sound file by FFmpeg's own ebur128
// summary; NaN when none.
QPair<double, double> Loudness(const QString& file, const QStringList& input = {})
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner")} + input
                     + QStringList {QStringLiteral("-i"), file, QStringLiteral("-af"),
                                    QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                    QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    const QString out = QString::fromUtf8(ffmpeg.readAll());
    const QRegularExpressionMatch i
        = QRegularExpression(QStringLiteral("Integrated loudness:\\s*I:\\s*(-?[0-9.]+) LUFS"))
              .match(out);
    const QRegularExpressionMatch p
        = QRegularExpression(QStringLiteral("True peak:\\s*Peak:\\s*(-?[0-9.inf]+) dBFS"))
              .match(out);
    return {i.hasMatch() ? i.captured(1).toDouble() : std::nan(""),
            p.hasMatch() ? p.captured(1).toDouble() : std::nan("")};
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
    void limiterKeepsLiftedPeaksUnderFullScale();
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
    struct Heard
    {
        QString error; // empty when the whole lesson was heard
        double lufs = 0; // integrated loudness
        double truePeak = 0; // dBTP
        float peak = 0; // the largest sample, of full scale
    };
    // Plays lesson `item` of COURSE with `quillon play` through the server's null sink and
    // measures what its monitor heard, recorded into `file`: the whole lesson, from the silence
    // before it to the silence after.
    static Heard Play(SoundServer& sound, const QString& course, const QJsonObject& item,
                      const QString& file)
    {
        Heard heard;
        MonitorRecording recording(sound, file);
        if (!recording.Start())
            return {QStringLiteral("the monitor could not be recorded")};
        const Processes::Play play = Processes::RunPlay(
            {course, item.value(QLatin1String("_id")).toString(), QStringLiteral("--quiet")}, 60000,
            sound.Environment());
        // The last of the sound is played by the server after `quillon play` handed it over.
        if (!recording.Stop(1.0))
            return {QStringLiteral("the recording did not end")};
        if (play.exitCode != 0)
            return {QStringLiteral("quillon play ended with %1").arg(play.exitCode)};
        const QVector<float> samples = recording.Samples();
        int first = -1, last = -1; // the first and last sample above -40 dBFS
        for (int i = 0; i < samples.size(); ++i) {
            heard.peak = std::max(heard.peak, std::fabs(samples[i]));
            if (std::fabs(samples[i]) > 0.01f) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        const double perSecond = MonitorRecording::Rate * MonitorRecording::Channels;
        const double seconds = item.value(QLatin1String("time")).toInt() / 1000.0;
        if (seconds <= 0 || first <= 0 || last >= samples.size() - perSecond / 2
            || (last - first) / perSecond < seconds - 0.3)
            return {QStringLiteral("heard from %1 s to %2 s of %3 s recorded, for a %4 s lesson")
                        .arg(first / perSecond)
                        .arg(last / perSecond)
                        .arg(samples.size() / perSecond)
                        .arg(seconds)};
        const QPair<double, double> measured
            = Loudness(file,
                       {QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
                        QString::number(MonitorRecording::Rate), QStringLiteral("-ac"),
                        QString::number(MonitorRecording::Channels)});
        heard.lufs = measured.first;
        heard.truePeak = measured.second;
        qInfo("%s: gain %.1f dB, heard at %.2f LUFS, peak %.3f", qPrintable(file),
              item.value(QLatin1String("gain")).toDouble(), heard.lufs, double(heard.peak));
        if (std::isnan(heard.lufs))
            heard.error = QStringLiteral("no loudness measured");
        return heard;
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
        const double measured = Loudness(dir.filePath("src/") + file).first;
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
        const Heard h = Play(sound, course, it.value(), dir.filePath(it.key() + ".f32"));
        QVERIFY2(h.error.isEmpty(), qPrintable(it.key() + ": " + h.error));
        // No sample at full scale: the limiter after the gain keeps peaks below it.
        QVERIFY2(h.peak < 0.999f,
                 qPrintable(QStringLiteral("%1 peaks at %2").arg(it.key()).arg(h.peak)));
        heard.insert(it.key(), h.lufs);
    }
    const double loud = heard.value(QStringLiteral("Loud")),
                 quiet = heard.value(QStringLiteral("Quiet"));
    QVERIFY2(qAbs(loud - quiet) <= 2.0,
             qPrintable(QStringLiteral("heard at %1 and %2 LUFS").arg(loud).arg(quiet)));
    QVERIFY2(qAbs(loud - (-16)) <= 2.0, qPrintable(QStringLiteral("heard at %1 LUFS").arg(loud)));
}

void TestMakeSound::limiterKeepsLiftedPeaksUnderFullScale()
{
    // Quiet speech with a loud click (2 ms of 1 kHz at 0.9) every 2 s: the clicks hardly count
    // for the loudness, so the gain lifts them far past full scale.
    QTemporaryDir dir;
    const QString course = dir.filePath("course");
    QVERIFY(Make(dir.filePath("src"), course,
                 {{QStringLiteral("clicks.m4a"),
                   Audio(QStringLiteral("%1[s];aevalsrc=0.9*sin(2*PI*1000*t)*lt(mod(t\\,2)\\,"
                                        "0.002):s=44100:d=8[c];[s][c]amix=inputs=2:normalize=0")
                             .arg(Speech(8, -18)))}}));
    const QJsonObject item = Lessons(course).value(QStringLiteral("clicks"));
    // Lifted by the gain, a click's peak would reach this (linear, of full scale).
    const double lifted = 0.9 * std::pow(10, item.value(QLatin1String("gain")).toDouble() / 20);
    QVERIFY2(lifted > 2, qPrintable(QStringLiteral("clicks lifted to %1 only").arg(lifted)));

    SoundServer sound;
    QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
    const Heard h = Play(sound, course, item, dir.filePath("clicks.f32"));
    QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
    qInfo("clicks lifted to %.2f of full scale, heard with a peak of %.3f, true peak %.1f dBTP",
          lifted, double(h.peak), h.truePeak);
    // The clicks were heard (lifted, then limited), and none at full scale, between samples
    // included.
    QVERIFY2(h.peak > 0.5f, qPrintable(QString::number(h.peak)));
    QVERIFY2(h.peak < 0.999f, qPrintable(QString::number(h.peak)));
    QVERIFY2(h.truePeak < 0, qPrintable(QStringLiteral("true peak %1 dBTP").arg(h.truePeak)));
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
