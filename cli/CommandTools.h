#pragma once
// What "didezo join", "didezo split" and "didezo verify" share: their arguments as the bytes
// the system gave, messages on stderr, a progress line that is rewritten in place when stderr is
// a terminal, and Ctrl+C turned into a stop request.

#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>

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
