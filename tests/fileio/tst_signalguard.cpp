// Signals that end the program wait while a guard lives, whichever thread they reach, and act
// as they would have once the last guard goes. Each case runs in a child process, which the
// signal may end.

#include "SignalGuard.h"

#include <QtTest>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using platform::HoldTerminatingSignals;

namespace {

// Runs body in a child; its wait status, and what it wrote to the pipe.
std::pair<int, QByteArray> inChild(const std::function<void(int out)> &body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {-1, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        // The default actions, not the test library's crash handlers.
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM})
            std::signal(s, SIG_DFL);
        ::close(pipeFds[0]);
        body(pipeFds[1]);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    return {status, out};
}

void say(int out, const char *text)
{
    [[maybe_unused]] ssize_t n = ::write(out, text, strlen(text));
}

} // namespace

class tst_SignalGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldUntilTheLastGuardGoes_data();
    void heldUntilTheLastGuardGoes();
    void handlersAndIgnoredSignalsStay();
};

void tst_SignalGuard::heldUntilTheLastGuardGoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("fromThread"); // sent while another thread blocks nothing
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGQUIT") << int(SIGQUIT) << false;
    QTest::newRow("SIGTERM to the process, a thread running") << int(SIGTERM) << true;
    QTest::newRow("SIGPIPE") << int(SIGPIPE) << false;
    QTest::newRow("SIGUSR1") << int(SIGUSR1) << false;
    QTest::newRow("SIGALRM") << int(SIGALRM) << false;
    QTest::newRow("real-time signal") << int(SIGRTMIN + 3) << true;
}

void tst_SignalGuard::heldUntilTheLastGuardGoes()
{
    QFETCH(int, signal);
    QFETCH(bool, fromThread);
    const auto [status, out] = inChild([&](int out) {
        std::thread busy;
        {
            auto outer = std::make_unique<HoldTerminatingSignals>();
            {
                const HoldTerminatingSignals inner;
                if (fromThread) {
                    busy = std::thread([] { ::pause(); }); // a thread that would take it
                    ::kill(::getpid(), signal);
                } else {
                    ::raise(signal);
                }
                ::usleep(20000);
                say(out, "survived ");
            }
            say(out, "inner gone ");
            outer.reset();
        }
        // The signal ends the process now; should it not, the alarm does, and the test sees it.
        ::alarm(5);
        for (;;)
            ::pause();
    });
    QCOMPARE(out, QByteArray("survived inner gone "));
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
}

void tst_SignalGuard::handlersAndIgnoredSignalsStay()
{
    const auto [status, out] = inChild([](int out) {
        static int pipeOut = -1;
        pipeOut = out;
        std::signal(SIGINT, [](int) { say(pipeOut, "handled "); });
        std::signal(SIGUSR2, SIG_IGN);
        {
            const HoldTerminatingSignals hold;
            ::raise(SIGINT);
            ::raise(SIGUSR2);
            say(out, "held ");
        }
        say(out, "end");
    });
    QCOMPARE(out, QByteArray("held handled end"));
    QVERIFY(WIFEXITED(status));
}

QTEST_GUILESS_MAIN(tst_SignalGuard)
#include "tst_signalguard.moc"
