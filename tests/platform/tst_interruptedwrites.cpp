// The next start after a write in place was cut short: the record and the kept join a crash
// leaves are made here as the writer makes them, and RecoverInterruptedWrites must finish the
// write, leave it to a writer still at work, or say where the join is.

#include "InterruptedWrites.h"
#include "NativePath.h"
#include "TestFiles.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// A failed stat leaves the value-initialised struct all zero, so a missing path reads as device 0
// and inode 0 rather than failing the test.
struct stat statOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Gives the exit code. It gives -1 when the program does not end within waitForFinished's default
// wait, crashes, or cannot start.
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
    // HOME points here, so the unfinished folder lies inside this directory, which initTestCase
    // checks.
    QTemporaryDir m_home;
    // Replaced in each init, which deletes the previous directory, so every case and row starts
    // from an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString unfinished(const QString &name = {}) const { return UnfinishedFolder() + u'/' + name; }
    // The record a writer leaves for target and join, under name in the unfinished folder.
    void leaveRecord(const QString &name, const QString &target, const QString &join, QByteArray cut = {})
    {
        // Both identities are taken when this is called, so a change a row makes afterwards no
        // longer matches the record.
        const struct stat t = statOf(target), j = statOf(join);
        QByteArray text = RecordText({QFile::encodeName(target), t.st_dev, t.st_ino, QFile::encodeName(join),
                                      j.st_dev, j.st_ino, qint64(j.st_size)});
        // Keeps only the text before the first occurrence of cut. For example, "join=" drops that
        // field and everything after it, as a record written in part would.
        if (!cut.isEmpty())
            text.truncate(text.indexOf(cut));
        write(unfinished(name), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // With XDG_DATA_HOME unset and test mode on, QStandardPaths derives the data location from
        // this HOME.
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
        // Only the owner may read, write or enter the folder the records are kept in.
        QCOMPARE(statOf(UnfinishedFolder()).st_mode & 0777, mode_t(0700));
    }
    // Removing the folder keeps one row's record or lock from reaching the next row.
    void cleanup() { QDir(UnfinishedFolder()).removeRecursively(); }

    void nextStart_data();
    void nextStart();
    void fileThatCannotBeWrittenNow();
    void recordText();
};

// In report, %1 stands for the file and %2 for the kept join. In target, "<missing>" is what
// readAll gives when the file is gone.
void tst_InterruptedWrites::nextStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("report");    // empty: nothing to say
    QTest::addColumn<QByteArray>("target"); // the file afterwards
    QTest::addColumn<bool>("joinKept");
    QTest::addColumn<bool>("recordKept");
    const QString finished = "An interrupted join into %1 was finished.";
    const QString changed = "An interrupted join into %1 was not finished: the file was replaced or removed "
                            "since.\nThe whole join is kept in %2.";
    QTest::newRow("cut short while writing") << "mixed" << finished << QByteArray("abc") << false << false;
    QTest::newRow("cut short before writing") << "old" << finished << QByteArray("abc") << false << false;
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
    leaveRecord("abcdEFGH.record", file, join, kind == "partial" ? QByteArray("join=") : QByteArray());
    // "mixed" overwrites only the first three bytes, leaving "abcOLDOLDOLD". Recovery must turn
    // that into the join's "abc".
    if (kind == "mixed") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("abc");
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
    // The record is opened before recovery, so its name stays known after recovery removes it. For
    // "locked", the flock belongs to this open file description, so recovery's own open of the
    // record finds the lock taken even within this process.
    QFile record(unfinished("abcdEFGH.record"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    if (kind == "locked")
        QCOMPARE(::flock(record.handle(), LOCK_EX | LOCK_NB), 0);

    const QStringList texts = RecoveryTexts(RecoverInterruptedWrites());
    // Only the "changed" message carries %2, and it is filled with the join path.
    const QString expected = report.contains(u"%2") ? report.arg(file, join) : report.arg(file);
    QCOMPARE(texts, report.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(readAll(file), target);
    // Only these rows keep the original inode under the file's name, so only there must the link
    // show the same bytes.
    if (kind == "mixed" || kind == "old")
        QCOMPARE(readAll(second), target); // the same file
    QCOMPARE(QFile::exists(join), joinKept);
    QCOMPARE(QFile::exists(record.fileName()), recordKept);
}

// The immutable attribute makes writing the file fail with EPERM. The first recovery must keep
// both the record and the join, and a later one must finish once the file is writable again.
void tst_InterruptedWrites::fileThatCannotBeWrittenNow()
{
    if (::geteuid() != 0)
        QSKIP("The immutable attribute needs root.");
    const QString file = path("out"), join = path(".didezo-abcdEFGH.join");
    write(file, "OLDOLD");
    write(join, "new content");
    leaveRecord("abcdEFGH.record", file, join);
    if (run("chattr", {"+i", file}) != 0)
        QSKIP("This file system takes no chattr +i.");
    // Clears the attribute even if a check below fails, so the temporary directory can still be
    // removed.
    auto thaw = qScopeGuard([&] { run("chattr", {"-i", file}); });

    // Not now: the record and the join stay for the next start, which says so.
    const QList<Recovered> first = RecoverInterruptedWrites();
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).kind, Recovered::Kind::Kept);
    QCOMPARE(RecoveryTexts(first),
             QStringList{"An interrupted join into " + file +
                         " could not be finished: " + QString::fromLocal8Bit(strerror(EPERM)) +
                         ".\nThe whole join is kept in " + join + "; the next start tries again."});
    QCOMPARE(readAll(file), QByteArray("OLDOLD"));
    QVERIFY(QFile::exists(unfinished("abcdEFGH.record")));

    QCOMPARE(run("chattr", {"-i", file}), 0);
    // The same record, read again, now leads to the finished write.
    const QList<Recovered> second = RecoverInterruptedWrites();
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.at(0).kind, Recovered::Kind::Finished);
    QCOMPARE(readAll(file), QByteArray("new content"));
    QVERIFY(!QFile::exists(join));
    // Both the record and the join are gone, hidden files included.
    QCOMPARE(QDir(UnfinishedFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Round-trips a record whose target holds a non-UTF-8 byte, a newline and '=', an inode of 48 bits
// and a size of 2^40. Every shorter prefix of the text, from the empty one up, must fail to parse,
// so a record cut short anywhere is never taken as whole.
void tst_InterruptedWrites::recordText()
{
    // Paths of any bytes, identities of 64 bits.
    const PendingWrite pending{"/a/k\xfe\n=x", dev_t(0xfd01), ino_t(0xffffffffffffULL), "/b/.didezo-x.join",
                               dev_t(7),       ino_t(8),      qint64(1) << 40};
    const std::optional<PendingWrite> back = ParseRecord(RecordText(pending));
    QVERIFY(back);
    QCOMPARE(back->target, pending.target);
    QCOMPARE(back->targetInode, pending.targetInode);
    QCOMPARE(back->join, pending.join);
    QCOMPARE(back->size, pending.size);
    const QByteArray text = RecordText(pending);
    for (qsizetype cut = 0; cut < text.size(); ++cut)
        QVERIFY2(!ParseRecord(text.left(cut)), qPrintable(QString::number(cut)));
    QVERIFY(!ParseRecord(QByteArray(text).replace("target=2f", "target=61"))); // a relative path
}

QTEST_GUILESS_MAIN(tst_InterruptedWrites)
#include "tst_interruptedwrites.moc"
