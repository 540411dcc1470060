// The destination of a join at the level of the file: how it is put in place for each kind of
// file found, what a replaced file keeps, which links are followed, and the room it needs.

#include "FileIO.h"
#include "OutputFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::OutputFile;

namespace {

// A user id other than the test's own. It owns files, folders and links here and is the named user
// in ACLs; each row that chowns to it skips unless it runs as root.
constexpr uid_t kOther = 65534;

// lstat describes a symbolic link itself, not its target; a path that cannot be read comes back
// with st_ino set to 0.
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
    // One write call only: a partial write returns false and is not retried.
    return ::write(fd, data.constData(), size_t(data.size())) == data.size();
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, so a staging file left behind under any name
    // changes the list; the name order matches the sorted lists it is compared with.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// An ACL in the kernel's xattr form: {tag, permissions, id} entries after a version word.
QByteArray acl(std::initializer_list<std::tuple<quint16, quint16, quint32>> items)
{
    QByteArray value;
    // Each number is appended in host byte order at its own width, so one entry takes 8 bytes and
    // five entries after the 4-byte version make 44.
    auto put = [&](auto number) { value.append(reinterpret_cast<const char *>(&number), sizeof number); };
    put(quint32(2));
    for (const auto &[tag, perms, id] : items) {
        put(tag);
        put(perms);
        put(id);
    }
    return value;
}
// Tags for the entry kinds; permissions use read 4, write 2 and execute 1, so 6 is read and write.
constexpr quint16 UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
// The id for entries that name no user or group: the owner, the owning group, the mask and other.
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

} // namespace

// init runs before every test function and replaces m_dir, which removes the previous temporary
// folder, so each test starts in an empty one.
class tst_OutputFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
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
};

// Each kind runs with and without named staging. The mode column holds the OutputFile::Mode that
// open must choose: Create for a missing file, Replace for an own file reached directly or through
// a symbolic link, and InPlace for a file with a second hard link or another owner.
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
    // Existing files start with 5000 bytes, far more than the six written later, so the final
    // check also shows that the old length is gone.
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
        if (::geteuid() != 0)
            QSKIP("Files of another user need root to make.");
        QCOMPARE(::chown(QFile::encodeName(target).constData(), kOther, kOther), 0);
    }
    names.sort();
    // Taken after the setup: the cancelled run must leave exactly these entries.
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
        // Once cancelled, the object is closed, and flushStaged fails instead of acting on it.
        out.cancel();
        QVERIFY(!out.isOpen());
        QVERIFY(!out.flushStaged());
    }
    QCOMPARE(entries(m_dir->path()), namesBefore);
    // The expected "<missing>" means the new file must still be absent; existing files must keep
    // their 5000 old bytes.
    QCOMPARE(readAll(target), kind == "new" ? QByteArray("<missing>") : QByteArray(5000, 'o'));

    OutputFile out;
    QVERIFY(out.open(destination, options));
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(out.flushStaged());
    QVERIFY(out.commit().placed());
    QCOMPARE(readAll(target), QByteArray("joined"));
    // No staging file may remain; the link kind keeps both its link and the real file.
    QCOMPARE(entries(m_dir->path()), names);
    const struct stat after = statOf(target);
    // InPlace rewrites the existing inode, so every hard link sees the join. The other modes put a
    // new file under the name, with one link and the caller as its owner.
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
    // Through a symbolic link the real file is replaced, and the link stays a link.
    if (kind == "link")
        QVERIFY(QFileInfo(destination).isSymLink());
}

// Replaced files must keep their ACL, user attribute and group, but they lose set-user-id and
// set-group-id and must not pick up the folder's default ACL.
void tst_OutputFile::replaceKeepsAttributesButNoPrivileges()
{
    if (::geteuid() != 0)
        QSKIP("Setting another group and ACLs of other users needs root here.");
    const QString rich = path("rich"), plain = path("plain");
    write(rich, "old rich");
    write(plain, "old plain");
    const QByteArray access =
        acl({{UserObj, 6, NoId}, {User, 6, kOther}, {GroupObj, 4, NoId}, {Mask, 6, NoId}, {Other, 4, NoId}});
    if (!setXattr(rich, "system.posix_acl_access", access) || !setXattr(rich, "user.origin", "kept"))
        QSKIP("This file system takes no ACLs or user attributes.");
    // 06764 is rwx for the owner, rw for the group and r for others, plus set-user-id and
    // set-group-id; only the 0764 part may survive the replace.
    QCOMPARE(::chmod(QFile::encodeName(rich).constData(), 06764), 0);
    QCOMPARE(::chown(QFile::encodeName(plain).constData(), 0, kOther), 0);
    QCOMPARE(::chmod(QFile::encodeName(plain).constData(), 02640), 0);
    // Read after chmod, because chmod on a file with an ACL rewrites its mask entry; this copy is
    // what the replaced file must match.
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
    // Had the folder's default ACL been applied, plain would now carry an access ACL.
    QCOMPARE(xattr(plain, "system.posix_acl_access"), QByteArray("<none>"));
}

void tst_OutputFile::newFileFollowsUmaskAndTakesLongestNames()
{
    // 255 bytes is the longest name common Linux file systems take. The 248-byte file exists
    // beforehand, so a long name is also replaced and not only created.
    const QString longest = path(QString(255, u'n')), long248 = path(QString(248, u'e'));
    write(long248, "old");
    // Umask 027 removes group write and every bit for others, as the expected 0640 shows; the
    // guard restores the old mask however the test ends.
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
    // Only the two names remain, so the four commits left no staging file behind.
    QCOMPARE(entries(m_dir->path()), (QStringList{QString(248, u'e'), QString(255, u'n')}));
    // One byte more is beyond what the file system takes.
    OutputFile out;
    QVERIFY(!out.open(path(QString(256, u'n'))));
}

// A 256 KiB tmpfs checks that room counts both the staged join and the growth of a file rewritten
// in place; a ramfs checks that unknown free space never blocks a join.
void tst_OutputFile::roomIsCheckedAndReservedBeforeWriting()
{
    QVERIFY(QDir().mkpath(path("small")));
    QVERIFY(QDir().mkpath(path("ram")));
    Mount small, ram;
    if (!small.mount(path("small"), "tmpfs", "size=256k"))
        QSKIP("Cannot mount a small tmpfs here (needs CAP_SYS_ADMIN).");

    // Written in place and staged beside it: the disk must hold the staged join and what the
    // file does not hold already.
    const QString file = path("small/out"), second = path("small/second");
    write(file, QByteArray(10 * 1024, 'o'));
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    OutputFile out;
    QVERIFY(out.open(file));
    QCOMPARE(out.mode(), OutputFile::Mode::InPlace);
    // About 246 KiB are free beside the 10 KiB file. 100 KiB staged plus 90 KiB of growth fits;
    // 200 KiB staged plus 190 KiB of growth does not.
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
        QSKIP("Cannot mount ramfs here.");
    QCOMPARE(platform::FreeSpace(path("ram")), -1);
    // The same object opens again after its refused commit.
    QVERIFY(out.open(path("ram/out")));
    // 2^50 bytes, 1 PiB, is still accepted when FreeSpace has no figure.
    QVERIFY(out.hasRoomFor(qint64(1) << 50));
    QVERIFY(writeAll(out.handle(), "joined"));
    QVERIFY(out.commit().placed());
    // The Mount objects unmount here, ram before small, before the next init removes the folder
    // they sit on.
    QCOMPARE(readAll(path("ram/out")), QByteArray("joined"));
}

// Only an own link in an own folder may be followed; a plain file in another user's folder opens,
// because no link is involved.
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
    if (::geteuid() != 0)
        QSKIP("Files of another user need root to make.");

    QVERIFY(QDir().mkpath(path("folder")));
    write(path("target"), "precious");
    QString destination = path("folder/record");
    if (linkOwner == uid_t(-1)) {
        write(destination, "old");
    } else {
        QVERIFY(QFile::link(path("target"), destination));
        // lchown changes the link itself, not the file it points at.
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
        // A followed link puts the join into target, so that file is read back whenever a link was
        // used.
        QCOMPARE(readAll(linkOwner == uid_t(-1) ? destination : path("target")), QByteArray("joined"));
    } else {
        // A refused open leaves the target's bytes and the link as they were.
        QCOMPARE(readAll(path("target")), QByteArray("precious"));
        QVERIFY(QFileInfo(destination).isSymLink());
    }
}

QTEST_GUILESS_MAIN(tst_OutputFile)
#include "tst_outputfile.moc"
