#pragma once
// The program's command line. "didezo [FILE...]" starts the window with those files in the
// list; --help and --version answer on the terminal without a window. A sub-command that runs
// without a window ("didezo NAME ...") is picked out by its name before any of this.

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLine
{
    enum class Action {
        Start,   // open the window with files in the list
        Help,    // print CommandLineUsage() on standard output, exit 0
        Version, // print CommandLineVersion() on standard output, exit 0
        Error,   // print error and the usage on standard error, exit UsageErrorStatus
    };
    Action action = Action::Start;
    QStringList files; // as given, in their order
    QString error;     // for Error: what is wrong, one line
};

inline constexpr int UsageErrorStatus = 2;

// Reads the arguments, the program's name first. Needs no application object, so --help and
// --version work where no display is. The window toolkit's own options (-platform, -style,
// -display and the like) are let through for it to take.
CommandLine ParseCommandLine(const QStringList &arguments);
// What --help prints: the usage line, the options and the sub-commands join, split and verify.
QString CommandLineUsage();
// What --version prints, without the line's end: the program's name and version,
// "Corvane Didezo 1.606 (30.05.2008)".
QString CommandLineVersion();

// The arguments of main as texts, decoded as the system encodes file names.
QStringList ArgumentsOf(int argc, char *argv[]);

// What the program says when the window has no display to show on.
QString NoDisplayText();

// Everything the program does without a window: runs a sub-command, answers --help, --version
// and a wrong option, and says that the window needs a display when there is none. Returns the
// exit status; nothing when the window is wanted and may start.
std::optional<int> RunWithoutWindow(int argc, char *argv[]);

// Runs the sub-command that the first argument names ("join", "split", "verify") and returns its
// exit status; nothing when the first argument names no sub-command, and the window starts.
// argv is main's: a sub-command makes its own application object from it.
std::optional<int> RunSubCommand(int argc, char *argv[]);
