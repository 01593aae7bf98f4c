#include "CourseMaker.h"

#include "CourseFolder.h"
#include "MediaSource.h"
#include "ProgressLine.h"
#include "TextPage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstdio>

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

bool CourseMaker::NaturalLess(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0'))
                si++;
            while (sj < b.size() && b[sj] == QLatin1Char('0'))
                sj++;
            int ei = si, ej = sj;
            while (ei < a.size() && a[ei].isDigit())
                ei++;
            while (ej < b.size() && b[ej].isDigit())
                ej++;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int c = a.mid(si, ei - si).compare(b.mid(sj, ej - sj));
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString(a[i]).compare(QString(b[j]), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        i++;
        j++;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;
}

QString CourseMaker::TitleFromName(const QString& name, bool file)
{
    const QString base = file ? QFileInfo(name).completeBaseName() : name;
    // Numbers count as a prefix only when a separator (or nothing) follows: "3D Graphics"
    // keeps its name.
    static const QRegularExpression lead(QStringLiteral(
        "^[\\s._\\-\\x{2013}\\x{2014}]*(?:\\d+(?:[\\s._\\-\\x{2013}\\x{2014})\\]:#]+|$))*"));
    QString title = QString(base).remove(lead).trimmed();
    if (title.isEmpty())
        title = base.trimmed();
    return title.isEmpty() ? name : title;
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
        const QString name
            = QFileInfo(file).isFile() ? CopyPicture(file, QStringLiteral("p-")) : QString();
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
                           ? TitleFromName(QFileInfo(page.relative).fileName(), true)
                           : text.title},
                      {QStringLiteral("stat"), 1},
                      {QStringLiteral("time"), text.minutes},
                      {QStringLiteral("text"), text.html}};
    if (!images.isEmpty())
        item.insert(QStringLiteral("imgs"), images);
    return item;
}

QJsonObject CourseMaker::Lesson(const Source& media, ProgressLine& progress, int index, int count)
{
    const QString label = QStringLiteral("[%1/%2] %3").arg(index).arg(count).arg(media.relative);
    const QString hash = FileHash(media.absolute, stop);
    if (hash.isEmpty()) {
        if (!(stop && stop->load()))
            Skip(media.relative, QStringLiteral("cannot read it"));
        return {};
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
        return previous;
    }

    MediaSource probe;
    QString error;
    if (!probe.Probe(media.absolute, &error)) {
        Skip(media.relative, QStringLiteral("not a lesson: ") + error);
        return {};
    }
    // Keep the identifier from now on, also if this run is interrupted or killed.
    files.insert(media.relative, QJsonObject {{QStringLiteral("id"), id}});
    SaveState();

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
        Skip(media.relative, error);
        failures++;
        return {};
    }
    // rename() replaces an older file of the same name in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData())
        != 0) {
        QFile::remove(partial);
        progress.Finish(QStringLiteral("failed"));
        Skip(media.relative, QStringLiteral("cannot write %1").arg(final));
        failures++;
        return {};
    }
    progress.Finish(reencoded ? QStringLiteral("encoded") : QStringLiteral("packed as is"));
    (reencoded ? encoded : packed)++;

    QJsonObject item {
        {QStringLiteral("type"), probe.video ? QStringLiteral("vid") : QStringLiteral("aud")},
        {QStringLiteral("_id"), id},
        {QStringLiteral("name"),
         probe.title.isEmpty() ? TitleFromName(QFileInfo(media.relative).fileName(), true)
                               : probe.title},
        {QStringLiteral("stat"), 1},
        {QStringLiteral("time"),
         probe.duration > 0 ? qint64(probe.duration) : qint64(result.duration) * 1000},
        {QStringLiteral("size"), QJsonArray {double(result.mediaSize), 0}},
        {QStringLiteral("cdn"), QJsonArray {0, 0}}};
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
    files.insert(media.relative,
                 QJsonObject {{QStringLiteral("id"), id},
                              {QStringLiteral("hash"), hash},
                              {QStringLiteral("size"), double(QFileInfo(final).size())},
                              {QStringLiteral("item"), item}});
    SaveState();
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
    // Checked before OUTPUT is created, so that a refusal leaves no folder behind.
    const QString sourcePath = source.canonicalPath() + QLatin1Char('/');
    auto inside = [&] {
        const QString outputPath
            = (output.exists() ? output.canonicalPath() : QDir::cleanPath(output.absolutePath()))
            + QLatin1Char('/');
        return outputPath.startsWith(sourcePath) || sourcePath.startsWith(outputPath);
    };
    if (inside())
        return fail(QStringLiteral("the course folder must be outside the lecture folder"));
    if (!output.exists() && !QDir().mkpath(output.path()))
        return fail(QStringLiteral("cannot create %1").arg(output.path()));
    if (inside()) // a link may lead back into SOURCE
        return fail(QStringLiteral("the course folder must be outside the lecture folder"));

    // An OUTPUT with files but without our state file was not made by this command: its files
    // are not ours to replace.
    const QString stateFile = output.filePath(QLatin1String(StateName));
    if (QFileInfo::exists(stateFile)) {
        QFile file(stateFile);
        QJsonParseError parse {};
        if (file.open(QIODevice::ReadOnly))
            state = QJsonDocument::fromJson(file.readAll(), &parse).object();
        if (!file.isOpen() || parse.error != QJsonParseError::NoError)
            return fail(QStringLiteral("%1 is damaged; remove it to start again (every lesson "
                                       "is then made anew, with new identifiers)")
                            .arg(stateFile));
    } else if (!output.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty()) {
        return fail(QStringLiteral("%1 is not empty and was not made by quillon course make")
                        .arg(output.path()));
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
                                                      : Source::Other};
        const int slash = relative.indexOf(QLatin1Char('/'));
        if (slash < 0)
            loose.append(s);
        else
            segments[relative.left(slash)].append(s);
    }
    auto byPath
        = [](const Source& a, const Source& b) { return NaturalLess(a.relative, b.relative); };
    std::sort(loose.begin(), loose.end(), byPath);
    QStringList folders = segments.keys();
    std::sort(folders.begin(), folders.end(), &CourseMaker::NaturalLess);
    for (QList<Source>& list : segments)
        std::sort(list.begin(), list.end(), byPath);

    // Pictures shown by pages are part of those pages, not skipped files.
    QSet<QString> shown;
    auto noteShown = [&](const QList<Source>& list) {
        for (const Source& s : list) {
            if (s.kind != Source::Page)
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
            if (s.kind == Source::Media) {
                item = Lesson(s, progress, ++index, count);
                lessons += !item.isEmpty();
            } else if (s.kind == Source::Page) {
                item = Page(s);
                pages += !item.isEmpty();
            } else if (!shown.contains(QFileInfo(s.absolute).absoluteFilePath())) {
                Skip(s.relative,
                     QStringLiteral("not a lesson or a text page (.%1)")
                         .arg(QFileInfo(s.relative).suffix()));
            }
            if (!item.isEmpty()) {
                into->append(item);
                present.insert(s.relative);
            }
        }
    };
    add(loose, &items);
    for (const QString& folder : folders) {
        QJsonArray contents;
        add(segments.value(folder), &contents);
        if (!contents.isEmpty()) {
            items.append(QJsonObject {{QStringLiteral("type"), QStringLiteral("seg")},
                                      {QStringLiteral("name"), TitleFromName(folder, false)},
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

    // Sources that are gone take their records with them, and lesson files that no item names
    // (their source is gone, or a run was killed between writing a file and recording it) go.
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
                           ? TitleFromName(QFileInfo(source.path()).fileName(), false)
                           : options.name},
                      {QStringLiteral("desc"), QString()}};
    QString cover;
    if (CoursePicture(items, &cover))
        info.insert(QStringLiteral("img"), cover);
    else if (!options.picture.isEmpty())
        Skip(options.picture, QStringLiteral("cannot read the course picture"));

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
    std::fprintf(out,
                 "%s: %d lessons (%d encoded, %d packed as is, %d kept), %d text pages, %s in "
                 "all, %s\n",
                 QFile::encodeName(documentPath).constData(), lessons, encoded, packed, kept, pages,
                 ProgressLine::Clock(milliseconds / 1000.0).toUtf8().constData(),
                 Size(bytes).toUtf8().constData());
    if (!skipped.isEmpty()) {
        std::fprintf(out, "skipped %d:\n", int(skipped.size()));
        for (const QString& line : skipped)
            std::fprintf(out, "  %s\n", line.toUtf8().constData());
    }
    std::fflush(out);
    return true;
}
