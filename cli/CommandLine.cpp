#include "CommandLine.h"

#include "JoinCommand.h"
#include "NativePath.h"
#include "Program.h"
#include "SplitCommand.h"
#include "VerifyCommand.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

const QString kUsageLine = QStringLiteral("Usage: didezo [options] [FILE...]");
// The sub-commands, which the parser knows nothing of.
const QString kSubCommandLines = QStringLiteral(
    "\nWithout a window (each has its --help and its manual page, didezo-NAME(1)):\n"
    "  didezo join -o OUT [--yes] FILE...\n"
    "                 Joins the FILEs, in the order given, into OUT (-o - : to standard output),\n"
    "                 checked against the checksum files beside them.\n"
    "  didezo split -b SIZE [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"
    "                 Splits FILE (- : standard input) into FILE.001, FILE.002, ... of SIZE\n"
    "                 bytes, with a checksum file that \"sha256sum -c\" passes on the parts alone;\n"
    "                 the whole file's checksum is on its comment line \"# whole: HASH  FILE\".\n"
    "  didezo verify FILE...\n"
    "                 Checks parts or whole files against the checksum files beside them.\n"
    "\nThe window needs a display; without one, didezo FILE... says so and exits with status 2.\n"
    "Ctrl+C ends a command with status 130.\n");

// The toolkit's options that take a value, and those that do not: hidden from the usage,
// accepted so that the toolkit can read them when it starts.
const char *const kToolkitValueOptions[] = {"platform",        "platformpluginpath",
                                            "platformtheme",   "plugin",
                                            "qwindowgeometry", "qwindowicon",
                                            "qwindowtitle",    "style",
                                            "stylesheet",      "session",
                                            "display",         "geometry"};
const char *const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Joins, splits and checks files: starts %1 with the files in the list, "
                           "in the order given.")
                .arg(QLatin1String(ProgramName)));
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file to join."),
                                     QStringLiteral("[FILE...]"));
        // So that "-platform offscreen" is one option, as the toolkit reads it.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const char *name : kToolkitValueOptions) {
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char *name : kToolkitFlags) {
            QCommandLineOption option{QString::fromLatin1(name)};
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Whether the window may find a display: a platform that needs none was asked for (offscreen,
// by QT_QPA_PLATFORM or -platform), or DISPLAY or WAYLAND_DISPLAY names one.
bool displayMayBeThere(const QStringList &arguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            platform = arguments[i + 1];
    platform = platform.section(u';', 0, 0).section(u':', 0, 0);
    if (!platform.isEmpty() && platform != u"xcb" && !platform.startsWith(u"wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    Parser p;
    CommandLine result;
    if (!p.parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("didezo")} : arguments)) {
        result.action = CommandLine::Action::Error;
        result.error = p.parser.errorText();
    } else if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
    } else if (p.parser.isSet(p.version)) {
        result.action = CommandLine::Action::Version;
    } else {
        result.files = p.parser.positionalArguments();
    }
    return result;
}

QString CommandLineUsage()
{
    Parser p;
    // The parser names the program by the path it was started with; the usage names it plainly.
    QString text = p.parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    return kUsageLine + (firstLineEnd < 0 ? QString(u'\n') : text.mid(firstLineEnd)) + kSubCommandLines;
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

std::optional<int> RunSubCommand(int argc, char *argv[])
{
    // A file that happens to bear a sub-command's name is given as ./NAME.
    if (argc > 1 && std::strcmp(argv[1], "join") == 0)
        return RunJoinCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "split") == 0)
        return RunSplitCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "verify") == 0)
        return RunVerifyCommand(argc, argv);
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
    if (!displayMayBeThere(arguments)) {
        print(stderr, NoDisplayText());
        return UsageErrorStatus;
    }
    return std::nullopt;
}
