// The destination of a join at the level of the file: how it is put in place for each kind of
// file found, what a replaced file keeps, which links are followed, and the room it needs.

#include "EnvironmentSkip.h"
#include "FileIO.h"
#include "InterruptedWrites.h"
#include "NativePath.h"
#include "OutputFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::OutputFile;

namespace {

constexpr uid_t kOther = 65534;

struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

bool writeAll(int fd, const QByteArray &data)
{
    return ::write(fd, data.constData(), size_t(data.size())) == data.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// An ACL in the kernel's xattr form: {tag, permissions, id} entries after a version word.
QByteArray acl(std::initializer_list<std::tuple<quint16, quint16, quint32>> items)
{
    QByteArray value;
    auto put = [&](auto number) { value.append(reinterpret_cast<const char *>(&number), sizeof number); };
    put(quint32(2));
    for (const auto &[tag, perms, id] : items) {
        put(tag);
        put(perms);
        put(id);
    }
    return value;
}
constexpr quint16 UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
constexpr quint32 NoId = 0xffffffff;

QByteArray xattr(const QString &path, const char *name)
{
    char buffer[4096];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
    return n < 0 ? QByteArray("<none>") : QByteArray(buffer, n);
}

bool setXattr(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()),
                      0) == 0;
}

// A small tmpfs or ramfs on a folder, unmounted when dropped.
class Mount
{
public:
    bool mount(const QString &folder, const char *type, const char *options)
    {
        m_target = QFile::encodeName(folder);
        m_mounted = ::mount("didezo-test", m_target.constData(), type, 0, options) == 0;
        return m_mounted;
    }
    ~Mount()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }

private:
    QByteArray m_target;
    bool m_mounted = false;
};

int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                     : -1;
}

// The inode flags of a file (chattr), or -1.
int inodeFlags(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    int flags = -1;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        ::close(fd);
    return flags;
}

bool setInodeFlags(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// File capabilities as setcap writes them (revision 2): cap_net_raw and cap_dac_override,
// permitted and effective.
QByteArray capabilities()
{
    const quint32 words[5] = {0x02000001, (1u << 13) | (1u << 1), 0, 0, 0};
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words);
}

} // namespace

class tst_OutputFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Joins written in place keep their records in the data folder of this home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(UnfinishedFolderIsEmpty());
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void putInPlaceByKind_data();
    void putInPlaceByKind();
    void replaceKeepsAttributesButNoPrivileges();
    void newFileFollowsUmaskAndTakesLongestNames();
    void roomIsCheckedAndReservedBeforeWriting();
    void ownOnlyLinkRule_data();
    void ownOnlyLinkRule();
    void linksOnTheWay_data();
    void linksOnTheWay();
    void foldersThatTakeNoRename_data();
    void foldersThatTakeNoRename();
    void flagsAndAttributesOnReplace();
    void roomThatCannotBeReserved();
    void staleStagingFiles();
    void namesThatAreNoUtf8();

private:
    static bool UnfinishedFolderIsEmpty() { return entries(platform::UnfinishedFolder()).isEmpty(); }
};

void tst_OutputFile::putInPlaceByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("mode");
    for (const bool named : {false, true}) {
        const char *staging = named ? ", named staging" : "";
        QTest::addRow("new file%s", staging) << "new" << named << int(OutputFile::Mode::Create);
        QTest::addRow("own file%s", staging) << "own" << named << int(OutputFile::Mode::Replace);
        QTest::addRow("link to own file%s", staging) << "link" << named << int(OutputFile::Mode::Replace);
        QTest::addRow("two hard links%s", staging) << "hardlink" << named << int(OutputFile::Mode::InPlace);
        QTest::addRow("another user's file%s", staging) << "other" << named << int(OutputFile::Mode::InPlace);
    }
}

void tst_OutputFile::putInPlaceByKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, named);
    QFETCH(int, mode);

    const QString target = path("out.bin");
    QString destination = target;
    QStringList names{"out.bin"};
    if (kind != "new")
        write(target, QByteArray(5000, 'o'));
    if (kind == "link") {
        destination = path("out.lnk");
        QVERIFY(QFile::link(target, destination));
        names << "out.lnk";
    } else if (kind == "hardlink") {
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path("second")).constData()),
                 0);
        names << "second";
    } else if (kind == "other") {
        DIDEZO_REQUIRE_ROOT("Files of another user need root to make.");
        QCOMPARE(::chown(QFile::encodeName(target).constData(), kOther, kOther), 0);
    }
    names.sort();
    const QStringList namesBefore = entries(m_dir->path());
    const struct stat before = statOf(target);
    platform::OutputOptions options;
    options.namedStaging = named;

    // Dropped: nothing changes, and nothing is left behind.
    {
        OutputFile out;
        QVERIFY(out.open(destination, options));
        QCOMPARE(int(out.mode()), mode);
        QVERIFY(writeAll(out.handle(), "dropped"));
        // A flush ahead of the end touches nothing but the staged bytes.
        QVERIFY(out.flushStaged());
        out.cancel();
        QVERIFY(!out.isOpen());
        QVERIFY(!out.flushStaged());
    }
    QCOMPARE(entries(m_dir->path()), namesBefore);
    QVERIFY(UnfinishedFolderIsEmpty());
    QCOMPARE(readAll(target), kind == "new" ? QByteArray("<missing>") : QByteArray(5000, 'o'));

    OutputFile out;
    QVERIFY(out.open(destination, options));
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(out.flushStaged());
    const platform::CommitResult committed = out.commit();
    QCOMPARE(committed.status, platform::CommitResult::Status::Done);
    QCOMPARE(committed.error, 0);
    QCOMPARE(readAll(target), QByteArray("joined"));
    QCOMPARE(entries(m_dir->path()), names);
    QVERIFY(UnfinishedFolderIsEmpty()); // the record of a write in place goes with its end
    const struct stat after = statOf(target);
    if (mode == int(OutputFile::Mode::InPlace)) {
        // The same file, with all its names and its owner.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (kind == "hardlink")
            QCOMPARE(readAll(path("second")), QByteArray("joined"));
    } else {
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(1));
        QCOMPARE(after.st_uid, ::geteuid());
    }
    if (kind == "link")
        QVERIFY(QFileInfo(destination).isSymLink());
}

void tst_OutputFile::replaceKeepsAttributesButNoPrivileges()
{
    DIDEZO_REQUIRE_ROOT("Setting another group and ACLs of other users needs root here.");
    const QString rich = path("rich"), plain = path("plain");
    write(rich, "old rich");
    write(plain, "old plain");
    const QByteArray access =
        acl({{UserObj, 6, NoId}, {User, 6, kOther}, {GroupObj, 4, NoId}, {Mask, 6, NoId}, {Other, 4, NoId}});
    if (!setXattr(rich, "system.posix_acl_access", access) || !setXattr(rich, "user.origin", "kept"))
        QSKIP("This file system takes no ACLs or user attributes.");
    QCOMPARE(::chmod(QFile::encodeName(rich).constData(), 06764), 0);
    QCOMPARE(::chown(QFile::encodeName(plain).constData(), 0, kOther), 0);
    QCOMPARE(::chmod(QFile::encodeName(plain).constData(), 02640), 0);
    const QByteArray richAcl = xattr(rich, "system.posix_acl_access");
    // New files of this folder get an ACL of its own; a replaced file must not.
    QVERIFY(setXattr(m_dir->path(), "system.posix_acl_default",
                     acl({{UserObj, 7, NoId},
                          {User, 4, kOther + 1},
                          {GroupObj, 4, NoId},
                          {Mask, 4, NoId},
                          {Other, 0, NoId}})));

    for (const QString &file : {rich, plain}) {
        OutputFile out;
        QVERIFY(out.open(file));
        QCOMPARE(out.mode(), OutputFile::Mode::Replace);
        QVERIFY(writeAll(out.handle(), "joined"));
        QVERIFY(out.commit().placed());
        QCOMPARE(readAll(file), QByteArray("joined"));
    }
    QCOMPARE(statOf(rich).st_mode & 07777, mode_t(0764));
    QCOMPARE(xattr(rich, "system.posix_acl_access"), richAcl);
    QCOMPARE(xattr(rich, "user.origin"), QByteArray("kept"));
    QCOMPARE(statOf(plain).st_mode & 07777, mode_t(0640));
    QCOMPARE(statOf(plain).st_gid, gid_t(kOther));
    QCOMPARE(xattr(plain, "system.posix_acl_access"), QByteArray("<none>"));
}

void tst_OutputFile::newFileFollowsUmaskAndTakesLongestNames()
{
    const QString longest = path(QString(255, u'n')), long248 = path(QString(248, u'e'));
    write(long248, "old");
    const mode_t mask = ::umask(027);
    auto back = qScopeGuard([&] { ::umask(mask); });
    for (const QString &file : {longest, long248}) {
        for (const bool named : {false, true}) {
            platform::OutputOptions options;
            options.namedStaging = named;
            OutputFile out;
            QVERIFY(out.open(file, options));
            QVERIFY(writeAll(out.handle(), "joined"));
            QVERIFY(out.commit().placed());
            QCOMPARE(readAll(file), QByteArray("joined"));
        }
    }
    QCOMPARE(statOf(longest).st_mode & 07777, mode_t(0640));
    QCOMPARE(entries(m_dir->path()), (QStringList{QString(248, u'e'), QString(255, u'n')}));
    // One byte more is beyond what the file system takes.
    OutputFile out;
    QVERIFY(!out.open(path(QString(256, u'n'))));
}

void tst_OutputFile::roomIsCheckedAndReservedBeforeWriting()
{
    QVERIFY(QDir().mkpath(path("small")));
    QVERIFY(QDir().mkpath(path("ram")));
    Mount small, ram;
    if (!small.mount(path("small"), "tmpfs", "size=256k"))
        DIDEZO_SKIP_HERE("Cannot mount a small tmpfs here (needs CAP_SYS_ADMIN).");

    // Written in place and staged beside it: the disk must hold the staged join and what the
    // file does not hold already.
    const QString file = path("small/out"), second = path("small/second");
    write(file, QByteArray(10 * 1024, 'o'));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    OutputFile out;
    QVERIFY(out.open(file));
    QCOMPARE(out.mode(), OutputFile::Mode::InPlace);
    QVERIFY(out.hasRoomFor(100 * 1024));
    QVERIFY(!out.hasRoomFor(200 * 1024));
    // Staged, the join fits; written into the file it would not: the commit fails before
    // touching the file.
    QVERIFY(writeAll(out.handle(), QByteArray(140 * 1024, 'j')));
    QVERIFY(!out.commit().placed());
    QCOMPARE(readAll(file), QByteArray(10 * 1024, 'o'));
    QCOMPARE(entries(path("small")), (QStringList{"out", "second"}));

    // A file system without a free-space figure is not a full one.
    if (!ram.mount(path("ram"), "ramfs", nullptr))
        DIDEZO_SKIP_HERE("Cannot mount ramfs here.");
    QCOMPARE(platform::FreeSpace(path("ram")), -1);
    QVERIFY(out.open(path("ram/out")));
    QVERIFY(out.hasRoomFor(qint64(1) << 50));
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(out.commit().placed());
    QCOMPARE(readAll(path("ram/out")), QByteArray("joined"));
}

void tst_OutputFile::ownOnlyLinkRule_data()
{
    QTest::addColumn<uid_t>("folderOwner");
    QTest::addColumn<uid_t>("linkOwner"); // uid_t(-1): no link, the file itself
    QTest::addColumn<bool>("opens");
    const uid_t me = ::geteuid();
    QTest::newRow("own link in own folder") << me << me << true;
    QTest::newRow("another user's link in own folder") << me << kOther << false;
    QTest::newRow("own link in another user's folder") << kOther << me << false;
    QTest::newRow("another user's link in that user's folder") << kOther << kOther << false;
    QTest::newRow("no link in another user's folder") << kOther << uid_t(-1) << true;
}

void tst_OutputFile::ownOnlyLinkRule()
{
    QFETCH(uid_t, folderOwner);
    QFETCH(uid_t, linkOwner);
    QFETCH(bool, opens);
    DIDEZO_REQUIRE_ROOT("Files of another user need root to make.");

    QVERIFY(QDir().mkpath(path("folder")));
    write(path("target"), "precious");
    QString destination = path("folder/record");
    if (linkOwner == uid_t(-1)) {
        write(destination, "old");
    } else {
        QVERIFY(QFile::link(path("target"), destination));
        QCOMPARE(::lchown(QFile::encodeName(destination).constData(), linkOwner, linkOwner), 0);
    }
    QCOMPARE(::chown(QFile::encodeName(path("folder")).constData(), folderOwner, folderOwner), 0);

    platform::OutputOptions options;
    options.links = platform::LinkRule::OwnOnly;
    OutputFile out;
    QCOMPARE(out.open(destination, options), opens);
    if (opens) {
        QVERIFY(writeAll(out.handle(), "joined"));
        QVERIFY(out.commit().placed());
        QCOMPARE(readAll(linkOwner == uid_t(-1) ? destination : path("target")), QByteArray("joined"));
    } else {
        QCOMPARE(readAll(path("target")), QByteArray("precious"));
        QVERIFY(QFileInfo(destination).isSymLink());
    }
}

void tst_OutputFile::linksOnTheWay_data()
{
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<uid_t>("folderOwner"); // of the folder holding the link
    QTest::addColumn<QString>("through");   // the path from the test folder to the record
    QTest::addColumn<bool>("opens");
    const uid_t me = ::geteuid();
    QTest::newRow("own link in own folder") << me << me << "top/link/record" << true;
    QTest::newRow("another user's link") << kOther << me << "top/link/record" << false;
    QTest::newRow("own link in another user's folder") << me << kOther << "top/link/record" << false;
    QTest::newRow("another user's link in that user's folder")
        << kOther << kOther << "top/link/record" << false;
    QTest::newRow("own link, then ..") << me << me << "top/link/../elsewhere/record" << true;
}

// A process that may write in a folder someone else controls (the installation record of a
// root process with a user's HOME) follows no link on the way that this someone made.
void tst_OutputFile::linksOnTheWay()
{
    QFETCH(uid_t, linkOwner);
    QFETCH(uid_t, folderOwner);
    QFETCH(QString, through);
    QFETCH(bool, opens);
    DIDEZO_REQUIRE_ROOT("Links of another user need root to make.");
    QVERIFY(QDir().mkpath(path("top")));
    QVERIFY(QDir().mkpath(path("protected/inside")));
    QVERIFY(QDir().mkpath(path("protected/elsewhere")));
    QVERIFY(QFile::link(path("protected/inside"), path("top/link")));
    QCOMPARE(::lchown(QFile::encodeName(path("top/link")).constData(), linkOwner, linkOwner), 0);
    QCOMPARE(::chown(QFile::encodeName(path("top")).constData(), folderOwner, folderOwner), 0);

    platform::OutputOptions options;
    options.links = platform::LinkRule::OwnOnly;
    OutputFile out;
    QCOMPARE(out.open(path(through), options), opens);
    if (opens) {
        QVERIFY(writeAll(out.handle(), "joined"));
        QVERIFY(out.commit().placed());
    }
    const QString written = through.contains("..") ? "protected/elsewhere/record" : "protected/inside/record";
    QCOMPARE(readAll(path(written)), opens ? QByteArray("joined") : QByteArray("<missing>"));
    QCOMPARE(entries(path("protected/inside")),
             opens && !through.contains("..") ? QStringList{"record"} : QStringList());
}

void tst_OutputFile::foldersThatTakeNoRename_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("mode"); // Closed: refused
    QTest::newRow("own file in an append-only folder")
        << "append own" << false << int(OutputFile::Mode::InPlace);
    QTest::newRow("own file in an append-only folder, named staging")
        << "append own" << true << int(OutputFile::Mode::InPlace);
    QTest::newRow("new file in an append-only folder")
        << "append new" << false << int(OutputFile::Mode::Create);
    QTest::newRow("new file in an append-only folder, staged unnamed all the same")
        << "append new" << true << int(OutputFile::Mode::Create);
    QTest::newRow("own file mounted on its own") << "bind" << false << int(OutputFile::Mode::InPlace);
}

// A folder that takes new names but never drops one (chattr +a), and a file mounted on its own
// (mount --bind, as containers do): a rename would fail, so the join is written in place there,
// and nothing that could never go again is left in such a folder.
void tst_OutputFile::foldersThatTakeNoRename()
{
    QFETCH(QString, kind);
    QFETCH(bool, named);
    QFETCH(int, mode);
    DIDEZO_REQUIRE_ROOT("chattr +a and bind mounts need root.");
    const QString folder = path("f"), file = path("f/out"), backing = path("backing");
    QVERIFY(QDir().mkpath(folder));
    if (kind != "append new")
        write(file, "old content");
    auto undo = qScopeGuard([&] {
        run("chattr", {"-a", folder});
        ::umount2(QFile::encodeName(file).constData(), MNT_DETACH);
    });
    if (kind == "bind") {
        write(backing, "old content");
        if (::mount(QFile::encodeName(backing).constData(), QFile::encodeName(file).constData(), nullptr,
                    MS_BIND, nullptr) != 0)
            QSKIP("Cannot bind-mount a file here.");
    } else if (run("chattr", {"+a", folder}) != 0) {
        QSKIP("This file system takes no chattr +a.");
    }
    const QStringList before = entries(folder);

    platform::OutputOptions options;
    options.namedStaging = named;
    OutputFile out;
    QCOMPARE(out.open(file, options), mode != int(OutputFile::Mode::Closed));
    QCOMPARE(int(out.mode()), mode);
    if (out.isOpen()) {
        QVERIFY(writeAll(out.handle(), "joined"));
        QVERIFY(out.hasRoomFor(6));
        QCOMPARE(out.commit().status, platform::CommitResult::Status::Done);
        QCOMPARE(readAll(file), QByteArray("joined"));
    }
    if (kind == "bind")
        QCOMPARE(readAll(backing), QByteArray("joined"));
    const bool created = kind == "append new" && mode != int(OutputFile::Mode::Closed);
    QCOMPARE(entries(folder), created ? QStringList{"out"} : before);
    QVERIFY(UnfinishedFolderIsEmpty());
}

// What the old file carried stays on the new one where this process may set it: inode flags,
// trusted.* for root. File capabilities never do, as a plain write drops them too.
void tst_OutputFile::flagsAndAttributesOnReplace()
{
    DIDEZO_REQUIRE_ROOT("trusted.* attributes and file capabilities need root.");
    const QString own = path("own"), linked = path("linked");
    write(own, "old");
    write(linked, "old");
    QCOMPARE(::link(QFile::encodeName(linked).constData(), QFile::encodeName(path("second")).constData()), 0);
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
    if (!setInodeFlags(own, wanted) || !setXattr(own, "trusted.origin", "kept") ||
        !setXattr(own, "security.capability", capabilities()) ||
        !setXattr(linked, "security.capability", capabilities()))
        QSKIP("This file system takes no inode flags, trusted.* attributes or capabilities.");

    for (const QString &file : {own, linked}) {
        OutputFile out;
        QVERIFY(out.open(file));
        QCOMPARE(out.mode(), file == own ? OutputFile::Mode::Replace : OutputFile::Mode::InPlace);
        QVERIFY(writeAll(out.handle(), "joined"));
        QVERIFY(out.commit().placed());
        QCOMPARE(readAll(file), QByteArray("joined"));
        QCOMPARE(xattr(file, "security.capability"), QByteArray("<none>"));
    }
    QCOMPARE(inodeFlags(own) & wanted, wanted);
    QCOMPARE(xattr(own, "trusted.origin"), QByteArray("kept"));
}

// A file written in place gets its room reserved before anything is written into it; where the
// file system cannot reserve room, the join is refused and the file stays as it was. Room that
// was reserved for a join that did not happen is given back.
void tst_OutputFile::roomThatCannotBeReserved()
{
    QVERIFY(QDir().mkpath(path("ram")));
    QVERIFY(QDir().mkpath(path("small")));
    Mount ram, small;
    if (!ram.mount(path("ram"), "ramfs", nullptr) || !small.mount(path("small"), "tmpfs", "size=1m"))
        DIDEZO_SKIP_HERE("Cannot mount ramfs and tmpfs here (needs CAP_SYS_ADMIN).");

    // ramfs has no fallocate.
    write(path("ram/out"), "old content");
    QCOMPARE(::link(QFile::encodeName(path("ram/out")).constData(),
                    QFile::encodeName(path("ram/two")).constData()),
             0);
    OutputFile out;
    QVERIFY(out.open(path("ram/out")));
    QCOMPARE(out.mode(), OutputFile::Mode::InPlace);
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(!out.hasRoomFor(6));
    QCOMPARE(out.error(), EOPNOTSUPP);
    const platform::CommitResult committed = out.commit();
    QCOMPARE(committed.status, platform::CommitResult::Status::Failed);
    QCOMPARE(committed.error, EOPNOTSUPP);
    QCOMPARE(readAll(path("ram/out")), QByteArray("old content"));
    QCOMPARE(entries(path("ram")), (QStringList{"out", "two"}));

    // tmpfs reserves. A disk that filled up while the join was copied: refused at the end, the
    // file as it was, and no room kept hidden beyond its end.
    write(path("small/out"), QByteArray(10 * 1024, 'o'));
    QCOMPARE(::link(QFile::encodeName(path("small/out")).constData(),
                    QFile::encodeName(path("small/two")).constData()),
             0);
    const struct stat before = statOf(path("small/out"));
    QVERIFY(out.open(path("small/out")));
    QVERIFY(out.hasRoomFor(300 * 1024));
    QCOMPARE(statOf(path("small/out")).st_blocks, before.st_blocks); // nothing held while copying
    QVERIFY(writeAll(out.handle(), QByteArray(300 * 1024, 'j')));
    write(path("small/filler"), QByteArray(int(platform::FreeSpace(path("small")) - 100 * 1024), 'f'));
    QCOMPARE(out.commit().status, platform::CommitResult::Status::Failed);
    QCOMPARE(readAll(path("small/out")), QByteArray(10 * 1024, 'o'));
    QCOMPARE(statOf(path("small/out")).st_blocks, before.st_blocks);
    QCOMPARE(entries(path("small")), (QStringList{"filler", "out", "two"}));
    QVERIFY(UnfinishedFolderIsEmpty());
}

// Staging files that no running join holds (their writer died) are this user's to remove;
// anything else that looks like one stays.
void tst_OutputFile::staleStagingFiles()
{
    write(path(".didezo-abcdEFGH"), "stale");
    write(path(".didezo-abcdEFGI"), "a join at work");
    write(path(".didezo-abcdEFG"), "not the pattern");
    write(path(".didezo-abcdEFGH.join"), "a join kept for a write in place");
    write(path("target"), "not ours to remove");
    QVERIFY(QFile::link(path("target"), path(".didezo-abcdEFGK")));
    QStringList kept{".didezo-abcdEFGI", ".didezo-abcdEFG", ".didezo-abcdEFGH.join", ".didezo-abcdEFGK",
                     "target"};
    if (::geteuid() == 0) {
        write(path(".didezo-abcdEFGJ"), "another user's");
        QCOMPARE(::chown(QFile::encodeName(path(".didezo-abcdEFGJ")).constData(), kOther, kOther), 0);
        kept << ".didezo-abcdEFGJ";
    }
    QFile atWork(path(".didezo-abcdEFGI"));
    QVERIFY(atWork.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(atWork.handle(), LOCK_EX | LOCK_NB), 0);

    OutputFile out;
    QVERIFY(out.open(path("out")));
    kept.sort();
    QCOMPARE(leftovers(m_dir->path(), {}), kept);
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(out.commit().placed());
    QCOMPARE(readAll(path("target")), QByteArray("not ours to remove"));

    // Once its writer is gone, the next join takes it away.
    atWork.close();
    QVERIFY(out.open(path("out")));
    out.cancel();
    QVERIFY(!QFile::exists(path(".didezo-abcdEFGI")));
}

// A name that is no valid UTF-8 is the file of exactly those bytes, whichever way it is put in
// place.
void tst_OutputFile::namesThatAreNoUtf8()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QString file = platform::DecodePath(folder + "/k\xfe");
    auto tidy = qScopeGuard([&] { removeByteNames(m_dir->path()); });
    for (const QByteArray &content : {QByteArray("created"), QByteArray("replaced")}) {
        OutputFile out;
        QVERIFY(out.open(file));
        QVERIFY(writeAll(out.handle(), content));
        QVERIFY(out.commit().placed());
        QCOMPARE(platform::FileNamesIn(m_dir->path()), QStringList{platform::DecodePath("k\xfe")});
        QByteArray bytes(64, 0);
        const int fd = ::open(QByteArray(folder + "/k\xfe").constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        bytes.truncate(::read(fd, bytes.data(), size_t(bytes.size())));
        ::close(fd);
        QCOMPARE(bytes, content);
    }
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_OutputFile)
#include "tst_outputfile.moc"
