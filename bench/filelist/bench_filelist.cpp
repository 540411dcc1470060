// Listing a folder of 100,000 files and adding 10,000 files one by one, next to `ls -l` of the
// same folder. Run through run.sh, which sets the headless platform.

#include "Filelist.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The folder is built once for the whole run; BM_UpdateFileList lists all of it, so the item
// counter should equal this number.
constexpr int kFolderFiles = 100000;
// BM_AddFile10k adds the first 10,000 names of the folder, so every path it adds exists on disk.
constexpr int kAddedFiles = 10000;

// Created by makeFolder before any benchmark runs and deleted at the end of main; deleting the
// QTemporaryDir removes the folder and its files.
QTemporaryDir *folder = nullptr;

QString fileName(int i)
{
    static const char *const extensions[] = {".txt", ".jpg", ".pdf", ".c", ".bin", ".html", ".zip", ".odt"};
    // Six zero-padded digits keep names in number order, and the eight extensions cycle; for
    // example, i = 42 gives "file000042.pdf" because 42 % 8 is 2.
    return QStringLiteral("file%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(extensions[i % 8]));
}

void makeFolder()
{
    folder = new QTemporaryDir;
    for (int i = 0; i < kFolderFiles; ++i) {
        QFile f(folder->filePath(fileName(i)));
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        // Each file gets i % 512 bytes, so sizes run from 0 to 511 and file 600 has 88 bytes; a
        // failed open aborts the run rather than timing a short folder.
        f.write(QByteArray(i % 512, 'x'));
    }
}

// Resident memory in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is resident pages, counted here as 4096 bytes each; 25,600 pages
    // gives 100 MiB, and an unreadable or short file gives 0.
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

void BM_LsL(benchmark::State &state)
{
    // Output goes to /dev/null so terminal printing is not timed, but each iteration still pays
    // for starting a shell through std::system.
    const QByteArray command = "ls -l " + QFile::encodeName(folder->path()) + " > /dev/null";
    for (auto _ : state)
        if (std::system(command.constData()) != 0)
            state.SkipWithError("ls failed");
}

// The main window's list: report style with Name, Size, Type and Modified.
std::unique_ptr<TFileList> makeList()
{
    auto list = std::make_unique<TFileList>();
    list->SetViewStyle(vsReport);
    list->SetupFileColumns();
    return list;
}

void BM_UpdateFileList(benchmark::State &state)
{
    double growth = 0;
    int items = 0;
    for (auto _ : state) {
        // Only SetPath is timed; building the list, reading memory and destroying the list all
        // happen while timing is paused.
        state.PauseTiming();
        const double before = residentMiB();
        auto list = makeList();
        state.ResumeTiming();
        list->SetPath(folder->path());
        state.PauseTiming();
        // This is read while paused and kept from the last round, then reported after the loop.
        items = list->Items()->Count();
        // The first round starts from a heap that never held a list, so it shows the real cost.
        growth = std::max(growth, residentMiB() - before);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["rss_growth_MiB"] = growth;
}

void BM_AddFile10k(benchmark::State &state)
{
    const QString dir = folder->path() + QLatin1Char('/');
    QStringList paths;
    for (int i = 0; i < kAddedFiles; ++i)
        paths << dir + fileName(i);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = makeList();
        state.ResumeTiming();
        for (const QString &path : paths)
            benchmark::DoNotOptimize(list->AddFile(path));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = kAddedFiles;
}

// The iteration counts are fixed because each round lists or adds thousands of files.
BENCHMARK(BM_LsL)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateFileList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFile10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when the variable is unset or empty, so another platform can still be
    // chosen from outside.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The folder is filled once here, outside every timed region.
    makeFolder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete folder;
    return 0;
}
