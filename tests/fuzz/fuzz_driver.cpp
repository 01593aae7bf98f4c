// Runs a fuzz target's step once over given files or folders, without libFuzzer: the normal
// build links the targets with this so that the committed seeds and crash cases run as plain
// regression tests (course_fuzz_cases, upload_fuzz_cases).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int ran = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            const QDir dir(path);
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                files.append(dir.filePath(name));
        } else {
            files.append(path);
        }
        for (const QString& name : files) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                // A failure ends without the exit handlers, which a target may use to end
                // a successful run at once (fuzz_course.cpp): its status must stand.
                std::quick_exit(1);
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "case %s\n", qPrintable(name));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()));
            ++ran;
        }
    }
    std::fprintf(stderr, "%d cases passed\n", ran);
    if (ran == 0)
        std::quick_exit(1);
    return 0;
}
