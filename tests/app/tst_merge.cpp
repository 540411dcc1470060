// The join engine against a scripted window: rows, destination, bar and pump are all under the
// test's control, so re-entrant commands can run at exact points of a merge.

#include "Merge.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Stands in for the merge window: each IMergeHost call reads or writes these public fields, and
// ProcessMessages counts pumps, logs the bar position at each, then runs onPump, so a test can
// change rows, destination or position at an exact point of the copy.
class ScriptedHost : public IMergeHost
{
public:
    QStringList rows; // row 1 is rows[0]; empty = the empty list
    QString destination;
    int position = 0;
    int max = 100;
    int pumps = 0;
    QStringList errors;
    QList<int> positionsAtPump;
    int addCalls = 0;
    int browseCalls = 0;
    std::function<void(int)> onPump; // gets the pump's number, from 1

    // One row more than there are sources: three sources give 4, and no sources give 2, for the
    // one empty row.
    int RowCount() override { return rows.isEmpty() ? 2 : int(rows.size()) + 1; }
    // Rows past the end of the list give the empty path.
    QString SourcePath(int row) override { return row - 1 < rows.size() ? rows.at(row - 1) : QString(); }
    QString Destination() override { return destination; }
    int Position() override { return position; }
    void SetPosition(int v) override { position = v; }
    void SetMax(int v) override { max = v; }
    void RefreshBar() override {}
    void ProcessMessages() override
    {
        ++pumps;
        positionsAtPump << position;
        if (onPump)
            onPump(pumps);
    }
    void ShowError(const QString &text) override { errors << text; }
    QString NoSourcesMessage() override { return QStringLiteral("no sources"); }
    QString NoDestinationMessage() override { return QStringLiteral("no destination"); }
    void AddSources() override { ++addCalls; }
    void ChooseDestination() override { ++browseCalls; }
    // Used from onPump to empty the list in the middle of a merge.
    void Clear() { rows.clear(); }
};

// Calls with an int seed, such as pattern(900, 1), resolve to the exact int overload from
// TestFiles.h; only calls passing a char, such as char(i), reach this one.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i % 251);
    return b;
}

// Files in the temporary folder whose names start with a dot: staged outputs left behind.
QStringList leftovers(const QString &dir)
{
    // Hidden is needed because names starting with a dot are hidden files on Unix; the regular
    // expression then keeps only those names.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

} // namespace

class tst_Merge : public QObject
{
    Q_OBJECT

private:
    // A fresh folder per test function, made in init; replacing the pointer deletes the previous
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void joinsInListOrder_data();
    void joinsInListOrder();
    void checksComeFirst();
    void missingSourceInPassOneLeavesDestination();
    void unreadableSourceInPassTwoKeepsBarOnItsRow();
    void destinationFolderMissing();
    void pumpCadence_data();
    void pumpCadence();
    void stopDuringFirstOfTwoAbandonsJoin();
    void stopDuringLastSourceStillWrites();
    void clearDuringPumpAbandonsJoin();
    void browseDuringPumpWritesNewDestination();
    void rowsAddedDuringPumpAreJoined();
    void sourceThatChangedSizeIsCopiedAsRead_data();
    void sourceThatChangedSizeIsCopiedAsRead();
    void secondMergeInsidePump();
    void destinationIsSymlink();
    void existingDestinationKeepsPermissions();
    void fullDiskLeavesDestination();
    void sourcesOfTwoGigabytesAndMore();
};

void tst_Merge::joinsInListOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("sources");
    QTest::addColumn<QList<int>>("order"); // indexes into sources, as listed
    QTest::addColumn<QByteArray>("oldDestination");

    const QByteArray a = "abc", e = "", c = "12345";
    // A null oldDestination means no destination file beforehand, while an empty source is a real
    // file of 0 bytes.
    QTest::newRow("3, 0 and 5 bytes") << QList<QByteArray>{a, e, c} << QList<int>{0, 1, 2} << QByteArray();
    QTest::newRow("all empty") << QList<QByteArray>{e, e} << QList<int>{0, 1} << QByteArray("old content");
    // The same file may be listed twice: order {0, 1, 0} expects abc, 12345, abc.
    QTest::newRow("same file twice") << QList<QByteArray>{a, c} << QList<int>{0, 1, 0} << QByteArray();
    QTest::newRow("longer destination replaced")
        << QList<QByteArray>{a} << QList<int>{0} << QByteArray(10000, 'x');
    // NUL, CR, LF, Ctrl-Z and 0xFF bytes must pass unchanged, so the copy applies no text
    // translation.
    QTest::newRow("binary bytes") << QList<QByteArray>{QByteArray("\0\r\n\x1a\xff", 5), pattern(70000, 3)}
                                  << QList<int>{1, 0} << QByteArray("short");
}

void tst_Merge::joinsInListOrder()
{
    QFETCH(QList<QByteArray>, sources);
    QFETCH(QList<int>, order);
    QFETCH(QByteArray, oldDestination);

    ScriptedHost host;
    for (int i = 0; i < sources.size(); ++i)
        write(path(QString("src%1").arg(i)), sources[i]);
    QByteArray expected;
    for (int i : order) {
        host.rows << path(QString("src%1").arg(i));
        expected += sources[i];
    }
    host.destination = path("out.bin");
    // isNull rather than isEmpty: only rows built with QByteArray() leave the destination absent.
    if (!oldDestination.isNull())
        write(host.destination, oldDestination);

    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), expected);
    QVERIFY(host.errors.isEmpty());
    // After a successful merge the bar is back at 0 and its maximum is the row count: three listed
    // sources give 4.
    QCOMPARE(host.position, 0);
    QCOMPARE(host.max, int(order.size()) + 1);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void tst_Merge::checksComeFirst()
{
    ScriptedHost host;
    host.destination = path("out.bin");
    host.position = 42;
    // With no rows the merge fails before anything else, shows the message, calls the add-sources
    // command once and moves the bar from 42 to 0.
    QCOMPARE(MergeFiles(host), MergeOutcome::MissingSources);
    QCOMPARE(host.errors, QStringList{"no sources"});
    QCOMPARE(host.addCalls, 1);
    QCOMPARE(host.position, 0);

    write(path("a"), "a");
    host.rows << path("a");
    host.destination.clear();
    host.errors.clear();
    // With a source but no destination, the browse command is offered instead and addCalls stays
    // at 1.
    QCOMPARE(MergeFiles(host), MergeOutcome::MissingDestination);
    QCOMPARE(host.errors, QStringList{"no destination"});
    QCOMPARE(host.browseCalls, 1);
    QCOMPARE(host.addCalls, 1);
}

void tst_Merge::missingSourceInPassOneLeavesDestination()
{
    ScriptedHost host;
    write(path("a"), "aaa");
    write(path("out.bin"), "keep me");
    host.rows << path("a") << path("gone");
    host.destination = path("out.bin");

    // The missing second source is found before any writing, so the old destination keeps its
    // content.
    QCOMPARE(MergeFiles(host), MergeOutcome::OpenFailed);
    QCOMPARE(host.errors, QStringList{"Cannot open file: " + path("gone") + "."});
    QCOMPARE(readAll(host.destination), QByteArray("keep me"));
    QCOMPARE(host.position, 0);
}

void tst_Merge::unreadableSourceInPassTwoKeepsBarOnItsRow()
{
    ScriptedHost host;
    write(path("a"), pattern(900, 1));
    write(path("b"), pattern(900, 2));
    host.rows << path("a") << path("b");
    host.destination = path("out.bin");
    // The second source vanishes while the first is being copied.
    host.onPump = [&](int n) {
        // Two sources of 900 give an interval of 200 and four pumps in the first, so pump 1 falls
        // inside the copy of a, after the first pass found both sources.
        if (n == 1)
            QFile::remove(path("b"));
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::OpenFailed);
    QCOMPARE(host.errors, QStringList{"Cannot open file: " + path("b") + "."});
    // The bar stays on row 2, the source that failed; no destination is created and no staged file
    // is left.
    QCOMPARE(host.position, 2);
    QVERIFY(!QFile::exists(host.destination));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void tst_Merge::destinationFolderMissing()
{
    ScriptedHost host;
    write(path("a"), "aaa");
    host.rows << path("a");
    host.destination = path("no/such/folder/out.bin");
    host.position = 7;
    // A destination folder that does not exist is a write failure, reported with the path, and the
    // bar goes from 7 back to 0.
    QCOMPARE(MergeFiles(host), MergeOutcome::WriteFailed);
    QCOMPARE(host.errors, QStringList{"Cannot write file: " + host.destination + "."});
    QCOMPARE(host.position, 0);
}

// The counts follow an interval of the total size divided by 9, rounded down, each source pumping
// its size divided by that interval: 900 gives interval 100 and 9 pumps, 80 gives interval 8 and
// 10, ten sources of 10 give interval 11 which none reaches, and a total under 9 gives interval 0
// and no pumps.
void tst_Merge::pumpCadence_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("pumps");

    QTest::newRow("total under 9") << QList<int>{3, 5} << 0;
    QTest::newRow("one source of 900") << QList<int>{900} << 9;
    QTest::newRow("one source of 81") << QList<int>{81} << 9;
    QTest::newRow("one source of 80") << QList<int>{80} << 10; // interval 8
    QTest::newRow("many below the interval") << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10} << 0;
    QTest::newRow("per source, not cumulative") << QList<int>{150, 150, 150} << 9; // interval 50
    QTest::newRow("remainder per source") << QList<int>{100, 80} << 9;             // 100/20 + 80/20
}

void tst_Merge::pumpCadence()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, pumps);
    ScriptedHost host;
    QByteArray expected;
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray data = pattern(sizes[i], char(i));
        write(path(QString("p%1").arg(i)), data);
        host.rows << path(QString("p%1").arg(i));
        expected += data;
    }
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QCOMPARE(host.pumps, pumps);
    QCOMPARE(readAll(host.destination), expected);
    // The bar shows the row being copied at every pump.
    for (int p : host.positionsAtPump)
        QVERIFY(p >= 1 && p <= sizes.size());
}

void tst_Merge::stopDuringFirstOfTwoAbandonsJoin()
{
    ScriptedHost host;
    write(path("a"), pattern(900, 1));
    write(path("b"), pattern(900, 2));
    write(path("out.bin"), "previous");
    host.rows << path("a") << path("b");
    host.destination = path("out.bin");
    // Pump 2 comes inside a; setting the bar to 0 is the stop command, and the merge ends before b
    // is opened, leaving the destination as it was.
    host.onPump = [&](int n) {
        if (n == 2) {
            host.position = 0;        // Stop
            QFile::remove(path("b")); // proves the second source is never opened
        }
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Stopped);
    QVERIFY(host.errors.isEmpty());
    QCOMPARE(readAll(host.destination), QByteArray("previous"));
    QCOMPARE(host.position, 0);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void tst_Merge::stopDuringLastSourceStillWrites()
{
    ScriptedHost host;
    write(path("a"), pattern(100, 1));
    write(path("b"), pattern(800, 2));
    host.rows << path("a") << path("b");
    host.destination = path("out.bin");
    // a of 100 and b of 800 give interval 100: one pump in a at row 1, then eight in b at row 2.
    // The stop at b's first pump comes while the last source is copied, and the join is still
    // written whole.
    host.onPump = [&](int) {
        if (host.position == 2)
            host.position = 0;
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), pattern(100, 1) + pattern(800, 2));
}

void tst_Merge::clearDuringPumpAbandonsJoin()
{
    ScriptedHost host;
    for (int i = 0; i < 3; ++i) {
        write(path(QString("c%1").arg(i)), pattern(300, char(i)));
        host.rows << path(QString("c%1").arg(i));
    }
    host.destination = path("out.bin");
    // 300-byte sources give interval 100 and three pumps each, so pump 4 is the first in c1;
    // emptying the list there ends the merge as stopped, with no destination made.
    host.onPump = [&](int n) {
        if (n == 4)
            host.Clear();
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Stopped);
    QVERIFY(!QFile::exists(host.destination));
    QCOMPARE(host.position, 0);
}

void tst_Merge::browseDuringPumpWritesNewDestination()
{
    QTemporaryDir other;
    ScriptedHost host;
    write(path("a"), pattern(500, 1));
    write(path("b"), pattern(400, 2));
    host.rows << path("a") << path("b");
    host.destination = path("first.bin");
    // The destination changes at pump 1, during the copy of a: the join lands at the new path,
    // first.bin is never made, and neither folder keeps a staged file.
    host.onPump = [&](int n) {
        if (n == 1)
            host.destination = other.filePath("second.bin"); // another folder
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QVERIFY(!QFile::exists(path("first.bin")));
    QCOMPARE(readAll(other.filePath("second.bin")), pattern(500, 1) + pattern(400, 2));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
    QVERIFY(leftovers(other.path()).isEmpty());
}

void tst_Merge::rowsAddedDuringPumpAreJoined()
{
    ScriptedHost host;
    write(path("a"), pattern(900, 1));
    write(path("late"), pattern(2000, 9));
    host.rows << path("a");
    host.destination = path("out.bin");
    // A row added at pump 1 is copied too, after a, so the join grows by the late 2000 bytes.
    host.onPump = [&](int n) {
        if (n == 1)
            host.rows << path("late");
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), pattern(900, 1) + pattern(2000, 9));
}

void tst_Merge::sourceThatChangedSizeIsCopiedAsRead_data()
{
    QTest::addColumn<int>("newSize");
    QTest::newRow("truncated") << 10;
    QTest::newRow("emptied") << 0;
    QTest::newRow("grown") << 5000;
}

void tst_Merge::sourceThatChangedSizeIsCopiedAsRead()
{
    QFETCH(int, newSize);
    ScriptedHost host;
    write(path("a"), pattern(900, 1));
    write(path("b"), pattern(900, 2));
    host.rows << path("a") << path("b");
    host.destination = path("out.bin");
    // b is rewritten while a is copied, after the first pass saw it at 900 bytes; the join holds b
    // as it reads at its turn, whether truncated, emptied or grown.
    host.onPump = [&](int n) {
        if (n == 1)
            write(path("b"), pattern(newSize, 5));
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), pattern(900, 1) + pattern(newSize, 5));
}

void tst_Merge::secondMergeInsidePump()
{
    ScriptedHost host;
    write(path("a"), pattern(900, 1));
    write(path("b"), pattern(900, 2));
    host.rows << path("a") << path("b");
    host.destination = path("out.bin");
    int inner = -1;
    // onPump is cleared first so the inner merge does not start yet another; the inner merge
    // writes the full join of a and b.
    host.onPump = [&](int n) {
        if (n == 1) {
            host.onPump = nullptr;
            inner = int(MergeFiles(host));
        }
    };
    // The inner merge ends with the bar at 0, which stops the outer one.
    QCOMPARE(MergeFiles(host), MergeOutcome::Stopped);
    QCOMPARE(inner, int(MergeOutcome::Written));
    QCOMPARE(readAll(host.destination), pattern(900, 1) + pattern(900, 2));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void tst_Merge::destinationIsSymlink()
{
    ScriptedHost host;
    write(path("a"), "joined");
    write(path("real.bin"), "old");
    QVERIFY(QFile::link(path("real.bin"), path("link.bin")));
    host.rows << path("a");
    host.destination = path("link.bin");
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    // The link itself stays a link, and the file it points to receives the join.
    QVERIFY(QFileInfo(path("link.bin")).isSymLink());
    QCOMPARE(readAll(path("real.bin")), QByteArray("joined"));
}

void tst_Merge::existingDestinationKeepsPermissions()
{
    ScriptedHost host;
    write(path("a"), "abc");
    write(path("out.bin"), "old");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path("out.bin"), perms));
    host.rows << path("a");
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    // The User flags report the current user's access and are masked off, so only the owner, group
    // and other bits are compared with those set before.
    QCOMPARE(QFile::permissions(path("out.bin")) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             perms);
}

void tst_Merge::fullDiskLeavesDestination()
{
    QTemporaryDir mountPoint;
    const QByteArray target = QFile::encodeName(mountPoint.path());
    // A 256 KiB tmpfs gives a disk that can really fill; the scope guard unmounts it however the
    // test function ends.
    if (::mount("didezo-test", target.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("Cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN); full-disk case not run.");
    auto unmount = qScopeGuard([&] { ::umount(target.constData()); });

    const QString dest = mountPoint.filePath("out.bin");
    write(dest, "previous");
    // 200 KiB fits the pre-check at the start...
    write(path("a"), pattern(100 * 1024, 1));
    write(path("b"), pattern(100 * 1024, 2));
    ScriptedHost host;
    host.rows << path("a") << path("b");
    host.destination = dest;
    // ...but the disk fills up during the copy.
    host.onPump = [&](int n) {
        // 100 KiB of filler at pump 1 leaves too little room for the rest of the 200 KiB join.
        if (n == 1)
            write(mountPoint.filePath("filler"), QByteArray(100 * 1024, 'f'));
    };
    QCOMPARE(MergeFiles(host), MergeOutcome::WriteFailed);
    QCOMPARE(host.errors, QStringList{"Cannot write file: " + dest + "."});
    // The failure leaves the old destination, resets the bar and removes the staged file from the
    // small disk.
    QCOMPARE(readAll(dest), QByteArray("previous"));
    QCOMPARE(host.position, 0);
    QVERIFY(leftovers(mountPoint.path()).isEmpty());

    // Too little room from the start is reported before any copying.
    host.errors.clear();
    host.pumps = 0;
    host.onPump = nullptr;
    write(path("big"), pattern(300 * 1024, 3));
    host.rows = QStringList{path("big")};
    QCOMPARE(MergeFiles(host), MergeOutcome::WriteFailed);
    // 300 KiB cannot fit in 256 KiB, so the merge fails before its first pump.
    QCOMPARE(host.pumps, 0);
    QCOMPARE(readAll(dest), QByteArray("previous"));
}

void tst_Merge::sourcesOfTwoGigabytesAndMore()
{
    // A sparse source costs no disk to make; its join is checked at both ends and in size.
    const qint64 big = (qint64(2) << 30) + 3;
    {
        QFile f(path("sparse"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(big));
        QVERIFY(f.seek(big - 3));
        QCOMPARE(f.write("END"), 3);
    }
    write(path("small"), "tail");
    ScriptedHost host;
    host.rows << path("small") << path("sparse") << path("small");
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host), MergeOutcome::Written);
    // The rows total big + 8 bytes, so the interval is (big + 8) / 9; the 4-byte sources stay
    // below it, leaving every pump to the sparse source.
    QCOMPARE(host.pumps, int(big / ((big + 8) / 9)));
    QFile out(host.destination);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.size(), big + 8);
    // First 6 bytes: tail, then the sparse source's zeros; last 7: the END written at the sparse
    // end, then tail again.
    QCOMPARE(out.read(6), QByteArray("tail\0\0", 6));
    QVERIFY(out.seek(big + 8 - 7));
    QCOMPARE(out.read(7), QByteArray("ENDtail"));
    out.close();
    // Removed at once so the two files of over 2 GiB do not stay until the temporary folder goes.
    QFile::remove(host.destination);
    QFile::remove(path("sparse"));
}

// QTEST_GUILESS_MAIN suffices: no widgets are used, since ScriptedHost stands in for the window.
QTEST_GUILESS_MAIN(tst_Merge)
#include "tst_merge.moc"
