// The merge engine next to cat on the same files, in the same folder, in one run: four 256 MiB
// files held in the page cache, the same with sizes that are no whole number of blocks, and
// 10,000 files of 1 KiB. Prints the best of three wall times of each, their ratio, the new space
// each join took (its data blocks shared with no other file), and the engine's peak resident
// memory above the program's idle size. On a file system that shares blocks (XFS with reflink, btrfs) the
// large joins share their sources' blocks, and so does cat (coreutils 9.1 and later).
//
// The same large join checked against a SHA-256 checksum file, next to the join without the
// check, next to sha256sum of the same files and next to cat piped through tee into sha256sum
// and the file, then sync; then the checked and the unchecked join again with a second core kept
// busy. And the small files joined by "didezo join" as a process, next to cat.
//
// Every join runs as the window runs it, as a job beside an event loop; each line gives the longest
// time that loop went without handling its events (the window's responsiveness). Then a join
// whose output is throttled, onto a slow disk or through a throttled copy.
//
// Usage: bench_merge [folder [slow-disk folder]]   (default: a temporary folder beside the build)
// scripts/bench-filesystems runs it on loop disks of XFS and btrfs.

#include "Merge.h"
#include "MergeJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

long peakResidentKiB()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The bytes of data blocks the file at path holds that no other file shares: the new space it
// took. Read from the file's own extents (FIEMAP), not from the file system's free space, which
// XFS and btrfs update some time after files are removed.
qint64 unsharedBytes(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    constexpr quint32 kExtents = 512;
    std::vector<quint64> buffer((sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)) / 8 + 1);
    auto *map = reinterpret_cast<struct fiemap *>(buffer.data());
    qint64 unshared = 0;
    for (quint64 start = 0;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            break;
        const struct fiemap_extent &last = map->fm_extents[map->fm_mapped_extents - 1];
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i)
            if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
                unshared += qint64(map->fm_extents[i].fe_length);
        if (last.fe_flags & FIEMAP_EXTENT_LAST)
            break;
        start = last.fe_logical + last.fe_length;
    }
    ::close(fd);
    return unshared;
}

double mib(qint64 bytes)
{
    return bytes / 1048576.0;
}

const char *fileSystemName(const QString &path)
{
    struct statfs s;
    if (::statfs(QFile::encodeName(path).constData(), &s) != 0)
        return "unknown";
    switch (s.f_type) {
    case 0xEF53:
        return "ext4";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x01021994:
        return "tmpfs";
    default:
        return "other";
    }
}

// Whether files in dir can share blocks (the engine then joins aligned parts without copying).
bool sharesBlocks(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    const int a = ::open(native.constData(), O_TMPFILE | O_RDWR, 0600);
    const int b = ::open(native.constData(), O_TMPFILE | O_RDWR, 0600);
    const bool shares = a >= 0 && b >= 0 && platform::CanShareBlocks(a, b);
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    return shares;
}

// A second core kept busy while it lives: a shell spinning in a loop.
class BusyCore
{
public:
    BusyCore()
    {
        m_spin.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        m_spin.waitForStarted();
    }
    ~BusyCore()
    {
        m_spin.kill();
        m_spin.waitForFinished();
    }

private:
    QProcess m_spin;
};

void makeFile(const QString &path, qint64 size, char seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 253);
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

// Reads every file once so both contenders start from the page cache.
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

struct EngineRun
{
    double seconds;
    double longestGapMs;
};

// Runs one join as a job and the event loop beside it until it ends; the loop's longest stall is
// measured by a timer that wants to run every millisecond.
EngineRun timeEngine(const QStringList &files, const QString &out, const MergeOptions &options = {},
                     bool mustVerify = false)
{
    MergeJob job;
    job.SetOptions(options);
    job.SetSources(files);
    job.SetDestination(out);
    QEventLoop loop;
    MergeResult result;
    QObject::connect(&job, &MergeJob::Finished, &loop, [&](const MergeResult &r) {
        result = r;
        loop.quit();
    });
    QElapsedTimer t, sinceTick;
    qint64 longestGapNs = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    ticks.start(1);
    t.start();
    sinceTick.start();
    job.Start();
    loop.exec();
    if (result.outcome != MergeOutcome::Written)
        qFatal("merge failed: %s", qPrintable(EnglishMergeError(result.error, result.errorPath)));
    if (mustVerify && result.verification.whole.isEmpty())
        qFatal("join not verified");
    return {t.nsecsElapsed() / 1e9, longestGapNs / 1e6};
}

double timeCat(const QStringList &files, const QString &out, const QString &listFile, bool sync)
{
    // xargs keeps 10,000 names off the command line; the shell redirect does the writing.
    const QString script =
        QStringLiteral("xargs -0 cat < '%1' > '%2'%3")
            .arg(listFile, out, sync ? QStringLiteral(" && sync '%1'").arg(out) : QString());
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}) != 0)
        qFatal("cat failed");
    Q_UNUSED(files);
    return t.nsecsElapsed() / 1e9;
}

void writeList(const QStringList &files, const QString &listFile)
{
    QFile f(listFile);
    f.open(QIODevice::WriteOnly);
    for (const QString &p : files) {
        f.write(QFile::encodeName(p));
        f.write("\0", 1);
    }
}

struct Comparison
{
    double engine = 1e9, cat = 1e9, catSync = 1e9, gap = 0;
    qint64 engineSpace = 0, catSpace = 0; // new data blocks of the last round's output
};

// The engine against cat and cat + sync, best of three; every output is checked against cat's.
Comparison compareJoin(const QStringList &files, const QString &dir)
{
    const QString listFile = dir + QStringLiteral("/list");
    writeList(files, listFile);
    warm(files);
    const QString engineOut = dir + QStringLiteral("/out-engine"), catOut = dir + QStringLiteral("/out-cat");
    Comparison c;
    // Every run starts with nothing dirty in the page cache, so none pays for another's writes.
    for (int round = 0; round < 3; ++round) {
        const EngineRun run = timeEngine(files, engineOut);
        c.engine = std::min(c.engine, run.seconds);
        c.gap = std::max(c.gap, run.longestGapMs);
        c.engineSpace = unsharedBytes(engineOut);
        c.cat = std::min(c.cat, timeCat(files, catOut, listFile, false));
        c.catSpace = unsharedBytes(catOut);
        if (round == 0 &&
            QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), engineOut, catOut}) != 0)
            qFatal("the engine's join differs from cat's");
        QFile::remove(engineOut);
        QFile::remove(catOut);
        ::sync();
        c.catSync = std::min(c.catSync, timeCat(files, catOut, listFile, true));
        QFile::remove(catOut);
    }
    return c;
}

void compare(const char *name, const QStringList &files, const QString &dir, const char *target)
{
    const Comparison c = compareJoin(files, dir);
    std::printf("%-24s engine %8.3f s   cat %8.3f s   ratio %5.2f   cat+sync %8.3f s   ratio %5.2f   "
                "(target %s)   longest event-loop stall %.1f ms\n",
                name, c.engine, c.cat, c.engine / c.cat, c.catSync, c.engine / c.catSync, target, c.gap);
}

// The large join where blocks can be shared: time over cat's, and the new space each took.
void compareShared(const char *name, const QStringList &files, const QString &dir, qint64 joined)
{
    const Comparison c = compareJoin(files, dir);
    std::printf(
        "%-24s engine %8.3f s   cat %8.3f s   engine - cat %+6.0f ms (target +50 ms)   cat+sync %8.3f s   "
        "new space: engine %.1f MiB = %.2f %% (target < 1 %%), cat %.1f MiB   longest event-loop stall "
        "%.1f ms\n",
        name, c.engine, c.cat, (c.engine - c.cat) * 1000, c.catSync, mib(c.engineSpace),
        100.0 * c.engineSpace / joined, mib(c.catSpace), c.gap);
}

// Parts whose sizes are no whole number of blocks: the join must still be byte-exact (checked
// against cat's), whatever it shares.
void compareUnaligned(const QString &dir)
{
    QStringList files;
    const qint64 sizes[] = {(qint64(64) << 20) + 1000, qint64(64) << 20, (qint64(64) << 20) - 3, 4097};
    for (int i = 0; i < 4; ++i) {
        files << dir + QStringLiteral("/odd%1").arg(i);
        makeFile(files.last(), sizes[i], char(40 + i));
    }
    ::sync();
    const Comparison c = compareJoin(files, dir);
    std::printf("%-24s engine %8.3f s   cat %8.3f s   ratio %5.2f   cat+sync %8.3f s   ratio %5.2f   "
                "byte-exact: yes   new space: engine %.1f MiB, cat %.1f MiB\n",
                "4 unaligned, 192 MiB", c.engine, c.cat, c.engine / c.cat, c.catSync, c.engine / c.catSync,
                mib(c.engineSpace), mib(c.catSpace));
    for (const QString &p : files)
        QFile::remove(p);
}

double timeShell(const QString &script)
{
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script}) != 0)
        qFatal("shell failed: %s", qPrintable(script));
    return t.nsecsElapsed() / 1e9;
}

// The join with its SHA-256 checked, against the same join unchecked and against cat | tee
// >(sha256sum) > file; sync. Every contender ends with the join on the disk.
// Where blocks are shared the unchecked join takes milliseconds: its cost is the hashing, which
// is then measured against sha256sum alone.
void verified(const QStringList &files, const QString &dir, bool shares)
{
    const char *againstJoin = shares ? "" : " (target 1.30)";
    const char *againstSums = shares ? " (target 1.20)" : "";
    const QString listFile = dir + QStringLiteral("/list");
    writeList(files, listFile);
    warm(files);
    Hasher hasher(HashKind::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        for (qint64 got; (got = f.read(buffer.data(), buffer.size())) > 0;)
            hasher.add(buffer.constData(), got);
    }
    const QString out = dir + QStringLiteral("/out-checked");
    QFile sumFile(out + QStringLiteral(".sha256"));
    if (!sumFile.open(QIODevice::WriteOnly))
        qFatal("cannot write the checksum file");
    sumFile.write(hasher.finish().of(HashKind::Sha256).toHex() + "  out-checked\n");
    sumFile.close();

    MergeOptions checked;
    checked.checksums = FindChecksumsFor;
    const QString tee =
        QStringLiteral("xargs -0 cat < '%1' | { tee >(sha256sum > '%2.sum') > '%2'; wait $!; } && sync '%2'")
            .arg(listFile, out);
    const QString sums = QStringLiteral("xargs -0 sha256sum < '%1' > /dev/null").arg(listFile);
    double plain = 1e9, check = 1e9, cat = 1e9, sha = 1e9;
    for (int round = 0; round < 3; ++round) {
        ::sync();
        plain = std::min(plain, timeEngine(files, dir + QStringLiteral("/out-plain")).seconds);
        QFile::remove(dir + QStringLiteral("/out-plain"));
        ::sync();
        check = std::min(check, timeEngine(files, out, checked, true).seconds);
        QFile::remove(out);
        ::sync();
        cat = std::min(cat, timeShell(tee));
        QFile::remove(out);
        QFile::remove(out + QStringLiteral(".sum"));
        sha = std::min(sha, timeShell(sums));
    }
    std::printf(
        "%-24s checked %8.3f s   unchecked %8.3f s   ratio %5.2f%s   sha256sum %8.3f s   ratio %5.2f%s   "
        "cat|tee sha256sum+sync %8.3f s   ratio %5.2f\n",
        "4 x 256 MiB, SHA-256", check, plain, check / plain, againstJoin, sha, check / sha, againstSums, cat,
        check / cat);

    // The same with a second core busy: the hashing thread and the copy then share what is left.
    plain = check = sha = 1e9;
    {
        const BusyCore busy;
        for (int round = 0; round < 3; ++round) {
            ::sync();
            plain = std::min(plain, timeEngine(files, dir + QStringLiteral("/out-plain")).seconds);
            QFile::remove(dir + QStringLiteral("/out-plain"));
            ::sync();
            check = std::min(check, timeEngine(files, out, checked, true).seconds);
            QFile::remove(out);
            sha = std::min(sha, timeShell(sums));
        }
    }
    QFile::remove(out + QStringLiteral(".sha256"));
    std::printf(
        "%-24s checked %8.3f s   unchecked %8.3f s   ratio %5.2f%s   sha256sum %8.3f s   ratio %5.2f%s\n",
        "  ... a second core busy", check, plain, check / plain, againstJoin, sha, check / sha, againstSums);
}

// "didezo join" as a process on the same files, against cat with and without sync.
void commandLine(const QStringList &files, const QString &dir)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/didezo");
    if (!QFileInfo(program).isExecutable()) {
        std::printf("%-24s skipped: no %s\n", "didezo join", qPrintable(program));
        return;
    }
    const QString listFile = dir + QStringLiteral("/list");
    writeList(files, listFile);
    warm(files);
    const QString out = dir + QStringLiteral("/out-command");
    double command = 1e9, cat = 1e9, catSync = 1e9;
    for (int round = 0; round < 3; ++round) {
        ::sync();
        QElapsedTimer t;
        t.start();
        if (QProcess::execute(program, QStringList{"join", "-o", out} + files) != 0)
            qFatal("didezo join failed");
        command = std::min(command, t.nsecsElapsed() / 1e9);
        QFile::remove(out);
        ::sync();
        cat = std::min(cat, timeCat(files, out, listFile, false));
        QFile::remove(out);
        ::sync();
        catSync = std::min(catSync, timeCat(files, out, listFile, true));
        QFile::remove(out);
    }
    std::printf("%-24s didezo join %8.3f s   cat %8.3f s   ratio %5.2f   cat+sync %8.3f s   "
                "ratio %5.2f (target 1.50)\n",
                "10,000 x 1 KiB, command", command, cat, command / cat, catSync, command / catSync);
}

// A join whose output goes no faster than a slow disk: onto the slow disk mounted at slowDir when
// one is given, else through a copy throttled to 30 MB/s. Prints the wall time and the longest
// event-loop stall, which must stay short however slow the disk.
void throttled(const QString &dir, const QString &slowDir)
{
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        files << dir + QStringLiteral("/slow%1").arg(i);
        makeFile(files.last(), qint64(128) << 20, char(i));
    }
    warm(files);
    MergeOptions options;
    options.clone = [](int, qint64, int, qint64, qint64) {
        return false;
    }; // copied where blocks could be shared
    QString out = slowDir + QStringLiteral("/out-engine");
    const char *how = "slow disk";
    if (slowDir.isEmpty()) {
        out = dir + QStringLiteral("/out-engine");
        how = "copy throttled to 30 MB/s";
        options.copy = [](int in, qint64 from, int outFd, qint64 to, qint64 count) {
            const platform::CopyResult r = platform::CopyRange(in, from, outFd, to, count);
            std::this_thread::sleep_for(std::chrono::microseconds(r.copied * 1'000'000 / (30 << 20)));
            return r;
        };
    }
    ::sync();
    const EngineRun run = timeEngine(files, out, options);
    QFile::remove(out);
    for (const QString &p : files)
        QFile::remove(p);
    std::printf("%-24s engine %8.3f s   (%s)   longest event-loop stall %.1f ms\n", "2 x 128 MiB, throttled",
                run.seconds, how, run.longestGapMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-merge-XXXXXX")
                                : QDir::currentPath() + QStringLiteral("/bench-merge-XXXXXX"));
    if (!temp.isValid())
        qFatal("no temporary folder");
    const long idle = residentKiB();
    const bool shares = sharesBlocks(temp.path());
    std::printf("folder %s: %s, %s\n", qPrintable(temp.path()), fileSystemName(temp.path()),
                shares ? "shares blocks" : "does not share blocks");

    QStringList large;
    for (int i = 0; i < 4; ++i) {
        large << temp.filePath(QStringLiteral("large%1").arg(i));
        makeFile(large.last(), qint64(256) << 20, char(i));
    }
    ::sync();
    if (shares)
        compareShared("4 x 256 MiB, shared", large, temp.path(), qint64(1) << 30);
    else
        compare("4 x 256 MiB", large, temp.path(), "1.00 x cat+sync");
    compareUnaligned(temp.path());
    verified(large, temp.path(), shares);
    for (const QString &p : large)
        QFile::remove(p);

    QDir().mkpath(temp.filePath(QStringLiteral("small")));
    QStringList small;
    for (int i = 0; i < 10000; ++i) {
        small << temp.filePath(QStringLiteral("small/s%1").arg(i, 5, 10, QLatin1Char('0')));
        makeFile(small.last(), 1024, char(i));
    }
    compare("10,000 x 1 KiB", small, temp.path(), "2.00 x cat");
    commandLine(small, temp.path());

    throttled(temp.path(), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());

    const long peak = peakResidentKiB();
    std::printf("resident memory: idle %ld KiB, peak %ld KiB, peak above idle %.1f MiB (target 64 MiB)\n",
                idle, peak, (peak - idle) / 1024.0);
    return 0;
}
