// The program's start, with no library of its own or Qt's: --help and --version are answered
// here. Everything else is in two modules beside the program: the command line's
// (modules/didezo-cli.so, on Qt's core: "didezo join", "split", "verify", the usage errors) and
// the window's (modules/didezo-window.so, with Qt's widgets and the graphics, font and desktop
// libraries they bring), each loaded only when it is wanted. Loading Qt's core alone costs more
// processor time than answering --version; loading the window's libraries took longer than a join
// of a few thousand small files.

#include "Usage.h"

#include <cstdio>
#include <cstring>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The path of module in the folder of modules beside the program itself, wherever a link to it
// was started from. A folder of its own: for a library right in lib/didezo the package would run
// ldconfig. Plain C strings: the C++ library alone costs more than the rest of --version.
void modulePath(char (&path)[PATH_MAX], const char *module)
{
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash)
        std::strcpy(path, ".");
    else
        *slash = '\0';
    if (std::strlen(path) + std::strlen("/modules/") + std::strlen(module) >= sizeof path)
        path[0] = '\0';
    std::strcat(std::strcat(path, "/modules/"), module);
}

// The function name of module, or nothing (said on stderr).
void *entry(const char *module, const char *name)
{
    char path[PATH_MAX];
    modulePath(path, module);
    // Lazily: a function the module calls in a library is looked up when first called, so a start
    // pays for the ones it calls, not for all (the window's module calls thousands).
    void *handle = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    void *function = handle ? ::dlsym(handle, name) : nullptr;
    if (!function)
        std::fprintf(stderr, "didezo: cannot load %s: %s\n", path, ::dlerror());
    return function;
}

} // namespace

int main(int argc, char *argv[])
{
    if (AsksForVersion(argc, argv)) {
        std::printf("%s %s\n", ProgramName, ProgramVersionNumber);
        return 0;
    }
    if (AsksForHelp(argc, argv)) {
        std::fputs(CommandLineUsageText, stdout);
        return 0;
    }
    using Command = int (*)(int, char **, int *);
    const auto command = reinterpret_cast<Command>(entry("didezo-cli.so", "DidezoCommand"));
    if (!command)
        return 1;
    int windowWanted = 0;
    const int status = command(argc, argv, &windowWanted);
    if (!windowWanted)
        return status;
    using Main = int (*)(int, char **);
    const auto window = reinterpret_cast<Main>(entry("didezo-window.so", "DidezoMain"));
    return window ? window(argc, argv) : 1;
}
