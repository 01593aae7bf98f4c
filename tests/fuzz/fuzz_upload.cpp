// libFuzzer target: upload records as `quillon serve` receives them (viewing reports and exam
// results) through its record check, against a course folder with a lesson and an exam.
//
// Input: kind byte, format byte, then either raw bytes after the owner and course ids (when
// the third byte's top bit is set), or a structured form that names the course's items by
// index so that the fuzzer reaches the deep checks: item selector, then for an exam result
// the correct count and (question selector, choice) pairs, for a viewing report the stretches.
#include "support/TestCourse.h"
#include "tools/CourseFolder.h"
#include "tools/CourseServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

CourseFolder* course = nullptr;
QList<QByteArray> items; // the course's item identifiers
QList<QByteArray> questions; // the exam's question identifiers

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    TestCourse written(dir.filePath(QStringLiteral("course")));
    items.append(written.AddLesson(QStringLiteral("One"), 64));
    const QByteArray exam = written.AddExam(QStringLiteral("Check"), 3, 60, 0);
    items.append(exam);
    items.append(written.AddText(QStringLiteral("Page"), QStringLiteral("<p>text</p>")));
    for (int i = 0; i < 3; ++i)
        questions.append(TestCourse::QuestionId(exam, i));
    QString error;
    course = new CourseFolder;
    if (!written.Write() || !course->Load(written.folder, &error)) {
        std::fprintf(stderr, "fuzz_upload: no course: %s\n", qPrintable(error));
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), int(size));
    if (in.size() < 3)
        return 0;
    QByteArray body = in.left(2) + course->lid + course->cid;
    if (uchar(in[2]) & 0x80) {
        body += in.mid(3);
    } else {
        body += items[uchar(in[2]) % items.size()];
        const bool exam = uchar(in[0]) == 111;
        int at = 3;
        if (exam && at < in.size())
            body += in[at++]; // correct count
        while (at < in.size()) {
            if (exam) {
                body += questions[uchar(in[at++]) % questions.size()];
                if (at < in.size())
                    body += in[at++];
            } else {
                body += in[at++];
            }
        }
    }
    UploadStore::Record record;
    const QString why = CourseServer::CheckUpload(body, *course, &record);
    // An accepted record is exactly what was posted and names the course it was checked with.
    if (why.isEmpty()
        && (record.body != body || record.lid != course->lid || record.cid != course->cid
            || (record.kind != 110 && record.kind != 111)))
        std::abort();
    return 0;
}
