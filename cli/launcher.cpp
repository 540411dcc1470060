// The program's start. "didezo join", "didezo split" and "didezo verify" run here, on Qt's core
// alone, and so do --help, --version and the usage errors; the window, with Qt's widgets and the graphics,
// font and desktop libraries they bring, lives in a module beside the program (modules/didezo-window.so,
// main.cpp) that is loaded only when it is wanted. Loading those libraries took longer than a join of a few
// thousand small files.

#include "CommandLine.h"
#include "FileIO.h"

#include <cstdio>
#include <string>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The module's path: in modules/ beside the program itself, wherever a link to it was started
// from. A folder of its own: for a library right in lib/didezo the package would run ldconfig.
std::string windowModule(const char *argv0)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = n > 0 ? std::string(self, size_t(n)) : std::string(argv0 ? argv0 : "");
    const size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) +
           "/modules/didezo-window.so";
}

} // namespace

int main(int argc, char *argv[])
{
    platform::IgnoreFileSizeLimitSignal();
    if (const std::optional<int> status = RunWithoutWindow(argc, argv))
        return *status;

    const std::string path = windowModule(argc > 0 ? argv[0] : nullptr);
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Main = int (*)(int, char **);
    const auto run = module ? reinterpret_cast<Main>(::dlsym(module, "DidezoMain")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "didezo: cannot load the window: %s\n", ::dlerror());
        return 1;
    }
    return run(argc, argv);
}
