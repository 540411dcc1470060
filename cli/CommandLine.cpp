/*
 * Decides, before any window exists, what the arguments ask for. RunWithoutWindow first hands a
 * first argument that exactly names a sub-command to that sub-command. Otherwise it decodes the
 * arguments as file names and parses them with a QCommandLineParser that knows help, version and
 * the toolkit's own options, which are hidden from the usage. Help, version and a parse error are
 * answered on the terminal. Only a start with files is then checked for a display, so a nullopt
 * return is the one case in which the caller goes on to the window.
 */
#include "CommandLine.h"

#include "JoinCommand.h"
#include "MountCommand.h"
#include "NativePath.h"
#include "Program.h"
#include "SplitCommand.h"
#include "Usage.h"
#include "VerifyCommand.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// The toolkit's options that take a value, and those that do not: hidden from the usage,
// accepted so that the toolkit can read them when it starts.
const char *const kToolkitValueOptions[] = {"platform",        "platformpluginpath",
                                            "platformtheme",   "plugin",
                                            "qwindowgeometry", "qwindowicon",
                                            "qwindowtitle",    "style",
                                            "stylesheet",      "session",
                                            "display",         "geometry"};
const char *const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// parser is declared before help and version, and members are initialized in declaration order, so
// both add*Option calls run on a constructed parser; keeping the options as members lets
// ParseCommandLine test them with isSet.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        // So that "-platform offscreen" is one option, as the toolkit reads it.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const char *name : kToolkitValueOptions) {
            // A value name makes the parser take the next argument as the value, so in "-platform
            // offscreen a.001" only a.001 is left as a file.
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char *name : kToolkitFlags) {
            // These take no value, so in "-sync a.001" a.001 stays a file.
            QCommandLineOption option{QString::fromLatin1(name)};
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

void print(std::FILE *stream, const QString &text)
{
    // Encoded in the locale's encoding; the flush puts the text out before the program exits or
    // writes to the other stream.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Whether the window may find a display: a platform that needs none was asked for (offscreen,
// by QT_QPA_PLATFORM or -platform), or DISPLAY or WAYLAND_DISPLAY names one.
bool displayMayBeThere(const QStringList &arguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The last -platform with a value after it wins over the environment; one that ends the list
    // has no value and is not read.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            platform = arguments[i + 1];
    // Only the first name is judged: ';' separates fallback platforms and ':' starts a plugin's
    // parameters, so "offscreen:x=1;xcb" becomes "offscreen".
    platform = platform.section(u';', 0, 0).section(u':', 0, 0);
    // Any named platform other than xcb or a wayland one is taken to need no display, and DISPLAY
    // is not looked at; an empty name falls through to the variables.
    if (!platform.isEmpty() && platform != u"xcb" && !platform.startsWith(u"wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    Parser p;
    CommandLine result;
    // The parser reads the first entry as the program's name, so an empty list is given one and
    // parses as Start with no files.
    if (!p.parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("didezo")} : arguments)) {
        result.action = CommandLine::Action::Error;
        result.error = p.parser.errorText();
    } else if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
    } else if (p.parser.isSet(p.version)) {
        result.action = CommandLine::Action::Version;
    } else {
        // action keeps its default, Start; the positional arguments keep their order.
        result.files = p.parser.positionalArguments();
    }
    return result;
}

QString CommandLineUsage()
{
    return QString::fromUtf8(CommandLineUsageText);
}

QString CommandLineVersion()
{
    return QLatin1String(ProgramName) + u' ' + QLatin1String(ProgramVersionNumber);
}

QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(platform::DecodePath(QByteArray(argv[i]))); // names that are no UTF-8 stay whole
    return arguments;
}

// argv[1] is compared byte for byte, so only the exact lower-case names count; with no argument,
// or any other first one, the result is nullopt.
std::optional<int> RunSubCommand(int argc, char *argv[])
{
    // A file that happens to bear a sub-command's name is given as ./NAME.
    if (argc > 1 && std::strcmp(argv[1], "join") == 0)
        return RunJoinCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "split") == 0)
        return RunSplitCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "verify") == 0)
        return RunVerifyCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "mount") == 0)
        return RunMountCommand(argc, argv);
    return std::nullopt;
}

QString NoDisplayText()
{
    return QStringLiteral(
        "didezo: the window needs a display; without one, 'didezo join -o OUT FILE...' joins "
        "on the command line ('didezo --help' names split and verify too).\n");
}

std::optional<int> RunWithoutWindow(int argc, char *argv[])
{
    // The sub-command goes first, so its own options never reach the main parser.
    if (const std::optional<int> status = RunSubCommand(argc, argv))
        return status;
    const QStringList arguments = ArgumentsOf(argc, argv);
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        print(stdout, CommandLineUsage());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, CommandLineVersion() + u'\n');
        return 0;
    case CommandLine::Action::Error:
        print(stderr, commandLine.error + u'\n' + CommandLineUsage());
        return UsageErrorStatus;
    case CommandLine::Action::Start:
        break;
    }
    // Tested only after parsing, so --help, --version and usage errors are answered even where
    // there is no display.
    if (!displayMayBeThere(arguments)) {
        print(stderr, NoDisplayText());
        return UsageErrorStatus;
    }
    return std::nullopt;
}
