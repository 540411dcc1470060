// Faults met by the whole window: full and read-only disks, sources that change under a merge,
// odd destinations, very large and very many sources, commands run during a join,
// heavy language files and an unusable installation record. The destination's rules for links,
// owners and permissions are checked through a join run as an ordinary user (join_as). Every case checks the
// destination and the sources byte for byte afterwards, and that the window is idle and merges again.

#include "Application.h"
#include "EnvironmentSkip.h"
#include "FileIO.h"
#include "Filelist.h"
#include "InstallationRecord.h"
#include "InterruptedWrites.h"
#include "ListItems.h"
#include "NativePath.h"
#include "WindowFixture.h"
#include "class_init.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A small tmpfs on a folder, unmounted when dropped.
class Tmpfs
{
public:
    bool mount(const QString &folder, const char *options)
    {
        m_target = QFile::encodeName(folder);
        m_mounted = ::mount("didezo-faults", m_target.constData(), "tmpfs", 0, options) == 0;
        return m_mounted;
    }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }

private:
    QByteArray m_target;
    bool m_mounted = false;
};

// Runs a tool quietly; its exit code, or -1 when it could not run.
int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished())
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Users for the cases about permissions: the one who joins, and another who owns files and
// plants links.
constexpr uid_t kJoiner = 65534;
constexpr uid_t kOther = 65533;

struct JoinRun
{
    QString outcome;
    QStringList errors;
    QStringList reasons; // the second line of each error, where the system said why
};

// Runs one join in a process of its own as user (as this process for root, whose permission
// checks differ), with tmp as its temporary folder and data as its data folder (where joins
// written in place keep their records).
JoinRun joinAs(uid_t user, const QString &tmp, const QStringList &arguments, const QString &data = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", tmp);
    if (!data.isEmpty())
        environment.insert("XDG_DATA_HOME", data);
    process.setProcessEnvironment(environment);
    QString program = QStringLiteral(JOIN_AS);
    QStringList args = arguments;
    if (user != 0) {
        const QString id = QString::number(user);
        args = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + args;
        program = "setpriv";
    }
    process.start(program, args);
    JoinRun run;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        run.outcome = "did not finish";
        return run;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("outcome "))
            run.outcome = QString::fromLocal8Bit(line.mid(8));
        else if (line.startsWith("error "))
            run.errors << QString::fromLocal8Bit(line.mid(6));
        else if (line.startsWith("reason "))
            run.reasons << QString::fromLocal8Bit(line.mid(7));
    }
    if (run.outcome.isEmpty())
        run.outcome = "no outcome: " + QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// What a file is, in one line: kind, mode, owner, links, identity and content (or link text).
QString describe(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("missing");
    QString text = QString("mode %1 owner %2:%3 links %4 inode %5 device %6")
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_uid)
                       .arg(st.st_gid)
                       .arg(st.st_nlink)
                       .arg(st.st_ino)
                       .arg(st.st_rdev);
    if (S_ISREG(st.st_mode))
        text += " content " + QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1).toHex();
    else if (S_ISLNK(st.st_mode))
        text += " to " + QFile::symLinkTarget(path);
    return text;
}

void own(const QString &path, uid_t user, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    QCOMPARE(::lchown(native.constData(), user, user), 0);
    if (mode != 0)
        QCOMPARE(::chmod(native.constData(), mode), 0);
}

// The umask this process and its children create files with.
mode_t currentUmask()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

// Sets a kernel switch for a while and puts the old value back.
class KernelSwitch
{
public:
    explicit KernelSwitch(const char *file) : m_file(file) {}
    bool set(const QByteArray &value)
    {
        QFile f(m_file);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        m_old = f.readAll().trimmed();
        f.seek(0);
        m_set = f.write(value) == value.size() && f.flush();
        return m_set;
    }
    ~KernelSwitch()
    {
        QFile f(m_file);
        if (m_set && f.open(QIODevice::WriteOnly))
            f.write(m_old);
    }

private:
    QString m_file;
    QByteArray m_old;
    bool m_set = false;
};

// As a root process started with a user's HOME: the user links a folder on the way to the
// record to a folder only root may write. No record is written there, and no folder is made.
void plantFolderLink(const QString &folder, const QString &to, uid_t user)
{
    QDir(folder).removeRecursively();
    QVERIFY(QFile::link(to, folder.chopped(1)));
    QCOMPARE(::lchown(QFile::encodeName(folder.chopped(1)).constData(), user, user), 0);
    QCOMPARE(::chown(QFile::encodeName(QFileInfo(folder.chopped(1)).path()).constData(), user, user), 0);
}
} // namespace

class tst_Faults : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    int m_fresh = 0;

    // The window is idle and a plain merge of new files still works, with no box.
    void mergesAgain(TFrmDidezo &w)
    {
        QVERIFY(!w.Merging());
        const qsizetype boxes = m_dialogs->boxes.size();
        const QString tag = QString::number(++m_fresh);
        const QByteArray one = pattern(700, m_fresh), two = "second " + tag.toLatin1();
        write(path("again1-" + tag), one);
        write(path("again2-" + tag), two);
        w.BtnClearClick();
        choose(w, {path("again1-" + tag), path("again2-" + tag)}, path("again-out-" + tag));
        merge(w);
        QCOMPARE(readAll(path("again-out-" + tag)), one + two);
        QCOMPARE(m_dialogs->boxes.size(), boxes);
        QCOMPARE(child<QProgressBar>(w, "PrbStatus")->value(), 0);
        QVERIFY(!w.Merging());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A home of our own: the installation-record cases break the record on purpose, and
        // other tests running at the same time read and write theirs under the real home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(InstallationFolder().startsWith(m_home.path()));
    }
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void fullDisk_data();
    void fullDisk();
    void sourceChangesBetweenPasses_data();
    void sourceChangesBetweenPasses();
    void destinationFolderUnusable_data();
    void destinationFolderUnusable();
    void destinationIsASource_data();
    void destinationIsASource();
    void destinationIsALink_data();
    void destinationIsALink();
    void thousandSources();
    void sparseSourceOfFiveGiB();
    void stopInTenThousandSources();
    void commandsTogetherInsidePump();
    void heavyLanguageFiles_data();
    void heavyLanguageFiles();
    void installationRecordUnusable_data();
    void installationRecordUnusable();
    void destinationRules_data();
    void destinationRules();
    void browseAcrossDisks_data();
    void browseAcrossDisks();
    void fileSystemWithoutFreeSpaceFigure();
    void settingsFileSwappedForPipe();
    void installationRecordBehindLink_data();
    void installationRecordBehindLink();
    void protectedRegular_data();
    void protectedRegular();
    void inPlaceWhereRoomCannotBeReserved();
    void staleStagingOfDeadJoins();
    void metadataOnReplace();
    void windowFinishesAnInterruptedWrite();
    void windowJoinsNamesThatAreNoUtf8();
    void windowNamesAChecksumFileItCannotRead();

private:
    // A folder of the joiner's for joinAs: its temporary or its data folder.
    QString joinersFolder(const QString &name, uid_t joiner)
    {
        [&] {
            QVERIFY(QDir().mkpath(path(name)));
            own(path(name), joiner, 0700);
        }();
        return path(name);
    }
};

void tst_Faults::fullDisk_data()
{
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<bool>("fillDuringMerge");
    QTest::newRow("too little room from the start") << 200 * 1024 << false;
    QTest::newRow("disk fills during the copy") << 60 * 1024 << true;
}

void tst_Faults::fullDisk()
{
    QFETCH(int, sourceSize);
    QFETCH(bool, fillDuringMerge);

    QVERIFY(QDir().mkpath(path("small")));
    Tmpfs disk;
    if (!disk.mount(path("small"), "size=256k"))
        DIDEZO_SKIP_HERE("Cannot mount a small tmpfs here (needs CAP_SYS_ADMIN); full-disk case not run.");
    const QString dest = path("small/out.bin");
    write(dest, "previous");
    const QByteArray a = pattern(sourceSize, 1), b = pattern(sourceSize, 2);
    write(path("a"), a);
    write(path("b"), b);

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, dest);
    if (fillDuringMerge)
        mergeHeld(w, 2, 20 * 1024, [&] { write(path("small/filler"), QByteArray(200 * 1024, 'f')); });
    else
        merge(w);
    // The message, then why, with what the join needs and what was free.
    const QStringList lines = m_dialogs->texts().value(0).split(u'\n');
    QCOMPARE(m_dialogs->texts().size(), 1);
    QCOMPARE(lines.value(0), "Cannot write file: " + dest + ".");
    QVERIFY2(
        QRegularExpression(R"(^There is not enough space on the disk: [\d.]+ KiB needed, [\d.]+ KiB free\.$)")
            .match(lines.value(1))
            .hasMatch(),
        qPrintable(lines.value(1)));
    QCOMPARE(readAll(dest), QByteArray("previous"));
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(readAll(path("b")), b);
    QCOMPARE(leftovers(path("small"), {"out.bin", "filler"}), QStringList());
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->value(), 0);

    // Once there is room again, the same choice goes through.
    QFile::remove(path("small/filler"));
    if (!fillDuringMerge) {
        w.BtnClearClick();
        write(path("a"), a.left(50 * 1024));
        write(path("b"), b.left(50 * 1024));
        choose(w, {path("a"), path("b")}, dest);
    }
    m_dialogs->boxes.clear();
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(dest), readAll(path("a")) + readAll(path("b")));
    mergesAgain(w);
}

void tst_Faults::sourceChangesBetweenPasses_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("second"); // the second source afterwards
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason"); // the error's second line when not written

    const QByteArray b(900, 'b');
    QTest::newRow("deleted") << "delete" << QByteArray("<missing>") << false << "The file does not exist.";
    QTest::newRow("made unreadable") << "unreadable" << b << false << "Permission denied.";
    QTest::newRow("replaced by a folder")
        << "folder" << QByteArray("<missing>") << false << "It is not a regular file.";
    QTest::newRow("truncated") << "truncate" << QByteArray("bb") << true << QString();
    QTest::newRow("emptied") << "empty" << QByteArray() << true << QString();
    QTest::newRow("grown") << "grow" << b + pattern(5000, 9) << true << QString();
}

void tst_Faults::sourceChangesBetweenPasses()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, second);
    QFETCH(bool, written);
    QFETCH(QString, reason);

    const QByteArray a = pattern(900, 1);
    write(path("a"), a);
    write(path("b"), QByteArray(900, 'b'));
    write(path("out"), "old");
    TFrmDidezo &w = window();
    auto *bar = child<QProgressBar>(w, "PrbStatus");
    choose(w, {path("a"), path("b")}, path("out"));

    // The join is held in the first source, so the second changes after pass 1 measured it and
    // before pass 2 opens it.
    const auto changeIt = [&] {
        if (change == "delete") {
            QFile::remove(path("b"));
        } else if (change == "unreadable") {
            QFile::setPermissions(path("b"), {});
        } else if (change == "folder") {
            QFile::remove(path("b"));
            QDir().mkdir(path("b"));
        } else if (change == "truncate") {
            write(path("b"), "bb");
        } else if (change == "empty") {
            write(path("b"), "");
        } else if (change == "grow") {
            write(path("b"), QByteArray(900, 'b') + pattern(5000, 9));
        }
    };
    // Root reads files whatever their bits; for this merge the join works on files as an
    // ordinary user, which drops that override (the file rights are the join thread's own).
    const bool asOtherUser = change == "unreadable" && ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    MergeOptions options;
    if (asOtherUser) {
        for (const QString &name :
             {QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out")})
            QCOMPARE(::chown(QFile::encodeName(path(name)).constData(), nobody, nobody), 0);
        options.started = [] {
            ::setfsuid(nobody);
            ::setfsgid(nobody);
        };
    }
    mergeHeld(w, 2, 300, changeIt, options);
    QCOMPARE(readAll(path("a")), a);
    if (written) {
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(readAll(path("out")), a + second);
        QCOMPARE(readAll(path("b")), second);
        QCOMPARE(bar->value(), 0);
    } else {
        QCOMPARE(m_dialogs->texts(), QStringList{"Cannot open file: " + path("b") + ".\n" + reason});
        QCOMPARE(readAll(path("out")), QByteArray("old"));
        // The bar stays where the join stopped.
        QVERIFY(bar->value() > 0 && bar->value() < bar->maximum());
        QFile::setPermissions(path("b"), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readAll(path("b")), second);
    }
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "out"}), QStringList());

    // With the second source back in place the same list joins.
    QDir().rmdir(path("b"));
    write(path("b"), "restored");
    m_dialogs->boxes.clear();
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), a + "restored");
    mergesAgain(w);
}

void tst_Faults::destinationFolderUnusable_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << false << "The folder does not exist.";
    // Root is stopped only by a read-only mount; others by the rights of the folder and file.
    QTest::newRow("read-only folder") << true
                                      << (::geteuid() == 0 ? QString::fromLocal8Bit(strerror(EROFS)) + "."
                                                           : QStringLiteral("Permission denied."));
}

void tst_Faults::destinationFolderUnusable()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);

    const QByteArray a = pattern(3000, 1);
    write(path("a"), a);
    QString dest = path("nowhere/out.bin");
    Tmpfs disk;
    if (readOnly) {
        QVERIFY(QDir().mkpath(path("ro")));
        dest = path("ro/out.bin");
        if (::geteuid() != 0) {
            // A writable file in such a folder is written in place; here neither may be written.
            write(dest, "old");
            QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Root writes into any folder whatever its bits; only a read-only mount stops it.
            if (!disk.mount(path("ro"), "size=64k"))
                QSKIP("Running as root without the right to mount: a read-only folder cannot be made.");
            write(dest, "old");
            QVERIFY(disk.makeReadOnly());
        }
    }
    auto restore = qScopeGuard(
        [&] { QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    TFrmDidezo &w = window();
    choose(w, {path("a")}, dest);
    merge(w);
    QCOMPARE(m_dialogs->texts(), QStringList{"Cannot write file: " + dest + ".\n" + reason});
    QCOMPARE(readAll(dest), readOnly ? QByteArray("old") : QByteArray("<missing>"));
    if (readOnly)
        QCOMPARE(leftovers(path("ro"), {"out.bin"}), QStringList());
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->value(), 0);
    mergesAgain(w);
}

void tst_Faults::destinationIsASource_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("first source") << 0;
    QTest::newRow("middle source") << 1;
    QTest::newRow("last source") << 2;
}

void tst_Faults::destinationIsASource()
{
    QFETCH(int, index);

    const QList<QByteArray> contents{pattern(2000, 1), pattern(10, 2), pattern(3000, 3)};
    QStringList files;
    for (int i = 0; i < contents.size(); ++i) {
        files << path(QString("s%1").arg(i));
        write(files.last(), contents[i]);
    }
    TFrmDidezo &w = window();
    choose(w, files, files[index]);
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(files[index]), contents[0] + contents[1] + contents[2]);
    for (int i = 0; i < contents.size(); ++i)
        if (i != index)
            QCOMPARE(readAll(files[i]), contents[i]);

    // A second merge reads the joined file as the new content of its row.
    merge(w);
    QByteArray twice;
    for (int i = 0; i < contents.size(); ++i)
        twice += i == index ? contents[0] + contents[1] + contents[2] : contents[i];
    QCOMPARE(readAll(files[index]), twice);
    mergesAgain(w);
}

void tst_Faults::destinationIsALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "file";
    QTest::newRow("link to a missing file") << "dangling";
    QTest::newRow("link to a link") << "chain";
}

void tst_Faults::destinationIsALink()
{
    QFETCH(QString, kind);

    const QByteArray a = pattern(1500, 1), b = pattern(20, 2);
    write(path("a"), a);
    write(path("b"), b);
    if (kind != "dangling")
        write(path("real.bin"), "old");
    if (kind == "chain") {
        QVERIFY(QFile::link(path("real.bin"), path("middle.lnk")));
        QVERIFY(QFile::link(path("middle.lnk"), path("out.lnk")));
    } else {
        QVERIFY(QFile::link(path("real.bin"), path("out.lnk")));
    }

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("out.lnk"));
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    // The links stay links; the file at the end of them holds the join.
    QVERIFY(QFileInfo(path("out.lnk")).isSymLink());
    if (kind == "chain")
        QVERIFY(QFileInfo(path("middle.lnk")).isSymLink());
    QCOMPARE(readAll(path("real.bin")), a + b);
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(readAll(path("b")), b);
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "real.bin", "middle.lnk", "out.lnk"}), QStringList());
    mergesAgain(w);
}

void tst_Faults::thousandSources()
{
    QStringList files;
    QByteArray expected;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray data = QByteArray::number(i) + '|' + pattern(i % 37, i);
        files << path(QString("src%1").arg(i));
        write(files.last(), data);
        expected += data;
    }
    TFrmDidezo &w = window();
    choose(w, files, path("out"));
    QCOMPARE(w.SourceGrid().RowCount(), 1001);
    QCOMPARE(child<TFileList>(w, "FilView")->Items()->Count(), 1000);
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), expected);
    QCOMPARE(readAll(files[999]), QByteArray::number(999) + '|' + pattern(999 % 37, 999));
    mergesAgain(w);
}

void tst_Faults::sparseSourceOfFiveGiB()
{
    constexpr qint64 big = qint64(5) << 30;
    const QByteArray head = "head of the big source", tail = "tail of the big source";
    const QByteArray small = pattern(4096, 7);
    const QString bigPath = path("big.sparse"), out = path("out");
    auto removeAll = qScopeGuard([&] {
        QFile::remove(out);
        QFile::remove(bigPath);
    });
    {
        QFile f(bigPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(head), head.size());
        QVERIFY(f.resize(big));
        QVERIFY(f.seek(big - tail.size()));
        QCOMPARE(f.write(tail), tail.size());
    }
    write(path("small"), small);
    if (platform::FreeSpace(m_dir->path()) < big + (1 << 30))
        QSKIP("Less than 6 GiB free: the 5 GiB join cannot be written here.");

    TFrmDidezo &w = window();
    choose(w, {bigPath, path("small")}, out);
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), big + small.size());
    QCOMPARE(f.read(head.size()), head);
    QVERIFY(f.seek(qint64(1) << 32)); // past the 32-bit boundary: the hole reads as zeros
    QCOMPARE(f.read(64), QByteArray(64, '\0'));
    QVERIFY(f.seek(big - tail.size()));
    QCOMPARE(f.read(tail.size() + small.size()), tail + small);
    QVERIFY(f.atEnd());
    f.close();
    QFile::remove(out);

    QCOMPARE(QFileInfo(bigPath).size(), big);
    QCOMPARE(readAll(path("small")), small);
    mergesAgain(w);
}

void tst_Faults::stopInTenThousandSources()
{
    // Stop comes in the one large source in the middle of many small ones.
    QStringList files, names;
    QByteArray expected;
    for (int i = 0; i < 10000; ++i) {
        const QByteArray data = i == 5000 ? pattern(1 << 20, i) : QByteArray::number(i) + ';';
        names << QString("f%1").arg(i, 5, 10, QChar(u'0'));
        files << path(names.last());
        write(files.last(), data);
        expected += data;
    }
    write(path("out"), "old");
    TFrmDidezo &w = window();
    auto *bar = child<QProgressBar>(w, "PrbStatus");
    choose(w, files, path("out"));
    QCOMPARE(w.SourceGrid().RowCount(), 10001);

    // Each small source is one copy call; the large one goes in pieces of 64 KiB.
    int barAtStop = 0;
    mergeHeld(w, 5002, 64 * 1024, [&] {
        QTRY_VERIFY(bar->value() > 0);
        barAtStop = bar->value();
        child<TSpeedButton>(w, "BtnStop")->click();
    });
    // The bar had moved with the bytes; Stop ends the join there, inside the large source.
    QVERIFY(barAtStop > 0);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), QByteArray("old"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(leftovers(m_dir->path(), names + QStringList{"out"}), QStringList());
    QCOMPARE(readAll(files[5000]), pattern(1 << 20, 5000));
    QCOMPARE(readAll(files[9999]), QByteArray("9999;"));

    // Merge again without Stop: the whole list is joined.
    merge(w);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), expected);
    mergesAgain(w);
}

void tst_Faults::commandsTogetherInsidePump()
{
    const QByteArray a = pattern(900, 1), b = pattern(900, 2), x = pattern(500, 3), y = "y";
    const QList<std::pair<QString, QByteArray>> files{{"a", a}, {"b", b}, {"x", x}, {"y", y}};
    for (const auto &[name, data] : files)
        write(path(name), data);
    write(path("out"), "old");
    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("out"));

    // While the first source is copied: Clear, Add of other files, Browse elsewhere, and a
    // second Merge, which runs once the first join has ended.
    m_dialogs->openAnswers << QStringList{path("x"), path("y")};
    m_dialogs->saveAnswers << path("other");
    bool runningThen = false;
    mergeHeld(w, 2, 300, [&] {
        child<TSpeedButton>(w, "BtnClear")->click();
        child<TSpeedButton>(w, "BtnAdd")->click();
        child<TSpeedButton>(w, "BtnBrowse")->click();
        runningThen = w.Merging();
        child<TSpeedButton>(w, "BtnMerge")->click();
    });
    QVERIFY(runningThen);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("other")), x + y);
    QCOMPARE(readAll(path("out")), QByteArray("old")); // the outer join was abandoned
    QCOMPARE(w.SourceGrid().RowCount(), 3);
    QCOMPARE(child<TFileList>(w, "FilView")->Items()->Count(), 2);
    QCOMPARE(child<TLabel>(w, "LblDestination")->text(), path("other"));
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->value(), 0);
    for (const auto &[name, data] : files)
        QCOMPARE(readAll(path(name)), data);
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "x", "y", "out", "other"}), QStringList());

    // The window goes on with what the commands left: the new list into the new destination.
    write(path("other"), "");
    merge(w);
    QCOMPARE(readAll(path("other")), x + y);
    mergesAgain(w);
}

void tst_Faults::heavyLanguageFiles_data()
{
    QTest::addColumn<bool>("nulInside");
    QTest::addColumn<QString>("mergeCaption");
    QTest::newRow("binary, key at its end") << false << "Join";
    QTest::newRow("binary with a NUL before the key") << true << "Merge";
}

void tst_Faults::heavyLanguageFiles()
{
    QFETCH(bool, nulInside);
    QFETCH(QString, mergeCaption);

    // 10 MiB of bytes of every kind but NUL and Ctrl-Z (which end a settings text), then a
    // caption; with a NUL early on, the caption lies beyond the text's end.
    QByteArray big = pattern(10 << 20, 4);
    for (char &c : big)
        if (c == '\0' || c == '\x1a' || c == '"')
            c = 'x';
    if (nulInside)
        big[1000] = '\0';
    big += "\r\n  FrmMain.BtnMerge=\"Join\"\r\n";
    write(path("Big.bin"), big);

    QByteArray catalogue = "  DefautltLanguage=\"Heavy\"\r\n";
    for (int i = 0; i < 10000; ++i)
        catalogue += "  LanguageName=\"Language " + QByteArray::number(i) + "\"\r\n  LanguageFile=\"Lang" +
                     QByteArray::number(i) + ".txt\"\r\n";
    catalogue += "  LanguageName=\"Heavy\"\r\n  LanguageFile=\"Big.bin\"\r\n";
    write(path("Languages.ini"), catalogue);

    TFrmDidezo &w = window();
    QCOMPARE(child<QMenu>(w, "MenLanguage")->actions().size(), 10002);
    QVERIFY(child<QMenu>(w, "MenLanguage")->actions().last()->isChecked());
    QCOMPARE(child<TSpeedButton>(w, "BtnMerge")->text(), mergeCaption);
    QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(), QStringLiteral("Add"));
    // A language whose file is missing brings back the built-in texts.
    child<QMenu>(w, "MenLanguage")->actions().at(5)->trigger();
    QCOMPARE(child<TSpeedButton>(w, "BtnMerge")->text(), QStringLiteral("Merge"));
    QCOMPARE(readAll(path("Big.bin")), big);
    mergesAgain(w);
}

void tst_Faults::installationRecordUnusable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("read-only") << "readonly";
}

void tst_Faults::installationRecordUnusable()
{
    QFETCH(QString, kind);

    const QString folder = InstallationFolder();
    QVERIFY(!folder.isEmpty());
    const QString record = folder + QLatin1String(InstallationRecordName);
    const QString missing = path("nowhere/record.ini");
    const QByteArray kept = "  ProgramRuns=\"41\"\r\n";
    auto tidy = qScopeGuard([&] {
        if (QFileInfo(record).isFile() && !QFileInfo(record).isSymLink())
            run("chattr", {"-i", record});
        QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner);
        QDir(record).removeRecursively();
        QFile::remove(record);
    });
    QFile::remove(record);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(record + "/inside"));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(missing, record));
    } else {
        write(record, kept);
        if (::geteuid() == 0) {
            // Root ignores permission bits; the immutable attribute stops even root.
            if (run("chattr", {"+i", record}) != 0)
                QSKIP(
                    "Running as root on a file system without chattr +i: a read-only record cannot be made.");
        } else {
            QVERIFY(QFile::setPermissions(record, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    auto folderBack = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    TFrmDidezo &w = window();
    QTRY_VERIFY(w.StartWorkDone());      // the record is tried once the window has painted
    QVERIFY(m_dialogs->boxes.isEmpty()); // settings files fail silently
    if (kind == "folder") {
        QVERIFY(QFileInfo(record).isDir());
        QVERIFY(QFileInfo(record + "/inside").isDir());
    } else if (kind == "dangling") {
        // The record is written where the link points, or the link is left alone; either way
        // the link itself survives and no folder appears on the way.
        QVERIFY(QFileInfo(record).isSymLink());
        QVERIFY(!QFileInfo(missing).exists() || QFileInfo(missing).isFile());
    } else {
        QCOMPARE(readAll(record), kept);
    }
    QCOMPARE(leftovers(folder, {QLatin1String(InstallationRecordName), "Unfinished"}), QStringList());
    mergesAgain(w);
}

void tst_Faults::destinationRules_data()
{
    // expect: "refused" (nothing copied, nothing changed), "replaced" (a new file of the joiner
    // renamed over the old), "in place" (the same file, rewritten), "created"; reason: the
    // second line of a refusal.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("joiner");
    QTest::addColumn<QString>("expect");
    QTest::addColumn<QString>("reason");
    const QString denied = "Permission denied.", notAFile = "It is not a regular file.";

    QTest::newRow("link planted in a sticky folder")
        << "planted link" << uint(kJoiner) << "refused" << denied;
    QTest::newRow("link planted in a sticky folder, root joins")
        << "planted link" << 0u << "refused" << denied;
    QTest::newRow("set-user-ID tool of another user, root joins")
        << "setuid other" << 0u << "in place" << QString();
    QTest::newRow("set-user-ID file of another user in a shared folder")
        << "setuid shared" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("own set-user-ID file") << "setuid own" << uint(kJoiner) << "replaced" << QString();
    QTest::newRow("own file of mode 0444") << "read-only" << uint(kJoiner) << "refused" << denied;
    QTest::newRow("immutable file, root joins") << "immutable" << 0u << "refused" << denied;
    QTest::newRow("file with two hard links") << "hard link" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("another user's writable file")
        << "other's file" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("own file in a folder the user may not write to")
        << "closed folder" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("link whose target climbs with ..")
        << "dot-dot" << uint(kJoiner) << "replaced" << QString();
    QTest::newRow("loop of links") << "loop" << uint(kJoiner) << "refused"
                                   << QString::fromLocal8Bit(strerror(ELOOP)) + ".";
    QTest::newRow("FIFO") << "fifo" << 0u << "refused" << notAFile;
    QTest::newRow("device node") << "device" << 0u << "refused" << notAFile;
    QTest::newRow("socket") << "socket" << 0u << "refused" << notAFile;
    QTest::newRow("folder") << "folder" << 0u << "refused" << notAFile;
    QTest::newRow("own file mounted on its own (bind mount)")
        << "bind" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("own file in an append-only folder")
        << "append-only" << uint(kJoiner) << "in place" << QString();
    QTest::newRow("new file of a 255-byte name") << "long new" << uint(kJoiner) << "created" << QString();
    QTest::newRow("existing file of a 255-byte name")
        << "long existing" << uint(kJoiner) << "replaced" << QString();
}

void tst_Faults::destinationRules()
{
    QFETCH(QString, kind);
    QFETCH(uint, joiner);
    QFETCH(QString, expect);
    QFETCH(QString, reason);
    DIDEZO_REQUIRE_ROOT("Files of other users, device nodes and planted links need root to set up.");

    // Every user may pass through the test folder; each case sets up the folders it needs.
    own(m_dir->path(), 0, 0755);
    const QByteArray a = pattern(3000, 1), b = pattern(200, 2), old = "old content";
    write(path("a"), a);
    write(path("b"), b);
    QVERIFY(QDir().mkpath(path("tmp")));
    own(path("tmp"), joiner, 0700);
    QVERIFY(QDir().mkpath(path("data")));
    own(path("data"), joiner, 0700);
    auto folder = [&](const QString &name, uid_t user, mode_t mode) {
        QVERIFY(QDir().mkpath(path(name)));
        own(path(name), user, mode);
    };
    auto file = [&](const QString &name, uid_t user, mode_t mode) {
        write(path(name), old);
        own(path(name), user, mode);
    };
    auto link = [&](const QString &target, const QString &name, uid_t user) {
        QVERIFY(QFile::link(target, path(name)));
        own(path(name), user, 0);
    };

    QString dest = "home/out.bin", target = dest; // target: the file that holds the join
    QStringList untouched;                        // besides the sources
    KernelSwitch protectedLinks("/proc/sys/fs/protected_symlinks");
    auto unfreeze = qScopeGuard([&] {
        run("chattr", {"-i", path(target)});
        run("chattr", {"-a", path("home")});
        ::umount2(QFile::encodeName(path(target)).constData(), MNT_DETACH);
    });
    if (kind == "planted link") {
        // Another user links report.bin in a shared sticky folder to the joiner's file.
        folder("shared", 0, 01777);
        target = "shared/notes.txt";
        file(target, joiner, 0600);
        dest = "shared/report.bin";
        link(path(target), dest, kOther);
        untouched << dest;
        if (!protectedLinks.set("1"))
            QSKIP("Cannot set fs.protected_symlinks here.");
    } else if (kind == "setuid other") {
        folder("bin", kOther, 0755);
        dest = target = "bin/tool";
        file(target, kOther, 04755);
    } else if (kind == "setuid shared") {
        folder("shared", 0, 01777);
        dest = target = "shared/tool";
        file(target, kOther, 04777);
    } else if (kind == "setuid own") {
        folder("home", joiner, 0755);
        file(target, joiner, 06755);
    } else if (kind == "read-only") {
        folder("home", joiner, 0755);
        file(target, joiner, 0444);
    } else if (kind == "immutable") {
        folder("home", 0, 0755);
        file(target, 0, 0644);
        if (run("chattr", {"+i", path(target)}) != 0)
            QSKIP("This file system takes no chattr +i.");
    } else if (kind == "hard link") {
        folder("home", joiner, 0755);
        file(target, joiner, 0640);
        QCOMPARE(::link(QFile::encodeName(path(target)).constData(),
                        QFile::encodeName(path("home/second.bin")).constData()),
                 0);
    } else if (kind == "other's file") {
        folder("home", joiner, 0755);
        file(target, kOther, 0666);
    } else if (kind == "closed folder") {
        folder("home", kOther, 0755);
        file(target, joiner, 0644);
    } else if (kind == "dot-dot") {
        // x/linkdir/out.lnk is y/sub/out.lnk, whose ../real.bin is y/real.bin, not x/real.bin.
        folder("x", joiner, 0755);
        folder("y/sub", joiner, 0755);
        own(path("y"), joiner, 0755);
        link(path("y/sub"), "x/linkdir", joiner);
        link("../real.bin", "y/sub/out.lnk", joiner);
        target = "y/real.bin";
        file(target, joiner, 0644);
        dest = "x/linkdir/out.lnk";
        untouched << "x/real.bin"
                  << "y/sub/out.lnk"
                  << "x/linkdir";
    } else if (kind == "loop") {
        folder("home", joiner, 0755);
        link(path("home/l2"), "home/l1", joiner);
        link(path("home/l3"), "home/l2", joiner);
        link(path("home/l1"), "home/l3", joiner);
        dest = target = "home/l1";
        untouched << "home/l2"
                  << "home/l3";
    } else if (kind == "fifo" || kind == "device" || kind == "socket" || kind == "folder") {
        folder("home", 0, 0755);
        const QByteArray native = QFile::encodeName(path(target));
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0666), 0);
        } else if (kind == "device") {
            if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("Cannot make a device node here.");
        } else if (kind == "socket") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            ::snprintf(address.sun_path, sizeof address.sun_path, "%s", native.constData());
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        } else {
            folder(target, 0, 0755);
            file(target + "/inside", 0, 0644);
            untouched << target + "/inside";
        }
    } else if (kind == "bind") {
        // Containers mount files this way; a rename over such a file fails.
        folder("home", joiner, 0755);
        file(target, joiner, 0644);
        file("backing", joiner, 0644);
        if (::mount(QFile::encodeName(path("backing")).constData(),
                    QFile::encodeName(path(target)).constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("Cannot bind-mount a file here.");
    } else if (kind == "append-only") {
        folder("home", joiner, 0755);
        file(target, joiner, 0644);
        if (run("chattr", {"+a", path("home")}) != 0)
            QSKIP("This file system takes no chattr +a.");
    } else if (kind == "long new" || kind == "long existing") {
        folder("home", joiner, 0755);
        dest = target = "home/" + QString(255, u'n');
        if (kind == "long existing")
            file(target, joiner, 0640);
    }
    if (QTest::currentTestFailed())
        return;

    const QString targetFolder = QFileInfo(path(target)).absolutePath();
    const QStringList namesBefore = leftovers(targetFolder, {});
    const QString before = describe(path(target));
    struct stat was
    {
    };
    ::lstat(QFile::encodeName(path(target)).constData(), &was);
    QStringList othersBefore;
    for (const QString &name : std::as_const(untouched))
        othersBefore << describe(path(name));

    const JoinRun joined = joinAs(joiner, path("tmp"), {path(dest), path("a"), path("b")}, path("data"));

    QStringList othersAfter;
    for (const QString &name : std::as_const(untouched))
        othersAfter << describe(path(name));
    QCOMPARE(othersAfter, othersBefore);
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(readAll(path("b")), b);
    QCOMPARE(leftovers(path("tmp"), {}), QStringList());
    // No record of a write in place and no join kept for one stay behind.
    QCOMPARE(leftovers(path("data/Corvane/Didezo/Unfinished"), {}), QStringList());
    if (expect == "refused") {
        QCOMPARE(joined.outcome, QStringLiteral("WriteFailed"));
        QCOMPARE(joined.errors, QStringList{"Cannot write file: " + path(dest) + "."});
        QCOMPARE(joined.reasons, QStringList{reason});
        QCOMPARE(describe(path(target)), before);
        QCOMPARE(leftovers(targetFolder, {}), namesBefore);
        return;
    }
    QCOMPARE(joined.outcome, QStringLiteral("Written"));
    QVERIFY2(joined.errors.isEmpty(), qPrintable(joined.errors.join('\n')));
    QCOMPARE(readAll(path(target)), a + b);
    struct stat is
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(path(target)).constData(), &is), 0);
    if (expect == "created") {
        QCOMPARE(before, QStringLiteral("missing"));
        QCOMPARE(is.st_mode, S_IFREG | (0666 & ~currentUmask()));
        QCOMPARE(is.st_uid, uid_t(joiner));
        QCOMPARE(is.st_nlink, nlink_t(1));
        QCOMPARE(leftovers(targetFolder, {QFileInfo(path(target)).fileName()}), namesBefore);
        return;
    }
    QCOMPARE(leftovers(targetFolder, {}), namesBefore);
    // Set-user-ID and set-group-ID never survive a join; the other bits do.
    QCOMPARE(is.st_mode, was.st_mode & ~mode_t(S_ISUID | S_ISGID));
    if (expect == "in place") {
        // The same file, with its owner and all its names.
        QCOMPARE(is.st_ino, was.st_ino);
        QCOMPARE(is.st_uid, was.st_uid);
        QCOMPARE(is.st_gid, was.st_gid);
        QCOMPARE(is.st_nlink, was.st_nlink);
        if (kind == "hard link")
            QCOMPARE(readAll(path("home/second.bin")), a + b);
        if (kind == "bind")
            QCOMPARE(readAll(path("backing")), a + b);
    } else {
        QCOMPARE(is.st_uid, uid_t(joiner));
        QCOMPARE(is.st_gid, was.st_gid);
        QCOMPARE(is.st_nlink, nlink_t(1));
    }
}

void tst_Faults::browseAcrossDisks_data()
{
    QTest::addColumn<QString>("disk");      // tmpfs options of the small disk
    QTest::addColumn<bool>("smallIsFirst"); // the first destination is on it, else the second
    QTest::addColumn<QString>("failing");   // the file the message names; empty: written
    QTest::newRow("second disk too small") << "size=256k" << false << "second";
    QTest::newRow("second disk with room") << "size=2m" << false << "";
    QTest::newRow("first disk fills after Browse") << "size=256k" << true << "first";
}

void tst_Faults::browseAcrossDisks()
{
    QFETCH(QString, disk);
    QFETCH(bool, smallIsFirst);
    QFETCH(QString, failing);

    QVERIFY(QDir().mkpath(path("small")));
    Tmpfs small;
    if (!small.mount(path("small"), disk.toLatin1().constData()))
        DIDEZO_SKIP_HERE("Cannot mount a small tmpfs here (needs CAP_SYS_ADMIN).");
    const QString first = smallIsFirst ? path("small/first.bin") : path("first.bin");
    const QString second = smallIsFirst ? path("second.bin") : path("small/second.bin");
    write(first, "first old");
    const QByteArray a = pattern(smallIsFirst ? 100 * 1024 : 200 * 1024, 1), b = pattern(100 * 1024, 2);
    write(path("a"), a);
    write(path("b"), b);

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, first);
    m_dialogs->saveAnswers << second;
    mergeHeld(w, 2, 20 * 1024, [&] {
        child<TSpeedButton>(w, "BtnBrowse")->click();
        if (smallIsFirst)
            write(path("small/filler"), QByteArray(200 * 1024, 'f'));
    });
    QCOMPARE(readAll(first), QByteArray("first old"));
    if (failing.isEmpty()) {
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(readAll(second), a + b);
    } else {
        const QStringList lines = m_dialogs->texts().value(0).split(u'\n');
        QCOMPARE(lines.value(0), "Cannot write file: " + (failing == "first" ? first : second) + ".");
        QVERIFY2(lines.value(1).startsWith("There is not enough space on the disk: "),
                 qPrintable(lines.value(1)));
        QCOMPARE(readAll(second), QByteArray("<missing>"));
    }
    QCOMPARE(leftovers(path("small"), {"first.bin", "second.bin", "filler"}), QStringList());
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "small", "first.bin", "second.bin"}), QStringList());
    QCOMPARE(readAll(path("a")), a);
    QFile::remove(path("small/filler"));
    mergesAgain(w);
}

void tst_Faults::fileSystemWithoutFreeSpaceFigure()
{
    // ramfs reports 0 bytes free of 0 and takes every write all the same.
    QVERIFY(QDir().mkpath(path("ram")));
    const QByteArray target = QFile::encodeName(path("ram"));
    if (::mount("didezo-faults", target.constData(), "ramfs", 0, nullptr) != 0)
        DIDEZO_SKIP_HERE("Cannot mount ramfs here (needs CAP_SYS_ADMIN).");
    auto unmount = qScopeGuard([&] { ::umount2(target.constData(), MNT_DETACH); });
    const QByteArray a = pattern(70000, 1), b = pattern(5000, 2);
    write(path("a"), a);
    write(path("b"), b);

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("ram/out.bin"));
    merge(w); // a new file
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("ram/out.bin")), a + b);
    write(path("b"), "short");
    merge(w); // over the existing one
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("ram/out.bin")), a + "short");
    QCOMPARE(leftovers(path("ram"), {"out.bin"}), QStringList());
    mergesAgain(w);
}

void tst_Faults::settingsFileSwappedForPipe()
{
    // One thread swaps a settings file and a FIFO back and forth while loads run: a load that
    // checked the name and then opened it would sooner or later wait on the FIFO for good.
    const QString file = path("Settings.ini"), pipe = path("pipe");
    const QByteArray nativeFile = QFile::encodeName(file), nativePipe = QFile::encodeName(pipe);
    write(file, "  Key=\"value\"\r\r\n");
    QCOMPARE(::mkfifo(nativePipe.constData(), 0600), 0);

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, nativeFile.constData(), AT_FDCWD, nativePipe.constData(),
                            RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    auto loads = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3000; ++i) {
            class_init store;
            store.Load(file);
        }
    });
    // Generous: the loads take well under a second unless one waits on the FIFO.
    const bool finished = loads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop = true;
    swapper.join();
    // A load stuck on the FIFO is set free by a writer, so the test can end and report it.
    while (loads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        for (const QByteArray &name : {nativeFile, nativePipe}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    QVERIFY2(finished, "a load waited on a FIFO");
    QVERIFY(swaps > 0);

    // With the file back under its name, it loads.
    if (!QFileInfo(file).isFile())
        QCOMPARE(
            ::renameat2(AT_FDCWD, nativeFile.constData(), AT_FDCWD, nativePipe.constData(), RENAME_EXCHANGE),
            0);
    class_init store;
    QVERIFY(store.Load(file));
    QCOMPARE(store.ReadString("Key"), QByteArray("value"));
    QVERIFY(!store.Load(pipe));
}

void tst_Faults::installationRecordBehindLink_data()
{
    QTest::addColumn<bool>("foreignFolder"); // the record's folder belongs to another user
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("onTheWay"); // the user links the record's folder, not the record
    QTest::newRow("link in a folder of another user") << true << false << false;
    QTest::newRow("own link in own folder") << false << true << false;
    QTest::newRow("another user links a folder on the way") << true << false << true;
}

void tst_Faults::installationRecordBehindLink()
{
    QFETCH(bool, foreignFolder);
    QFETCH(bool, followed);
    QFETCH(bool, onTheWay);
    DIDEZO_REQUIRE_ROOT("A folder and a link of another user need root to make.");
    if (onTheWay) {
        const QString folder = InstallationFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(QDir().mkpath(path("root-only")));
        auto back = qScopeGuard([&] {
            QFile::remove(folder.chopped(1));
            ::chown(QFile::encodeName(QFileInfo(folder.chopped(1)).path()).constData(), 0, 0);
            QDir().mkpath(folder);
        });
        plantFolderLink(folder, path("root-only"), kJoiner);
        QVERIFY(!RecordInstallation(m_dir->path() + "/"));
        QCOMPARE(leftovers(path("root-only"), {}), QStringList());
        QVERIFY(QFileInfo(folder.chopped(1)).isSymLink());
        return;
    }

    // As a root process started with another user's HOME: that user links the record to a file
    // only root may write.
    const QString folder = InstallationFolder();
    QVERIFY(!folder.isEmpty());
    const QString record = folder + QLatin1String(InstallationRecordName);
    const QString precious = path("root-only.conf");
    write(precious, "root's settings");
    own(precious, 0, 0600);
    QFile::remove(record);
    QVERIFY(QFile::link(precious, record));
    auto tidy = qScopeGuard([&] {
        ::chown(QFile::encodeName(folder).constData(), 0, 0);
        QFile::remove(record);
    });
    if (foreignFolder) {
        own(record, kJoiner, 0);
        own(folder, kJoiner, 0755);
    }
    const QString before = describe(record);

    const bool written = RecordInstallation(m_dir->path() + "/");
    QCOMPARE(written, followed);
    QCOMPARE(describe(record), before); // the link itself stays
    if (followed) {
        const QByteArray directoryEntry =
            "  InstallationDirectory=\"" + QFile::encodeName(m_dir->path()) + "/\"";
        QVERIFY(readAll(precious).startsWith(directoryEntry));
    } else {
        QCOMPARE(readAll(precious), QByteArray("root's settings"));
        QCOMPARE(describe(precious).section(' ', 0, 3), QStringLiteral("mode 100600 owner 0:0"));
    }
    QCOMPARE(leftovers(folder, {QLatin1String(InstallationRecordName), "Unfinished"}), QStringList());
}

void tst_Faults::protectedRegular_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("groupFolder"); // a sticky folder its group may write, else everyone
    for (int value : {0, 1, 2})
        for (bool group : {false, true})
            QTest::addRow("protected_regular=%d, %s sticky folder", value,
                          group ? "group-writable" : "world-writable")
                << value << group;
}

// Another user's writable file in a sticky folder: the join writes it exactly when a shell
// redirect may (fs.protected_regular), whatever the setting.
void tst_Faults::protectedRegular()
{
    QFETCH(int, value);
    QFETCH(bool, groupFolder);
    DIDEZO_REQUIRE_ROOT("Files of another user need root to make.");
    KernelSwitch setting("/proc/sys/fs/protected_regular");
    if (!setting.set(QByteArray::number(value)))
        QSKIP("Cannot set fs.protected_regular here.");
    const uid_t joiner = kJoiner;
    own(m_dir->path(), 0, 0755);
    write(path("a"), "abc");
    QVERIFY(QDir().mkpath(path("shared")));
    QCOMPARE(::chown(QFile::encodeName(path("shared")).constData(), 0, groupFolder ? joiner : 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(path("shared")).constData(), groupFolder ? 01770 : 01777), 0);
    for (const char *name : {"shared/out.bin", "shared/probe"}) {
        write(path(name), "other user's");
        own(path(name), kOther, 0666);
    }
    const QString tmp = joinersFolder("tmp", joiner), data = joinersFolder("data", joiner);

    const bool redirect = run("setpriv", {"--reuid=" + QString::number(joiner),
                                          "--regid=" + QString::number(joiner), "--clear-groups", "sh", "-c",
                                          "cat '" + path("a") + "' > '" + path("shared/probe") + "'"}) == 0;
    QCOMPARE(redirect, value == 0 || (value == 1 && groupFolder));
    const JoinRun joined = joinAs(joiner, tmp, {path("shared/out.bin"), path("a")}, data);
    QCOMPARE(joined.outcome, redirect ? QStringLiteral("Written") : QStringLiteral("WriteFailed"));
    QCOMPARE(readAll(path("shared/out.bin")), redirect ? QByteArray("abc") : QByteArray("other user's"));
    QCOMPARE(leftovers(path("shared"), {"out.bin", "probe"}), QStringList());
}

// A file written in place on a file system that cannot reserve room (no fallocate): refused
// with the reason, before anything is written, rather than cut short by a full disk.
void tst_Faults::inPlaceWhereRoomCannotBeReserved()
{
    DIDEZO_REQUIRE_ROOT("Mounting ramfs needs root.");
    const uid_t joiner = kJoiner;
    own(m_dir->path(), 0, 0755);
    QVERIFY(QDir().mkpath(path("ram")));
    const QByteArray ram = QFile::encodeName(path("ram"));
    if (::mount("didezo-faults", ram.constData(), "ramfs", 0, nullptr) != 0)
        DIDEZO_SKIP_HERE("Cannot mount ramfs here.");
    auto unmount = qScopeGuard([&] { ::umount2(ram.constData(), MNT_DETACH); });
    own(path("ram"), joiner, 0755);
    write(path("ram/out"), "old content");
    own(path("ram/out"), joiner, 0644);
    QCOMPARE(::link(QFile::encodeName(path("ram/out")).constData(),
                    QFile::encodeName(path("ram/two")).constData()),
             0);
    write(path("a"), pattern(5000, 1));
    const QString tmp = joinersFolder("tmp", joiner), data = joinersFolder("data", joiner);

    const JoinRun joined = joinAs(joiner, tmp, {path("ram/out"), path("a")}, data);
    QCOMPARE(joined.outcome, QStringLiteral("WriteFailed"));
    QCOMPARE(joined.errors, QStringList{"Cannot write file: " + path("ram/out") + "."});
    QCOMPARE(joined.reasons, QStringList{QString::fromLocal8Bit(strerror(EOPNOTSUPP)) + "."});
    QCOMPARE(readAll(path("ram/two")), QByteArray("old content"));
    QCOMPARE(leftovers(path("ram"), {"out", "two"}), QStringList());
    QCOMPARE(leftovers(data + "/Corvane/Didezo/Unfinished", {}), QStringList());
}

// Staging files that died with their join (kill -9, a power cut) pile up no more: the next
// join into the folder removes the joiner's own, and never another user's.
void tst_Faults::staleStagingOfDeadJoins()
{
    DIDEZO_REQUIRE_ROOT("Files of another user need root to make.");
    const uid_t joiner = kJoiner;
    own(m_dir->path(), 0, 0755);
    QVERIFY(QDir().mkpath(path("home")));
    own(path("home"), joiner, 0755);
    write(path("a"), "abc");
    for (const auto &[name, user] :
         {std::pair{".didezo-abcdEFGH", joiner}, std::pair{".didezo-abcdEFGI", kOther},
          std::pair{".didezo-Zz09Zz09", joiner}}) {
        write(path("home/") + name, QByteArray(100000, 's'));
        own(path("home/") + name, user, 0600);
    }
    const QString tmp = joinersFolder("tmp", joiner), data = joinersFolder("data", joiner);
    const JoinRun joined = joinAs(joiner, tmp, {path("home/out"), path("a")}, data);
    QCOMPARE(joined.outcome, QStringLiteral("Written"));
    QCOMPARE(leftovers(path("home"), {"out"}), QStringList{".didezo-abcdEFGI"});
}

// What a replaced file keeps: the inode flags its owner may set (chattr +d +A) whoever joins;
// trusted.* attributes only when root joins, since no one else may set them; file capabilities
// never.
void tst_Faults::metadataOnReplace()
{
    DIDEZO_REQUIRE_ROOT("trusted.* attributes and capabilities need root to set.");
    const uid_t joiner = kJoiner;
    own(m_dir->path(), 0, 0755);
    QVERIFY(QDir().mkpath(path("home")));
    own(path("home"), joiner, 0755);
    write(path("a"), "abc");
    write(path("home/users.bin"), "old");
    own(path("home/users.bin"), joiner, 0644);
    write(path("roots.bin"), "old");
    const quint32 caps[5] = {0x02000001, (1u << 13) | (1u << 1), 0, 0, 0};
    for (const QString &file : {path("home/users.bin"), path("roots.bin")}) {
        const QByteArray native = QFile::encodeName(file);
        if (run("chattr", {"+d", "+A", file}) != 0 ||
            ::setxattr(native.constData(), "trusted.note", "kept", 4, 0) != 0 ||
            ::setxattr(native.constData(), "security.capability", caps, sizeof caps, 0) != 0)
            QSKIP("This file system takes no chattr +d +A, trusted.* or capabilities.");
    }
    const QString tmp = joinersFolder("tmp", joiner), data = joinersFolder("data", joiner);
    QCOMPARE(joinAs(joiner, tmp, {path("home/users.bin"), path("a")}, data).outcome,
             QStringLiteral("Written"));
    QCOMPARE(joinAs(0, tmp, {path("roots.bin"), path("a")}, data).outcome, QStringLiteral("Written"));

    const auto flags = [](const QString &file) {
        int value = 0;
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        ::ioctl(fd, FS_IOC_GETFLAGS, &value);
        ::close(fd);
        return value & (FS_NODUMP_FL | FS_NOATIME_FL);
    };
    const auto attribute = [](const QString &file, const char *name) {
        char value[64];
        return ::getxattr(QFile::encodeName(file).constData(), name, value, sizeof value) >= 0;
    };
    for (const QString &file : {path("home/users.bin"), path("roots.bin")}) {
        QCOMPARE(readAll(file), QByteArray("abc"));
        QCOMPARE(flags(file), FS_NODUMP_FL | FS_NOATIME_FL);
        QVERIFY(!attribute(file, "security.capability"));
    }
    QVERIFY(!attribute(path("home/users.bin"), "trusted.note"));
    QVERIFY(attribute(path("roots.bin"), "trusted.note"));
}

// The window's start finishes a write in place that a crash cut short, off the GUI thread, and
// says so in a box.
void tst_Faults::windowFinishesAnInterruptedWrite()
{
    const QString target = path("out"), join = path(".didezo-abcdEFGH.join");
    write(target, "OLDOLDOLDOLD");
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path("second")).constData()), 0);
    write(join, "abc");
    platform::PendingWrite pending;
    {
        const platform::UniqueFd t(::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC));
        const platform::UniqueFd j(::open(QFile::encodeName(join).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(platform::DescribeWrite(t.get(), QFile::encodeName(target), j.get(), QFile::encodeName(join),
                                        pending));
        QCOMPARE(::pwrite(t.get(), "abc", 3, 0), ssize_t(3)); // where the crash cut the write short
    }
    QVERIFY(platform::OpenUnfinishedFolder(true));
    write(platform::UnfinishedFolder() + "/abcdEFGH.record", platform::RecordText(pending));
    write(platform::UnfinishedFolder() + "/abcdEFGH.blocks", pending.oldBlocks);

    TFrmDidezo &w = window();
    QTRY_COMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes.at(0).text, "An interrupted join into " + target + " was finished.");
    QCOMPARE(m_dialogs->boxes.at(0).type, platform::MsgDlgType::Information);
    QCOMPARE(readAll(path("second")), QByteArray("abc"));
    QVERIFY(!QFile::exists(join));
    QCOMPARE(leftovers(platform::UnfinishedFolder(), {}), QStringList());
    m_dialogs->boxes.clear();
    mergesAgain(w);
}

// A name that is no valid UTF-8, from the command line: listed with a replacement character,
// and joined as the file of its bytes.
void tst_Faults::windowJoinsNamesThatAreNoUtf8()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    auto tidy = qScopeGuard([&] { removeByteNames(m_dir->path()); });
    const auto make = [&](const QByteArray &name, const QByteArray &content) {
        const int fd =
            ::open(QByteArray(folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    };
    make("a", "first ");
    make("b\xff", "second");
    make("k\xfe", "OLD");
    TFrmDidezo &w = window();
    w.OpenFiles({platform::DecodePath(folder + "/a"), platform::DecodePath(folder + "/b\xff")});
    QCOMPARE(w.SourceGrid().RowCount(), 3);
    QCOMPARE(child<TFileList>(w, "FilView")->Items()->Item(1)->Caption(), u"b\uFFFD"_qs);
    m_dialogs->saveAnswers << platform::DecodePath(folder + "/k\xfe");
    w.BtnBrowseClick();
    merge(w);
    QCOMPARE(m_dialogs->texts(), QStringList());
    QByteArray joined(64, 0);
    const int fd = ::open(QByteArray(folder + "/k\xfe").constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    joined.truncate(::read(fd, joined.data(), size_t(joined.size())));
    ::close(fd);
    QCOMPARE(joined, QByteArray("first second"));
    QCOMPARE(platform::FileNamesIn(m_dir->path()).size(), 3);
}

// A checksum file beside the join from which nothing could be read (a byte-order mark before
// lines in another layout, say) is named in a box, not passed over in silence.
void tst_Faults::windowNamesAChecksumFileItCannotRead()
{
    write(path("a"), "abc");
    write(path("SHA256SUMS"), "\xef\xbb\xbf<sha256 of something>  out\n");
    TFrmDidezo &w = window();
    choose(w, {path("a")}, path("out"));
    merge(w);
    QCOMPARE(readAll(path("out")), QByteArray("abc"));
    QCOMPARE(m_dialogs->texts(), QStringList{"No checksum could be read from " + path("SHA256SUMS") + "."});
    QCOMPARE(m_dialogs->boxes.at(0).type, platform::MsgDlgType::Warning);
}

DIDEZO_TEST_MAIN_WITH(QApplication, tst_Faults)
#include "tst_faults.moc"
