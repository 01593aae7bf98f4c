// Skips that CTest shows as not run, and that fail where the suite says the missing thing is
// there.
//
// A test skips only for something this machine may lack, named by a Precondition:
//
//   if (server.PortTaken())
//       QUILLON_SKIP(Precondition::ServerPort, "another program listens on the server's port");
//
// scripts/test lists in QUILLON_TESTS_REQUIRE the preconditions it found before the run (a
// caller such as CI may name more, comma-separated: port, namespaces, address). A skip for a
// listed precondition fails instead: the machine provides it, so the test or its helper is at
// fault. A test executable that skipped and failed nothing exits with SkipExitCode, which
// tests/CMakeLists.txt gives CTest as SKIP_RETURN_CODE, so CTest reports "Not Run", never
// "Passed". A plain QSKIP is not counted and reads as a pass: use QUILLON_SKIP.
//
// The main function of a test that skips ends with Skips::ExitCode(QTest::qExec(...)), or is
// QUILLON_TEST_MAIN / QUILLON_TEST_GUILESS_MAIN in place of QTEST_MAIN / QTEST_GUILESS_MAIN.
//
// Thread rule: the test's thread only, as QSKIP and QFAIL.
#pragma once

#include <QString>
#include <QtTest>

enum class Precondition {
    ServerPort, // "port": the player's built-in server port is free on loopback
    Namespaces, // "namespaces": root, unshare of mount and network namespaces, tmpfs mounts
    OutsideAddress, // "address": an IPv4 address besides loopback
};

namespace Skips {

constexpr int SkipExitCode = 77;

// The name of a precondition in QUILLON_TESTS_REQUIRE.
QString Name(Precondition precondition);
// True when QUILLON_TESTS_REQUIRE lists the precondition.
bool Provided(Precondition precondition);
// The failure message of a skip whose precondition is provided.
QString Refusal(Precondition precondition, const QString& reason);
void Record();
// The exit code of a test executable from qExec's failure count: the failures when any (never
// SkipExitCode), else SkipExitCode when a skip was recorded, else 0.
int ExitCode(int failures);

} // namespace Skips

#define QUILLON_SKIP(precondition, reason)                                                         \
    do {                                                                                           \
        const QString quillonSkipReason_ = (reason);                                               \
        if (Skips::Provided(precondition))                                                         \
            QFAIL(qPrintable(Skips::Refusal(precondition, quillonSkipReason_)));                   \
        Skips::Record();                                                                           \
        QSKIP(qPrintable(quillonSkipReason_));                                                     \
    } while (false)

// QTEST_MAIN (the application class the test file's Qt modules give) with the skip exit code.
#define QUILLON_TEST_MAIN(TestObject)                                                              \
    static int QuillonTestMain(int argc, char* argv[])                                             \
    {                                                                                              \
        QTEST_MAIN_IMPL(TestObject)                                                                \
    }                                                                                              \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        return Skips::ExitCode(QuillonTestMain(argc, argv));                                       \
    }

// QTEST_GUILESS_MAIN with the skip exit code.
#define QUILLON_TEST_GUILESS_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return Skips::ExitCode(QTest::qExec(&tc, argc, argv));                                     \
    }
