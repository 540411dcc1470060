// The joined parts read as one file: the offset map and its checks without FUSE, then "didezo
// mount" run as the built program, read through a real mount.

#include "EnvironmentSkip.h"
#include "JoinedParts.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A set of parts on disk and what they make joined.
struct Parts
{
    QStringList paths;
    QByteArray whole;
};

// Writes parts of these sizes as folder/name.001, .002, ..., dated a day back: a change made
// after they are opened then moves their modification time, however coarse the clock.
Parts writeParts(const QString &folder, const QList<int> &sizes,
                 const QString &name = QStringLiteral("film.mkv"))
{
    Parts parts;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QByteArray content = pattern(sizes[i], int(i));
        parts.paths << QStringLiteral("%1/%2.%3").arg(folder, name).arg(i + 1, 3, 10, QLatin1Char('0'));
        write(parts.paths.last(), content);
        const timespec dayBack[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(parts.paths.last()).constData(), dayBack, 0);
        parts.whole += content;
    }
    return parts;
}

// What pread gives at offset of path: the bytes, or "errno N".
QByteArray preadAt(const QString &path, qint64 offset, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return "errno " + QByteArray::number(errno);
    QByteArray data(size, '\0');
    const ssize_t n = ::pread(fd, data.data(), size_t(size), offset);
    const int error = errno;
    ::close(fd);
    return n < 0 ? "errno " + QByteArray::number(error) : data.left(n);
}

bool isMountPoint(const QString &path)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    if (wanted.isEmpty())
        return false;
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.split(' ').value(4) == wanted)
            return true;
    return false;
}

// "didezo mount" running as a child; unmounted and ended when it goes, whatever the test did.
class Mount
{
public:
    // Runs "didezo mount ARGUMENTS folder/m", making the folder m first unless told not to.
    Mount(const QString &folder, const QStringList &arguments, bool makeFolder = true)
        : m_mountPoint(folder + "/m")
    {
        if (makeFolder)
            QDir(folder).mkdir(QStringLiteral("m"));
        m_process.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + "/.data");
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(DIDEZO_PROGRAM), QStringList{"mount"} << arguments << m_mountPoint);
    }
    ~Mount()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (isMountPoint(m_mountPoint))
            unmount();
        else
            m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    // Polls the mount table until the mount is there (true) or the program ended (false).
    bool waitMounted()
    {
        for (int tries = 0; tries < 3000; ++tries) {
            if (isMountPoint(m_mountPoint))
                return true;
            if (m_process.waitForFinished(10))
                return false;
        }
        return false;
    }
    void unmount() { QProcess::execute(QStringLiteral("fusermount3"), {"-u", m_mountPoint}); }
    // The exit status once the program ends; -1 when it did not end or crashed.
    int waitStatus()
    {
        if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QString file(const QString &name = QStringLiteral("film.mkv")) const
    {
        return m_mountPoint + u'/' + name;
    }
    QString mountPoint() const { return m_mountPoint; }
    QString err() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    qint64 pid() const { return m_process.processId(); }

private:
    QString m_mountPoint;
    QProcess m_process;
};

bool fuseUsable()
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3")) || ::geteuid() == 0;
}

} // namespace

// Skips the case where this machine has no FUSE for this user.
#define REQUIRE_FUSE()                                                                                       \
    do {                                                                                                     \
        if (!fuseUsable())                                                                                   \
            DIDEZO_SKIP_HERE("no /dev/fuse to open, or no fusermount3");                                     \
    } while (false)

// Waits for the mount, or skips the case where this machine lets no one mount.
#define WAIT_MOUNTED_OR_SKIP(mount)                                                                          \
    do {                                                                                                     \
        if (!(mount).waitMounted()) {                                                                        \
            const QString why = (mount).err();                                                               \
            if (why.contains(QStringLiteral("cannot mount")))                                                \
                DIDEZO_SKIP_HERE("mounting is not allowed here: " + why.trimmed());                          \
            QFAIL(qPrintable("not mounted: " + why));                                                        \
        }                                                                                                    \
    } while (false)

class tst_Mount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offsetMap_data();
    void offsetMap();
    void randomReads_data();
    void randomReads();
    void changedPartFailsItsReads_data();
    void changedPartFailsItsReads();
    void checksumOnFirstReadInOrder_data();
    void checksumOnFirstReadInOrder();

    void refused_data();
    void refused();
    void mountedFileIsTheJoin();
    void truncatedWhileMounted_data();
    void truncatedWhileMounted();
    void verifyThroughTheMount_data();
    void verifyThroughTheMount();
};

void tst_Mount::offsetMap_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("part"); // where Locate puts offset, in parts of 5, 0, 3, 7 and 1 bytes
    QTest::addColumn<qint64>("partOffset");

    QTest::newRow("the start") << 0ll << 4ll << 0 << 0ll;
    QTest::newRow("a whole part") << 0ll << 5ll << 0 << 0ll;
    QTest::newRow("across an empty part") << 3ll << 4ll << 0 << 3ll;
    QTest::newRow("where the empty part lies") << 5ll << 3ll << 2 << 0ll;
    QTest::newRow("across three parts") << 4ll << 9ll << 0 << 4ll;
    QTest::newRow("a part's last byte") << 7ll << 1ll << 2 << 2ll;
    QTest::newRow("the last byte") << 15ll << 1ll << 4 << 0ll;
    QTest::newRow("over the end") << 14ll << 10ll << 3 << 6ll;
    QTest::newRow("at the end") << 16ll << 4ll << 5 << 0ll;
    QTest::newRow("past the end") << 40ll << 4ll << 5 << 0ll;
    QTest::newRow("the whole") << 0ll << 16ll << 0 << 0ll;
    QTest::newRow("nothing") << 6ll << 0ll << 2 << 1ll;
}

void tst_Mount::offsetMap()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    QFETCH(int, part);
    QFETCH(qint64, partOffset);

    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {5, 0, 3, 7, 1});
    JoinedParts joined;
    JoinedParts::OpenError error;
    QVERIFY(joined.Open(parts.paths, error));
    QCOMPARE(joined.Size(), 16);
    QCOMPARE(joined.Locate(offset).part, part);
    QCOMPARE(joined.Locate(offset).offset, partOffset);

    QByteArray buffer(int(size) + 8, '#');
    const qint64 n = joined.Read(buffer.data(), size, offset);
    QCOMPARE(buffer.left(int(std::max<qint64>(n, 0))), parts.whole.mid(offset, size));
    QCOMPARE(buffer.mid(int(n)), QByteArray(int(size) + 8 - int(n), '#')); // nothing written past it
}

void tst_Mount::randomReads_data()
{
    QTest::addColumn<int>("threads");

    QTest::newRow("one thread") << 1;
    // As the mount serves them, each thread with its own buffer.
    QTest::newRow("four threads at once") << 4;
}

void tst_Mount::randomReads()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {4096, 1, 0, 70000, 4095, 12345, 3});
    JoinedParts joined;
    JoinedParts::OpenError error;
    QVERIFY(joined.Open(parts.paths, error));
    std::atomic<int> wrong = 0;
    const auto reader = [&](quint32 seed) {
        QRandomGenerator random(seed);
        QByteArray buffer(80000, Qt::Uninitialized);
        for (int i = 0; i < 500; ++i) {
            const qint64 offset = random.bounded(parts.whole.size() + 100);
            const qint64 size = random.bounded(i % 10 == 0 ? 80000 : 9000);
            const qint64 n = joined.Read(buffer.data(), size, offset);
            if (n < 0 || buffer.left(int(n)) != parts.whole.mid(offset, size) || !joined.MayKeepCache())
                ++wrong;
        }
    };
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back(reader, 20261215 + t);
    for (std::thread &t : running)
        t.join();
    QCOMPARE(wrong.load(), 0);
}

void tst_Mount::changedPartFailsItsReads_data()
{
    QTest::addColumn<QString>("change"); // to the second of three parts of 100 bytes

    QTest::newRow("truncated") << "truncated";
    QTest::newRow("grown") << "grown";
    QTest::newRow("rewritten in place, same size") << "rewritten";
    QTest::newRow("touched") << "touched";
}

void tst_Mount::changedPartFailsItsReads()
{
    QFETCH(QString, change);

    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {100, 100, 100});
    JoinedParts joined;
    JoinedParts::OpenError error;
    QVERIFY(joined.Open(parts.paths, error));
    QVERIFY(joined.MayKeepCache());

    const QByteArray path = QFile::encodeName(parts.paths[1]);
    const int fd = ::open(path.constData(), O_WRONLY | (change == "grown" ? O_APPEND : 0));
    QVERIFY(fd >= 0);
    if (change == "truncated")
        QCOMPARE(::ftruncate(fd, 150 - 100), 0);
    else if (change == "grown" || change == "rewritten")
        QCOMPARE(::pwrite(fd, "xyz", 3, 10), 3);
    else
        QCOMPARE(::futimens(fd, nullptr), 0);
    ::close(fd);

    QVERIFY(!joined.MayKeepCache());
    char buffer[300];
    QCOMPARE(joined.Read(buffer, 20, 90), -EIO);  // into the part changed
    QCOMPARE(joined.Read(buffer, 10, 150), -EIO); // within it
    QCOMPARE(joined.Read(buffer, 300, 0), -EIO);  // the whole
    // The other parts read on.
    QCOMPARE(joined.Read(buffer, 100, 0), 100);
    QCOMPARE(QByteArray(buffer, 100), parts.whole.left(100));
    QCOMPARE(joined.Read(buffer, 100, 200), 100);
    QCOMPARE(QByteArray(buffer, 100), parts.whole.mid(200));
}

void tst_Mount::checksumOnFirstReadInOrder_data()
{
    QTest::addColumn<bool>("matches"); // the second part's checksum

    QTest::newRow("matches") << true;
    QTest::newRow("does not match") << false;
}

void tst_Mount::checksumOnFirstReadInOrder()
{
    QFETCH(bool, matches);

    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {1000, 1000, 1000});
    JoinedParts joined;
    JoinedParts::OpenError error;
    QVERIFY(joined.Open(parts.paths, error));
    Hasher hasher(HashKind::Sha256);
    const QByteArray hashed = matches ? parts.whole.mid(1000, 1000) : parts.whole.mid(1000, 999) + 'x';
    hasher.add(hashed.constData(), hashed.size());
    const ChecksumExpectation expected{HashKind::Sha256, hasher.finish().of(HashKind::Sha256), 1000,
                                       dir.filePath("film.mkv.sha256")};
    joined.ExpectChecksums(1, {expected});
    QVERIFY(!joined.MayKeepCache()); // the check must see every byte of the part

    // Out of order first: judged only once the part was read from its start to its end.
    char buffer[3000];
    QCOMPARE(joined.Read(buffer, 300, 1500), 300);
    qint64 offset = 0;
    qint64 failedAt = -1;
    for (; offset < 3000; offset += 256) { // reads that straddle the parts' ends
        const qint64 n = joined.Read(buffer, 256, offset);
        if (n < 0) {
            failedAt = offset;
            break;
        }
        QCOMPARE(QByteArray(buffer, int(n)), parts.whole.mid(offset, 256));
    }
    const std::optional<ChecksumFailure> failure = joined.TakeFailure();
    QCOMPARE(failure.has_value(), !matches);
    QCOMPARE(joined.MayKeepCache(), matches);
    if (matches) {
        QCOMPARE(failedAt, -1);
        return;
    }
    QCOMPARE(failedAt, 1792); // the read that reached the part's end
    QCOMPARE(failure->file, parts.paths[1]);
    QCOMPARE(failure->what, QStringLiteral("SHA-256"));
    QCOMPARE(joined.Read(buffer, 10, 1000), -EIO); // from then on
    QCOMPARE(joined.Read(buffer, 1000, 0), 1000);  // the others read on
    QCOMPARE(joined.Read(buffer, 1000, 2000), 1000);
}

void tst_Mount::refused_data()
{
    QTest::addColumn<QStringList>("names");     // parts of 10 bytes to write
    QTest::addColumn<QStringList>("arguments"); // before the mount point, folder/m
    QTest::addColumn<bool>("folder");           // whether folder/m is there
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // stderr contains it

    const QStringList set{"p.001", "p.002", "p.003"};
    QTest::newRow("a part missing") << set << QStringList{"p.001", "p.003"} << true << 1
                                    << "The parts p.### skip 002. Not mounted.";
    QTest::newRow("out of number order")
        << set << QStringList{"p.002", "p.001", "p.003"} << true << 1
        << "The parts of p.### are not in number order; the first out of place is p.002. Not mounted.";
    QTest::newRow("no mount point") << set << QStringList{"p.001", "p.002"} << false << 1
                                    << "/m: No such file or directory";
    QTest::newRow("a part that is not there") << QStringList{"p.001"} << QStringList{"p.001", "p.002"} << true
                                              << 1 << "cannot open p.002: No such file or directory";
    QTest::newRow("a folder as a part") << QStringList{"p.001"} << QStringList{"p.001", "."} << true << 1
                                        << "cannot open .: It is not a regular file.";
    QTest::newRow("no parts") << set << QStringList{} << true << 2
                              << "didezo mount: give the parts, then the folder to mount them at.";
    QTest::newRow("names that tell no joined name")
        << QStringList{"a.bin", "b.bin"} << QStringList{"a.bin", "b.bin"} << true << 2
        << "give it with --name NAME.";
    QTest::newRow("a name with a folder")
        << set << QStringList{"--name", "a/b", "p.001"} << true << 2 << "'a/b' is no file name.";
}

void tst_Mount::refused()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, arguments);
    QFETCH(bool, folder);
    QFETCH(int, status);
    QFETCH(QString, err);

    QTemporaryDir dir;
    for (const QString &name : names)
        write(dir.filePath(name), pattern(10, 1));
    Mount mount(dir.path(), arguments, folder);
    QCOMPARE(mount.waitStatus(), status);
    const QString said = mount.err();
    QVERIFY2(said.contains(err), qPrintable(said));
    QVERIFY(!isMountPoint(mount.mountPoint()));
}

void tst_Mount::mountedFileIsTheJoin()
{
    REQUIRE_FUSE();
    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {300000, (1 << 20) + 17, 200000});
    Mount mount(dir.path(), parts.paths);
    WAIT_MOUNTED_OR_SKIP(mount);

    QCOMPARE(QDir(mount.mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"film.mkv"});
    QCOMPARE(QFileInfo(mount.file()).size(), parts.whole.size());
    QCOMPARE(sha256(readAll(mount.file())), sha256(parts.whole));
    // Reads across each part's end, and over the file's.
    for (const qint64 offset : {299990ll, 300000ll + (1 << 20) + 17 - 3, parts.whole.size() - 5ll})
        QCOMPARE(preadAt(mount.file(), offset, 20), parts.whole.mid(offset, 20));
    QCOMPARE(preadAt(mount.file(), parts.whole.size() + 10, 20), QByteArray());
    // Other programs read it as a file.
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {mount.file()});
    QVERIFY(sum.waitForFinished());
    QCOMPARE(QString::fromLatin1(sum.readAllStandardOutput()).section(u' ', 0, 0), sha256(parts.whole));
    // Read-only.
    QFile file(mount.file());
    QVERIFY(!file.open(QIODevice::ReadWrite));
    QVERIFY(!QFile(mount.mountPoint() + "/new").open(QIODevice::WriteOnly));

    mount.unmount();
    QCOMPARE(mount.waitStatus(), 0);
    QVERIFY(!isMountPoint(mount.mountPoint()));
}

void tst_Mount::truncatedWhileMounted_data()
{
    QTest::addColumn<int>("signal"); // that ends the mount afterwards

    QTest::newRow("then Ctrl+C") << int(SIGINT);
    QTest::newRow("then SIGTERM") << int(SIGTERM);
}

void tst_Mount::truncatedWhileMounted()
{
    QFETCH(int, signal);
    REQUIRE_FUSE();

    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {200000, 200000, 200000});
    Mount mount(dir.path(), parts.paths);
    WAIT_MOUNTED_OR_SKIP(mount);
    QCOMPARE(readAll(mount.file()), parts.whole); // its pages now in the kernel's cache

    QVERIFY(QFile::resize(parts.paths[1], 100000));
    const QByteArray eio = "errno " + QByteArray::number(EIO);
    QCOMPARE(preadAt(mount.file(), 250000, 100), eio); // within what is still there: changed all the same
    QCOMPARE(preadAt(mount.file(), 350000, 100), eio); // past it
    // A read that starts before the part changed ends short there, with none of its bytes.
    const QByteArray before = preadAt(mount.file(), 190000, 20000);
    QVERIFY(before.size() <= 10000);
    QCOMPARE(before, parts.whole.mid(190000, before.size()));
    QCOMPARE(preadAt(mount.file(), 1000, 100), parts.whole.mid(1000, 100));
    QCOMPARE(preadAt(mount.file(), 500000, 100), parts.whole.mid(500000, 100));

    QCOMPARE(::kill(pid_t(mount.pid()), signal), 0);
    QCOMPARE(mount.waitStatus(), 0);
    QVERIFY(!isMountPoint(mount.mountPoint()));
}

void tst_Mount::verifyThroughTheMount_data()
{
    QTest::addColumn<bool>("intact");

    QTest::newRow("intact") << true;
    QTest::newRow("a part changed before mounting") << false;
}

void tst_Mount::verifyThroughTheMount()
{
    QFETCH(bool, intact);
    REQUIRE_FUSE();

    QTemporaryDir dir;
    const Parts parts = writeParts(dir.path(), {100000, 100000, 50000});
    QByteArray list;
    for (int i = 0; i < 3; ++i)
        list += sha256(parts.whole.mid(i * 100000, 100000)).toLatin1() + "  " +
                QFileInfo(parts.paths[i]).fileName().toUtf8() + '\n';
    write(dir.filePath("film.mkv.sha256"), list);
    if (!intact) {
        QFile part(parts.paths[1]);
        QVERIFY(part.open(QIODevice::ReadWrite));
        QVERIFY(part.seek(500));
        QVERIFY(part.putChar(~parts.whole.at(100500)));
    }
    // As a shell gives film.mkv.*: the checksum file among the parts.
    Mount mount(dir.path(), QStringList{"--verify"} << parts.paths << dir.filePath("film.mkv.sha256"));
    WAIT_MOUNTED_OR_SKIP(mount);
    QCOMPARE(QFileInfo(mount.file()).size(), 250000);

    // A read in the middle of the part first, whose pages the kernel keeps: the read of the whole
    // after it must still bring every byte of the part to its check.
    QCOMPARE(preadAt(mount.file(), 150000, 100), parts.whole.mid(150000, 100));
    const QByteArray read = readAll(mount.file());
    QCOMPARE(read == parts.whole, intact);
    if (!intact) {
        QCOMPARE(preadAt(mount.file(), 100000, 10), "errno " + QByteArray::number(EIO));
        QCOMPARE(preadAt(mount.file(), 0, 10), parts.whole.left(10));
    }
    mount.unmount();
    QCOMPARE(mount.waitStatus(), 0);
    const QString said = mount.err();
    QCOMPARE(said.contains(parts.paths[1] + " does not match " + dir.filePath("film.mkv.sha256")), !intact);
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_Mount)
#include "tst_mount.moc"
