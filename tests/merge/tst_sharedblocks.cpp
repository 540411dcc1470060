// Joins on file systems that share blocks (XFS with reflink, btrfs), on small loop disks made
// for the test: parts at a whole number of blocks share their blocks with the join instead of
// being copied, the rest is copied, and the bytes are exact either way. A join larger than the
// free space that needs none works; one whose clone is refused and whose copy does not fit
// fails with the destination untouched. Needs root and loop devices; skips without them.

#include "CheckTexts.h"
#include "EnvironmentSkip.h"
#include "JoinSpace.h"
#include "Merge.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// A file system of kind ("xfs", "btrfs") in an image file, mounted on a loop device for as long
// as the object lives.
class LoopDisk
{
public:
    ~LoopDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    // Empty when the disk is mounted, else why not.
    QString make(const QString &kind)
    {
        if (::geteuid() != 0)
            return QStringLiteral("not root: no loop disk of %1").arg(kind);
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.") + kind, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty())
            return QStringLiteral("no mkfs.%1 (scripts/install-deps brings it)").arg(kind);
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        // The smallest each takes; sparse, so it costs no space until written.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(kind == u"xfs" ? 300 * MiB : 256 * MiB))
            return QStringLiteral("cannot make the image file");
        file.close();
        QStringList format{QStringLiteral("-q"), QStringLiteral("-f")};
        if (kind == u"xfs")
            format << QStringLiteral("-m") << QStringLiteral("reflink=1");
        if (QProcess::execute(mkfs, format << image) != 0)
            return QStringLiteral("mkfs.%1 failed").arg(kind);
        m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mountPoint);
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mountPoint});
        if (!mount.waitForFinished() || mount.exitCode() != 0)
            return QStringLiteral("cannot mount a loop disk of %1 here: %2")
                .arg(kind, QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
        m_mounted = true;
        return {};
    }
    QString path(const QString &name) const { return m_mountPoint + u'/' + name; }
    const QString &mountPoint() const { return m_mountPoint; }

private:
    QTemporaryDir m_dir;
    QString m_mountPoint;
    bool m_mounted = false;
};

class Host : public IMergeHost
{
public:
    QStringList rows;
    QString destination;
    std::stop_source stop;

    SourceList Sources() override { return {rows, 0}; }
    quint64 SourcesRevision() override { return 0; }
    QString Destination() override { return destination; }
    std::stop_token StopToken() override { return stop.get_token(); }
    std::optional<QString> BeginPutInPlace() override { return destination; }
    void Progress(const MergeProgress &) override {}
};

// The bytes of path in extents that share blocks with another file, as the file system tells.
qint64 sharedBytes(const QString &path)
{
    const platform::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    constexpr quint32 kExtents = 512;
    // A fiemap followed by room for its extents, suitably aligned.
    std::vector<quint64> buffer((sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent)) / 8 + 1);
    auto *map = reinterpret_cast<struct fiemap *>(buffer.data());
    qint64 shared = 0;
    for (quint64 start = 0;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (!fd || ::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return shared;
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent &e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED)
                shared += qint64(e.fe_length);
            if (e.fe_flags & FIEMAP_EXTENT_LAST)
                return shared;
            start = e.fe_logical + e.fe_length;
        }
    }
}

qint64 freeBytes(const QString &path)
{
    ::sync();
    struct statvfs s;
    return ::statvfs(QFile::encodeName(path).constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_frsize)
                                                                   : -1;
}

// Takes all but keep bytes of the free space on path's file system, without writing them.
void fillAllBut(const QString &file, qint64 keep)
{
    const qint64 take = freeBytes(QFileInfo(file).path()) - keep;
    QVERIFY(take > 0);
    const platform::UniqueFd fd(
        ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    QVERIFY(fd);
    QCOMPARE(::fallocate(fd.get(), 0, 0, take), 0);
    // btrfs tells the free space that is left only once the allocation is on the disk.
    QCOMPARE(::syncfs(fd.get()), 0);
}

// A copy that never lets the kernel share blocks: plain reads and writes.
platform::CopyResult plainCopy(int in, qint64 from, int out, qint64 to, qint64 count)
{
    platform::CopyResult result;
    QByteArray buffer(int(std::min<qint64>(count, MiB)), Qt::Uninitialized);
    while (result.copied < count) {
        const ssize_t got =
            ::pread(in, buffer.data(), size_t(std::min<qint64>(count - result.copied, buffer.size())),
                    from + result.copied);
        if (got <= 0) {
            result.status = got < 0 ? platform::CopyStatus::ReadError : platform::CopyStatus::Ok;
            return result;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t w =
                ::pwrite(out, buffer.constData() + put, size_t(got - put), to + result.copied + put);
            if (w < 0) {
                result.status = platform::CopyStatus::WriteError;
                result.error = errno;
                result.copied += put;
                return result;
            }
            put += w;
        }
        result.copied += got;
    }
    return result;
}

} // namespace

class tst_SharedBlocks : public QObject
{
    Q_OBJECT

private:
    std::map<QString, std::unique_ptr<LoopDisk>> m_disks;
    std::map<QString, QString> m_whyNot;
    QTemporaryDir m_other; // a folder on the file system of the temporary folder

    // The loop disk of the current row's file system; skips the row when there is none.
    LoopDisk *disk();
    void fileSystemRows();

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void spaceNeeded_data();
    void spaceNeeded();
    void copyRangeLeavesPositions();
    void sharesWhatIsAligned_data();
    void sharesWhatIsAligned();
    void verifiedSharedJoin_data() { fileSystemRows(); }
    void verifiedSharedJoin();
    void largerThanFreeSpace_data() { fileSystemRows(); }
    void largerThanFreeSpace();
    void refusedCloneThatDoesNotFit_data() { fileSystemRows(); }
    void refusedCloneThatDoesNotFit();
    void copiesThatDoNotFit_data() { fileSystemRows(); }
    void copiesThatDoNotFit();
};

void tst_SharedBlocks::initTestCase()
{
    QVERIFY(m_other.isValid());
    for (const QString &kind : {QStringLiteral("xfs"), QStringLiteral("btrfs")}) {
        auto loop = std::make_unique<LoopDisk>();
        const QString why = loop->make(kind);
        if (why.isEmpty())
            m_disks[kind] = std::move(loop);
        else
            m_whyNot[kind] = why;
    }
}

void tst_SharedBlocks::cleanup()
{
    for (const auto &[kind, loop] : m_disks)
        for (const QString &name : QDir(loop->mountPoint()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(loop->path(name));
}

void tst_SharedBlocks::fileSystemRows()
{
    QTest::addColumn<QString>("fs");
    QTest::newRow("xfs") << QStringLiteral("xfs");
    QTest::newRow("btrfs") << QStringLiteral("btrfs");
}

LoopDisk *tst_SharedBlocks::disk()
{
    const QString fs = QTest::currentDataTag()
                           ? QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0)
                           : QString();
    const auto found = m_disks.find(fs);
    return found == m_disks.end() ? nullptr : found->second.get();
}

#define REQUIRE_DISK(loop)                                                                                   \
    LoopDisk *loop = disk();                                                                                 \
    if (!loop)                                                                                               \
        DIDEZO_SKIP_HERE(m_whyNot[QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0)]);

void tst_SharedBlocks::spaceNeeded_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<bool>>("shareable");
    QTest::addColumn<qint64>("needed");
    const qint64 b = 4096;
    QTest::newRow("all whole blocks") << QList<qint64>{b, 3 * b} << QList<bool>{true, true} << qint64(0);
    QTest::newRow("a partial last block costs nothing")
        << QList<qint64>{b, 100} << QList<bool>{true, true} << qint64(0);
    QTest::newRow("after a partial block, copies and the shared block once")
        << QList<qint64>{100, 2 * b, b} << QList<bool>{true, true, true} << 3 * b + b;
    QTest::newRow("back on a whole block, shares again")
        << QList<qint64>{b + 100, b - 100, 5 * b} << QList<bool>{true, true, true} << (b - 100) + b;
    QTest::newRow("another file system copies, the next shares")
        << QList<qint64>{2 * b, 3 * b} << QList<bool>{false, true} << 2 * b;
    QTest::newRow("empty parts change nothing")
        << QList<qint64>{0, b, 0, b} << QList<bool>{false, true, false, true} << qint64(0);
}

void tst_SharedBlocks::spaceNeeded()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<bool>, shareable);
    QFETCH(qint64, needed);
    std::vector<JoinPart> parts;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        parts.push_back({sizes[i], shareable[i]});
    QCOMPARE(SpaceNeeded(parts, 4096), needed);
    // Where the block size is unknown, nothing is shared.
    qint64 all = 0;
    for (qint64 size : sizes)
        all += size;
    QCOMPARE(SpaceNeeded(parts, 0), all);
}

// The copy goes from one offset to another whatever the files' positions, and is short where
// the source ends.
void tst_SharedBlocks::copyRangeLeavesPositions()
{
    const QString source = m_other.filePath(QStringLiteral("source"));
    write(source, pattern(10000, 1));
    const platform::UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    const platform::UniqueFd out(
        ::open(QFile::encodeName(m_other.filePath(QStringLiteral("out"))).constData(),
               O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    QVERIFY(in && out);
    QCOMPARE(::lseek(in.get(), 77, SEEK_SET), 77);
    const platform::CopyResult result = platform::CopyRange(in.get(), 9000, out.get(), 500, 4000);
    QCOMPARE(result.status, platform::CopyStatus::Ok);
    QCOMPARE(result.copied, qint64(1000));
    QCOMPARE(::lseek(in.get(), 0, SEEK_CUR), 77);
    QCOMPARE(::lseek(out.get(), 0, SEEK_CUR), 0);
    QCOMPARE(readAll(m_other.filePath(QStringLiteral("out"))),
             QByteArray(500, '\0') + pattern(10000, 1).mid(9000));
}

void tst_SharedBlocks::sharesWhatIsAligned_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    // Sources placed on the temporary folder's file system, not the disk's.
    QTest::addColumn<QList<bool>>("elsewhere");
    QTest::addColumn<qint64>("shared");      // bytes the join says it shared
    QTest::addColumn<qint64>("sharedAfter"); // of them, in blocks no copied byte landed in
    const qint64 b = 4096;
    for (const char *fs : {"xfs", "btrfs"}) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", fs, name); };
        row("whole blocks, the last partial")
            << QList<qint64>{64 * KiB, MiB, 256 * KiB + 1000} << QList<bool>{false, false, false}
            << 64 * KiB + MiB + 256 * KiB + 1000 << 64 * KiB + MiB + 256 * KiB;
        row("a partial first part") << QList<qint64>{1000, MiB, 64 * KiB} << QList<bool>{false, false, false}
                                    << qint64(1000) << qint64(0);
        row("back on a whole block") << QList<qint64>{b, 1000, b - 1000, MiB}
                                     << QList<bool>{false, false, false, false} << b + 1000 + MiB << b + MiB;
        row("a part from another file system")
            << QList<qint64>{64 * KiB, MiB} << QList<bool>{true, false} << MiB << MiB;
    }
}

// Each part whose place is a whole number of blocks is shared, to the end of the part; the join
// is byte-exact.
void tst_SharedBlocks::sharesWhatIsAligned()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<bool>, elsewhere);
    QFETCH(qint64, shared);
    QFETCH(qint64, sharedAfter);
    REQUIRE_DISK(loop);
    Host host;
    QByteArray expected;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("part%1").arg(i);
        host.rows << (elsewhere[i] ? m_other.filePath(name) : loop->path(name));
        const QByteArray content = pattern(int(sizes[i]), int(i) + 1);
        write(host.rows.last(), content);
        expected += content;
    }
    host.destination = loop->path(QStringLiteral("joined"));
    write(host.destination, "old");

    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), expected);
    QCOMPARE(result.bytes, qint64(expected.size()));
    QCOMPARE(result.shared, shared);
    QVERIFY2(sharedBytes(host.destination) >= sharedAfter,
             qPrintable(QStringLiteral("%1 bytes in shared extents").arg(sharedBytes(host.destination))));
    const bool allShared = shared == expected.size();
    QCOMPARE(JoinedText(result, ProgressWords(), CheckWords(), QLocale::c()).endsWith(u"no extra space used"),
             allShared);
}

// A verified join hashes the sources themselves: the shared blocks were never read by a copy.
void tst_SharedBlocks::verifiedSharedJoin()
{
    REQUIRE_DISK(loop);
    Host host;
    Hasher whole(HashKind::Sha256);
    for (int i = 0; i < 3; ++i) {
        const QByteArray content = pattern(int(MiB), i + 7);
        host.rows << loop->path(QStringLiteral("part%1").arg(i));
        write(host.rows.last(), content);
        whole.add(content.constData(), content.size());
    }
    host.destination = loop->path(QStringLiteral("joined.bin"));
    write(loop->path(QStringLiteral("joined.bin.sha256")),
          whole.finish().of(HashKind::Sha256).toHex() + "  joined.bin\n");
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    options.keepMismatchedJoin = false;

    const MergeResult result = MergeFiles(host, options);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    QCOMPARE(result.shared, 3 * MiB);
    QCOMPARE(result.verification.whole, QStringList{QStringLiteral("SHA-256")});
    QVERIFY(!result.verification.failure);
}

// Joining more than the disk has free works where the parts' blocks are shared.
void tst_SharedBlocks::largerThanFreeSpace()
{
    REQUIRE_DISK(loop);
    Host host;
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        host.rows << loop->path(QStringLiteral("part%1").arg(i));
        const QByteArray content = pattern(int(16 * MiB), i + 3);
        write(host.rows.last(), content);
        expected += content;
    }
    fillAllBut(loop->path(QStringLiteral("filler")), 24 * MiB);
    host.destination = loop->path(QStringLiteral("joined"));
    const qint64 before = freeBytes(loop->mountPoint());
    QVERIFY(before < expected.size());

    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    QCOMPARE(result.shared, qint64(expected.size()));
    QVERIFY(readAll(host.destination) == expected);
    QVERIFY2(freeBytes(loop->mountPoint()) > before - MiB, "the join took space");
}

// Parts that end inside a block are copied from there on: the room check counts those copies,
// and refuses before anything is joined when they do not fit.
void tst_SharedBlocks::copiesThatDoNotFit()
{
    REQUIRE_DISK(loop);
    Host host;
    for (int i = 0; i < 3; ++i) {
        host.rows << loop->path(QStringLiteral("part%1").arg(i));
        write(host.rows.last(), pattern(int(16 * MiB + 100), i + 3));
    }
    host.destination = loop->path(QStringLiteral("joined"));
    write(host.destination, "old");
    fillAllBut(loop->path(QStringLiteral("filler")), 24 * MiB);

    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(result.bytes, 0);
    QCOMPARE(result.reason.error, ENOSPC);
    // The first part shares its blocks; the two after it, and its shared last block, are copied.
    QVERIFY2(result.reason.needed >= 2 * (16 * MiB + 100) && result.reason.needed < 33 * MiB,
             qPrintable(QString::number(result.reason.needed)));
    QCOMPARE(readAll(host.destination), QByteArray("old"));
}

// A clone the kernel refuses falls back to copying; a copy that does not fit is a write
// failure that leaves the destination as it was and the space free.
void tst_SharedBlocks::refusedCloneThatDoesNotFit()
{
    REQUIRE_DISK(loop);
    Host host;
    for (int i = 0; i < 3; ++i) {
        host.rows << loop->path(QStringLiteral("part%1").arg(i));
        write(host.rows.last(), pattern(int(16 * MiB), i + 3));
    }
    host.destination = loop->path(QStringLiteral("joined"));
    write(host.destination, "old");
    fillAllBut(loop->path(QStringLiteral("filler")), 24 * MiB);
    const qint64 before = freeBytes(loop->mountPoint());
    MergeOptions options;
    int clones = 0;
    qint64 copied = 0;
    options.clone = [&](int, qint64, int, qint64, qint64) { return ++clones, false; };
    options.copy = [&](int in, qint64 from, int out, qint64 to, qint64 count) {
        const platform::CopyResult result = plainCopy(in, from, out, to, count);
        copied += result.copied;
        return result;
    };

    const MergeResult result = MergeFiles(host, options);
    // The room check let it start (nothing needed room), and the copy ran out of it.
    QVERIFY(clones > 0);
    QVERIFY(copied > 0);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(EnglishMergeError(result.error, result.errorPath),
             "Cannot write file: " + host.destination + ".");
    // What a copy of all of it needs, and what was free before it began.
    QCOMPARE(result.reason.error, ENOSPC);
    QCOMPARE(result.reason.needed, 48 * MiB);
    QVERIFY2(result.reason.free > 0 && result.reason.free < 48 * MiB && result.reason.free > before - MiB,
             qPrintable(QString::number(result.reason.free)));
    QCOMPARE(readAll(host.destination), QByteArray("old"));
    QVERIFY(stagedLeftovers(loop->mountPoint()).isEmpty());
    QVERIFY2(freeBytes(loop->mountPoint()) > before - MiB, "the failed join kept space");
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_SharedBlocks)
#include "tst_sharedblocks.moc"
