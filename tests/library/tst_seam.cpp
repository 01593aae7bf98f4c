// The pages reach their window only through library/Shell.h: a course page in a small host
// window that answers the seam's calls (and records them) gets the same requests the main window
// gets, with the keys the host gives; outside any window the same actions ask nothing and do not
// fail. The licence document's bookkeeping is checked on a real database.
#include "base/Configs.h"
#include "library/Icon.h"
#include "library/SCourse.h"
#include "library/Shell.h"
#include "library/WMedia.h"
#include "model/LicenseUser.h"
#include "support/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

QString Hex(int n)
{
    return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
}

const QByteArray Lid = QByteArray::fromHex(Hex(0x51).toLatin1());
const QByteArray Cid = QByteArray::fromHex(Hex(0x52).toLatin1());

QJsonObject Vid(int id, const QString& name)
{
    return {{"_id", Hex(id)},
            {"type", "vid"},
            {"name", name},
            {"stat", 1},
            {"time", 90},
            {"size", QJsonArray {4000, 0}},
            {"cdn", QJsonArray {1, 0}}};
}

// A top-level widget that holds pages and writes down what they ask of it.
class Host : public QWidget, public Shell
{
public:
    QStringList calls;

    QByteArray CourseLid() const override { return Lid; }
    QByteArray CourseCid() const override { return Cid; }
    void Course(const QByteArray& lid, const QByteArray& cid, bool resume) override
    {
        calls << QStringLiteral("Course %1 %2 %3")
                     .arg(QString::fromLatin1(lid.toHex()), QString::fromLatin1(cid.toHex()))
                     .arg(resume);
    }
    void CloseCourse() override { calls << QStringLiteral("CloseCourse"); }
    void Home() override { calls << QStringLiteral("Home"); }
    void Start(WContent* content, int at) override
    {
        calls
            << QStringLiteral("Start %1 %2").arg(QString::fromLatin1(content->id.toHex())).arg(at);
    }
    void Remove(WMedia* media) override
    {
        calls << QStringLiteral("Remove %1").arg(QString::fromLatin1(media->id.toHex()));
    }
    void Queued(int row, const QByteArray& mid, int low, int size, const QString& title) override
    {
        calls << QStringLiteral("Queued %1 %2 %3 %4 %5")
                     .arg(row)
                     .arg(QString::fromLatin1(mid.toHex()))
                     .arg(low)
                     .arg(size)
                     .arg(title);
    }
    void NoteOpen(const QByteArray&, int) override { calls << QStringLiteral("NoteOpen"); }
    void NoteEdit(qint64) override { calls << QStringLiteral("NoteEdit"); }
    void NotesChanged() override { calls << QStringLiteral("NotesChanged"); }
    void LessonAt(const QByteArray&, int) override { calls << QStringLiteral("LessonAt"); }
    void CaptionFetch(const QString&, const std::function<void(bool)>&) override
    {
        calls << QStringLiteral("CaptionFetch");
    }
    void Upload(int, QByteArray, bool) override { calls << QStringLiteral("Upload"); }
    void ExamCheck(const QByteArray&, const std::function<void(int, int)>&) override
    {
        calls << QStringLiteral("ExamCheck");
    }
    void ExamPassed(const QByteArray&) override { calls << QStringLiteral("ExamPassed"); }
    bool DbError(const QSqlError& error, std::function<void()>) override
    {
        calls << QStringLiteral("DbError");
        return error.isValid();
    }
};

WMedia* Lesson(SCourse& page, int n)
{
    for (WMedia* lesson : page.content->findChildren<WMedia*>())
        if (lesson->id == QByteArray::fromHex(Hex(n).toLatin1()))
            return lesson;
    return nullptr;
}

} // namespace

class SeamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CONFS = new Configs;
        Icon::Fill();
    }

    void pagesAskTheirWindowThroughTheSeam()
    {
        TestDatabase db;
        QVERIFY(db.isOpen());
        Host host;
        auto* page = new SCourse(&host);
        page->lid = Lid;
        page->cid = Cid;
        page->Course(QDir(db.folder()), {{"name", "Course"}}, {Vid(1, "One"), Vid(2, "Two")}, {});
        QCOMPARE(Shell::Of(page), static_cast<Shell*>(&host));
        WMedia* second = Lesson(*page, 2);
        QVERIFY(second);

        second->Activate();
        page->Back();
        // The download row carries the host's course keys, and the host hears of that row.
        const int row = second->AddDownload();
        QVERIFY(row > 0);
        QSqlQuery stored;
        QVERIFY(stored.exec(QStringLiteral("SELECT id, lid, cid, mid, size, name FROM downloads")));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toInt(), row);
        QCOMPARE(stored.value(1).toByteArray(), Lid);
        QCOMPARE(stored.value(2).toByteArray(), Cid);
        QCOMPARE(stored.value(3).toByteArray(), second->id);
        QCOMPARE(stored.value(4).toInt(), 4000);
        QVERIFY(!stored.next());

        QCOMPARE(
            host.calls,
            QStringList({QStringLiteral("Start %1 -1").arg(Hex(2)), QStringLiteral("CloseCourse"),
                         QStringLiteral("Queued %1 %2 0 4000 Two").arg(row).arg(Hex(2))}));
    }

    void aPageOutsideAnyWindowAsksNothing()
    {
        TestDatabase db;
        SCourse page;
        page.Course(QDir(db.folder()), {{"name", "Course"}}, {Vid(1, "One")}, {});
        QCOMPARE(Shell::Of(&page), nullptr);
        WMedia* lesson = Lesson(page, 1);
        QVERIFY(lesson);
        lesson->Activate();
        page.Back();
        page.Continue();
        QCOMPARE(Lesson(page, 1), lesson); // the page and its course stay as they were
    }

    void aPassedExamIsRecordedOnceInTheLicenceDocument()
    {
        TestDatabase db;
        QVERIFY(db.isOpen());
        QSqlQuery owner;
        owner.prepare(QStringLiteral("INSERT INTO licenses (lid, user) VALUES (?, ?)"));
        owner.addBindValue(Lid);
        owner.addBindValue(QByteArray(R"({"confs":1,"exams":["aa"]})"));
        QVERIFY(owner.exec());

        const QByteArray exam = QByteArray::fromHex("0123456789abcdef01234567");
        QJsonObject user {{"confs", 1}, {"exams", QJsonArray {"aa"}}};
        user = LicenseUser::WithExamPassed(user, exam);
        user = LicenseUser::WithExamPassed(user, exam); // passed again: listed once
        QCOMPARE(user.value("exams").toArray(),
                 QJsonArray({"aa", QStringLiteral("0123456789abcdef01234567")}));
        QCOMPARE(user.value("confs").toInt(), 1);
        QVERIFY(LicenseUser::Store(Lid, user));
        const QJsonObject stored
            = QJsonDocument::fromJson(
                  TestDatabase::Scalar(
                      QStringLiteral("SELECT user FROM licenses WHERE lid=x'%1'").arg(Hex(0x51)))
                      .toByteArray())
                  .object();
        QCOMPARE(stored, user);

        // A write the database refuses is reported, not passed over.
        QSqlQuery drop;
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE licenses")));
        QSqlError error;
        QVERIFY(!LicenseUser::Store(Lid, user, &error));
        QVERIFY(error.isValid());
    }
};

QTEST_MAIN(SeamTest)
#include "tst_seam.moc"
