/*
 * Loads a course folder's JSON document into the object's fields, and answers from them which
 * items, pictures, captions and lesson files the course has. Load has to succeed first: it checks
 * the document piece by piece, stops at the first wrong piece with a message, and sets the binary
 * ids and the stamp last. A failed Load may already have replaced some fields, so the object is
 * usable only after true. The lookups are const and read what Load stored. Picture and caption
 * names are checked both while loading and again when a path is built from them.
 */
#include "CourseFolder.h"

#include "captions/CaptionTrack.h"
#include "media/PreviewSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

namespace {

// Compares code units with ASCII ranges, because QChar's own digit test also accepts the digits of
// other scripts. With `lowerOnly`, "a1" passes for two digits and "A1" does not; without it both
// pass.
bool IsHexDigits(const QString& text, int digits, bool lowerOnly)
{
    if (text.size() != digits)
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool lower = u >= 'a' && u <= 'f';
        const bool upper = u >= 'A' && u <= 'F';
        if (!digit && !lower && !(upper && !lowerOnly))
            return false;
    }
    return true;
}

// Goes depth first: the names from an item's nested `items` are added before its own. Values of
// the wrong JSON type read as empty and add nothing. Names used twice are added twice; ImageNames
// removes the repeats.
void CollectImages(const QJsonArray& items, QStringList* names)
{
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        CollectImages(item.value(QLatin1String("items")).toArray(), names);
        const QString img = item.value(QLatin1String("img")).toString();
        if (!img.isEmpty())
            names->append(img);
        for (const QJsonValue& name : item.value(QLatin1String("imgs")).toArray())
            if (!name.toString().isEmpty())
                names->append(name.toString());
        // A video lesson's preview sheet is a picture of the course like the others.
        const QString sheet = item.value(QLatin1String(PreviewSheet::Key))
                                  .toObject()
                                  .value(QLatin1String("img"))
                                  .toString();
        if (!sheet.isEmpty())
            names->append(sheet);
    }
}

} // namespace

bool CourseFolder::IsHex(const QString& text, int digits)
{
    return IsHexDigits(text, digits, true);
}

// The leading dot rules out ".", ".." and hidden files, the two slashes rule out other folders on
// any platform, and a NUL would cut the name short in system calls. "a..b.png" passes, "../b.png"
// does not.
bool CourseFolder::IsPlainName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

int CourseFolder::HeaderSize(int version)
{
    static const int HZ[] = {186, 184, 186, 184};
    // The version is the index into the table: 1 gives 184, and 4 or -1 gives 0 instead of reading
    // outside it.
    return version >= 0 && version <= 3 ? HZ[version] : 0;
}

QString CourseFolder::LessonName(const QByteArray& id, bool low)
{
    // toHex writes lowercase digits, so a 12-byte id gives 24 of them before the suffix.
    return QString::fromLatin1(id.toHex())
        + (low ? QLatin1String("L.zarn") : QLatin1String(".zarn"));
}

bool CourseFolder::Load(const QString& path, QString* error)
{
    // Each message starts with the path as the caller gave it. `error` is written without a test,
    // so it must not be null.
    auto fail = [&](const QString& message) {
        *error = path + QLatin1String(": ") + message;
        return false;
    };
    const QFileInfo dirInfo(path);
    if (!dirInfo.isDir())
        return fail(QStringLiteral("not a folder"));
    // Kept absolute, so that paths built later do not depend on the working folder.
    folder = QDir(dirInfo.absoluteFilePath());
    QFile file(folder.filePath(QLatin1String(DocumentName)));
    // Asked apart from open(), so that a wrong folder and an unreadable document get different
    // messages.
    if (!file.exists())
        return fail(
            QStringLiteral("not a course folder (it has no %1)").arg(QLatin1String(DocumentName)));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2")
                        .arg(QLatin1String(DocumentName), file.errorString()));
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1 is not valid JSON: %2 at offset %3")
                        .arg(QLatin1String(DocumentName), parse.errorString())
                        .arg(parse.offset));
    if (!document.isObject())
        return fail(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(DocumentName)));
    const QJsonObject root = document.object();

    const QString ownerHex = root.value(QLatin1String("owner")).toString();
    // Capitals are allowed here because the id is turned into bytes below. "access" is kept and
    // served as text, so only its lowercase form is accepted.
    if (!IsHexDigits(ownerHex, 24, false))
        return fail(QStringLiteral("\"owner\" must be 24 hexadecimal digits"));
    access = root.value(QLatin1String("access")).toString();
    if (!IsHex(access, 32))
        return fail(QStringLiteral("\"access\" must be 32 lowercase hexadecimal digits"));
    if (!root.value(QLatin1String("info")).isObject())
        return fail(QStringLiteral("\"info\" must be an object"));
    info = root.value(QLatin1String("info")).toObject();
    const QString cidHex = info.value(QLatin1String("_id")).toString();
    if (!IsHexDigits(cidHex, 24, false))
        return fail(QStringLiteral("\"info\".\"_id\" must be 24 hexadecimal digits"));
    if (!root.value(QLatin1String("items")).isArray())
        return fail(QStringLiteral("\"items\" must be an array"));
    items = root.value(QLatin1String("items")).toArray();
    const QJsonValue userValue = root.value(QLatin1String("user"));
    // The key may be missing, which leaves `user` an empty object. A JSON null is not undefined
    // and is refused; "ownerInfo" below follows the same rule.
    if (!userValue.isUndefined() && !userValue.isObject())
        return fail(QStringLiteral("\"user\" must be an object"));
    user = userValue.toObject();
    const QJsonValue ownerValue = root.value(QLatin1String("ownerInfo"));
    if (!ownerValue.isUndefined() && !ownerValue.isObject())
        return fail(QStringLiteral("\"ownerInfo\" must be an object"));
    owner = ownerValue.toObject();

    QSet<QString> ids;
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            return fail(QStringLiteral("item %1 is not an object").arg(i));
        const QJsonObject item = items[i].toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type.isEmpty())
            return fail(QStringLiteral("item %1 has no \"type\"").arg(i));
        // A segment needs no id, so it skips all the checks below.
        if (type == QLatin1String("seg"))
            continue;
        // Lowered before the duplicate test, so that one id written in two ways is still found
        // twice; Item() compares in the same way.
        const QString id = item.value(QLatin1String("_id")).toString().toLower();
        if (!IsHexDigits(id, 24, true))
            return fail(QStringLiteral("item %1: \"_id\" must be 24 hexadecimal digits").arg(i));
        if (ids.contains(id))
            return fail(QStringLiteral("item %1: \"_id\" %2 is used twice").arg(i).arg(id));
        ids.insert(id);
        if (type == QLatin1String("vid") || type == QLatin1String("aud")) {
            // Caption tracks: names checked as picture names are (a player and the server
            // make paths of them), read as CaptionTrack reads them.
            const QJsonValue caps = item.value(QLatin1String("caps"));
            // A lesson without "caps" is fine: the undefined value reads as an empty array and the
            // loop does not run.
            if (!caps.isUndefined() && !caps.isArray())
                return fail(QStringLiteral("item %1: \"caps\" must be an array").arg(i));
            for (const QJsonValue& cap : caps.toArray()) {
                const QJsonValue file = cap.toObject().value(QLatin1String("file"));
                if (!cap.isObject() || !file.isString())
                    return fail(QStringLiteral("item %1: each of \"caps\" must be an object "
                                               "with a \"file\"")
                                    .arg(i));
                if (!IsPlainName(file.toString()))
                    return fail(QStringLiteral("caption file name \"%1\" is not a plain file name")
                                    .arg(file.toString()));
            }
            const QJsonArray size = item.value(QLatin1String("size")).toArray();
            // toInt(-1) gives -1 for text and for fractions, so [5000, 0] passes and [5000.5, 0]
            // does not. Zero is allowed: LessonPath then gives no path for that copy.
            if (size.size() != 2 || size[0].toInt(-1) < 0 || size[1].toInt(-1) < 0)
                return fail(
                    QStringLiteral("item %1: \"size\" must be two whole byte counts").arg(i));
            if (!item.value(QLatin1String("cdn")).isArray())
                return fail(
                    QStringLiteral("item %1: \"cdn\" must be an array of host masks").arg(i));
        }
    }
    // ImageNames reads the members `info` and `items`, so this works only after both are set. It
    // covers the cover, nested items and preview sheets as well.
    for (const QString& name : ImageNames())
        if (!IsPlainName(name))
            return fail(QStringLiteral("image name \"%1\" is not a plain file name").arg(name));

    lid = QByteArray::fromHex(ownerHex.toLatin1());
    cid = QByteArray::fromHex(cidHex.toLatin1());
    const QJsonValue sync = root.value(QLatin1String("sync"));
    // A "sync" of 1 or more is used, cut to a whole number (7.9 gives 7). If it is missing,
    // smaller or no number, the document's modification time in milliseconds is the stamp, so
    // saving the document gives a new one.
    stamp = sync.isDouble() && sync.toDouble() >= 1
        ? qint64(sync.toDouble())
        : QFileInfo(file).lastModified().toMSecsSinceEpoch();
    return true;
}

QJsonObject CourseFolder::ServedInfo() const
{
    // Works on a copy, so `info` itself stays without the access text; an "access" already in it
    // is replaced in the copy.
    QJsonObject served = info;
    served.insert(QLatin1String("access"), access);
    return served;
}

QJsonObject CourseFolder::Item(const QByteArray& id) const
{
    const QString hex = QString::fromLatin1(id.toHex());
    // Searches the top level only and passes over segments, whose ids Load has not checked. No
    // match gives an empty object, which LessonPath sees as an item without a type.
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("seg")
            && item.value(QLatin1String("_id")).toString().toLower() == hex)
            return item;
    }
    return {};
}

QString CourseFolder::LessonPath(const QByteArray& id, bool low) const
{
    const QJsonObject item = Item(id);
    const QString type = item.value(QLatin1String("type")).toString();
    if (type != QLatin1String("vid") && type != QLatin1String("aud"))
        return {};
    // The first size belongs to the normal copy, the second to the low one. With [5000, 0] the
    // normal copy gets a path and the low one an empty string. Whether the file exists is not
    // checked.
    if (item.value(QLatin1String("size")).toArray().at(low ? 1 : 0).toInt(0) <= 0)
        return {};
    return folder.absoluteFilePath(LessonName(id, low));
}

QString CourseFolder::ImagePath(const QString& name) const
{
    // Repeated here because a caller can pass a name that did not come from the loaded document.
    if (!IsPlainName(name))
        return {};
    return folder.absoluteFilePath(QLatin1String(ImageFolder) + QLatin1Char('/') + name);
}

QStringList CourseFolder::ImageNames() const
{
    QStringList names;
    const QString cover = info.value(QLatin1String("img")).toString();
    if (!cover.isEmpty())
        names.append(cover);
    CollectImages(items, &names);
    // Keeps the first of equal names, so the cover stays in front and a picture shared by lessons
    // is listed once.
    names.removeDuplicates();
    return names;
}

QString CourseFolder::CaptionPath(const QString& name) const
{
    if (!IsPlainName(name))
        return {};
    // Uses the same PathIn as the player's course folder, so captions have the same place below
    // both folders.
    return CaptionTrack {QString(), QString(), name}.PathIn(folder);
}

QStringList CourseFolder::CaptionNames() const
{
    QStringList names;
    for (const QJsonValue& value : items)
        for (const CaptionTrack& track : CaptionTrack::FromItem(value.toObject()))
            names.append(track.file);
    // Lessons may share a caption file; it is listed once.
    names.removeDuplicates();
    return names;
}
