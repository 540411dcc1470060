// Planning the checks of a join against a checksum file that names the joined file on 400,000
// lines (16 MiB, the largest read), with and without duplicates, next to reading the file alone.
// Prints the best of five wall times of each. The planning must take well under a second: a
// duplicate check that scans the list on each line makes it take minutes.
//
// Usage: bench_checksums [folder]   (default: a temporary folder)

#include "Checksums.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Time
{
    double wall = 1e12;
    double cpu = 1e12; // of this thread: the machine may be busy with other work
};

// Best of five, in milliseconds.
template <typename Work> Time best(Work work)
{
    Time fastest;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        work();
        fastest.cpu = std::min(fastest.cpu, cpuMs() - cpu);
        fastest.wall = std::min(fastest.wall, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString part = folder + "/o.iso.001";
    if (!writeFile(part, "a"))
        return 2;

    struct Case
    {
        const char *name;
        int distinct; // different digests among the 400,000 lines
    };
    for (const Case &c :
         {Case{"400,000 lines, all different", 400000}, Case{"400,000 lines, 1,000 digests", 1000}}) {
        QByteArray list;
        list.reserve(400000 * 40);
        for (int i = 0; i < 400000; ++i)
            list += QByteArray::number(i % c.distinct, 16).rightJustified(32, '0') + "  o.iso\n";
        if (list.size() > (16 << 20) || !writeFile(folder + "/many.md5", list))
            return 2;
        qsizetype found = 0;
        const Time read = best([&] {
            QFile f(folder + "/many.md5");
            f.open(QIODevice::ReadOnly);
            found = f.readAll().size();
        });
        const Time parsed = best([&] { found = ParseChecksumFile("many.md5", list).size(); });
        const Time planned = best([&] { found = FindChecksums({part}, folder + "/o.iso").whole.size(); });
        std::printf("%-30s read %6.1f ms, parsed %6.1f ms (CPU %6.1f), planned %6.1f ms (CPU %6.1f; %lld "
                    "expectations)\n",
                    c.name, read.wall, parsed.wall, parsed.cpu, planned.wall, planned.cpu,
                    static_cast<long long>(found));
    }
    QFile::remove(folder + "/many.md5");
    QFile::remove(part);
    return 0;
}
