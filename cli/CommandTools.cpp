/*
 * Helpers shared by the sub-commands. print encodes text as file names are encoded and adds a line
 * end; ProgressLine redraws one stderr line at most every 200 ms unless forced. StopOnSignal
 * bridges signals to a std::stop_source. Its handler only stores the signal in g_signalled and
 * writes 's' into a pipe whose write end is g_wakeFd. A watcher thread blocked on the read end
 * turns that byte into request_stop. The destructor restores default handling, then wakes the
 * thread with 'q' and joins it.
 */
#include "CommandTools.h"

#include "CommandLine.h"
#include "NativePath.h"
#include "ProgressText.h"
#include "UniqueFd.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The number of the signal that came, 0 while none did.
volatile std::sig_atomic_t g_signalled = 0;
// The pipe that wakes the watcher; written by the handler, so a plain int.
volatile int g_wakeFd = -1;

// errno is saved and restored because write may change it under the code the signal interrupted.
void onStopSignal(int signal)
{
    // Set first, so signalled() and exitStatus() see the signal even when there is no pipe.
    g_signalled = signal;
    const int saved = errno;
    if (g_wakeFd >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
    }
    errno = saved;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(platform::EncodePath(text).constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

QStringList SubCommandArguments(int argc, char *argv[])
{
    QStringList arguments = ArgumentsOf(argc, argv);
    // Drops the sub-command's name: "prog join -o x a" becomes "prog -o x a"; a lone program name
    // stays as it is.
    if (arguments.size() > 1)
        arguments.removeAt(1);
    return arguments;
}

void PrintError(const QString &text)
{
    print(stderr, text);
}

void PrintOut(const QString &text)
{
    print(stdout, text);
}

ProgressLine::ProgressLine() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const QString &text, bool now)
{
    const qint64 time = QDeadlineTimer::current().deadline();
    // The first call always shows, since m_lastShown starts at -1; after a line at 1000 ms, a call
    // at 1150 ms is skipped and one at 1210 ms shows.
    if (!m_terminal || (!now && m_lastShown >= 0 && time - m_lastShown < 200))
        return;
    m_lastShown = time;
    // '\r' returns to the line's start and ESC [K clears right of the cursor, so a shorter text
    // leaves nothing of a longer one before it.
    std::fprintf(stderr, "\r%s\x1b[K", platform::EncodePath(text).constData());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::showJob(const JobProgress &progress)
{
    show(JobProgressText(progress, ProgressWords(), QLocale::c()));
}

void ProgressLine::end()
{
    // When nothing was shown, for example because stderr is no terminal, no empty line is written.
    if (m_shown)
        std::fputc('\n', stderr);
    m_shown = false;
}

struct StopOnSignal::Watcher
{
    platform::UniqueFd readEnd;
    platform::UniqueFd writeEnd;
    std::thread thread;
};

StopOnSignal::StopOnSignal(std::stop_source source) : m_watcher(std::make_unique<Watcher>())
{
    int fds[2];
    // Without the pipe, no thread runs and no handler is set, so signals keep the handling they
    // had.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_watcher->readEnd.reset(fds[0]);
    m_watcher->writeEnd.reset(fds[1]);
    // Set before the handlers go in, so a signal that comes right after finds the pipe.
    g_wakeFd = fds[1];
    // The thread reads one byte and ends, so it asks for a stop at most once.
    m_watcher->thread = std::thread([fd = fds[0], source]() mutable {
        char byte = 0;
        // Woken by a signal, or by the destructor with 'q'.
        if (platform::RetryOnInterrupt([&] { return ::read(fd, &byte, 1); }) == 1 && byte == 's')
            source.request_stop();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART; // the work goes on until it sees the stop request
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal ignored when the program started stays ignored, as the shell meant it (a
        // job started with & from a script ignores Ctrl+C).
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

StopOnSignal::~StopOnSignal()
{
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction now = {};
        // Only a handler that is still this one is replaced, and by the default, not by what was
        // there before.
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == onStopSignal)
            std::signal(signal, SIG_DFL);
    }
    // Cleared before the pipe is closed, so a late signal no longer writes into it.
    g_wakeFd = -1;
    if (m_watcher->thread.joinable()) {
        const char byte = 'q';
        [[maybe_unused]] const ssize_t n = ::write(m_watcher->writeEnd.get(), &byte, 1);
        m_watcher->thread.join();
    }
}

bool StopOnSignal::signalled()
{
    // Never reset, so after one signal this stays true for the rest of the process.
    return g_signalled != 0;
}

int StopOnSignal::exitStatus(int status)
{
    return g_signalled != 0 ? 128 + int(g_signalled) : status;
}

// m_app is declared first and so built first; m_arguments reads argv itself rather than the
// application's arguments.
SubCommand::SubCommand(int &argc, char *argv[], const char *name, const char *help)
    : m_app(argc, argv), m_name(QString::fromLatin1(name)), m_help(help),
      m_arguments(SubCommandArguments(argc, argv))
{
    QCoreApplication::setApplicationName(QStringLiteral("Didezo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
}

std::optional<int> SubCommand::Parse(QCommandLineParser &parser, const QList<QCommandLineOption> &options)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions(options);
    parser.addOption(help);
    const bool parsed = parser.parse(m_arguments);
    m_arguments = {}; // the parser holds what it needs: a join may be given many thousands of files
    if (!parsed)
        return UsageError(parser.errorText());
    // Tested only after a successful parse, so a wrong option given beside --help is still a usage
    // error.
    if (parser.isSet(help)) {
        std::fputs(m_help, stdout);
        return 0;
    }
    return std::nullopt;
}

int SubCommand::UsageError(const QString &message) const
{
    PrintError(QStringLiteral("didezo %1: %2").arg(m_name, message));
    PrintError(QStringLiteral("Try 'didezo %1 --help'.").arg(m_name));
    return CommandUsageStatus;
}
