// The next start after a write in place was cut short: the record and the kept join a crash
// leaves are made here as the writer makes them, and RecoverInterruptedWrites must finish the
// write, leave it to a writer still at work, or say where the join is.

#include "EnvironmentSkip.h"
#include "FolderWalk.h"
#include "InterruptedWrites.h"
#include "NativePath.h"
#include "TestFiles.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;

namespace {

struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Whether /proc/locks lists a process waiting for a lock on the inode (":<inode> ").
bool waitsForLock(const QByteArray &inode)
{
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArrayList lines = locks.readAll().split('\n');
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QByteArray &line) { return line.contains("->") && line.contains(inode); });
}

int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                     : -1;
}

} // namespace

class tst_InterruptedWrites : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString unfinished(const QString &name = {}) const { return UnfinishedFolder() + u'/' + name; }
    // The record a writer leaves for target and join, under name in the unfinished folder, as
    // it describes them just before the write (edit may change what it says).
    void leaveRecord(const QString &name, const QString &target, const QString &join, QByteArray cut = {},
                     const std::function<void(PendingWrite &)> &edit = {})
    {
        const UniqueFd t(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC));
        const UniqueFd j(::open(QFile::encodeName(join).constData(), O_RDONLY | O_CLOEXEC));
        PendingWrite pending;
        QVERIFY(DescribeWrite(t.get(), QFile::encodeName(target), j.get(), QFile::encodeName(join), pending));
        if (edit)
            edit(pending);
        QByteArray text = RecordText(pending);
        if (!cut.isEmpty())
            text.truncate(text.indexOf(cut));
        write(unfinished(name), text);
        write(unfinished(QString::fromLatin1(BlocksName(name.section(u'.', 0, 0).toLatin1()))),
              pending.oldBlocks);
    }
    QStringList unfinishedEntries() const
    {
        return QDir(UnfinishedFolder()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(UnfinishedFolder().startsWith(m_home.path()));
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(OpenUnfinishedFolder(true));
        QCOMPARE(statOf(UnfinishedFolder()).st_mode & 0777, mode_t(0700));
    }
    void cleanup() { QDir(UnfinishedFolder()).removeRecursively(); }

    void nextStart_data();
    void nextStart();
    void fileThatCannotBeWrittenNow();
    void recordText();
    void identities();
    void legacyRecord();
    void orphanedJoins();
    void oneWriterAtATime();
    void rootWithAUsersHome();
};

void tst_InterruptedWrites::nextStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("report");    // empty: nothing to say
    QTest::addColumn<QByteArray>("target"); // the file afterwards
    QTest::addColumn<bool>("joinKept");
    QTest::addColumn<bool>("recordKept");
    const QString finished = "An interrupted join into %1 was finished.";
    const QString changed = "An interrupted join into %1 was not finished: the file was changed, replaced or "
                            "removed since.\nThe whole join is kept in %2.";
    const QString untouched =
        "An interrupted join into %1 was not finished: the file holds what it held before "
        "the join.\nThe whole join is kept in %2.";
    const QString away = "An interrupted join into %1 waits for its disk, which is not there now.\nThe whole "
                         "join is kept in %2; the next start tries again.";
    QTest::newRow("cut short while writing") << "mixed" << finished << QByteArray("abc") << false << false;
    // Nothing of the join reached the file, or the user put the old content back: the file is
    // the old one, and stays so.
    QTest::newRow("cut short before writing")
        << "old" << untouched << QByteArray("OLDOLDOLDOLD") << true << false;
    QTest::newRow("file replaced since")
        << "replaced" << changed << QByteArray("someone else's") << true << false;
    QTest::newRow("file removed since") << "removed" << changed << QByteArray("<missing>") << true << false;
    QTest::newRow("writer still at work") << "locked"
                                          << "" << QByteArray("OLDOLDOLDOLD") << true << true;
    QTest::newRow("record written in part") << "partial"
                                            << "" << QByteArray("OLDOLDOLDOLD") << true << false;
    QTest::newRow("join already gone") << "no join"
                                       << "" << QByteArray("OLDOLDOLDOLD") << false << false;
    QTest::newRow("join of another size") << "other join"
                                          << "" << QByteArray("OLDOLDOLDOLD") << true << false;
    // What the user wrote after the crash, on purpose, is never overwritten.
    QTest::newRow("written again since")
        << "edited" << changed << QByteArray("my deliberate new content\n") << true << false;
    QTest::newRow("rewritten at its size since")
        << "rewritten" << changed << QByteArray("NEWNEWNEWNEW") << true << false;
    QTest::newRow("written further in since")
        << "further" << changed << QByteArray("abc").append(QByteArray(8006, 'O')).append("MINE") << true
        << false;
    QTest::newRow("cut shorter since") << "shortened" << changed << QByteArray("abcOLD") << true << false;
    QTest::newRow("grown since") << "grown" << changed << QByteArray("abcOLDOLDOLD and more") << true
                                 << false;
    // The inode number of the file, freed and taken by a new file: another generation.
    QTest::newRow("inode reused") << "reused" << changed << QByteArray("OLDOLDOLDOLD") << true << false;
    // The file's disk is not mounted, or another one is in its place: tried again later.
    QTest::newRow("disk away") << "away" << away << QByteArray("OLDOLDOLDOLD") << true << true;
}

void tst_InterruptedWrites::nextStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, report);
    QFETCH(QByteArray, target);
    QFETCH(bool, joinKept);
    QFETCH(bool, recordKept);

    // A file with two names, written in place; its join kept beside it.
    const QString file = path("out"), second = path("second"), join = path(".didezo-abcdEFGH.join");
    write(file, "OLDOLDOLDOLD");
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    write(join, "abc");
    leaveRecord("abcdEFGH.record", file, join, kind == "partial" ? QByteArray("join=") : QByteArray(),
                [&](PendingWrite &pending) {
                    if (kind == "reused") {
                        pending.targetId.generation = pending.targetId.generation.value_or(0) + 1;
                        pending.targetId.birth = pending.targetId.birth.value_or(0) + 1;
                    } else if (kind == "away") {
                        pending.targetId.fileSystem = pending.joinId.fileSystem = "uuid:00112233445566778899";
                    }
                });
    if (kind == "further") {
        // A longer file, written to its end by the join's first bytes; the user's edit lies far
        // beyond what any check of its beginning would see.
        write(file, QByteArray("OLD").append(QByteArray(8009, 'O')));
        leaveRecord("abcdEFGH.record", file, join);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("abc");
        f.seek(8009);
        f.write("MINE");
    }
    if (kind == "mixed" || kind == "edited" || kind == "rewritten" || kind == "shortened" ||
        kind == "grown") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("abc");
        if (kind == "edited") {
            f.resize(0);
            f.seek(0);
            f.write("my deliberate new content\n");
        } else if (kind == "rewritten") {
            f.seek(0);
            f.write("NEWNEWNEWNEW");
        } else if (kind == "shortened") {
            f.resize(6);
        } else if (kind == "grown") {
            f.seek(12);
            f.write(" and more");
        }
    } else if (kind == "replaced") {
        QFile::remove(file);
        write(file, "someone else's");
    } else if (kind == "removed") {
        QFile::remove(file);
    } else if (kind == "no join") {
        QFile::remove(join);
    } else if (kind == "other join") {
        write(join, "abcd");
    }
    QFile record(unfinished("abcdEFGH.record"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    if (kind == "locked")
        QCOMPARE(::flock(record.handle(), LOCK_EX | LOCK_NB), 0);

    const QStringList texts = RecoveryTexts(RecoverInterruptedWrites());
    const QString expected = report.contains(u"%2") ? report.arg(file, join) : report.arg(file);
    QCOMPARE(texts, report.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(readAll(file), target);
    if (kind == "mixed" || kind == "old")
        QCOMPARE(readAll(second), target); // the same file
    if (kind == "further") {
        QCOMPARE(readAll(file).right(4), QByteArray("MINE"));
        return;
    }
    QCOMPARE(QFile::exists(join), joinKept);
    QCOMPARE(QFile::exists(record.fileName()), recordKept);

    // Said once: a record that was told stays while its join does, silently, and goes with it.
    if (report.isEmpty() || kind == "locked")
        return;
    QCOMPARE(RecoveryTexts(RecoverInterruptedWrites()),
             kind == "away" ? QStringList{expected} : QStringList());
    QCOMPARE(readAll(file), target);
    if (kind == "away")
        return;
    QFile::remove(join);
    QCOMPARE(RecoveryTexts(RecoverInterruptedWrites()), QStringList());
    QCOMPARE(unfinishedEntries(), QStringList());
}

void tst_InterruptedWrites::fileThatCannotBeWrittenNow()
{
    DIDEZO_REQUIRE_ROOT("The immutable attribute needs root.");
    // Its first block written when the crash came.
    const QString file = path("out"), join = path(".didezo-abcdEFGH.join");
    const QByteArray joined = QByteArray(4096, 'n') + "new content", cut = QByteArray(4096, 'n') + "OLDOLD";
    write(file, QByteArray(4096, 'O') + "OLDOLD");
    write(join, joined);
    leaveRecord("abcdEFGH.record", file, join);
    write(file, cut);
    if (run("chattr", {"+i", file}) != 0)
        QSKIP("This file system takes no chattr +i.");
    auto thaw = qScopeGuard([&] { run("chattr", {"-i", file}); });

    // Not now: the record and the join stay for the next start, which says so.
    const QList<Recovered> first = RecoverInterruptedWrites();
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).kind, Recovered::Kind::Kept);
    QCOMPARE(RecoveryTexts(first),
             QStringList{"An interrupted join into " + file +
                         " could not be finished: " + QString::fromLocal8Bit(strerror(EPERM)) +
                         ".\nThe whole join is kept in " + join + "; the next start tries again."});
    QCOMPARE(readAll(file), cut);
    QVERIFY(QFile::exists(unfinished("abcdEFGH.record")));

    QCOMPARE(run("chattr", {"-i", file}), 0);
    const QList<Recovered> second = RecoverInterruptedWrites();
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.at(0).kind, Recovered::Kind::Finished);
    QCOMPARE(readAll(file), joined);
    QVERIFY(!QFile::exists(join));
    QCOMPARE(unfinishedEntries(), QStringList());
}

void tst_InterruptedWrites::recordText()
{
    // Paths of any bytes, identities of 64 bits, identities not fully known.
    PendingWrite pending;
    pending.target = "/a/k\xfe\n=x";
    pending.targetId = {"uuid:0123456789abcdef", 0xffffffffffffULL, 7, -5};
    pending.oldSize = 9000;
    pending.oldBlocks = QByteArray(3 * BlockHashSize, 'a');
    pending.join = "/b/.didezo-x.join";
    pending.joinId = {"fsid:00ff.ef53", 8, std::nullopt, std::nullopt};
    pending.size = qint64(1) << 40;
    const std::optional<PendingWrite> back = ParseRecord(RecordText(pending));
    QVERIFY(back);
    QCOMPARE(back->target, pending.target);
    QVERIFY(back->targetId.sameFileAs(pending.targetId));
    QCOMPARE(back->targetId.text(), pending.targetId.text());
    QCOMPARE(back->joinId.text(), pending.joinId.text());
    QCOMPARE(back->oldSize, pending.oldSize);
    QVERIFY(back->oldReadable);
    pending.oldReadable = false;
    QVERIFY(!ParseRecord(RecordText(pending))->oldReadable);
    pending.oldReadable = true;
    QCOMPARE(back->join, pending.join);
    QCOMPARE(back->size, pending.size);
    QVERIFY(!back->legacy);
    const QByteArray text = RecordText(pending);
    for (qsizetype cut = 0; cut < text.size(); ++cut)
        QVERIFY2(!ParseRecord(text.left(cut)), qPrintable(QString::number(cut)));
    QVERIFY(!ParseRecord(QByteArray(text).replace("target=2f", "target=61"))); // a relative path

    // A record of the first version names a file by numbers a new file can take: read, never
    // trusted (see legacyRecord).
    const std::optional<PendingWrite> legacy = ParseRecord(
        "didezo unfinished join 1\ntarget=2f61\ntarget-id=1:2\njoin=2f62\njoin-id=3:4\nsize=5\nend\n");
    QVERIFY(legacy && legacy->legacy);
}

void tst_InterruptedWrites::identities()
{
    // The same file system and inode is not enough where either side knows more.
    const FileIdentity file{"uuid:aa", 12, 3, 100};
    QVERIFY(file.sameFileAs(file));
    QVERIFY(file.sameFileAs({"uuid:aa", 12, std::nullopt, std::nullopt}));
    QVERIFY(!file.sameFileAs({"uuid:aa", 12, 4, 100}));
    QVERIFY(!file.sameFileAs({"uuid:aa", 12, 3, 101}));
    QVERIFY(!file.sameFileAs({"uuid:ab", 12, 3, 100}));
    QVERIFY(!file.sameFileAs({"uuid:aa", 13, 3, 100}));
    QVERIFY(!FileIdentity{}.sameFileAs({}));

    // A real file: the one named, and one made after it is another, even in its place.
    const QString path = m_dir->filePath("f");
    write(path, "x");
    const UniqueFd a(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    const std::optional<FileIdentity> first = IdentityOf(a.get());
    QVERIFY(first && !first->fileSystem.isEmpty());
    QVERIFY(first->generation || first->birth);
    QFile::remove(path);
    write(path, "x");
    const UniqueFd b(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    const std::optional<FileIdentity> second = IdentityOf(b.get());
    QVERIFY(second && !second->sameFileAs(*first));
    QCOMPARE(FileSystemIdentity(a.get()), FileSystemIdentity(b.get()));
}

void tst_InterruptedWrites::legacyRecord()
{
    // Written by the first version: the join is kept and named, the file left alone.
    const QString file = path("out"), join = path(".didezo-abcdEFGH.join");
    write(file, "OLDOLD");
    write(join, "new");
    const struct stat t = statOf(file), j = statOf(join);
    write(unfinished("zzzzZZZZ.record"),
          "didezo unfinished join 1\ntarget=" + QFile::encodeName(file).toHex() +
              "\ntarget-id=" + QByteArray::number(quint64(t.st_dev)) + ':' +
              QByteArray::number(quint64(t.st_ino)) + "\njoin=" + QFile::encodeName(join).toHex() +
              "\njoin-id=" + QByteArray::number(quint64(j.st_dev)) + ':' +
              QByteArray::number(quint64(j.st_ino)) + "\nsize=3\nend\n");
    const QList<Recovered> recovered = RecoverInterruptedWrites();
    QCOMPARE(recovered.size(), 1);
    QCOMPARE(recovered.at(0).kind, Recovered::Kind::Changed);
    QCOMPARE(readAll(file), QByteArray("OLDOLD"));
    QVERIFY(QFile::exists(join));
    QVERIFY(RecoverInterruptedWrites().isEmpty());
}

void tst_InterruptedWrites::orphanedJoins()
{
    // Kept joins whose record is gone: only this program's marked ones go, never one a record
    // still names or a writer holds, never anything else.
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const UniqueFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd elsewhere = OpenUnfinishedFolder(false);
    QVERIFY(dir && elsewhere);
    // marked: made here (0), made in another folder and moved here by the user (1), unmarked (2)
    const auto keptJoin = [&](const QByteArray &id, int marked) {
        const QString name = path(QString::fromLatin1(KeptJoinName(id)));
        write(name, "join");
        if (marked < 2) {
            const UniqueFd fd(::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC));
            MarkKeptJoin(fd.get(), id, marked == 0 ? dir.get() : elsewhere.get());
        }
        return name;
    };
    const QString orphan = keptJoin("orphanAA", 0);
    const QString unmarked = keptJoin("unmarkBB", 2);
    const QString moved = keptJoin("movedFFF", 1);
    const QString recorded = keptJoin("recordCC", 0);
    const QString told = keptJoin("toldDDDD", 0);
    const QString held = keptJoin("heldEEEE", 0);
    const QString misnamed = path(".didezo-short.join");
    write(misnamed, "join");
    write(unfinished("recordCC.record"), "any");
    write(unfinished("toldDDDD.told"), "any");
    QFile holder(held);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    char probe[256];
    const UniqueFd marked(::open(QFile::encodeName(orphan).constData(), O_RDONLY | O_CLOEXEC));
    if (::fgetxattr(marked.get(), "user.didezo.kept-join", probe, sizeof probe) < 0)
        QSKIP("This file system takes no user attributes: kept joins cannot be marked.");
    RemoveOrphanedJoins(dir.get());
    QVERIFY(!QFile::exists(orphan));
    for (const QString &kept : {unmarked, moved, recorded, told, held, misnamed})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
}

void tst_InterruptedWrites::oneWriterAtATime()
{
    // A join puts its own content into the file while the recovery of an older one starts: the
    // recovery waits for it, then finds the file no longer holds what its write left.
    const QString file = path("out"), second = path("second"), join = path(".didezo-abcdEFGH.join");
    write(file, "OLDOLDOLDOLD");
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    write(join, "abc");
    leaveRecord("abcdEFGH.record", file, join);
    QFile writer(file);
    QVERIFY(writer.open(QIODevice::ReadWrite));
    QVERIFY(LockForWriting(writer.handle()));
    writer.write("abc"); // the interrupted write, as the crash left it

    QList<Recovered> recovered;
    std::thread recovery([&] { recovered = RecoverInterruptedWrites(); });
    auto joinRecovery = qScopeGuard([&] {
        ::flock(writer.handle(), LOCK_UN);
        recovery.join();
    });
    // The recovery waits for the lock: the kernel lists it as a waiter on the file.
    const QByteArray inode = ':' + QByteArray::number(quint64(statOf(file).st_ino)) + ' ';
    QTRY_VERIFY_WITH_TIMEOUT(waitsForLock(inode), 20000);
    QVERIFY(writer.resize(0));
    QVERIFY(writer.seek(0));
    QCOMPARE(writer.write("the newer join"), 14);
    writer.flush();
    joinRecovery.dismiss();
    ::flock(writer.handle(), LOCK_UN);
    recovery.join();
    QCOMPARE(recovered.size(), 1);
    QCOMPARE(recovered.at(0).kind, Recovered::Kind::Changed);
    QCOMPARE(readAll(second), QByteArray("the newer join"));
    QVERIFY(QFile::exists(join));
}

void tst_InterruptedWrites::rootWithAUsersHome()
{
    // Root started with a user's HOME (sudo -E) keeps its folders out of the user's: a folder of
    // root's there would keep the user's own joins from making theirs.
    DIDEZO_REQUIRE_ROOT("Only root can be started with another user's HOME.");
    const QByteArray home = QFile::encodeName(m_home.path());
    QCOMPARE(::chown(home.constData(), 1500, 1500), 0);
    auto back = qScopeGuard([&] { QCOMPARE(::chown(home.constData(), 0, 0), 0); });
    const struct passwd *root = ::getpwuid(0);
    QVERIFY(root && root->pw_dir);
    QCOMPARE(OwnDataFolder(), QFile::decodeName(root->pw_dir) + "/.local/share");
    QVERIFY(!UnfinishedFolder().startsWith(m_home.path()));
    back.dismiss();
    QCOMPARE(::chown(home.constData(), 0, 0), 0);
    QVERIFY(UnfinishedFolder().startsWith(m_home.path()));
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_InterruptedWrites)
#include "tst_interruptedwrites.moc"
