/*
 * Checks the named files against the checksum files beside them for "didezo verify". SubCommand
 * parses the arguments, RunStoppable runs the check so that a signal can end it, and the report
 * goes to stdout before the exit status is chosen.
 */
#include "VerifyCommand.h"

#include "CommandTools.h"
#include "ProgressText.h"
#include "Verify.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

// The two statuses this command picks itself; a usage error and a stop by signal get theirs from
// SubCommand and StopOnSignal.
enum ExitStatus { Matched = 0, Failed = 1 };

const char kHelp[] =
    "Usage: didezo verify FILE...\n"
    "Checks each FILE (parts or whole files) against the checksum files beside it, without\n"
    "joining: one line per FILE on stdout, OK, BAD (with the expected and the computed value\n"
    "and the checksum file), NO CHECKSUM, MISSING or CANNOT READ; then the numbers a set of\n"
    "parts skips or repeats, and the counts.\n"
    "\n"
    "  -h, --help  show this help\n"
    "\n"
    "Checksum files are found as \"didezo join\" finds them: *.md5, *.sha1, *.sha256, *.sha512,\n"
    "MD5SUMS ... SHA512SUMS, *.sfv and *.crc beside the FILEs. An entry that names the file the\n"
    "parts were split from (big.iso for big.iso.001, ...) checks the parts joined in order, and\n"
    "then vouches for the parts that have no entry of their own; \"didezo split\" writes that entry\n"
    "as a comment line, \"# whole: HASH  big.iso\", which \"sha256sum -c\" skips. A part that a\n"
    "checksum file lists and that is not there is MISSING. Checksum files among the FILEs are\n"
    "read, not checked (so \"didezo verify big.iso.*\" works). Files on different disks are read\n"
    "at once.\n"
    "A progress line shows on stderr when it is a terminal.\n"
    "\n"
    "Names are printed as sha256sum prints them: a name with a backslash or a line break has\n"
    "them as \\\\ and \\n, and its line begins with a backslash.\n"
    "\n"
    "Exit status: 0 every FILE was checked and matches, 1 anything is bad, missing or without\n"
    "a checksum, 2 usage error, 130 stopped by Ctrl+C (128 and the signal's number for another\n"
    "signal).\n";

} // namespace

int RunVerifyCommand(int argc, char *argv[])
{
    SubCommand command(argc, argv, "verify", kHelp);
    QCommandLineParser parser;
    // A status here means parsing has already settled the run, such as after --help or a bad
    // option, so nothing is checked.
    if (const std::optional<int> status = command.Parse(parser, {}))
        return *status;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return command.UsageError(QStringLiteral("give the files to check."));

    const VerifyResult result = RunStoppable([&](std::stop_token stop, const JobProgressFn &progress) {
        return VerifyFiles(files, std::move(stop), progress);
    });
    // Printed before the stop is looked at, so a run ended by a signal still reports the files it
    // reached.
    PrintOut(VerifyReport(result, VerifyWords(), CheckWords(), false));
    if (result.stopped)
        return StopOnSignal::exitStatus(Failed);
    // One bad, missing or unchecked file makes the whole run exit with 1.
    return result.allMatched() ? Matched : Failed;
}
