/*
 * Builds a course step by step: the Add calls write their lesson and image files at once and
 * collect JSON items, and Write puts the collected document into course.json. Identifiers come
 * from the seed and a running counter, so the same calls in the same order give the same course.
 * The fields that make up the document are public, and a test may change them up to the call of
 * Write, which takes them as they are then.
 */
#include "TestCourse.h"

#include "Files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// Packs both numbers big-endian around a fixed middle and returns 12 raw bytes, not hex text:
// Hex12(1, 0x0a) is 00000001 5e510000 0000000a in hex.
QByteArray Hex12(int a, int b)
{
    QByteArray id(12, '\0');
    for (int i = 0; i < 4; ++i) {
        id[i] = char((a >> (8 * (3 - i))) & 0xff);
        id[8 + i] = char((b >> (8 * (3 - i))) & 0xff);
    }
    id[4] = char(0x5e);
    id[5] = char(0x51);
    return id;
}

} // namespace

TestCourse::TestCourse(const QString& folder, int seed)
    : folder(folder)
    , seed(seed)
{
    QDir().mkpath(folder);
    // 0x0a and 0x0c lie below 0x100, where NextId starts counting, so items do not collide with
    // the owner or the course.
    lid = Hex12(seed, 0x0a);
    cid = Hex12(seed, 0x0c);
    // 24 hex digits and 8 fixed characters make 32.
    access
        = QString::fromLatin1(Hex12(seed, 0xacce55).toHex()).left(24) + QStringLiteral("0123abcd");
    info = QJsonObject {{QStringLiteral("_id"), QString::fromLatin1(cid.toHex())},
                        {QStringLiteral("name"), QStringLiteral("Test course %1").arg(seed)},
                        {QStringLiteral("desc"), QStringLiteral("<p>A course for tests.</p>")}};
    user = QJsonObject {{QStringLiteral("confs"), 0}, {QStringLiteral("exams"), QJsonArray()}};
}

QByteArray TestCourse::NextId()
{
    // The first item's identifier ends in 00000100, the next one's in 00000101.
    return Hex12(seed, 0x100 + counter++);
}

QString TestCourse::LessonName(const QByteArray& id, bool low)
{
    return QString::fromLatin1(id.toHex())
        + (low ? QStringLiteral("L.zarn") : QStringLiteral(".zarn"));
}

QByteArray TestCourse::QuestionId(const QByteArray& exam, int index)
{
    // Replaces the last two bytes of the exam's identifier: with an exam ending in 00000101,
    // question 2 ends in 00009a82. Indexes 0 to 127 fit into the last byte.
    QByteArray id = exam;
    id[11] = char(0x80 + index);
    id[10] = char(0x9a);
    return id;
}

QByteArray TestCourse::AddLesson(const QString& name, int mediaSize, int mask, int lowSize,
                                 int lowMask, bool audio, qint64 fileBytes, int version)
{
    const QByteArray id = NextId();
    auto file = [&](int size, int fileVersion, quint32 fill) {
        // The header length depends on the version byte: 186 bytes for 0 and 2, otherwise 184. A
        // lesson with 5000 media bytes and version 3 is 5184 bytes long.
        const int header = (fileVersion == 0 || fileVersion == 2) ? 186 : 184;
        QByteArray bytes(header + size, '\0');
        bytes[0] = char(fileVersion);
        // A generator with a given seed repeats its sequence, so the bytes are the same in each
        // run. Filling starts at 1 to keep the version byte.
        QRandomGenerator random(fill);
        for (int i = 1; i < bytes.size(); ++i)
            bytes[i] = char(random.bounded(256));
        return bytes;
    };
    // NextId has already advanced the counter, so the first lesson of seed 1 is filled from 1001
    // and its low file from 1501.
    QByteArray normal = file(mediaSize, version, quint32(seed * 1000 + counter));
    // Only the file is cut. The item below still states the full mediaSize, which is what makes
    // the upload look incomplete.
    if (fileBytes >= 0)
        normal.truncate(int(fileBytes));
    WriteFile(QDir(folder).filePath(LessonName(id)), normal);
    if (lowSize > 0)
        WriteFile(QDir(folder).filePath(LessonName(id, true)),
                  file(lowSize, 3, quint32(seed * 1000 + counter + 500)));
    // In "size" and "cdn" the normal file comes first and the low one second. The sizes count
    // media bytes without the header.
    items.append(QJsonObject {
        {QStringLiteral("_id"), QString::fromLatin1(id.toHex())},
        {QStringLiteral("type"), audio ? QStringLiteral("aud") : QStringLiteral("vid")},
        {QStringLiteral("name"), name},
        {QStringLiteral("stat"), 1},
        {QStringLiteral("time"), 30000},
        {QStringLiteral("size"), QJsonArray {mediaSize, lowSize}},
        {QStringLiteral("cdn"), QJsonArray {mask, lowMask}},
    });
    return id;
}

QByteArray TestCourse::AddExam(const QString& name, int questions, int mark, int waitMinutes,
                               bool gating, bool online)
{
    const QByteArray id = NextId();
    QJsonArray list;
    // The option "right" is the first in each question.
    for (int i = 0; i < questions; ++i)
        list.append(QJsonObject {
            {QStringLiteral("_id"), QString::fromLatin1(QuestionId(id, i).toHex())},
            {QStringLiteral("desc"), QStringLiteral("Question %1?").arg(i + 1)},
            {QStringLiteral("opts"),
             QJsonArray {QStringLiteral("right"), QStringLiteral("wrong"),
                         QStringLiteral("wrong too"), QStringLiteral("no")}},
        });
    items.append(QJsonObject {
        {QStringLiteral("_id"), QString::fromLatin1(id.toHex())},
        {QStringLiteral("type"), QStringLiteral("exm")},
        {QStringLiteral("name"), name},
        {QStringLiteral("stat"), 1},
        {QStringLiteral("exam"),
         QJsonObject {{QStringLiteral("mark"), mark},
                      {QStringLiteral("time"), 5},
                      {QStringLiteral("wait"), waitMinutes},
                      {QStringLiteral("preq"), gating ? 1 : 0},
                      {QStringLiteral("online"), online ? 1 : 0}}},
        {QStringLiteral("items"), list},
    });
    return id;
}

QByteArray TestCourse::AddText(const QString& name, const QString& html)
{
    const QByteArray id = NextId();
    items.append(QJsonObject {{QStringLiteral("_id"), QString::fromLatin1(id.toHex())},
                              {QStringLiteral("type"), QStringLiteral("txt")},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("stat"), 1},
                              {QStringLiteral("time"), 2},
                              {QStringLiteral("text"), html}});
    return id;
}

void TestCourse::AddImage(const QString& name, const QByteArray& bytes)
{
    QDir(folder).mkpath(QStringLiteral("img"));
    // Writes the file only. A test that wants an item or the course to name the image must edit
    // items or info itself.
    WriteFile(QDir(folder).filePath(QStringLiteral("img/") + name), bytes);
}

bool TestCourse::Write() const
{
    QJsonObject document {{QStringLiteral("owner"), QString::fromLatin1(lid.toHex())},
                          {QStringLiteral("access"), access},
                          {QStringLiteral("info"), info},
                          {QStringLiteral("items"), items},
                          {QStringLiteral("user"), user}};
    // JSON numbers are doubles here, exact for whole numbers up to 2^53.
    if (sync > 0)
        document.insert(QStringLiteral("sync"), double(sync));
    if (!ownerInfo.isEmpty())
        document.insert(QStringLiteral("ownerInfo"), ownerInfo);
    return WriteFile(QDir(folder).filePath(QStringLiteral("course.json")),
                     QJsonDocument(document).toJson());
}

QByteArray TestCourse::Lesson(const QByteArray& id, bool low) const
{
    // A file that cannot be opened gives an empty array, so compare against a known size where
    // that matters.
    QFile file(QDir(folder).filePath(LessonName(id, low)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
