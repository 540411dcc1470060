// Planning the checks of a join against a checksum file that names the joined file on 400,000
// lines (16 MiB, the largest read), with and without duplicates, next to reading the file alone.
// Prints the best of five wall times of each. The planning must take well under a second: a
// duplicate check that scans the list on each line makes it take minutes. Then verifying 20,000
// one-byte parts beside a foreign checksum file of 350,000 lines that name other sets' parts:
// target under 2 s; a look at every part named for each line makes it take half a minute.
//
// Usage: bench_checksums [folder]   (default: a temporary folder)

#include "Checksums.h"
#include "Verify.h"

#include <QCoreApplication>
#include <QDir>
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

    const QString parts = folder + "/parts";
    QDir().mkpath(parts);
    QStringList named;
    for (int i = 1; i <= 20000; ++i) {
        named << parts + QStringLiteral("/p.bin.%1").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeFile(named.back(), "x"))
            return 2;
    }
    QByteArray foreign;
    foreign.reserve(350000 * 45);
    for (int i = 0; i < 350000; ++i)
        foreign += QByteArray::number(i, 16).rightJustified(32, '0') + "  q" +
                   QByteArray::number(i % 100000).rightJustified(5, '0') + '.' +
                   QByteArray::number(i % 1000 + 1).rightJustified(3, '0') + '\n';
    if (!writeFile(parts + "/other.md5", foreign))
        return 2;
    qsizetype verdicts = 0;
    const Time verified = best([&] { verdicts = VerifyFiles(named, {}).files.size(); });
    std::printf("%-30s verified %6.1f ms (CPU %6.1f of this thread; %lld verdicts)\n",
                "20,000 parts, 350,000 lines", verified.wall, verified.cpu, static_cast<long long>(verdicts));
    QDir(parts).removeRecursively();
    return 0;
}
