/*
 * Tests a directory search and single-path lookup that report each entry as flag attributes, a
 * 64-bit size and times counted in 100-nanosecond ticks since 1601. initTestCase builds one folder
 * of nine entries (files, a read-only file, dot entries, a fifo and three links) inside m_tmp, and
 * the listing, single-path, pattern and move tests all read it, so they rely on it running first
 * and on no test adding to that folder. Listings run under AsOrdinaryUser, so permission-based
 * attributes show even when the suite runs as root. The time tests check both conversions and the
 * range outside which a time becomes the zero, unknown value.
 */
#include "FindFile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Root may write any file, so read-only could never show; list as an ordinary user instead.
class AsOrdinaryUser
{
public:
    // Only root switches, to user id 65534; if seteuid fails, m_switched stays false and the code
    // runs on as root.
    AsOrdinaryUser()
    {
        if (geteuid() == 0)
            m_switched = seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        // Restores root only after a switch that succeeded, so a non-root run never calls seteuid.
        if (m_switched)
            (void)seteuid(0);
    }
    // A copy would restore root a second time, in its own destructor.
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_switched = false;
};

// Returns false on a failed open or a short write. Permissions are set only after closing, so even
// a readOnly file can first be written.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions perms)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    return f.setPermissions(perms);
}

// No execute bits here; the folders add them separately so that the ordinary user can enter them.
constexpr QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
constexpr QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestFindFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsEveryEntryWithItsAttributes_data();
    void listsEveryEntryWithItsAttributes();
    void timesAndSizes();
    void timeRange_data();
    void timeRange();
    void extremeTimeOnDisk();
    void singlePath_data();
    void singlePath();
    void searchPatternsAndMissingDirectories();
    void undecodableNameIsListed();
    void searchCanBeMoved();

private:
    // Entries are keyed by longName, so two entries with the same name would leave only one.
    QMap<QString, FindData> listAll(const QString &dir);

    // Lives as long as the test object, so entries made in initTestCase outlast each test
    // function.
    QTemporaryDir m_tmp;
    QString m_dir;
};

void TestFindFile::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_dir = m_tmp.filePath("entries");
    QVERIFY(QDir().mkdir(m_dir));
    // Both folder levels are opened to every user so that the switched user can reach and list
    // them.
    QFile::setPermissions(m_tmp.path(), everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    QFile::setPermissions(m_dir, everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);

    QVERIFY(writeFile(m_dir + "/plain.txt", "hello", everyone));
    QVERIFY(writeFile(m_dir + "/locked.txt", "abc", readOnly));
    QVERIFY(writeFile(m_dir + "/.profile", "x", everyone));
    QVERIFY(QDir().mkdir(m_dir + "/sub"));
    QFile::setPermissions(m_dir + "/sub", everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    QVERIFY(QDir().mkdir(m_dir + "/.cache"));
    QFile::setPermissions(m_dir + "/.cache", everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    // The mode passed to mkfifo is reduced by the umask, so the permissions are set again
    // afterwards.
    QCOMPARE(mkfifo(QFile::encodeName(m_dir + "/pipe").constData(), 0666), 0);
    QFile::setPermissions(m_dir + "/pipe", everyone);
    QVERIFY(QFile::link(m_dir + "/plain.txt", m_dir + "/link-to-file"));
    QVERIFY(QFile::link(m_dir + "/sub", m_dir + "/link-to-dir"));
    // The target is never created, so this link stays broken.
    QVERIFY(QFile::link(m_dir + "/nowhere", m_dir + "/dangling"));
}

QMap<QString, FindData> TestFindFile::listAll(const QString &dir)
{
    QMap<QString, FindData> found;
    AsOrdinaryUser user;
    for (DirSearch search(dir + "/*"); search.valid(); search.next())
        found.insert(search.data().longName, search.data());
    return found;
}

void TestFindFile::listsEveryEntryWithItsAttributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<quint64>("size");

    QTest::newRow("file") << "plain.txt" << quint32(FILE_ATTRIBUTE_ARCHIVE) << quint64(5);
    // Listed as an ordinary user, the missing write bits show as the read-only flag.
    QTest::newRow("read-only file") << "locked.txt"
                                    << quint32(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY)
                                    << quint64(3);
    QTest::newRow("dot file") << ".profile" << quint32(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN)
                              << quint64(1);
    QTest::newRow("directory") << "sub" << quint32(FILE_ATTRIBUTE_DIRECTORY) << quint64(0);
    QTest::newRow("dot directory") << ".cache" << quint32(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)
                                   << quint64(0);
    // A fifo is neither file nor folder: expected as a system entry of size 0.
    QTest::newRow("fifo") << "pipe" << quint32(FILE_ATTRIBUTE_SYSTEM) << quint64(0);
    QTest::newRow("link to file") << "link-to-file" << quint32(FILE_ATTRIBUTE_ARCHIVE) << quint64(5);
    QTest::newRow("link to directory") << "link-to-dir" << quint32(FILE_ATTRIBUTE_DIRECTORY) << quint64(0);
    // A broken link still lists as a file, with size 0.
    QTest::newRow("dangling link") << "dangling" << quint32(FILE_ATTRIBUTE_ARCHIVE) << quint64(0);
    // The current and parent folders are listed as plain folders, not as dot files.
    QTest::newRow("current") << "." << quint32(FILE_ATTRIBUTE_DIRECTORY) << quint64(0);
    QTest::newRow("parent") << ".." << quint32(FILE_ATTRIBUTE_DIRECTORY) << quint64(0);
}

void TestFindFile::listsEveryEntryWithItsAttributes()
{
    QFETCH(QString, name);
    QFETCH(quint32, attributes);
    QFETCH(quint64, size);

    const QMap<QString, FindData> found = listAll(m_dir);
    // Eleven: the nine entries made in initTestCase plus "." and "..".
    QCOMPARE(found.size(), 11);
    QVERIFY(found.contains(name));
    const FindData &data = found.value(name);
    QCOMPARE(data.attributes, attributes);
    QCOMPARE(data.fileSize, size);
    QVERIFY(data.shortName.isEmpty());
}

void TestFindFile::timesAndSizes()
{
    const QString path = m_tmp.filePath("big.bin");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5 GiB is 5368709120 bytes, beyond 32 bits, so this checks that the size's upper part
        // survives.
        QVERIFY(f.resize(qint64(5) * 1024 * 1024 * 1024)); // sparse, past 32 bits
    }
    // Set five seconds back to allow for coarse file-system time stamps.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    // Last access 2001-02-03 04:05:06.7 UTC, last write 2007-03-14 08:30:15.25 UTC.
    const timespec times[2] = {{981173106, 700000000}, {1173861015, 250000000}};
    // With flags 0, the link is followed; times[0] sets the access time and times[1] the write
    // time.
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    FindData data;
    QVERIFY(FindFirstFile(path, data));
    QCOMPARE(data.fileSize, quint64(5) * 1024 * 1024 * 1024);
    // 1173861015 s plus 11644473600 s is 12818334615 s since 1601, times 10^7, plus 0.25 s as
    // 2500000 ticks, giving 128183346152500000.
    QCOMPARE(data.lastWriteTime.toDateTime(), QDateTime(QDate(2007, 3, 14), QTime(8, 30, 15, 250), Qt::UTC));
    QCOMPARE(data.lastAccessTime.toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 700), Qt::UTC));
    // 100-nanosecond ticks from 1601: the write time to the tick.
    QCOMPARE(data.lastWriteTime.ticks, (1173861015LL + 11644473600LL) * 10000000LL + 2500000LL);
    // Birth time where recorded, else the change time: either way just now, not the set times.
    const QDateTime created = data.creationTime.toDateTime();
    QVERIFY2(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(5),
             qPrintable(created.toString(Qt::ISODate)));
    // QDateTime holds milliseconds, so a round trip is compared in units of 10000 ticks.
    QCOMPARE(FileTime::fromDateTime(created).ticks / 10000, data.creationTime.ticks / 10000);
    // An invalid date and a year out of range both give 0 ticks.
    QCOMPARE(FileTime::fromDateTime(QDateTime()).ticks, 0);
    QCOMPARE(FileTime::fromDateTime(QDateTime(QDate(40000, 1, 1), QTime(0, 0), Qt::UTC)).ticks, 0);
    // Zero ticks convert back to an invalid date.
    QVERIFY(!FileTime{}.toDateTime().isValid());
}

void TestFindFile::timeRange_data()
{
    QTest::addColumn<qint64>("seconds"); // Unix time
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<qint64>("ticks"); // 0: the unknown time

    constexpr qint64 epoch = 11644473600LL; // 1601 to 1970 in seconds
    // The final Unix second all of whose ticks fit in qint64. 9223372036854775807 / 10^7 is
    // 922337203685; minus the epoch and 1 gives 910692730084, whose last tick is
    // 9223372036849999999.
    constexpr qint64 last = std::numeric_limits<qint64>::max() / 10000000 - epoch - 1;
    QTest::newRow("1970") << qint64(0) << qint64(0) << epoch * 10000000;
    // 100 ns past 1601 is exactly one tick.
    QTest::newRow("1601 plus a tick") << -epoch << qint64(100) << qint64(1);
    QTest::newRow("latest second") << last << qint64(999999999) << (last + epoch) * 10000000 + 9999999;
    // Rejected even at nanosecond 0, because the later ticks of this second would overflow.
    QTest::newRow("a second later") << last + 1 << qint64(0) << qint64(0);
    QTest::newRow("3 million years") << qint64(100000000000000) << qint64(0) << qint64(0);
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << qint64(999999999) << qint64(0);
    QTest::newRow("before 1601") << -epoch - 1 << qint64(0) << qint64(0);
    // Times far before 1601 give the unknown value rather than overflowing.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << qint64(0) << qint64(0);
}

void TestFindFile::timeRange()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, nanoseconds);
    QFETCH(qint64, ticks);
    const FileTime time = FileTime::fromUnix(seconds, nanoseconds);
    QCOMPARE(time.ticks, ticks);
    // A conversion back succeeds exactly when the ticks are non-zero.
    QCOMPARE(time.toDateTime().isValid(), ticks != 0);
    if (ticks != 0)
        QCOMPARE(FileTime::fromDateTime(time.toDateTime()).ticks / 10000, ticks / 10000);
}

void TestFindFile::extremeTimeOnDisk()
{
    // tmpfs keeps 64-bit times; most disk file systems clamp them.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tst_findfile-XXXXXX"));
    // Skipped when no temporary folder can be made in /dev/shm.
    if (!shm.isValid())
        QSKIP("no tmpfs at /dev/shm");
    const QString path = shm.filePath("far.txt");
    QVERIFY(writeFile(path, "x", everyone));
    const timespec times[2] = {{100000000000000LL, 0}, {100000000000000LL, 0}};
    struct stat st;
    // Skipped when the time cannot be set or reads back clamped.
    if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0 ||
        stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_mtim.tv_sec != times[1].tv_sec)
        QSKIP("the file system does not keep a time that far ahead");

    FindData data;
    QVERIFY(FindFirstFile(path, data));
    // A time past the range is reported as the zero value, the same way by lookup and by listing.
    QCOMPARE(data.lastWriteTime, FileTime{});
    QCOMPARE(data.lastAccessTime, FileTime{});
    QVERIFY(data.creationTime.toDateTime().isValid()); // just now
    DirSearch search(shm.path() + "/*");
    // The empty loop only moves the search forward until it reaches far.txt.
    for (; search.valid() && search.data().longName != "far.txt"; search.next()) {
    }
    QVERIFY(search.valid());
    QCOMPARE(search.data().lastWriteTime, FileTime{});
}

void TestFindFile::singlePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<quint32>("attributes");

    QTest::newRow("file") << "entries/plain.txt" << true << "plain.txt" << quint32(FILE_ATTRIBUTE_ARCHIVE);
    // The trailing slash is dropped from the reported name.
    QTest::newRow("directory, trailing slash")
        << "entries/sub/" << true << "sub" << quint32(FILE_ATTRIBUTE_DIRECTORY);
    QTest::newRow("parent") << "entries/.." << true << ".." << quint32(FILE_ATTRIBUTE_DIRECTORY);
    QTest::newRow("missing") << "entries/none.txt" << false << "" << quint32(0);
    // A path that runs below a plain file is not found.
    QTest::newRow("below a file") << "entries/plain.txt/x" << false << "" << quint32(0);
}

void TestFindFile::singlePath()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(QString, longName);
    QFETCH(quint32, attributes);

    FindData data;
    // A path with no pattern gives the same answer either way and yields exactly one entry.
    QCOMPARE(FindFirstFile(m_tmp.filePath(path), data), found);
    DirSearch search(m_tmp.filePath(path));
    QCOMPARE(search.valid(), found);
    if (found) {
        QCOMPARE(data.longName, longName);
        QCOMPARE(data.attributes, attributes);
        QCOMPARE(search.data().longName, longName);
        QVERIFY(!search.next());
        QVERIFY(!search.valid());
    }
    // An empty path is never found.
    QVERIFY(!FindFirstFile(QString(), data));
}

void TestFindFile::searchPatternsAndMissingDirectories()
{
    QStringList names;
    // Only the two names that end in ".txt" match; the links and dot entries do not.
    for (DirSearch s(m_dir + "/*.txt"); s.valid(); s.next())
        names << s.data().longName;
    names.sort();
    QCOMPARE(names, (QStringList{"locked.txt", "plain.txt"}));

    DirSearch missing(m_tmp.filePath("no-such-dir") + "/*");
    QVERIFY(!missing.valid());
    // Advancing a search that found nothing stays false.
    QVERIFY(!missing.next());

    // A directory that may not be read lists nothing and reports nothing.
    const QString closed = m_tmp.filePath("closed");
    QVERIFY(QDir().mkdir(closed));
    QVERIFY(writeFile(closed + "/inside", "x", everyone));
    // The scope guard restores owner rights so that QTemporaryDir can delete the folder and its
    // file at the end.
    QFile::setPermissions(closed, QFile::Permissions());
    const auto reopen = qScopeGuard(
        [&] { QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    AsOrdinaryUser user;
    // Skipped when the effective user can still read the folder, as when the switch away from root
    // did not happen.
    if (faccessat(AT_FDCWD, QFile::encodeName(closed).constData(), R_OK, AT_EACCESS) == 0)
        QSKIP("this user may read any directory");
    QVERIFY(!DirSearch(closed + "/*").valid());
}

void TestFindFile::undecodableNameIsListed()
{
    const QString dir = m_tmp.filePath("odd");
    QVERIFY(QDir().mkdir(dir));
    // These raw bytes cannot be decoded, so the name is built and later removed as bytes.
    const QByteArray raw = QFile::encodeName(dir) + "/bad\xff\xfe.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "12", 2), 2);
    ::close(fd);
    // The name does not survive decoding, so it is removed by its bytes.
    const auto remove = qScopeGuard([&] { ::unlink(raw.constData()); });

    int files = 0;
    for (DirSearch s(dir + "/*"); s.valid(); s.next()) {
        // Skips "." and "..".
        if (s.data().attributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        ++files;
        // Only the parts of the name that decode cleanly are checked.
        QVERIFY(s.data().longName.startsWith("bad"));
        QVERIFY(s.data().longName.endsWith(".txt"));
        QCOMPARE(s.data().fileSize, quint64(2));
    }
    QCOMPARE(files, 1);
}

void TestFindFile::searchCanBeMoved()
{
    DirSearch first(m_dir + "/*");
    QVERIFY(first.valid());
    const QString firstName = first.data().longName;
    DirSearch second(std::move(first));
    // After the move, the source search is no longer valid, while the new one resumes at the same
    // entry.
    QVERIFY(!first.valid());
    QCOMPARE(second.data().longName, firstName);
    int rest = 0;
    while (second.next())
        ++rest;
    // Ten: the eleven entries minus the one already read.
    QCOMPARE(rest, 10);
}

QTEST_GUILESS_MAIN(TestFindFile)
#include "tst_findfile.moc"
