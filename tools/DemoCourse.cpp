/*
 * Builds a complete sample course folder from nothing. ffmpeg synthesises pictures and media from
 * its built-in test sources, this program's own pack command turns the media into lesson files,
 * and a JSON document ties them together by random hex identifiers. Control runs strictly forward:
 * pictures, media in a temporary folder, packing, then the document, because the document records
 * the packed sizes. Each failing step puts its reason in *error and returns false or -1, which
 * ends the whole job. The finished folder is loaded once as a check, and that result is the
 * answer.
 */
#include "DemoCourse.h"

#include "Command.h"
#include "CourseFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Two lower-case hex digits for each byte, so a 12-byte identifier becomes 24 characters.
QString Hex(const QByteArray& id)
{
    return QString::fromLatin1(id.toHex());
}

// Draws each byte from the system generator. bounded(256) excludes its limit, so the values run
// from 0 to 255. Nothing checks for duplicates; at 12 bytes a clash is too unlikely to matter.
QByteArray RandomId(int bytes = 12)
{
    QByteArray id(bytes, '\0');
    for (char& c : id)
        c = char(QRandomGenerator::system()->bounded(256));
    return id;
}

// Runs a program and blocks the calling thread while it works. The arguments go over as a list,
// without a shell, so paths with spaces need no quoting. error must not be null, since the failure
// paths write to it.
bool Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess process;
    // Error output joins standard output, so the single readAll() below also catches what the
    // program wrote to stderr, which is where ffmpeg reports its errors.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Fails when the program is not found or cannot be executed, which is why the message asks
    // about the installation.
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot run %1 (is it installed?)").arg(program);
        return false;
    }
    process.waitForFinished(600000);
    // A crash is tested separately because the exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(program, args.join(QLatin1Char(' ')),
                          QString::fromUtf8(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// Puts the common options before args: -nostdin keeps ffmpeg from reading the terminal, -y
// overwrites without asking, and "-v error" limits the output to errors, so the text that Run()
// puts in *error stays short.
bool Ffmpeg(const QStringList& args, QString* error)
{
    return Run(QStringLiteral("ffmpeg"),
               QStringList {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"),
                            QStringLiteral("error")}
                   + args,
               error);
}

// A test-pattern video with a tone, H.264 and AAC in MP4.
bool MakeVideo(const QString& file, int seconds, const QString& size, int tone, QString* error)
{
    // Both generated inputs get the same duration, so picture and tone end together.
    const QString d = QString::number(seconds);
    // At 25 frames a second, "-g 50" puts a key frame at least every two seconds, so even a short
    // clip has several points to seek to.
    return Ffmpeg(
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, d),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(tone).arg(d),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-preset"),
         QStringLiteral("veryfast"),
         QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"),
         QStringLiteral("-g"),
         QStringLiteral("50"),
         QStringLiteral("-c:a"),
         QStringLiteral("aac"),
         QStringLiteral("-b:a"),
         QStringLiteral("64k"),
         QStringLiteral("-ac"),
         QStringLiteral("2"),
         QStringLiteral("-shortest"),
         file},
        error);
}

// The sine source is mono and "-ac 2" makes it stereo, as in the videos. ffmpeg picks the
// container from the extension of file.
bool MakeAudio(const QString& file, int seconds, int tone, QString* error)
{
    return Ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(tone).arg(seconds),
         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
         QStringLiteral("64k"), QStringLiteral("-ac"), QStringLiteral("2"), file},
        error);
}

// The test sources never end by themselves; "-frames:v 1" stops after one picture. The extension
// of file decides between PNG and JPEG.
bool MakePicture(const QString& file, const QString& source, QString* error)
{
    return Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                   QStringLiteral("-frames:v"), QStringLiteral("1"), file},
                  error);
}

// Packs input into the course folder as the lesson file of id; returns the media size.
qint64 Pack(const QString& input, const QDir& folder, const QByteArray& id, bool low,
            QString* error)
{
    // low goes into the file name, so both renditions of a lesson can share one identifier.
    const QString output = folder.filePath(CourseFolder::LessonName(id, low));
    // Starts this same executable again as a child process with the pack command. Create() has
    // already made sure that the command exists.
    if (!Run(QCoreApplication::applicationFilePath(), {QStringLiteral("pack"), input, output},
             error))
        return -1;
    // The size is read back from the finished file: its first byte is the version, which
    // determines how long the header is.
    QFile file(output);
    char version = 0;
    if (!file.open(QIODevice::ReadOnly) || !file.getChar(&version)) {
        *error = QStringLiteral("cannot read the packed file %1").arg(output);
        return -1;
    }
    // The cast to uchar keeps version bytes above 127 from turning negative where char is signed.
    const int header = CourseFolder::HeaderSize(uchar(version));
    // A header size of 0 counts as an unknown version. A file that holds only a header is refused
    // too, so a successful result is always at least 1 and cannot be confused with -1.
    if (header == 0 || file.size() <= header) {
        *error = QStringLiteral("the packed file %1 has no valid header").arg(output);
        return -1;
    }
    // Counts the media bytes only: with a 64-byte header, a file of 10,064 bytes would give
    // 10,000.
    return file.size() - header;
}

// "size" and "cdn" are pairs in the same order, normal rendition first and low second; a lesson
// without a low rendition passes 0 for both low values. "time" is in milliseconds, so 20 seconds
// become 20000. The sizes are stored as double, which is exact up to 2^53.
QJsonObject Lesson(const QByteArray& id, const QString& type, const QString& name,
                   const QString& desc, int seconds, qint64 size, qint64 lowSize, int mask,
                   int lowMask)
{
    return QJsonObject {
        {QStringLiteral("_id"), Hex(id)},
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), name},
        {QStringLiteral("desc"), desc},
        {QStringLiteral("stat"), 1},
        {QStringLiteral("time"), seconds * 1000},
        {QStringLiteral("size"), QJsonArray {double(size), double(lowSize)}},
        {QStringLiteral("cdn"), QJsonArray {mask, lowMask}},
    };
}

// Spreads the chapters evenly from 0, in whole seconds rounded down, unlike the milliseconds of
// the lesson itself. Three names over 20 seconds start at 0, 6 and 13. With no names the loop
// never runs, so nothing is divided by zero.
QJsonArray Chapters(const QStringList& names, int seconds)
{
    QJsonArray chapters;
    for (int i = 0; i < names.size(); ++i)
        chapters.append(QJsonObject {{QStringLiteral("name"), names[i]},
                                     {QStringLiteral("time"), seconds * i / int(names.size())}});
    return chapters;
}

} // namespace

// Needs ffmpeg and a path that is missing or empty. seconds is the length of each generated
// lesson. A failure after the folders are made leaves what was written so far, so another call
// with the same path is refused until the folder is emptied.
bool DemoCourse::Create(const QString& path, int seconds, const QByteArray& ownerId, QString* error)
{
    // Tested before anything is written, so a build without the command leaves the disk untouched.
    if (Command::All().count(QStringLiteral("pack")) == 0) {
        *error = QStringLiteral("this quillon has no pack command to make lesson files");
        return false;
    }
    QDir folder(path);
    // Hidden entries count as well, so a folder holding just a dot file is not taken for empty. A
    // path that does not exist passes and is created below.
    if (folder.exists()
        && !folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
        *error = QStringLiteral("%1 is not empty").arg(path);
        return false;
    }
    // mkpath() also creates missing parents, so this one call makes the course folder and the
    // image folder in it.
    if (!QDir().mkpath(folder.filePath(QLatin1String(CourseFolder::ImageFolder)))) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    folder = QDir(folder.absolutePath());
    // Holds the unpacked media. Its destructor deletes the folder on every return path, so only
    // packed lessons reach the course folder.
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QDir tmp(work.path());
    const QDir img(folder.filePath(QLatin1String(CourseFolder::ImageFolder)));

    // Pictures: the cover, two for the text page, one for the audio lesson, one for a question.
    const struct
    {
        const char* name;
        const char* source;
    } pictures[] = {
        {"cover.png", "testsrc2=size=640x360"},   {"pattern.png", "mandelbrot=size=480x320"},
        {"bars.jpg", "smptehdbars=size=480x270"}, {"listening.png", "rgbtestsrc=size=400x400"},
        {"question.png", "testsrc=size=320x180"},
    };
    // Pictures go straight into the image folder, unpacked. Their names are repeated in the
    // document below, in "img", "imgs" and the text's image tags, so a renamed picture must change
    // there too.
    for (const auto& picture : pictures)
        if (!MakePicture(img.filePath(QLatin1String(picture.name)), QLatin1String(picture.source),
                         error))
            return false;

    // Lessons: generated, then packed.
    const QByteArray welcome = RandomId(), closer = RandomId(), listening = RandomId(),
                     after = RandomId();
    // The || chain stops at the first failure, which leaves that step's message in *error. The 440
    // Hz tone of the first lesson is what the first quiz question asks about.
    if (!MakeVideo(tmp.filePath(QStringLiteral("welcome.mp4")), seconds, QStringLiteral("320x180"),
                   440, error)
        || !MakeVideo(tmp.filePath(QStringLiteral("welcomeL.mp4")), seconds,
                      QStringLiteral("160x90"), 440, error)
        || !MakeVideo(tmp.filePath(QStringLiteral("closer.mp4")), seconds,
                      QStringLiteral("320x180"), 523, error)
        || !MakeAudio(tmp.filePath(QStringLiteral("listening.m4a")), seconds, 330, error)
        || !MakeVideo(tmp.filePath(QStringLiteral("after.mp4")), seconds, QStringLiteral("320x180"),
                      660, error))
        return false;
    // Each pack runs only if the one before succeeded, and a failure travels down as -1. If closer
    // fails, listeningSize and afterSize become -1 without running anything, so *error keeps the
    // first message and testing afterSize covers all five.
    const qint64 welcomeSize
        = Pack(tmp.filePath(QStringLiteral("welcome.mp4")), folder, welcome, false, error);
    const qint64 welcomeLow = welcomeSize < 0
        ? -1
        : Pack(tmp.filePath(QStringLiteral("welcomeL.mp4")), folder, welcome, true, error);
    const qint64 closerSize = welcomeLow < 0
        ? -1
        : Pack(tmp.filePath(QStringLiteral("closer.mp4")), folder, closer, false, error);
    const qint64 listeningSize = closerSize < 0
        ? -1
        : Pack(tmp.filePath(QStringLiteral("listening.m4a")), folder, listening, false, error);
    const qint64 afterSize = listeningSize < 0
        ? -1
        : Pack(tmp.filePath(QStringLiteral("after.mp4")), folder, after, false, error);
    if (afterSize < 0)
        return false;

    // The only lesson with a low rendition, so it alone has a second size and a second mask other
    // than 0.
    QJsonObject first = Lesson(welcome, QStringLiteral("vid"), QStringLiteral("Welcome"),
                               QStringLiteral("<p>What this course is about.</p>"), seconds,
                               welcomeSize, welcomeLow, 0b11, 0b1);
    first.insert(QStringLiteral("items"),
                 Chapters({QStringLiteral("Opening"), QStringLiteral("The pattern"),
                           QStringLiteral("Summary")},
                          seconds));
    QJsonObject second = Lesson(closer, QStringLiteral("vid"), QStringLiteral("A closer look"),
                                QStringLiteral("<p>The same pattern, <b>slower</b>.</p>"), seconds,
                                closerSize, 0, 0b1, 0);
    second.insert(QStringLiteral("items"),
                  Chapters({QStringLiteral("Colours"), QStringLiteral("Motion")}, seconds));
    // Its mask has just the second bit set, while the other lessons all have the first, so the
    // sample covers both cases.
    QJsonObject audio
        = Lesson(listening, QStringLiteral("aud"), QStringLiteral("Listening practice"),
                 QStringLiteral("<p>A steady tone.</p>"), seconds, listeningSize, 0, 0b10, 0);
    audio.insert(QStringLiteral("img"), QStringLiteral("listening.png"));
    QJsonObject last = Lesson(after, QStringLiteral("vid"), QStringLiteral("After the checkpoint"),
                              QString(), seconds, afterSize, 0, 0b1, 0);
    last.insert(QStringLiteral("items"),
                Chapters({QStringLiteral("Recap"), QStringLiteral("Next steps")}, seconds));

    const QByteArray exam = RandomId();
    // Each call draws a new identifier. No option is marked as the right one, here or elsewhere in
    // the document.
    auto question = [](const QString& text, const QStringList& options) {
        return QJsonObject {{QStringLiteral("_id"), Hex(RandomId())},
                            {QStringLiteral("desc"), text},
                            {QStringLiteral("opts"), QJsonArray::fromStringList(options)}};
    };
    QJsonObject pictureQuestion
        = question(QStringLiteral("<p>What does this picture show?</p>"),
                   {QStringLiteral("A test pattern"), QStringLiteral("A cat"),
                    QStringLiteral("A map"), QStringLiteral("Nothing")});
    pictureQuestion.insert(QStringLiteral("img"), QStringLiteral("question.png"));
    const QJsonArray questions {
        question(QStringLiteral("<p>Which tone does the first lesson play?</p>"),
                 {QStringLiteral("440 Hz"), QStringLiteral("330 Hz"), QStringLiteral("1 kHz")}),
        pictureQuestion,
        question(QStringLiteral("<p>Where are lesson files kept?</p>"),
                 {QStringLiteral("In the course folder"), QStringLiteral("Nowhere")}),
    };

    // The lessons are copied in here, so chapters and pictures must be inserted before this point.
    // The "seg" entries carry no "_id". For the reading, "imgs" lists the same files as the image
    // tags in its text, and the two must stay in step.
    const QJsonArray items {
        QJsonObject {{QStringLiteral("type"), QStringLiteral("seg")},
                     {QStringLiteral("name"), QStringLiteral("Getting started")},
                     {QStringLiteral("desc"),
                      QStringLiteral("<p>Two short video lessons and a reading.</p>")},
                     {QStringLiteral("stat"), 1}},
        first,
        second,
        QJsonObject {
            {QStringLiteral("_id"), Hex(RandomId())},
            {QStringLiteral("type"), QStringLiteral("txt")},
            {QStringLiteral("name"), QStringLiteral("Reading: patterns")},
            {QStringLiteral("stat"), 1},
            {QStringLiteral("time"), 3},
            {QStringLiteral("text"),
             QStringLiteral(
                 "<p>Test patterns help to check a picture.</p><img src=\"/img/pattern.png\"/>"
                 "<p>Colour bars check the colours.</p><img src=\"/img/bars.jpg\"/>")},
            {QStringLiteral("imgs"),
             QJsonArray {QStringLiteral("pattern.png"), QStringLiteral("bars.jpg")}}},
        QJsonObject {
            {QStringLiteral("_id"), Hex(RandomId())},
            {QStringLiteral("type"), QStringLiteral("dls")},
            {QStringLiteral("name"), QStringLiteral("Downloads")},
            {QStringLiteral("stat"), 1},
            {QStringLiteral("text"),
             QStringLiteral(
                 "<p>Right-click a lesson and choose <i>Add to Download List</i> to fetch it "
                 "in the download window.</p>")}},
        QJsonObject {{QStringLiteral("type"), QStringLiteral("seg")},
                     {QStringLiteral("name"), QStringLiteral("Checkpoint")},
                     {QStringLiteral("stat"), 1}},
        QJsonObject {{QStringLiteral("_id"), Hex(exam)},
                     {QStringLiteral("type"), QStringLiteral("exm")},
                     {QStringLiteral("name"), QStringLiteral("Checkpoint quiz")},
                     {QStringLiteral("desc"),
                      QStringLiteral("<p>Pass it to open the rest of the course.</p>")},
                     {QStringLiteral("stat"), 1},
                     {QStringLiteral("exam"),
                      QJsonObject {{QStringLiteral("mark"), 60},
                                   {QStringLiteral("time"), 5},
                                   {QStringLiteral("wait"), 2},
                                   {QStringLiteral("preq"), 1},
                                   {QStringLiteral("online"), 1}}},
                     {QStringLiteral("items"), questions}},
        QJsonObject {{QStringLiteral("type"), QStringLiteral("seg")},
                     {QStringLiteral("name"), QStringLiteral("Going further")},
                     {QStringLiteral("stat"), 1}},
        audio,
        last,
        QJsonObject {{QStringLiteral("_id"), Hex(RandomId())},
                     {QStringLiteral("type"), QStringLiteral("txt")},
                     {QStringLiteral("name"), QStringLiteral("Coming soon")},
                     {QStringLiteral("stat"), 0},
                     {QStringLiteral("text"), QStringLiteral("<p>Not published yet.</p>")}},
    };
    // An empty ownerId gets a random owner; otherwise the caller's bytes are used. "access" takes
    // 16 bytes, 32 hex digits, instead of the default 12.
    const QJsonObject document {
        {QStringLiteral("owner"), Hex(ownerId.isEmpty() ? RandomId() : ownerId)},
        {QStringLiteral("access"), Hex(RandomId(16))},
        {QStringLiteral("info"),
         QJsonObject {{QStringLiteral("_id"), Hex(RandomId())},
                      {QStringLiteral("name"), QStringLiteral("Quillon demo course")},
                      {QStringLiteral("desc"),
                       QStringLiteral("<p>Generated lessons, a reading, "
                                      "a checkpoint quiz.</p>")},
                      {QStringLiteral("img"), QStringLiteral("cover.png")}}},
        {QStringLiteral("items"), items},
        {QStringLiteral("user"),
         QJsonObject {{QStringLiteral("confs"), 0}, {QStringLiteral("exams"), QJsonArray()}}},
        {QStringLiteral("ownerInfo"),
         QJsonObject {{QStringLiteral("name"), QStringLiteral("Demo learner")}}},
    };
    // Written last, once every file it refers to exists, so a run that failed earlier leaves no
    // document behind.
    QFile file(folder.filePath(QLatin1String(CourseFolder::DocumentName)));
    // QFile buffers its writes, so a full disk may show up only at flush(); without that test, a
    // truncated document could pass as written.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0
        || !file.flush()) {
        *error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    file.close();
    // The written folder must load as any publisher's folder does.
    CourseFolder check;
    // The result and message of Load() become those of Create(). If loading fails, the folder
    // stays on disk and can be inspected.
    return check.Load(folder.absolutePath(), error);
}
