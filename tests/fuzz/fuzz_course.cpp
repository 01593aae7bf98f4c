// libFuzzer target: a course document as the application server or a course folder gives it,
// one JSON object {"info": {...}, "items": [...], "user": {...}}, through the course page
// (segments, lessons with their chapters, exams with their questions, text pages, gating by
// the user document's passed exams) and then every exam of the page through the exam panel,
// and every lesson's chapters through the footer's slider.
#include "app/Startup.h"
#include "exams/MExam.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "player/WFoot.h"
#include "player/WSlider.h"
#include "window/WMain.h"
#include "window/Win.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

Win* win = nullptr;
QTemporaryDir* data = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the window outlives the fuzzing loop, and tearing the application down
    // under it at exit is no part of what is fuzzed.
    new QApplication(*argc, *argv);
    data = new QTemporaryDir;
    if (!Startup::OpenDatabase(data->filePath(QStringLiteral("zr5.db"))))
        std::abort();
    win = new Win;
    // A run that ended well ends here, before the library's own exit handlers: the window's
    // settings page started Qt Multimedia's PulseAudio thread, whose teardown at exit can abort
    // inside libpulse, which libFuzzer would report as a crash of the last (empty) input.
    // Registered after the window, so that it runs before the handlers registered while it was
    // built; libFuzzer reports its findings with _Exit, and the plain driver its failures with
    // quick_exit, so neither passes here.
    std::at_quick_exit([] { data->remove(); });
    std::atexit([] {
        data->remove();
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QJsonObject document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes), int(size)))
              .object();
    const QJsonObject user = document.value(QLatin1String("user")).toObject();
    win->user = user;
    SCourse page;
    page.Course(QDir(data->path()), document.value(QLatin1String("info")).toObject(),
                document.value(QLatin1String("items")).toArray(), user);
    page.Search(QStringLiteral("a"));
    page.Search(QString());

    MExam* panel = win->area->exam;
    for (WExam* exam : page.findChildren<WExam*>()) {
        panel->Show(exam);
        panel->grab();
    }
    panel->Show(nullptr);

    WFoot* foot = win->area->foot;
    for (WMedia* media : page.findChildren<WMedia*>()) {
        foot->chapters = media->chapters;
        foot->slider->chapters = media->chapters;
        foot->slider->setMaximum(qMax(1, media->duration));
        foot->Playing(foot->slider->maximum() / 2);
        foot->grab();
    }
    foot->chapters.clear();
    foot->slider->chapters.clear();
    page.grab();
    QCoreApplication::processEvents();
    return 0;
}
