// The command line's module, which the program (launcher.cpp) loads for anything but --help and
// --version on their own.

#include "CommandLine.h"
#include "FileIO.h"

#include <QtGlobal>

// Runs what needs no window and returns its exit status; sets windowWanted, and returns 0, when
// the window is wanted and may start.
extern "C" Q_DECL_EXPORT int DidezoCommand(int argc, char *argv[], int *windowWanted)
{
    platform::IgnoreFileSizeLimitSignal();
    const std::optional<int> status = RunWithoutWindow(argc, argv);
    *windowWanted = status ? 0 : 1;
    return status.value_or(0);
}
