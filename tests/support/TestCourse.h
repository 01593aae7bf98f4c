// A small course folder for tests, in the publisher's format of docs/publishing.md:
// course.json plus lesson files of synthetic bytes (a version byte, the rest of the header,
// then pseudo-random media bytes) and images. The server does not look inside lesson files,
// so these serve every network test; tests that decode media use real packed lessons.
//
//   TestCourse course(dir.path() + "/course");
//   const QByteArray lesson = course.AddLesson("One", 5000);     // "vid", host mask 1
//   const QByteArray exam = course.AddExam("Check", 3, 60, 2);   // 3 questions, mark 60, wait 2
//   QVERIFY(course.Write());
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class TestCourse
{
public:
    // Identifiers and the access segment are fixed by seed, so two courses built with the
    // same seed are identical.
    explicit TestCourse(const QString& folder, int seed = 1);

    // A "vid" item (or "aud") whose lesson file of mediaSize bytes (plus the header of version)
    // is written; lowSize > 0 adds the low-complexity file too. fileBytes >= 0 cuts the written
    // normal file to that length (an incomplete upload); a version above 3 writes that byte
    // with a 184-byte header. Returns the item's identifier.
    QByteArray AddLesson(const QString& name, int mediaSize, int mask = 1, int lowSize = 0,
                         int lowMask = 1, bool audio = false, qint64 fileBytes = -1,
                         int version = 3);
    // An "exm" item with questions of four options each. Returns its identifier; the question
    // identifiers are QuestionId(exam, i).
    QByteArray AddExam(const QString& name, int questions, int mark, int waitMinutes,
                       bool gating = false, bool online = false);
    // A "txt" item.
    QByteArray AddText(const QString& name, const QString& html);
    // A file in the course's "img" folder.
    void AddImage(const QString& name, const QByteArray& bytes);

    // Writes course.json (after the Add calls). sync > 0 is written as the document's stamp.
    bool Write() const;

    // The bytes of a lesson file as written.
    QByteArray Lesson(const QByteArray& id, bool low = false) const;
    static QString LessonName(const QByteArray& id, bool low = false);
    static QByteArray QuestionId(const QByteArray& exam, int index);

    QString folder;
    QByteArray lid, cid;
    QString access;
    qint64 sync = 0;
    QJsonObject info;
    QJsonArray items;
    QJsonObject user;
    QJsonObject ownerInfo; // the owner's descriptive object the server sends; none when empty

private:
    QByteArray NextId();
    int seed;
    int counter = 0;
};
