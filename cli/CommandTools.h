#pragma once
// What "didezo join", "didezo split" and "didezo verify" share: their arguments as the bytes
// the system gave, messages on stderr, a progress line that is rewritten in place when stderr is
// a terminal, and Ctrl+C turned into a stop request.

#include "JobProgress.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

class QCommandLineParser;

// The program's name and the arguments after the sub-command's name, each as the bytes the system
// gave (QCoreApplication::arguments() would change names that are no valid UTF-8).
QStringList SubCommandArguments(int argc, char *argv[]);

// text and a line end on stderr; names in it go out as the bytes they are.
void PrintError(const QString &text);
// text and a line end on stdout.
void PrintOut(const QString &text);

// A line on stderr rewritten in place, a few times a second, when stderr is a terminal;
// nothing otherwise.
class ProgressLine
{
public:
    ProgressLine();
    bool terminal() const { return m_terminal; }
    // Shows text unless a line was shown less than 200 ms ago and now is false.
    void show(const QString &text, bool now = false);
    // Shows a split's or a check's progress in English.
    void showJob(const JobProgress &progress);
    // Ends the line shown, so that what follows starts on a line of its own.
    void end();

private:
    bool m_terminal;
    bool m_shown = false;
    qint64 m_lastShown = -1;
};

// While it lives, SIGINT and SIGTERM only set a flag (all a signal handler may safely do) and
// wake a thread of its own, which asks source to stop. The default handling is back afterwards.
class StopOnSignal
{
public:
    explicit StopOnSignal(std::stop_source source);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal &) = delete;
    StopOnSignal &operator=(const StopOnSignal &) = delete;

    // Whether a signal came.
    static bool signalled();
    // The exit status of a command that a signal stopped, as a shell tells it: 128 and the
    // signal's number (130 for Ctrl+C, 143 for SIGTERM); otherwise status.
    static int exitStatus(int status);

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

// What every sub-command starts with: Qt's core under the program's names, its arguments as the
// system gave them, -h/--help, and usage errors said as "didezo NAME: ..." with a pointer to
// the help (exit status 2).
class SubCommand
{
public:
    // name: "join", "split" or "verify"; help: what -h prints.
    SubCommand(int &argc, char *argv[], const char *name, const char *help);

    // Reads the arguments with options and -h/--help. A status to end with when that ended the
    // command: the help printed (0) or a usage error said (2); nothing when the command goes on.
    std::optional<int> Parse(QCommandLineParser &parser, const QList<QCommandLineOption> &options);
    // Says message as a usage error; returns the status for it.
    int UsageError(const QString &message) const;
    QCoreApplication &App() { return m_app; }

private:
    QCoreApplication m_app;
    QString m_name;
    const char *m_help;
    QStringList m_arguments;
};

inline constexpr int CommandUsageStatus = 2;

// Runs work until it ends, with Ctrl+C (SIGINT, SIGTERM) as its stop request and its progress as
// a line on stderr while stderr is a terminal.
template <class Work> auto RunStoppable(Work &&work)
{
    std::stop_source stop;
    const StopOnSignal stopOnSignal(stop);
    ProgressLine line;
    auto result = work(stop.get_token(),
                       JobProgressFn([&line](const JobProgress &progress) { line.showJob(progress); }));
    line.end();
    return result;
}
