#include "CourseMaker.h"

#include "CaptionSource.h"
#include "CourseFolder.h"
#include "MediaSource.h"
#include "ProgressLine.h"
#include "SoundScan.h"
#include "SourceNames.h"
#include "TextPage.h"

#include "captions/CaptionTrack.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QStringList MediaSuffixes {
    QStringLiteral("mp4"),  QStringLiteral("m4v"),  QStringLiteral("mov"),  QStringLiteral("mkv"),
    QStringLiteral("webm"), QStringLiteral("avi"),  QStringLiteral("mpg"),  QStringLiteral("mpeg"),
    QStringLiteral("ts"),   QStringLiteral("m2ts"), QStringLiteral("flv"),  QStringLiteral("wmv"),
    QStringLiteral("ogv"),  QStringLiteral("3gp"),  QStringLiteral("mp3"),  QStringLiteral("m4a"),
    QStringLiteral("aac"),  QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("ogg"),
    QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("wma"),  QStringLiteral("mka")};
const QStringList PageSuffixes {QStringLiteral("md"), QStringLiteral("markdown"),
                                QStringLiteral("html"), QStringLiteral("htm")};

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// SHA-1 of a file's bytes, in hex; empty when it cannot be read.
QString FileHash(const QString& path, const std::atomic<bool>* stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray buffer(1 << 20, '\0');
    for (;;) {
        if (stop && stop->load())
            return QString();
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(buffer.constData(), int(n));
    }
    return Hex(hash.result());
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString Size(qint64 bytes)
{
    if (bytes >= 1000 * 1000)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 kB").arg((bytes + 999) / 1000);
}

} // namespace

CourseMaker::CourseMaker(const QString& sourceFolder, const QString& outputFolder,
                         const Options& options, const std::atomic<bool>* stop, FILE* out)
    : source(QFileInfo(sourceFolder).absoluteFilePath())
    , output(QFileInfo(outputFolder).absoluteFilePath())
    , options(options)
    , stop(stop)
    , out(out)
{
}

CourseMaker::~CourseMaker()
{
    if (lock >= 0)
        ::close(lock); // ends the flock
}

// Whether a file's real path (links and ".." resolved) lies in SOURCE.
bool CourseMaker::Inside(const QString& path) const
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && !sourceRoot.isEmpty() && real.startsWith(sourceRoot);
}

// Takes the exclusive lock on OUTPUT for the rest of the run (until the destructor): two runs
// on one folder would each clear the other's unfinished files and remove its lessons.
bool CourseMaker::Lock(QString* error)
{
    const QByteArray path = QFile::encodeName(output.filePath(QLatin1String(LockName)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("cannot write in %1: %2")
                     .arg(output.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (r != 0) {
        const int code = errno;
        ::close(fd);
        *error = code == EWOULDBLOCK
            ? QStringLiteral("another quillon course make run is working on %1; wait until it "
                             "ends, then run this one again")
                  .arg(output.path())
            : QStringLiteral("cannot lock %1: %2")
                  .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    lock = fd;
    return true;
}

QByteArray CourseMaker::NewId() const
{
    QSet<QString> used;
    for (auto it = files.begin(); it != files.end(); ++it)
        used.insert(it.value().toObject().value(QLatin1String("id")).toString());
    for (;;) {
        QByteArray id(12, '\0');
        for (char& c : id)
            c = char(QRandomGenerator::system()->bounded(256));
        if (!used.contains(Hex(id)))
            return id;
    }
}

bool CourseMaker::SaveState()
{
    state.insert(QLatin1String("files"), files);
    return WriteFile(output.filePath(QLatin1String(StateName)), QJsonDocument(state).toJson());
}

void CourseMaker::Skip(const QString& relative, const QString& why)
{
    skipped.append(relative + QStringLiteral(": ") + why);
}

// A picture copied into the course's picture folder under a name made from its bytes, so the
// same picture shown twice is stored once and a changed one gets a new name (players fetch a
// picture once and keep it). Empty when it cannot be read or written.
QString CourseMaker::CopyPicture(const QString& file, const QString& prefix)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = in.readAll();
    QString suffix = QFileInfo(file).suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    if (!plain.match(suffix).hasMatch())
        suffix = QStringLiteral("img");
    const QString name = prefix
        + Hex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)).left(16) + QLatin1Char('.')
        + suffix;
    const QString target
        = output.filePath(QLatin1String(CourseFolder::ImageFolder) + QLatin1Char('/') + name);
    if (!QFileInfo::exists(target) && !WriteFile(target, bytes))
        return QString();
    pictures.append(name);
    return name;
}

QJsonObject CourseMaker::Page(const Source& page)
{
    TextPage text;
    QString error;
    if (!text.Load(page.absolute, &error)) {
        Skip(page.relative, error);
        return {};
    }
    QJsonArray images;
    const QDir folder = QFileInfo(page.absolute).absoluteDir();
    for (const QString& reference : text.Pictures()) {
        const QString file = folder.absoluteFilePath(QUrl::fromPercentEncoding(reference.toUtf8()));
        // "../../etc/hostname", "%2Fetc%2Fpasswd" or a link to a publisher's file elsewhere:
        // what lies outside the lecture folder is never copied into the course.
        if (QFileInfo::exists(file) && !Inside(file)) {
            Skip(page.relative,
                 QStringLiteral("its picture %1 is outside the lecture folder; not published")
                     .arg(reference));
            continue;
        }
        const QString name = QFileInfo(file).isFile()
            ? CopyPicture(QFileInfo(file).canonicalFilePath(), QStringLiteral("p-"))
            : QString();
        if (name.isEmpty()) {
            Skip(page.relative,
                 QStringLiteral("its picture %1 is missing or unreadable").arg(reference));
            continue;
        }
        text.ReplacePicture(reference, name);
        if (!images.contains(name))
            images.append(name);
    }
    QJsonObject record = files.value(page.relative).toObject();
    QString id = record.value(QLatin1String("id")).toString();
    if (!CourseFolder::IsHex(id, 24))
        id = Hex(NewId());
    files.insert(page.relative, QJsonObject {{QStringLiteral("id"), id}});
    QJsonObject item {{QStringLiteral("type"), QStringLiteral("txt")},
                      {QStringLiteral("_id"), id},
                      {QStringLiteral("name"),
                       text.title.isEmpty()
                           ? SourceNames::Title(QFileInfo(page.relative).fileName(), true)
                           : text.title},
                      {QStringLiteral("stat"), 1},
                      {QStringLiteral("time"), text.minutes},
                      {QStringLiteral("text"), text.html}};
    if (!images.isEmpty())
        item.insert(QStringLiteral("imgs"), images);
    return item;
}

// What the lesson's captions were made from: the recording, its caption files' bytes and the
// encoding asked for. The same key on a later run keeps the captions made before.
QString CourseMaker::CaptionKey(const QString& hash, const QList<Source>& captions) const
{
    QCryptographicHash key(QCryptographicHash::Sha1);
    key.addData("captions 1\n");
    key.addData(hash.toLatin1() + '\n' + options.captionEncoding + '\n');
    for (const Source& c : captions)
        key.addData(c.relative.toUtf8() + '\n' + FileHash(c.absolute, stop).toLatin1() + '\n');
    return Hex(key.result());
}

// The lesson's caption tracks, written as WebVTT into OUTPUT/cap/ and listed in the item's
// "caps" (the key is removed when there are none). A track with no good cue is left out and
// the summary says why; a caption never fails a lesson.
void CourseMaker::Captions(const Source& media, const QList<Source>& captions, qint64 lengthMs,
                           QJsonObject* item)
{
    QList<CaptionSource::Track> tracks;
    for (const Source& c : captions) {
        QString lang;
        CaptionSource::BelongsTo(QFileInfo(c.relative).fileName(),
                                 QFileInfo(media.relative).fileName(), &lang);
        tracks.append(CaptionSource::ReadFile(c.absolute, c.relative, lang, options.captionEncoding,
                                              lengthMs));
    }
    tracks += CaptionSource::ReadStreams(media.absolute, media.relative, lengthMs);

    const QString id = item->value(QLatin1String("_id")).toString();
    QJsonArray caps;
    QSet<QString> names, labels;
    for (const CaptionSource::Track& track : tracks) {
        if (track.cues.isEmpty()) {
            captionLines.append(track.origin + QStringLiteral(": skipped, ") + track.error);
            continue;
        }
        // Plain names: the lesson's identifier and the tag, which holds letters, digits and '-'.
        const QString stem = track.lang.isEmpty() ? id : id + QLatin1Char('.') + track.lang;
        QString name = stem + QStringLiteral(".vtt");
        for (int n = 2; names.contains(name); ++n)
            name = stem + QStringLiteral(".%1.vtt").arg(n);
        Q_ASSERT(CaptionTrack::IsPlainName(name));
        const QString target
            = output.filePath(QLatin1String(CaptionTrack::Folder) + QLatin1Char('/') + name);
        if (!WriteFile(target, WebVtt::Write(track.cues))) {
            captionLines.append(track.origin + QStringLiteral(": skipped, cannot write ") + target);
            continue;
        }
        names.insert(name);
        const QString base
            = track.lang.isEmpty() ? QStringLiteral("Captions") : CaptionSource::Label(track.lang);
        QString label = base;
        for (int n = 2; labels.contains(label); ++n)
            label = QStringLiteral("%1 %2").arg(base).arg(n);
        labels.insert(label);
        QJsonObject cap {{QStringLiteral("label"), label}, {QStringLiteral("file"), name}};
        if (!track.lang.isEmpty())
            cap.insert(QStringLiteral("lang"), track.lang);
        caps.append(cap);
        QString line
            = QStringLiteral("%1: %2 %3")
                  .arg(track.origin)
                  .arg(track.cues.size())
                  .arg(track.cues.size() == 1 ? QStringLiteral("cue") : QStringLiteral("cues"));
        if (track.report.firstBadLine)
            line += QStringLiteral(", first bad line %1: %2")
                        .arg(track.report.firstBadLine)
                        .arg(track.report.firstBad);
        if (!track.encoding.isEmpty() && !track.encoding.startsWith("UTF-"))
            line += QStringLiteral(", read as ") + QString::fromLatin1(track.encoding);
        captionLines.append(line);
    }
    item->remove(QStringLiteral("caps"));
    if (!caps.isEmpty())
        item->insert(QStringLiteral("caps"), caps);
}

QJsonObject CourseMaker::Lesson(const Source& media, const QList<Source>& captions,
                                ProgressLine& progress, int index, int count)
{
    const QString label = QStringLiteral("[%1/%2] %3").arg(index).arg(count).arg(media.relative);
    const QString hash = FileHash(media.absolute, stop);
    if (hash.isEmpty()) {
        if (stop && stop->load())
            return {};
        return Failed(media, QStringLiteral("cannot read it"), false);
    }
    QJsonObject record = files.value(media.relative).toObject();
    QString id = record.value(QLatin1String("id")).toString();
    if (!CourseFolder::IsHex(id, 24))
        id = Hex(NewId());
    const QByteArray idBytes = QByteArray::fromHex(id.toLatin1());
    const QString final = output.filePath(CourseFolder::LessonName(idBytes, false));

    // A lesson finished by an earlier run from the same bytes is kept as it is.
    const QJsonObject previous = record.value(QLatin1String("item")).toObject();
    if (record.value(QLatin1String("hash")).toString() == hash && !previous.isEmpty()
        && QFileInfo(final).size() == qint64(record.value(QLatin1String("size")).toDouble(-1))) {
        progress.Start(label);
        progress.Finish(QStringLiteral("kept from the last run"));
        kept++;
        const QString img = previous.value(QLatin1String("img")).toString();
        if (!img.isEmpty())
            pictures.append(img);
        // Its preview sheet too, unless its file is gone (or a run before sheets made it).
        QJsonObject item = previous;
        const bool sheetKept = KeepSheet(item);
        if (!sheetKept)
            Sheet(media, &item);
        // Its captions too, unless their sources changed or a file made before is gone.
        const QString key = CaptionKey(hash, captions);
        bool captionsKept = record.value(QLatin1String("captions")).toString() == key;
        for (const CaptionTrack& track : CaptionTrack::FromItem(previous))
            captionsKept = captionsKept && QFileInfo(track.PathIn(output)).isFile();
        // Its sound measurement too; a lesson made before sounds were measured is measured now.
        const bool soundKept = record.value(QLatin1String("sound")).toInt() == SoundVersion;
        if (captionsKept && sheetKept && soundKept)
            return previous;
        if (!captionsKept)
            Captions(media, captions, qint64(previous.value(QLatin1String("time")).toDouble()),
                     &item);
        if (!soundKept && Sound(media, &item))
            record.insert(QStringLiteral("sound"), SoundVersion);
        if (interrupted)
            return {};
        record.insert(QStringLiteral("item"), item);
        record.insert(QStringLiteral("captions"), key);
        files.insert(media.relative, record);
        SaveState();
        return item;
    }

    MediaSource probe;
    QString error;
    if (!probe.Probe(media.absolute, &error))
        return Failed(media, QStringLiteral("not a lesson: ") + error, false);
    // Keep a new identifier from now on, also if this run is interrupted or killed. A known
    // source keeps its whole record (and so its earlier lesson) until the new one is done.
    if (record.value(QLatin1String("id")).toString() != id) {
        files.insert(media.relative, QJsonObject {{QStringLiteral("id"), id}});
        SaveState();
    }

    progress.Start(label);
    const QString partial = output.filePath(QLatin1String(PartialFolder) + QLatin1Char('/')
                                            + CourseFolder::LessonName(idBytes, false));
    LessonEncoder encoder(options.encoding, stop);
    ZarnWriter::Result result;
    bool reencoded = false;
    const bool done = encoder.Pack(
        media.absolute, partial, [&progress](double d, double t) { progress.Update(d, t); },
        &result, &reencoded, &error);
    if (!done) {
        QFile::remove(partial);
        if (encoder.Interrupted() || (stop && stop->load())) {
            progress.Finish(QStringLiteral("interrupted"));
            interrupted = true;
            return {};
        }
        progress.Finish(QStringLiteral("failed"));
        return Failed(media, error, true);
    }
    // rename() replaces an older file of the same name in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData())
        != 0) {
        QFile::remove(partial);
        progress.Finish(QStringLiteral("failed"));
        return Failed(media, QStringLiteral("cannot write %1").arg(final), true);
    }
    progress.Finish(reencoded ? QStringLiteral("encoded") : QStringLiteral("packed as is"));
    (reencoded ? encoded : packed)++;

    QJsonObject item {
        {QStringLiteral("type"), probe.video ? QStringLiteral("vid") : QStringLiteral("aud")},
        {QStringLiteral("_id"), id},
        {QStringLiteral("name"),
         probe.title.isEmpty() ? SourceNames::Title(QFileInfo(media.relative).fileName(), true)
                               : probe.title},
        {QStringLiteral("stat"), 1},
        {QStringLiteral("time"), result.milliseconds},
        {QStringLiteral("size"), QJsonArray {double(result.mediaSize), 0}},
        {QStringLiteral("cdn"), QJsonArray {0, 0}}};
    // The lesson lasts as long as the sound packed; a container that says otherwise is damaged
    // or incomplete (a file cut short still says how long it was meant to be).
    if (probe.duration > 0 && qAbs(probe.duration - result.milliseconds) > 1000)
        warnings.append(QStringLiteral("%1: it says it lasts %2 but holds %3 of sound; the "
                                       "lesson lasts %3 (is the file complete?)")
                            .arg(media.relative, ProgressLine::Clock(probe.duration / 1000.0),
                                 ProgressLine::Clock(result.milliseconds / 1000.0)));
    QJsonArray chapters;
    for (const MediaSource::Chapter& c : probe.chapters)
        chapters.append(QJsonObject {{QStringLiteral("name"), c.name},
                                     {QStringLiteral("time"), int(c.start / 1000)}});
    if (!chapters.isEmpty())
        item.insert(QStringLiteral("items"), chapters);
    if (!probe.cover.isEmpty()) {
        const QString name = id + QLatin1Char('.') + probe.coverSuffix;
        if (WriteFile(
                output.filePath(QLatin1String(CourseFolder::ImageFolder) + QLatin1Char('/') + name),
                probe.cover)) {
            item.insert(QStringLiteral("img"), name);
            pictures.append(name);
        }
    }
    Sheet(media, &item);
    Captions(media, captions, result.milliseconds, &item);
    const bool measured = Sound(media, &item);
    if (interrupted)
        return {};
    QJsonObject made {{QStringLiteral("id"), id},
                      {QStringLiteral("hash"), hash},
                      {QStringLiteral("size"), double(QFileInfo(final).size())},
                      {QStringLiteral("item"), item},
                      {QStringLiteral("captions"), CaptionKey(hash, captions)}};
    if (measured)
        made.insert(QStringLiteral("sound"), SoundVersion);
    files.insert(media.relative, made);
    SaveState();
    return item;
}

// Keeps the preview sheet a video lesson's item names when its file is still there (true),
// or says that one is to be made (false). Other lessons have none to keep.
bool CourseMaker::KeepSheet(const QJsonObject& item)
{
    if (item.value(QLatin1String("type")).toString() != QLatin1String("vid"))
        return true;
    const PreviewSheet sheet = PreviewSheet::FromItem(item);
    if (!sheet.Valid() || !CourseFolder::IsPlainName(sheet.image)
        || !QFileInfo(output.filePath(QLatin1String(CourseFolder::ImageFolder) + QLatin1Char('/')
                                      + sheet.image))
                .isFile())
        return false;
    pictures.append(sheet.image);
    return true;
}

// The preview sheet of a video lesson, written into the picture folder under a name made from
// its bytes and named by the item's "prev"; a lesson whose pictures cannot be decoded gets
// none (a warning says so) and plays as before.
void CourseMaker::Sheet(const Source& media, QJsonObject* item)
{
    item->remove(QLatin1String(PreviewSheet::Key));
    if (item->value(QLatin1String("type")).toString() != QLatin1String("vid"))
        return;
    PreviewSheet sheet;
    const QImage tiles = MediaSource::Sheet(
        media.absolute, int(item->value(QLatin1String("time")).toDouble()), stop, &sheet);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (tiles.isNull() || !tiles.save(&buffer, "JPG", 80)) {
        if (!(stop && stop->load()))
            warnings.append(media.relative
                            + QStringLiteral(": its pictures cannot be decoded; no previews"));
        return;
    }
    sheet.image = QStringLiteral("prev-")
        + Hex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)).left(16)
        + QStringLiteral(".jpg");
    const QString path = output.filePath(QLatin1String(CourseFolder::ImageFolder) + QLatin1Char('/')
                                         + sheet.image);
    if (!QFileInfo::exists(path) && !WriteFile(path, bytes)) {
        warnings.append(media.relative + QStringLiteral(": cannot write its preview sheet"));
        return;
    }
    pictures.append(sheet.image);
    item->insert(QLatin1String(PreviewSheet::Key), sheet.ToJson());
}

// The lesson's loudness gain and silences (SoundScan) written into its item. False when they
// could not be measured: the item then has neither (the player plays it as recorded) and a
// later run tries again; an interruption also sets `interrupted`.
bool CourseMaker::Sound(const Source& media, QJsonObject* item)
{
    SoundScan scan;
    QString error;
    const bool measured = scan.Measure(media.absolute, stop, &error);
    if (!measured && stop && stop->load()) {
        interrupted = true;
        return false;
    }
    scan.sound.ToItem(item); // without a measurement: no keys
    if (!measured) {
        soundLines.append(media.relative + QStringLiteral(": not measured, ") + error);
    } else if (!scan.hasSound) {
        soundLines.append(media.relative + QStringLiteral(": no sound track"));
    } else {
        QString line = QStringLiteral("%1: %2 LUFS, peak %3 dBTP")
                           .arg(media.relative)
                           .arg(scan.loudness, 0, 'f', 1)
                           .arg(scan.truePeak, 0, 'f', 1);
        line += scan.sound.hasGain
            ? QStringLiteral(", gain %1 dB").arg(scan.sound.gainDb, 0, 'f', 1)
            : QStringLiteral(", silent: no gain");
        if (!scan.sound.silences.isEmpty())
            line += QStringLiteral(", %1 silences").arg(scan.sound.silences.size());
        soundLines.append(line);
    }
    return measured;
}

// A source that is still there but could not be made this run. When an earlier run published
// it, its lesson (item, file and identifier) stays as it was and the run counts a failure;
// otherwise it is listed as skipped, a failure when `counts` (an encoding that failed, not a
// file that is no lesson). Its record stays either way (Make keeps the records of every source
// it lists), so the identifier outlives a file that is still being copied.
QJsonObject CourseMaker::Failed(const Source& media, const QString& why, bool counts)
{
    const QJsonObject record = files.value(media.relative).toObject();
    const QJsonObject previous = record.value(QLatin1String("item")).toObject();
    const QString id = record.value(QLatin1String("id")).toString();
    if (previous.isEmpty() || !CourseFolder::IsHex(id, 24)) {
        Skip(media.relative, why);
        failures += counts;
        return {};
    }
    const QString final
        = output.filePath(CourseFolder::LessonName(QByteArray::fromHex(id.toLatin1()), false));
    const qint64 size = qint64(record.value(QLatin1String("size")).toDouble(-1));
    if (QFileInfo(final).size() != size) {
        Skip(media.relative, why + QStringLiteral("; its lesson made before is lost"));
        failures++;
        return {};
    }
    failedKept.append(media.relative + QStringLiteral(": ") + why);
    failures++;
    const QString img = previous.value(QLatin1String("img")).toString();
    if (!img.isEmpty())
        pictures.append(img);
    QJsonObject item = previous;
    if (!KeepSheet(item))
        item.remove(QLatin1String(PreviewSheet::Key)); // its file is gone: nothing to name
    return item;
}

bool CourseMaker::CoursePicture(const QJsonArray& items, QString* name)
{
    if (!options.picture.isEmpty()) {
        *name = CopyPicture(options.picture, QStringLiteral("course-"));
        return !name->isEmpty();
    }
    // The first video lesson's first frame; its source is found through the state file.
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("vid"))
            continue;
        const QString id = item.value(QLatin1String("_id")).toString();
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it.value().toObject().value(QLatin1String("id")).toString() != id)
                continue;
            const QString hash = it.value().toObject().value(QLatin1String("hash")).toString();
            const QString file = QStringLiteral("course-%1.jpg").arg(hash.left(16));
            const QString path = output.filePath(QLatin1String(CourseFolder::ImageFolder)
                                                 + QLatin1Char('/') + file);
            if (!QFileInfo::exists(path)) {
                QImage frame = MediaSource::FirstFrame(source.absoluteFilePath(it.key()));
                if (frame.isNull())
                    return false;
                if (frame.height() > 720)
                    frame = frame.scaledToHeight(720, Qt::SmoothTransformation);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (!frame.save(&buffer, "JPG", 85) || !WriteFile(path, bytes))
                    return false;
            }
            pictures.append(file);
            *name = file;
            return true;
        }
    }
    return false;
}

bool CourseMaker::Make(QString* error)
{
    auto fail = [&](const QString& text) {
        *error = text;
        return false;
    };
    if (!QFileInfo(source.path()).isDir())
        return fail(QStringLiteral("%1 is not a folder").arg(source.path()));
    sourceRoot = source.canonicalPath() + QLatin1Char('/');
    // Checked before OUTPUT is created, so that a refusal leaves no folder behind: a folder
    // still to be made is placed through the real path of its nearest existing ancestor (a
    // link on the way may lead into SOURCE), and exactly that path is then made.
    QString planned = QDir::cleanPath(output.absolutePath());
    if (!output.exists()) {
        QString existing = planned, rest;
        while (!QFileInfo::exists(existing) && existing != QDir::rootPath()) {
            const int slash = existing.lastIndexOf(QLatin1Char('/'));
            rest = existing.mid(slash + 1) + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
            existing = slash > 0 ? existing.left(slash) : QDir::rootPath();
        }
        const QString real = QFileInfo(existing).canonicalFilePath();
        if (real.isEmpty())
            return fail(QStringLiteral("cannot create %1").arg(output.path()));
        planned = QDir::cleanPath(real + QLatin1Char('/') + rest);
    }
    auto inside = [&] {
        const QString outputPath
            = (output.exists() ? output.canonicalPath() : planned) + QLatin1Char('/');
        return outputPath.startsWith(sourceRoot) || sourceRoot.startsWith(outputPath);
    };
    if (inside())
        return fail(QStringLiteral("the course folder must be outside the lecture folder"));
    if (!output.exists()) {
        if (!QDir().mkpath(planned))
            return fail(QStringLiteral("cannot create %1").arg(output.path()));
        output.setPath(planned);
    }
    if (inside()) // a link made meanwhile may lead back into SOURCE
        return fail(QStringLiteral("the course folder must be outside the lecture folder"));

    // An OUTPUT with files but without our state file was not made by this command: its files
    // are not ours to replace (nor to put a lock file in). A lock file is only ever made in a
    // folder this command took: without a state file beside it, a run is just starting there
    // (or was killed before it wrote one).
    const QString stateFile = output.filePath(QLatin1String(StateName));
    if (!QFileInfo::exists(stateFile)
        && !QFileInfo::exists(output.filePath(QLatin1String(LockName)))
        && !output.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        return fail(QStringLiteral("%1 is not empty and was not made by quillon course make")
                        .arg(output.path()));
    // From here on this run is the only one on OUTPUT, or it ends now and touches nothing.
    if (!Lock(error))
        return false;
    if (QFileInfo::exists(stateFile)) {
        QFile file(stateFile);
        QJsonParseError parse {};
        if (file.open(QIODevice::ReadOnly))
            state = QJsonDocument::fromJson(file.readAll(), &parse).object();
        if (!file.isOpen() || parse.error != QJsonParseError::NoError)
            return fail(QStringLiteral("%1 is damaged; remove it to start again (every lesson "
                                       "is then made anew, with new identifiers)")
                            .arg(stateFile));
    }
    files = state.value(QLatin1String("files")).toObject();

    // Who the course belongs to and where it lives stay as the first run chose.
    auto keep = [&](const char* key, const QString& value) {
        if (state.value(QLatin1String(key)).toString().isEmpty())
            state.insert(QLatin1String(key), value);
    };
    auto random = [](int bytes) {
        QByteArray id(bytes, '\0');
        for (char& c : id)
            c = char(QRandomGenerator::system()->bounded(256));
        return Hex(id);
    };
    if (!options.owner.isEmpty()) {
        const QString owner = state.value(QLatin1String("owner")).toString();
        if (!owner.isEmpty() && owner != Hex(options.owner))
            return fail(QStringLiteral("the course was made for the owner %1; --owner cannot "
                                       "change it")
                            .arg(owner));
        keep("owner", Hex(options.owner));
    }
    keep("owner", random(12));
    keep("course", random(12));
    keep("access", random(16));

    output.mkpath(QLatin1String(CourseFolder::ImageFolder));
    output.mkpath(QLatin1String(CaptionTrack::Folder));
    // Whatever an interrupted run left half-written goes.
    QDir(output.filePath(QLatin1String(PartialFolder))).removeRecursively();
    if (!output.mkpath(QLatin1String(PartialFolder)) || !SaveState())
        return fail(QStringLiteral("cannot write in %1").arg(output.path()));

    // The sources: files directly in SOURCE come first, then one segment per subfolder.
    QList<Source> loose;
    QMap<QString, QList<Source>> segments; // folder name -> its files
    QDirIterator it(source.path(), QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = source.relativeFilePath(path);
        if (relative.split(QLatin1Char('/')).first().startsWith(QLatin1Char('.'))
            || QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            continue; // hidden files and folders are nobody's lessons
        const QString suffix = QFileInfo(path).suffix().toLower();
        Source s {relative, path,
                  MediaSuffixes.contains(suffix)      ? Source::Media
                      : PageSuffixes.contains(suffix) ? Source::Page
                                                      : Source::Other,
                  !Inside(path)}; // a link to a file elsewhere ("notes.md -> /etc/passwd")
        const int slash = relative.indexOf(QLatin1Char('/'));
        if (slash < 0)
            loose.append(s);
        else
            segments[relative.left(slash)].append(s);
    }
    auto byPath = [](const Source& a, const Source& b) {
        return SourceNames::Less(a.relative, b.relative);
    };
    std::sort(loose.begin(), loose.end(), byPath);
    QStringList folders = segments.keys();
    std::sort(folders.begin(), folders.end(), &SourceNames::Less);
    for (QList<Source>& list : segments)
        std::sort(list.begin(), list.end(), byPath);

    // Caption files named after a recording in their folder are part of its lesson.
    QHash<QString, QList<Source>> captionsOf; // media relative path -> its caption files
    QSet<QString> claimed;
    auto claim = [&](const QList<Source>& list) {
        for (const Source& media : list) {
            if (media.kind != Source::Media || media.outside)
                continue;
            const QString folder = QFileInfo(media.relative).path();
            for (const Source& c : list) {
                QString lang;
                if (c.kind == Source::Other && !c.outside && QFileInfo(c.relative).path() == folder
                    && CaptionSource::BelongsTo(QFileInfo(c.relative).fileName(),
                                                QFileInfo(media.relative).fileName(), &lang)) {
                    captionsOf[media.relative].append(c);
                    claimed.insert(c.relative);
                }
            }
        }
    };
    claim(loose);
    for (const QList<Source>& list : segments)
        claim(list);

    // Pictures shown by pages are part of those pages, not skipped files.
    QSet<QString> shown;
    auto noteShown = [&](const QList<Source>& list) {
        for (const Source& s : list) {
            if (s.kind != Source::Page || s.outside)
                continue;
            TextPage page;
            QString ignored;
            if (!page.Load(s.absolute, &ignored))
                continue;
            const QDir folder = QFileInfo(s.absolute).absoluteDir();
            for (const QString& reference : page.Pictures())
                shown.insert(QFileInfo(folder.absoluteFilePath(
                                           QUrl::fromPercentEncoding(reference.toUtf8())))
                                 .absoluteFilePath());
        }
    };
    noteShown(loose);
    for (const QList<Source>& list : segments)
        noteShown(list);

    int count = 0;
    auto countMedia = [&count](const QList<Source>& list) {
        for (const Source& s : list)
            count += s.kind == Source::Media;
    };
    countMedia(loose);
    for (const QList<Source>& list : segments)
        countMedia(list);

    ProgressLine progress(out);
    QJsonArray items;
    QSet<QString> present;
    int index = 0, pages = 0, lessons = 0;
    auto add = [&](const QList<Source>& list, QJsonArray* into) {
        for (const Source& s : list) {
            if (interrupted || (stop && stop->load())) {
                interrupted = true;
                return;
            }
            QJsonObject item;
            if (s.outside) {
                // A page that shows it says so itself.
                if (!shown.contains(QFileInfo(s.absolute).absoluteFilePath()))
                    Skip(s.relative,
                         QStringLiteral("a link to a file outside the lecture folder; not "
                                        "published"));
                continue;
            }
            if (s.kind == Source::Media) {
                item = Lesson(s, captionsOf.value(s.relative), progress, ++index, count);
                lessons += !item.isEmpty();
            } else if (s.kind == Source::Page) {
                item = Page(s);
                pages += !item.isEmpty();
            } else if (claimed.contains(s.relative)) {
                // read with its recording
            } else if (CaptionSource::Suffixes().contains(
                           QFileInfo(s.relative).suffix().toLower())) {
                Skip(s.relative,
                     QStringLiteral("a caption file that no recording in its folder is named "
                                    "for (NAME.srt or NAME.LANG.srt beside NAME.mp4)"));
            } else if (!shown.contains(QFileInfo(s.absolute).absoluteFilePath())) {
                Skip(s.relative,
                     QStringLiteral("not a lesson or a text page (.%1)")
                         .arg(QFileInfo(s.relative).suffix()));
            }
            // A source still here keeps its record (its identifier) also when it failed.
            if (s.kind != Source::Other)
                present.insert(s.relative);
            if (!item.isEmpty())
                into->append(item);
        }
    };
    add(loose, &items);
    for (const QString& folder : folders) {
        QJsonArray contents;
        add(segments.value(folder), &contents);
        if (!contents.isEmpty()) {
            items.append(QJsonObject {{QStringLiteral("type"), QStringLiteral("seg")},
                                      {QStringLiteral("name"), SourceNames::Title(folder, false)},
                                      {QStringLiteral("stat"), 1}});
            for (const QJsonValue& v : contents)
                items.append(v);
        }
    }
    QDir(output.filePath(QLatin1String(PartialFolder))).removeRecursively();
    if (interrupted) {
        SaveState();
        std::fprintf(out,
                     "interrupted: %d finished lessons are kept; run the same command again to "
                     "continue\n",
                     kept + encoded + packed);
        return fail(QStringLiteral("interrupted"));
    }

    // Sources that are gone (or now lead outside SOURCE) take their records with them, and
    // lesson files that no item names (their source is gone, or a run was killed between
    // writing a file and recording it) go.
    for (const QString& relative : files.keys())
        if (!present.contains(relative))
            files.remove(relative);
    QSet<QString> lessonFiles;
    for (const QJsonValue& v : items)
        lessonFiles.insert(v.toObject().value(QLatin1String("_id")).toString()
                           + QStringLiteral(".zarn"));
    for (const QString& name : output.entryList({QStringLiteral("*.zarn")}, QDir::Files))
        if (!lessonFiles.contains(name))
            QFile::remove(output.filePath(name));

    QJsonObject info {{QStringLiteral("_id"), state.value(QLatin1String("course"))},
                      {QStringLiteral("name"),
                       options.name.isEmpty()
                           ? SourceNames::Title(QFileInfo(source.path()).fileName(), false)
                           : options.name},
                      {QStringLiteral("desc"), QString()}};
    QString cover;
    if (CoursePicture(items, &cover))
        info.insert(QStringLiteral("img"), cover);
    else if (!options.picture.isEmpty())
        Skip(options.picture, QStringLiteral("cannot read the course picture"));

    // Caption files no lesson names any more go; the caption folder belongs to this command.
    QSet<QString> captionFiles;
    for (const QJsonValue& v : items)
        for (const CaptionTrack& track : CaptionTrack::FromItem(v.toObject()))
            captionFiles.insert(track.file);
    const QDir captionFolder(output.filePath(QLatin1String(CaptionTrack::Folder)));
    for (const QString& name : captionFolder.entryList(QDir::Files))
        if (!captionFiles.contains(name))
            QFile::remove(captionFolder.filePath(name));

    // Pictures nobody names any more go; the picture folder belongs to this command.
    const QDir images(output.filePath(QLatin1String(CourseFolder::ImageFolder)));
    for (const QString& name : images.entryList(QDir::Files))
        if (!pictures.contains(name))
            QFile::remove(images.filePath(name));

    // The stamp moves only when the document changes, so players fetch it only then.
    const QString documentPath = output.filePath(QLatin1String(CourseFolder::DocumentName));
    QFile old(documentPath);
    QJsonObject previous;
    if (old.open(QIODevice::ReadOnly))
        previous = QJsonDocument::fromJson(old.readAll()).object();
    QJsonObject document {
        {QStringLiteral("owner"), state.value(QLatin1String("owner"))},
        {QStringLiteral("access"), state.value(QLatin1String("access"))},
        {QStringLiteral("info"), info},
        {QStringLiteral("items"), items},
        {QStringLiteral("user"),
         QJsonObject {{QStringLiteral("confs"), 0}, {QStringLiteral("exams"), QJsonArray()}}}};
    const bool same = previous.value(QLatin1String("info")) == info
        && previous.value(QLatin1String("items")) == items
        && previous.value(QLatin1String("owner")) == document.value(QLatin1String("owner"));
    document.insert(QStringLiteral("sync"),
                    same && previous.value(QLatin1String("sync")).toDouble() > 0
                        ? previous.value(QLatin1String("sync"))
                        : QJsonValue(double(QDateTime::currentMSecsSinceEpoch())));
    if (!SaveState() || !WriteFile(documentPath, QJsonDocument(document).toJson()))
        return fail(QStringLiteral("cannot write %1").arg(documentPath));
    CourseFolder check;
    QString wrong;
    if (!check.Load(output.path(), &wrong))
        return fail(QStringLiteral("the course written is not valid: ") + wrong);

    // Summary.
    qint64 milliseconds = 0, bytes = 0;
    for (const QJsonValue& v : items)
        if (v.toObject().value(QLatin1String("size")).isArray()) {
            milliseconds += qint64(v.toObject().value(QLatin1String("time")).toDouble());
            bytes += QFileInfo(
                         output.filePath(CourseFolder::LessonName(
                             QByteArray::fromHex(
                                 v.toObject().value(QLatin1String("_id")).toString().toLatin1()),
                             false)))
                         .size();
        }
    for (const QString& name : images.entryList(QDir::Files))
        bytes += QFileInfo(images.filePath(name)).size();
    const QString failedPart = failedKept.isEmpty()
        ? QString()
        : QStringLiteral(", %1 failed and kept as before").arg(failedKept.size());
    std::fprintf(out,
                 "%s: %d lessons (%d encoded, %d packed as is, %d kept%s), %d text pages, %s in "
                 "all, %s\n",
                 QFile::encodeName(documentPath).constData(), lessons, encoded, packed, kept,
                 failedPart.toUtf8().constData(), pages,
                 ProgressLine::Clock(milliseconds / 1000.0).toUtf8().constData(),
                 Size(bytes).toUtf8().constData());
    auto list = [this](const char* title, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        std::fprintf(out, "%s %d:\n", title, int(lines.size()));
        for (const QString& line : lines)
            std::fprintf(out, "  %s\n", line.toUtf8().constData());
    };
    list("failed, the lesson made before is kept", failedKept);
    list("captions", captionLines);
    list("sound", soundLines);
    list("warnings", warnings);
    list("skipped", skipped);
    std::fflush(out);
    return true;
}
