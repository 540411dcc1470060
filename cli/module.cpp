// The command line's module, which the program (launcher.cpp) loads for anything but --help and
// --version on their own.

#include "CommandLine.h"
#include "FileIO.h"

#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Runs what needs no window and returns its exit status; sets windowWanted, and returns 0, when
// the window is wanted and may start.
extern "C" Q_DECL_EXPORT int DidezoCommand(int argc, char *argv[], int *windowWanted)
{
    platform::IgnoreFileSizeLimitSignal();
#ifdef __GLIBC__
    // One heap for every thread: a command plans on its main thread and then works on another,
    // and with a heap per thread what the planning freed is not there for the work, so the peak
    // is the two added (a join of 10,000 files: 0.8 MiB more). Its threads allocate little.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    const std::optional<int> status = RunWithoutWindow(argc, argv);
    *windowWanted = status ? 0 : 1;
    return status.value_or(0);
}
