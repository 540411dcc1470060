// Split and verify next to the coreutils on the same 1 GiB file, in the same folder, in one run.
// Prints the best of three wall times of each, their ratio, and the processor time each took
// (which a busy machine does not inflate as it does the wall time).
//
// Split into parts of 128 MiB, every contender ending with its parts on the disk: the engine
// without a checksum file next to "split -b" and a sync of the parts; the engine with its
// SHA-256 file next to "split -b", sha256sum of the parts and the file, and a sync.
// Verify from the page cache: the parts against a checksum file of the parts next to
// "sha256sum" of the parts; and against the file split wrote (the parts and the joined file)
// next to "sha256sum -c" of it.
//
// Usage: bench_split [folder]   (default: a temporary folder beside the build)

#include "Split.h"
#include "Verify.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;
const QString kPartSize = QStringLiteral("128M");

void makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size, n = 0; left > 0; left -= block.size(), ++n) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((n * 31 + i) % 251);
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

void warm(const QStringList &files)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            while (f.read(buffer.data(), buffer.size()) > 0) {
            }
    }
}

// Wall time and processor time (user and system, every thread and child) of one run; the best
// of several runs keeps the least of each. The processor time tells what a run costs however
// busy the machine is.
struct Time
{
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(const Time &other)
    {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

double cpuSeconds(int who)
{
    struct rusage usage = {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times run(), counting the processor time of this process and of the children it waited for.
template <typename Run> Time timed(Run run)
{
    const double before = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    run();
    const double wall = t.nsecsElapsed() / 1e9;
    return {wall, cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - before};
}

Time timeShell(const QString &folder, const QString &script)
{
    return timed([&] {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            qFatal("shell failed: %s", qPrintable(script));
    });
}

Time timeSplit(const QString &file, SplitChecksum checksum)
{
    return timed([&] {
        const SplitResult result = SplitFile(
            SplitJob{.file = file, .partSize = *ParsePartSize(kPartSize), .checksum = checksum}, {});
        if (result.outcome != SplitOutcome::Written)
            qFatal("split failed: %s", qPrintable(SplitResultText(result, SplitWords())));
    });
}

Time timeVerify(const QStringList &files, qsizetype expectedOk)
{
    return timed([&] {
        const VerifyResult result = VerifyFiles(files, {});
        if (!result.allMatched() || result.files.size() != expectedOk)
            qFatal("verify failed: %s", qPrintable(VerifyReport(result, VerifyWords(), CheckWords(), true)));
    });
}

void removeParts(const QString &folder, const QString &pattern)
{
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files))
        QFile::remove(folder + u'/' + name);
}

void print(const char *name, const Time &engine, const char *other, const Time &theirs, const char *target)
{
    std::printf("%-28s engine %7.3f s (cpu %6.3f s)   %s %7.3f s (cpu %6.3f s)   ratio %5.2f%s\n", name,
                engine.wall, engine.cpu, other, theirs.wall, theirs.cpu, engine.wall / theirs.wall, target);
}

void split(const QString &folder)
{
    const QString file = folder + QStringLiteral("/big");
    warm({file});
    Time plain, checked, coreutils, coreutilsChecked;
    const QString split = QStringLiteral("split -b %1 -a 3 -d --numeric-suffixes=1 big big.").arg(kPartSize);
    for (int round = 0; round < 3; ++round) {
        ::sync();
        plain.keepBest(timeSplit(file, SplitChecksum::None));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        checked.keepBest(timeSplit(file, SplitChecksum::Sha256));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        coreutils.keepBest(timeShell(folder, split + QStringLiteral(" && sync big.*")));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        coreutilsChecked.keepBest(
            timeShell(folder, split + QStringLiteral(" && sha256sum big.* big > big.sha256 && sync big.*")));
        removeParts(folder, QStringLiteral("big.*"));
    }
    print("split 1 GiB, no checksum", plain, "split -b + sync", coreutils, " (target 1.10)");
    print("split 1 GiB, SHA-256 file", checked, "split -b + sync", coreutils, " (target 1.10)");
    print("split 1 GiB, SHA-256 file", checked, "split -b + sha256sum + sync", coreutilsChecked, "");
}

void verify(const QString &folder)
{
    const QString file = folder + QStringLiteral("/big");
    timeSplit(file, SplitChecksum::Sha256);
    QStringList parts;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("big.0*")}, QDir::Files, QDir::Name))
        parts << folder + u'/' + name;
    // The parts alone, in a folder of their own with a checksum file of the parts.
    QDir(folder).mkdir(QStringLiteral("parts"));
    QStringList alone;
    for (const QString &part : parts) {
        alone << folder + QStringLiteral("/parts/") + QFileInfo(part).fileName();
        if (!QFile::link(part, alone.last()))
            qFatal("cannot link the parts");
    }
    timeShell(folder + QStringLiteral("/parts"), QStringLiteral("sha256sum big.0* > big.sha256"));
    warm(parts + QStringList{file});

    Time own, sums, whole, check;
    for (int round = 0; round < 3; ++round) {
        own.keepBest(timeVerify(alone, alone.size()));
        sums.keepBest(
            timeShell(folder + QStringLiteral("/parts"), QStringLiteral("sha256sum big.0* > /dev/null")));
        whole.keepBest(timeVerify(parts, parts.size() + 1));
        check.keepBest(timeShell(folder, QStringLiteral("sha256sum -c big.sha256 > /dev/null")));
    }
    print("verify 1 GiB of parts", own, "sha256sum", sums, " (target 1.10)");
    print("verify parts and joined", whole, "sha256sum -c", check, "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-split-XXXXXX")
                                : QDir::currentPath() + QStringLiteral("/bench-split-XXXXXX"));
    if (!temp.isValid())
        qFatal("no temporary folder");
    makeFile(temp.filePath(QStringLiteral("big")), kFileSize);
    split(temp.path());
    verify(temp.path());
    return 0;
}
