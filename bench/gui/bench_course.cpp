// Opening a large course: from the server's reply body to the course page laid out on screen,
// and one search over it. Prints the median of several runs in milliseconds.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_course [items] [runs]
#include "base/Configs.h"
#include "library/Icon.h"
#include "library/SCourse.h"
#include "library/WContent.h"
#include "model/LibraryText.h"
#include "window/Win.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QString Hex(int n)
{
    return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
}

// A reply with a course of `count` items: segments of 19 contents each, lessons with five
// chapters and a description, text pages, and an exam (every other one gating) per segment.
QByteArray Reply(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const int slot = i % 20;
        QJsonObject item {{"_id", Hex(i + 1)},
                          {"stat", 1},
                          {"name", QStringLiteral("Item %1 of the generated course").arg(i)}};
        if (slot == 0) {
            item.insert("type", "seg");
            item.insert("desc", QStringLiteral("<p>Segment <b>%1</b> description</p>").arg(i / 20));
        } else if (slot == 19) {
            item.insert("type", "exm");
            item.insert("exam", QJsonObject {{"preq", (i / 20) % 2}, {"mark", 60}, {"time", 20}});
            QJsonArray questions;
            for (int q = 0; q < 10; ++q)
                questions.append(QJsonObject {{"_id", Hex(100000 + i * 10 + q)},
                                              {"desc", "Question?"},
                                              {"opts", QJsonArray {"a", "b", "c", "d"}}});
            item.insert("items", questions);
        } else if (slot % 5 == 0) {
            item.insert("type", "txt");
            item.insert("time", 4);
            item.insert("text", "<p>Read <img src='/img/x.png'> this</p>");
        } else {
            item.insert("type", slot % 7 ? "vid" : "aud");
            item.insert("time", 61000 + i * 1000);
            item.insert("size", QJsonArray {5000000, 2000000});
            item.insert("cdn", QJsonArray {3, 3});
            item.insert("desc", "<p>What this lesson <a href='https://example.org'>covers</a></p>");
            QJsonArray chapters;
            for (int c = 0; c < 5; ++c)
                chapters.append(
                    QJsonObject {{"name", QStringLiteral("Chapter %1").arg(c)}, {"time", c * 60}});
            item.insert("items", chapters);
        }
        items.append(item);
    }
    const QJsonObject reply {
        {"sync", 1700000000000.0},
        {"lcn",
         QJsonObject {{"data", QJsonObject {{"confs", 0}, {"exams", QJsonArray {Hex(20)}}}}}},
        {"crs",
         QJsonObject {{"info", QJsonObject {{"_id", Hex(0)}, {"name", "Generated"}}},
                      {"data", items}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// CPU time of this thread: the machine is shared, so wall time also shows other load.
double CpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    const int runs = argc > 2 ? atoi(argv[2]) : 11;
    CONFS = new Configs;
    QFont font(QStringLiteral("zuvado"), 100);
    const int average = QFontMetrics(font).averageCharWidth();
    font.setPointSize(average > 0 ? 7800 / average : 12);
    Win::fmetrics = new QFontMetrics(font);
    LibraryText::SetReferenceMetrics(Win::fmetrics);
    Icon::Fill();
    QTemporaryDir folder;

    const QByteArray body = Reply(count);
    SCourse page;
    page.resize(350, 700);
    QVector<double> open, search, openCpu, searchCpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        double cpu = CpuMs();
        // What the reply handling does with the body: parse it, serialise the document for
        // the database, build the page and let it lay out and paint.
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        const QJsonObject crs = answer.value("crs").toObject();
        const QJsonObject info = crs.value("info").toObject();
        const QJsonArray items = crs.value("data").toArray();
        const QByteArray stored = QJsonDocument(items).toJson(QJsonDocument::Compact);
        const QJsonObject user = answer.value("lcn").toObject().value("data").toObject();
        page.Course(QDir(folder.path()), info, items, user);
        page.repaint();
        QApplication::processEvents();
        open << clock.nsecsElapsed() / 1e6;
        openCpu << CpuMs() - cpu;
        Q_UNUSED(stored);

        clock.restart();
        cpu = CpuMs();
        page.Search(QStringLiteral("item %1 of").arg(count - 3));
        QApplication::processEvents();
        search << clock.nsecsElapsed() / 1e6;
        searchCpu << CpuMs() - cpu;
        page.Search(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const int records = page.content->findChildren<WContent*>().size();
    std::printf("course of %d items (%d content rows), medians of %d runs:\n"
                "  reply to page shown: %.1f ms wall, %.1f ms CPU\n"
                "  one search:          %.1f ms wall, %.1f ms CPU\n",
                count, records, runs, Median(open), Median(openCpu), Median(search),
                Median(searchCpu));
    return 0;
}
