#pragma once
// Cases that this machine or this user cannot run (no root, no mount, a tool missing) skip with
// their reason; a test whose every other case passed then ends with status 77, which ctest shows
// as Skipped (SKIP_RETURN_CODE), so that a run as an ordinary user never reports them Passed.

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <cstdio>

#include <unistd.h>

namespace testing_env {

inline QStringList &skipped()
{
    static QStringList cases;
    return cases;
}

// The test's exit status: 77 when it passed with cases skipped for the environment.
inline int status(int qtestStatus)
{
    if (qtestStatus != 0 || skipped().isEmpty())
        return qtestStatus;
    std::fprintf(stderr, "SKIPPED (this environment cannot run them): %s\n",
                 qPrintable(skipped().join(QStringLiteral("; "))));
    return 77;
}

} // namespace testing_env

inline constexpr int EnvironmentSkipStatus = 77;

// Skips the case, naming reason, and counts it as not run here.
#define DIDEZO_SKIP_HERE(reason)                                                                             \
    do {                                                                                                     \
        testing_env::skipped() << QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(": ") + \
                                      QString(reason);                                                       \
        QSKIP(qPrintable(QString(reason)));                                                                  \
    } while (false)

// Skips the case unless the test runs as root.
#define DIDEZO_REQUIRE_ROOT(reason)                                                                          \
    do {                                                                                                     \
        if (::geteuid() != 0)                                                                                \
            DIDEZO_SKIP_HERE(reason);                                                                        \
    } while (false)

// main() of a test with such cases; App is QCoreApplication, QGuiApplication or QApplication.
#define DIDEZO_TEST_MAIN_WITH(App, TestObject)                                                               \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        App app(argc, argv);                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return testing_env::status(QTest::qExec(&tc, argc, argv));                                           \
    }
