// The parts of a join removed after it: a real join of a small set, with the set tampered with at
// the point where the join is complete and flushed but not yet in place, then the removal.

#include "EnvironmentSkip.h"
#include "Merge.h"
#include "PartRemoval.h"
#include "RemoveFiles.h"
#include "TestFiles.h"
#include "TestMount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FixedHost : public IMergeHost
{
public:
    QStringList rows;
    QString destination;
    std::stop_source stop;

    SourceList Sources() override { return {rows, 1}; }
    quint64 SourcesRevision() override { return 1; }
    QString Destination() override { return destination; }
    std::stop_token StopToken() override { return stop.get_token(); }
    std::optional<QString> BeginPutInPlace() override
    {
        return stop.stop_requested() ? std::nullopt : std::optional(destination);
    }
    void Progress(const MergeProgress &) override {}
};

enum Tamper {
    Nothing,
    Rewrite,            // the second part written again, same size, same file
    Replace,            // another file of the same content renamed over the second part
    Link,               // the second part moved away, a link to it in its place
    Shrink,             // the second part cut short while it is copied
    IntoFirstPart,      // the join goes into the first part
    Stop,               // stopped once flushed
    WrongWhole,         // a whole line of another checksum file does not match
    WrongWholeKept,     // the same, the join kept for the user
    NotDurable,         // the disk reported an error making the join last
    UnreadableChecksum, // a checksum file beside the parts holds nothing readable
};

const QList<QByteArray> kParts = {pattern(3000, 1), pattern(5000, 2), pattern(700, 3)};

QString kept(const PartRemoval &removal)
{
    QStringList lines;
    for (const KeptPart &part : removal.kept)
        lines << QFileInfo(part.path).fileName() + u' ' + QString::number(int(part.reason));
    return lines.join(u',');
}

} // namespace

class tst_PartRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesOnlyWhatWasJoinedUnchanged_data();
    void removesOnlyWhatWasJoinedUnchanged();
    void identityIsCheckedAtTheName();
    void partsThatCannotGoKeepTheOthers();
};

void tst_PartRemoval::removesOnlyWhatWasJoinedUnchanged_data()
{
    QTest::addColumn<int>("tamper");
    QTest::addColumn<int>("blocked");  // PartRemoval::Blocked
    QTest::addColumn<QString>("kept"); // "name reason", by KeptPart::Reason
    QTest::addColumn<bool>("removed"); // every part and the checksum file gone

    using B = PartRemoval::Blocked;
    using R = KeptPart::Reason;
    const auto reason = [](const char *name, R r) -> QString {
        return QString::fromLatin1(name) + u' ' + QString::number(int(r));
    };
    QTest::newRow("unchanged") << int(Nothing) << int(B::No) << "" << true;
    QTest::newRow("rewritten in place")
        << int(Rewrite) << int(B::No) << reason("f.bin.002", R::Changed) << false;
    QTest::newRow("replaced, same content")
        << int(Replace) << int(B::No) << reason("f.bin.002", R::Replaced) << false;
    QTest::newRow("a link in its place") << int(Link) << int(B::No) << reason("f.bin.002", R::Link) << false;
    QTest::newRow("cut short") << int(Shrink) << int(B::No) << reason("f.bin.002", R::NotWhole) << false;
    QTest::newRow("join into a part")
        << int(IntoFirstPart) << int(B::No) << reason("f.bin.001", R::IsJoin) << false;
    QTest::newRow("stopped") << int(Stop) << int(B::NotJoined) << "" << false;
    QTest::newRow("join does not match") << int(WrongWhole) << int(B::NotJoined) << "" << false;
    QTest::newRow("mismatch kept") << int(WrongWholeKept) << int(B::Unverified) << "" << false;
    QTest::newRow("not durable") << int(NotDurable) << int(B::NotDurable) << "" << false;
    QTest::newRow("unreadable checksum")
        << int(UnreadableChecksum) << int(B::UnreadableChecksum) << "" << false;
}

void tst_PartRemoval::removesOnlyWhatWasJoinedUnchanged()
{
    QFETCH(int, tamper);
    QFETCH(int, blocked);
    QFETCH(QString, kept);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList rows;
    for (int i = 0; i < 3; ++i) {
        rows << dir.filePath(QStringLiteral("f.bin.00%1").arg(i + 1));
        write(rows.last(), kParts[i]);
    }
    // Old times, so that any write during the join gives another one.
    for (const QString &row : rows) {
        const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(row).constData(), old, 0), 0);
    }
    const QByteArray whole = kParts[0] + kParts[1] + kParts[2];
    QByteArray sums;
    // (A join into a part is not what the part's own line describes: no checksum file there.)
    if (tamper != Shrink && tamper != IntoFirstPart) {
        for (int i = 0; i < 3; ++i)
            sums += sha256(kParts[i]).toLatin1() + "  f.bin.00" + QByteArray::number(i + 1) + '\n';
        sums += "# whole: " + sha256(whole).toLatin1() + "  f.bin\n";
        write(dir.filePath("f.bin.sha256"), sums);
    }
    // A line of the whole from another file, which the parts' own lines do not stand for.
    if (tamper == WrongWhole || tamper == WrongWholeKept)
        write(dir.filePath("SHA256SUMS"), sha256("other").toLatin1() + "  f.bin\n");
    if (tamper == UnreadableChecksum)
        write(dir.filePath("f.bin.md5"), "nothing in its layout\n");

    FixedHost host;
    host.rows = rows;
    host.destination = dir.filePath(tamper == IntoFirstPart ? "f.bin.001" : "f.bin");
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    options.keepMismatchedJoin = tamper == WrongWholeKept;
    const QString second = rows.at(1);
    options.flushed = [&] {
        if (tamper == Rewrite)
            write(second, pattern(5000, 9));
        if (tamper == Replace) {
            write(second + ".new", kParts[1]);
            QCOMPARE(::rename(QFile::encodeName(second + ".new").constData(),
                              QFile::encodeName(second).constData()),
                     0);
        }
        if (tamper == Link) {
            QVERIFY(QFile::rename(second, second + ".moved"));
            QVERIFY(QFile::link(second + ".moved", second));
        }
        if (tamper == Stop)
            host.stop.request_stop();
    };
    int copies = 0;
    if (tamper == Shrink)
        options.copy = [&](int in, qint64 from, int out, qint64 to, qint64 count) {
            if (++copies == 2)
                ::truncate(QFile::encodeName(second).constData(), 100);
            return platform::CopyRange(in, from, out, to, count);
        };

    MergeResult result = MergeFiles(host, options);
    if (tamper == NotDurable)
        result.notDurableError = EIO;
    const PartRemoval removal = RemoveJoinedParts(result);
    QCOMPARE(int(removal.blocked), blocked);
    QCOMPARE(::kept(removal), kept);
    QCOMPARE(removal.complete(), removed);
    for (const QString &row : rows)
        QCOMPARE(QFileInfo::exists(row), !removed);
    if (tamper != Shrink && tamper != IntoFirstPart)
        QCOMPARE(QFileInfo::exists(dir.filePath("f.bin.sha256")), !removed);
    if (removed) {
        QCOMPARE(readAll(host.destination), whole);
        QCOMPARE(PartRemovalLines(removal), QStringList{"Removed 3 parts and f.bin.sha256."});
    }
}

// A checksum file that concerns another file too stays; the parts go. A part given twice, under
// two spellings of its name, goes once. And the check looks at the name itself, not through a link.
void tst_PartRemoval::identityIsCheckedAtTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList rows = {dir.filePath("p.001"), dir.filePath("p.002")};
    write(rows[0], "abc");
    write(rows[1], "def");
    write(dir.filePath("p.sfv"), "p.001 352441c2\np.002 0cc4e161\nother.bin 00000000\n");
    FixedHost host;
    host.rows = {rows[0], rows[1], dir.path() + "/./p.002"};
    host.destination = dir.filePath("p");
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    const MergeResult result = MergeFiles(host, options);
    QCOMPARE(int(result.outcome), int(MergeOutcome::Written));
    QCOMPARE(result.verification.sources, 3);
    const PartRemoval removal = RemoveJoinedParts(result);
    QVERIFY(removal.complete());
    QCOMPARE(removal.removed, rows);
    QVERIFY(removal.gone.isEmpty());
    QVERIFY(removal.removedChecksums.isEmpty());
    QVERIFY(QFileInfo::exists(dir.filePath("p.sfv")));
    QCOMPARE(readAll(host.destination), QByteArray("abcdefdef"));

    // A link at a joined name, to the very file joined: the name is not that file.
    write(dir.filePath("q"), "xyz");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("q")).constData(), &st), 0);
    QVERIFY(QFile::link(dir.filePath("q"), dir.filePath("q.link")));
    const auto outcome = platform::CheckSameFile(dir.filePath("q.link"), platform::StampOf(st));
    QCOMPARE(int(outcome.status), int(platform::RemoveStatus::Link));
    QCOMPARE(int(platform::CheckSameFile(dir.filePath("q"), platform::StampOf(st)).status),
             int(platform::RemoveStatus::Removed));
    QVERIFY(QFileInfo::exists(dir.filePath("q")));
}

// Parts in two folders, one of which takes no removal (read-only): none is removed, rather than
// the set being left in part.
void tst_PartRemoval::partsThatCannotGoKeepTheOthers()
{
    DIDEZO_REQUIRE_ROOT("a read-only mount needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("ro"));
    TestMount mount;
    if (!mount.mount(dir.filePath("ro"), "tmpfs", "size=64k"))
        DIDEZO_SKIP_HERE("no tmpfs can be mounted here");
    FixedHost host;
    host.rows = {dir.filePath("p.001"), dir.filePath("ro/p.002")};
    write(host.rows[0], "ab");
    write(host.rows[1], "cd");
    QCOMPARE(::mount("none", QFile::encodeName(dir.filePath("ro")).constData(), nullptr,
                     MS_REMOUNT | MS_RDONLY, nullptr),
             0);
    host.destination = dir.filePath("p");
    const MergeResult result = MergeFiles(host);
    QCOMPARE(int(result.outcome), int(MergeOutcome::Written));
    const PartRemoval removal = RemoveJoinedParts(result);
    QCOMPARE(::kept(removal), QStringLiteral("p.002 %1").arg(int(KeptPart::Reason::CannotRemove)));
    QCOMPARE(removal.kept.first().error, EROFS);
    QVERIFY(removal.removed.isEmpty());
    QVERIFY(QFileInfo::exists(host.rows[0]));
    QCOMPARE(PartRemovalLines(removal).last(), QStringLiteral("No part was removed."));
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_PartRemoval)
#include "tst_partremoval.moc"
