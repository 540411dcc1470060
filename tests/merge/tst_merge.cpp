// The join engine against a scripted host, on the test's own thread: the sources, the
// destination and the stop request are under the test's control, and a hook that runs with
// every progress report lets edits, stops and Browse happen at exact points of a join.

#include "EnvironmentSkip.h"
#include "Merge.h"
#include "ProgressText.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Implements IMergeHost entirely from public fields, so a test sets up a join by assigning to them
// and a hook running inside a report can change what the join's next call to the host returns. The
// join reads the list, the destination and the stop token only through the overrides below.
class ScriptedHost : public IMergeHost
{
public:
    // Assigning here directly leaves revision untouched, which is fine before a join starts; edits
    // made while a join runs go through setRows so that the revision moves.
    QStringList rows; // in join order
    // Counts the edits made through setRows; it is returned together with the list, so a later
    // SourcesRevision that differs tells the caller the list changed in between.
    quint64 revision = 0;
    // Read afresh at every call to Destination and BeginPutInPlace, so a change made in a hook (as
    // browseDuringTheJoin does) is seen by the next call.
    QString destination;
    // Every token handed out by StopToken comes from this one source, so a request_stop here
    // reaches each of them.
    std::stop_source stop;
    // Every report in the order it arrived; copied() and the tests filter it by phase.
    QList<MergeProgress> progress;
    // Runs with every report, after it was recorded.
    std::function<void(const MergeProgress &)> onProgress;
    // Set only when BeginPutInPlace returned a destination, that is when no stop had been
    // requested by then; the stop tests require that it stays false.
    bool putInPlaceBegun = false;

    // Edits go through here, as the window's list counts its changes.
    void setRows(const QStringList &r)
    {
        // The list is replaced first and the revision raised after it, so a caller that reads both
        // afterwards sees the new list with the new revision.
        rows = r;
        ++revision;
    }

    // The list and its revision are returned together, so the caller's snapshot and the revision
    // it compares against always belong to each other.
    SourceList Sources() override { return {rows, revision}; }
    quint64 SourcesRevision() override { return revision; }
    QString Destination() override { return destination; }
    std::stop_token StopToken() override { return stop.get_token(); }
    // Whether a stop was requested is decided here: a request that came before this call gives
    // nullopt and the join puts nothing in place, while one that comes after cannot undo the
    // destination already returned.
    std::optional<QString> BeginPutInPlace() override
    {
        if (stop.stop_requested())
            return std::nullopt;
        putInPlaceBegun = true;
        return destination;
    }
    void Progress(const MergeProgress &p) override
    {
        // Recorded before the hook runs, so a hook that reads progress sees the report it was
        // called for as the last entry.
        progress << p;
        if (onProgress)
            onProgress(p);
    }
    // The bytes joined at the reports made while copying.
    QList<qint64> copied() const
    {
        // With pieces(100) and one 900-byte source this gives 0, 100, ..., 900: the report made as
        // the copy starts, then one after each piece.
        QList<qint64> done;
        for (const MergeProgress &p : progress)
            if (p.phase == MergeProgress::Phase::Copying)
                done << p.done;
        return done;
    }
};

// Copies at most piece bytes a call, so that the reports come every piece bytes.
MergeOptions pieces(qint64 piece)
{
    MergeOptions options;
    // The piece size is captured by value, so the options outlive the caller's argument. A request
    // of 250 bytes under pieces(100) copies at most 100, and the join must call again for the
    // rest, which is what makes one report per piece.
    options.copy = [piece](int in, qint64 from, int out, qint64 to, qint64 count) {
        return platform::CopyRange(in, from, out, to, std::min(count, piece));
    };
    return options;
}

QString errorOf(const MergeResult &result)
{
    // Builds the first line of the error from its code and path, for example "Cannot open file:
    // <path>."
    return EnglishMergeError(result.error, result.errorPath);
}

// The second line of the error: why.
QString reasonOf(const MergeResult &result)
{
    return ReasonText(result.reason);
}

} // namespace

class tst_Merge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Each name resolves inside the current test's fresh folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Sources s0, s1, ... of the given contents, listed in order.
    QStringList sources(const QList<QByteArray> &contents)
    {
        // Files named s0, s1, ... in the temporary folder, with their full paths returned in the
        // order of contents.
        return writeFiles(m_dir->path(), QStringLiteral("s%1"), contents);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, and the replaced
    // QTemporaryDir deletes the previous folder, so no test sees another test's files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void joinsInListOrder_data();
    void joinsInListOrder();
    void checksComeFirst();
    void missingSourceInPassOneLeavesDestination();
    void sourceGoneInPassTwo();
    void destinationFolderMissing();
    void progressFollowsTheBytes();
    void stopEndsTheJoinAtTheNextPiece_data();
    void stopEndsTheJoinAtTheNextPiece();
    void stopOnceThePutInPlaceBegan();
    void editsDuringTheJoin_data();
    void editsDuringTheJoin();
    void totalFollowsEdits();
    void browseDuringTheJoin_data();
    void browseDuringTheJoin();
    void sourceThatChangedSizeIsCopiedAsRead_data();
    void sourceThatChangedSizeIsCopiedAsRead();
    void sourceStillBeingWrittenEnds();
    void destinationIsSymlink();
    void existingDestinationKeepsPermissions();
    void fullDiskLeavesDestination();
    void sourceThatReportsNoSize();
    void totalBeyondSixtyFourBits();
    void fileSizeLimit();
    void sourcesOfTwoGigabytesAndMore();
    void progressTexts_data();
    void progressTexts();
    void checksumFiles_data();
    void checksumFiles();
    void stopWhileHashing();
    void exceptionKeepsItsMessage_data();
    void exceptionKeepsItsMessage();
    void missingPartIsNamed_data();
    void missingPartIsNamed();
    void newDestinationOnly_data();
    void newDestinationOnly();
};

void tst_Merge::joinsInListOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QList<int>>("order"); // indexes into contents, as listed
    QTest::addColumn<QByteArray>("oldDestination");

    // e is empty but not null, so a source of 0 bytes is joined like any other.
    const QByteArray a = "abc", e = "", c = "12345";
    QTest::newRow("3, 0 and 5 bytes") << QList<QByteArray>{a, e, c} << QList<int>{0, 1, 2} << QByteArray();
    QTest::newRow("all empty") << QList<QByteArray>{e, e} << QList<int>{0, 1} << QByteArray("old content");
    // Index 0 appears twice, so the expected join is "abc12345abc", 11 bytes.
    QTest::newRow("same file twice") << QList<QByteArray>{a, c} << QList<int>{0, 1, 0} << QByteArray();
    QTest::newRow("longer destination replaced")
        << QList<QByteArray>{a} << QList<int>{0} << QByteArray(10000, 'x');
    // The first array is given its length of 5 explicitly because it begins with a NUL byte, which
    // would otherwise end it at once.
    QTest::newRow("binary bytes") << QList<QByteArray>{QByteArray("\0\r\n\x1a\xff", 5), pattern(70000, 3)}
                                  << QList<int>{1, 0} << QByteArray("short");
    // Small sources are gathered and written a megabyte at a time, between large ones copied
    // as they come: every byte must land at its own place.
    QList<QByteArray> mixed;
    QList<int> order;
    // Every third source (i = 0, 3, ..., 39, fourteen of them) is about 60 KB and the rest about
    // 700 bytes; the large source at index 40 is put into the order after 17 and after 31.
    for (int i = 0; i < 40; ++i) {
        mixed << pattern(i % 3 == 0 ? 60000 + i : 700 + i, i);
        order << i;
        if (i == 17 || i == 31)
            order << 40;
    }
    // 3 << 20 is 3 MiB.
    mixed << pattern(3 << 20, 99); // a large one, twice
    // Sizes on either side of 65536 bytes and a single byte; all three are used in order 41, 42,
    // 43, and 43 is used again after 40.
    mixed << pattern(65536, 98) << pattern(65537, 97) << QByteArray("z");
    order << 41 << 42 << 43 << 40 << 43;
    // The old destination of 5000 bytes is larger than many of the sources, so any byte of it left
    // over would show in the comparison.
    QTest::newRow("many small around large") << mixed << order << QByteArray(5000, 'o');
}

void tst_Merge::joinsInListOrder()
{
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QList<int>, order);
    QFETCH(QByteArray, oldDestination);

    const QStringList files = sources(contents);
    ScriptedHost host;
    QByteArray expected;
    // The list and the expected bytes are built in the same loop, so a source listed twice is also
    // expected twice.
    for (int i : order) {
        host.rows << files[i];
        expected += contents[i];
    }
    host.destination = path("out.bin");
    // Rows with a null QByteArray create no old destination, while "all empty" writes one that the
    // join of 0 bytes must replace.
    if (!oldDestination.isNull())
        write(host.destination, oldDestination);

    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    // For the first row this is 3 + 0 + 5 = 8 bytes.
    QCOMPARE(result.bytes, expected.size());
    QCOMPARE(result.destination, host.destination);
    QCOMPARE(readAll(host.destination), expected);
    // Nothing the join staged may remain in the folder after a successful join.
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

void tst_Merge::checksComeFirst()
{
    // Neither check needs a file: an empty list is refused first, then a list with no destination.
    ScriptedHost host;
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host).outcome, MergeOutcome::MissingSources);

    host.rows = sources({"a"});
    host.destination.clear();
    QCOMPARE(MergeFiles(host).outcome, MergeOutcome::MissingDestination);
    // Both refusals come before any report, not even Measuring.
    QVERIFY(host.progress.isEmpty());
}

void tst_Merge::missingSourceInPassOneLeavesDestination()
{
    ScriptedHost host;
    // The second row names a file that was never created, so the first pass, which opens every
    // source, fails before any byte is copied.
    host.rows = sources({"aaa"}) << path("gone");
    host.destination = path("out.bin");
    write(host.destination, "keep me");

    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::OpenFailed);
    QCOMPARE(errorOf(result), "Cannot open file: " + path("gone") + ".");
    QCOMPARE(reasonOf(result), "The file does not exist.");
    QCOMPARE(readAll(host.destination), QByteArray("keep me"));
    QVERIFY(host.copied().isEmpty());
}

// Pass one finds both sources; the second disappears only once copying has begun, so the join must
// fail when it reaches it.
void tst_Merge::sourceGoneInPassTwo()
{
    ScriptedHost host;
    host.rows = sources({pattern(900, 1), pattern(900, 2)});
    host.destination = path("out.bin");
    // The second source vanishes while the first is being copied.
    host.onProgress = [&](const MergeProgress &p) {
        // A done value of 100 is reached once, after the first piece of the first source.
        if (p.done == 100)
            QFile::remove(host.rows[1]);
    };
    const MergeResult result = MergeFiles(host, pieces(100));
    QCOMPARE(result.outcome, MergeOutcome::OpenFailed);
    QCOMPARE(errorOf(result), "Cannot open file: " + host.rows[1] + ".");
    // No destination existed before the join, and a failed join creates none.
    QVERIFY(!QFile::exists(host.destination));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

void tst_Merge::destinationFolderMissing()
{
    ScriptedHost host;
    host.rows = sources({"aaa"});
    // Two levels of the folder are missing, and the reason says which part of the destination is
    // at fault.
    host.destination = path("no/such/folder/out.bin");
    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(errorOf(result), "Cannot write file: " + host.destination + ".");
    QCOMPARE(reasonOf(result), "The folder does not exist.");

    // A source that is no file, and a destination that is a folder, say so.
    QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
    host.rows = QStringList{path("fifo")};
    host.destination = path("out.bin");
    const MergeResult fifo = MergeFiles(host);
    QCOMPARE(errorOf(fifo), "Cannot open file: " + path("fifo") + ".");
    QCOMPARE(reasonOf(fifo), "It is not a regular file.");
    host.rows = sources({"aaa"});
    // The destination is the temporary folder itself, which exists but is a folder.
    host.destination = m_dir->path();
    QCOMPARE(reasonOf(MergeFiles(host)), "It is not a regular file.");
}

void tst_Merge::progressFollowsTheBytes()
{
    ScriptedHost host;
    host.rows = sources({pattern(900, 1)});
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host, pieces(100)).outcome, MergeOutcome::Written);

    QList<MergeProgress::Phase> phases;
    // Measuring reports are left out of the total check because they come before the total is
    // known.
    for (const MergeProgress &p : std::as_const(host.progress)) {
        if (p.phase != MergeProgress::Phase::Measuring)
            QCOMPARE(p.total, 900);
        // Runs of the same phase collapse into one entry, so phases lists the order in which the
        // phases followed each other.
        if (phases.isEmpty() || phases.last() != p.phase)
            phases << p.phase;
    }
    // Once as the copy starts, then after every piece.
    QCOMPARE(host.copied(), (QList<qint64>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
    QCOMPARE(phases, (QList{MergeProgress::Phase::Measuring, MergeProgress::Phase::Copying,
                            MergeProgress::Phase::Flushing, MergeProgress::Phase::Finishing}));
}

void tst_Merge::stopEndsTheJoinAtTheNextPiece_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("stopAt"); // bytes joined when the stop is requested

    // The stop comes after 200 of the first source's 900 bytes.
    QTest::newRow("first of two") << QList<int>{900, 900} << 200;
    // 100 bytes of the first source and 200 of the second make 300, so the stop comes inside the
    // last source.
    QTest::newRow("the last source") << QList<int>{100, 800} << 300;
    // A source of 50,000,000 bytes, stopped after its first piece: the join must not finish the
    // source before it looks at the stop.
    QTest::newRow("a large first source") << QList<int>{50000000, 1000} << 100;
    // Every byte is copied when the stop comes, and the join must still stop before anything is
    // put in place.
    QTest::newRow("the one source, all copied") << QList<int>{900} << 900;
}

void tst_Merge::stopEndsTheJoinAtTheNextPiece()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, stopAt);
    QList<QByteArray> contents;
    // Each source gets its own pattern seed, so bytes from the wrong source would not compare
    // equal.
    for (int i = 0; i < sizes.size(); ++i)
        contents << pattern(sizes[i], char(i));
    ScriptedHost host;
    host.rows = sources(contents);
    host.destination = path("out.bin");
    write(host.destination, "precious");
    host.onProgress = [&](const MergeProgress &p) {
        // The stop is requested from inside a report, and the next assertion requires that no
        // further piece is copied after that report.
        if (p.done == stopAt)
            host.stop.request_stop();
    };
    const MergeResult result = MergeFiles(host, pieces(100));
    QCOMPARE(result.outcome, MergeOutcome::Stopped);
    // Not a piece more.
    QCOMPARE(host.copied().last(), stopAt);
    // False either because the join never asked to put the file in place, or because it asked
    // after the stop and BeginPutInPlace refused.
    QVERIFY(!host.putInPlaceBegun);
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// Once the join is being put in place, the host has fixed its destination, and the join ends
// there whatever is asked of it.
void tst_Merge::stopOnceThePutInPlaceBegan()
{
    ScriptedHost host;
    host.rows = sources({pattern(500, 1)});
    host.destination = path("out.bin");
    write(host.destination, "old");
    MergeOptions options;
    // This hook runs while the file is being put in place; the stop requested there comes after
    // BeginPutInPlace has already returned the destination, and the join still ends as Written.
    options.puttingInPlace = [&] { host.stop.request_stop(); };
    QCOMPARE(MergeFiles(host, options).outcome, MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), pattern(500, 1));

    // Before it, during the flush, a stop still applies.
    ScriptedHost early;
    // Same source file and destination as above, in a new host whose stop source has not been
    // used.
    early.rows = host.rows;
    early.destination = host.destination;
    early.onProgress = [&](const MergeProgress &p) {
        // The first Flushing report requests the stop, which is before BeginPutInPlace is called,
        // so the join ends as Stopped and "old" remains.
        if (p.phase == MergeProgress::Phase::Flushing)
            early.stop.request_stop();
    };
    write(early.destination, "old");
    QCOMPARE(MergeFiles(early).outcome, MergeOutcome::Stopped);
    QCOMPARE(readAll(early.destination), QByteArray("old"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

void tst_Merge::editsDuringTheJoin_data()
{
    // Three sources of 300 bytes, copied 100 bytes a piece; the edit comes with 400 bytes
    // joined, inside the second source. The join then follows the list as it is, or is
    // abandoned when the edit touched what was already joined.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<int>>("joined"); // sources of the result; empty: stopped, untouched

    // Indexes refer to files: rows start as 0, 1 and 2, and index 3 only ever enters by an edit.
    // Appending is allowed because the join has not reached the end of the list.
    QTest::newRow("append") << "append" << QList<int>{0, 1, 2, 3};
    QTest::newRow("remove a source still to come") << "remove 2" << QList<int>{0, 1};
    // Index 3 is appended, then indexes 2 and 3 are swapped, so only sources that have not yet
    // started change their order: the result is 0, 1, 3, 2.
    QTest::newRow("move one still to come forward") << "swap 2 3" << QList<int>{0, 1, 3, 2};
    QTest::newRow("remove a joined source") << "remove 0" << QList<int>{};
    QTest::newRow("remove the source being copied") << "remove 1" << QList<int>{};
    // Source 1 is halfway through at 400 bytes; swapping it with 2 puts a different file at the
    // position being copied, so the join is abandoned.
    QTest::newRow("move a later one before the current") << "swap 1 2" << QList<int>{};
    QTest::newRow("empty the list") << "clear" << QList<int>{};
    // The branch requests a stop and then sets the same list again, so the list is unchanged and
    // the stop alone decides the outcome.
    QTest::newRow("clear, then add the same again") << "clear add" << QList<int>{};
}

void tst_Merge::editsDuringTheJoin()
{
    QFETCH(QString, edit);
    QFETCH(QList<int>, joined);
    const QStringList files = sources({pattern(300, 0), pattern(300, 1), pattern(300, 2), pattern(300, 3)});
    ScriptedHost host;
    host.rows = files.mid(0, 3);
    host.destination = path("out.bin");
    write(host.destination, "precious");
    host.onProgress = [&](const MergeProgress &p) {
        // Only one report in Copying has done equal to 400, so the edit happens exactly once: 300
        // bytes of source 0 and 100 of source 1.
        if (p.done != 400 || p.phase != MergeProgress::Phase::Copying)
            return;
        // The copy is edited and then passed to setRows, so the revision moves; assigning
        // host.rows directly would change the list without the join noticing.
        QStringList rows = host.rows;
        if (edit == "append") {
            rows << files[3];
        } else if (edit.startsWith("remove")) {
            // The number after "remove" is the index in the list as it stands at the edit.
            rows.removeAt(edit.section(' ', 1).toInt());
        } else if (edit == "swap 2 3") {
            rows << files[3];
            rows.swapItemsAt(2, 3);
        } else if (edit == "swap 1 2") {
            rows.swapItemsAt(1, 2);
        } else if (edit == "clear") {
            rows.clear();
        } else if (edit == "clear add") {
            host.stop.request_stop(); // what Clear asks of a running join
        }
        host.setRows(rows);
    };
    const MergeResult result = MergeFiles(host, pieces(100));
    QByteArray expected;
    // The expected join is built from the same seeds, pattern(300, i), that made files[i].
    for (int i : joined)
        expected += pattern(300, char(i));
    QCOMPARE(result.outcome, joined.isEmpty() ? MergeOutcome::Stopped : MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), joined.isEmpty() ? QByteArray("precious") : expected);
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// The total and what is left follow the list, not what was measured at the start.
void tst_Merge::totalFollowsEdits()
{
    // The sources are 300, 300 and 5000 bytes.
    const QStringList files = sources({pattern(300, 0), pattern(300, 1), pattern(5000, 2)});
    ScriptedHost host;
    host.rows = files.mid(0, 2);
    host.destination = path("out.bin");
    host.onProgress = [&](const MergeProgress &p) {
        if (p.done == 100 && p.phase == MergeProgress::Phase::Copying)
            host.setRows(QStringList{files[0], files[2]}); // the second gives way to a larger one
    };
    QCOMPARE(MergeFiles(host, pieces(100)).outcome, MergeOutcome::Written);
    QList<qint64> totals;
    // Each distinct total seen while copying is recorded once, in the order it appeared.
    for (const MergeProgress &p : std::as_const(host.progress))
        if (p.phase == MergeProgress::Phase::Copying && (totals.isEmpty() || totals.last() != p.total))
            totals << p.total;
    // 300 + 300 = 600 before the edit, and 300 + 5000 = 5300 once the list is files 0 and 2.
    QCOMPARE(totals, (QList<qint64>{600, 5300}));
    QCOMPARE(host.progress.last().done, 5300);
}

void tst_Merge::browseDuringTheJoin_data()
{
    QTest::addColumn<bool>("whileCopying"); // else once it is being put in place
    QTest::newRow("while copying: the join goes there") << true;
    QTest::newRow("while put in place: the next join goes there") << false;
}

void tst_Merge::browseDuringTheJoin()
{
    QFETCH(bool, whileCopying);
    QTemporaryDir other;
    // The second destination is in another QTemporaryDir, so browsing moves the join to a
    // different folder.
    const QString first = path("first.bin"), second = other.filePath("second.bin"); // another folder
    ScriptedHost host;
    host.rows = sources({pattern(500, 1), pattern(400, 2)});
    host.destination = first;
    MergeOptions options = pieces(100);
    // The destination changes after the first 100 bytes, while the join is still copying.
    if (whileCopying)
        host.onProgress = [&](const MergeProgress &p) {
            if (p.done == 100)
                host.destination = second;
        };
    else
        options.puttingInPlace = [&] { host.destination = second; };
    const MergeResult result = MergeFiles(host, options);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    const QString written = whileCopying ? second : first;
    QCOMPARE(result.destination, written);
    QCOMPARE(readAll(written), pattern(500, 1) + pattern(400, 2));
    // The destination that was not used must not exist at all.
    QVERIFY(!QFile::exists(whileCopying ? first : second));
    // Neither folder may keep a staged file, whichever of them the join began in.
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
    QVERIFY(stagedLeftovers(other.path()).isEmpty());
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
    host.rows = sources({pattern(900, 1), pattern(900, 2)});
    host.destination = path("out.bin");
    host.onProgress = [&](const MergeProgress &p) {
        // Source 1 is rewritten while source 0 is still being copied, after pass one measured it
        // at 900 bytes.
        if (p.done == 100)
            write(host.rows[1], pattern(newSize, 5));
    };
    QCOMPARE(MergeFiles(host, pieces(100)).outcome, MergeOutcome::Written);
    // The result holds source 1 as it reads at copy time: 10, 0 or 5000 bytes, not the 900 that
    // were measured.
    QCOMPARE(readAll(host.destination), pattern(900, 1) + pattern(newSize, 5));
}

void tst_Merge::sourceStillBeingWrittenEnds()
{
    // Another program appends to the source while it is copied, faster than the copy: the
    // join takes the source as large as it was when its copy began, and ends.
    ScriptedHost host;
    host.rows = sources({pattern(3000, 1)});
    host.destination = path("out.bin");
    MergeOptions options;
    // Before each piece, 4096 bytes of 'x' are appended to the source, more than the 1000 bytes
    // the piece then copies.
    options.copy = [&](int in, qint64 from, int out, qint64 to, qint64 count) {
        QFile source(host.rows[0]);
        if (source.open(QIODevice::Append))
            source.write(QByteArray(4096, 'x'));
        // Three calls copy 0-1000, 1000-2000 and 2000-3000; by then the file has grown by 3 × 4096
        // bytes, yet the join ends at 3000 and none of the 'x' bytes appear.
        return platform::CopyRange(in, from, out, to, std::min<qint64>(count, 1000));
    };
    QCOMPARE(MergeFiles(host, options).outcome, MergeOutcome::Written);
    QCOMPARE(readAll(host.destination), pattern(3000, 1));
}

void tst_Merge::destinationIsSymlink()
{
    ScriptedHost host;
    host.rows = sources({"joined"});
    write(path("real.bin"), "old");
    // The symbolic link points at real.bin, which already holds "old".
    QVERIFY(QFile::link(path("real.bin"), path("link.bin")));
    host.destination = path("link.bin");
    QCOMPARE(MergeFiles(host).outcome, MergeOutcome::Written);
    // The join writes through the link: the link remains a link and the file it points to gets the
    // new content.
    QVERIFY(QFileInfo(path("link.bin")).isSymLink());
    QCOMPARE(readAll(path("real.bin")), QByteArray("joined"));
}

void tst_Merge::existingDestinationKeepsPermissions()
{
    ScriptedHost host;
    host.rows = sources({"abc"});
    write(path("out.bin"), "old");
    // Owner read, write and execute plus group read, a set that differs from the usual default for
    // a new file.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path("out.bin"), perms));
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host).outcome, MergeOutcome::Written);
    // The User flags describe what the current user may do, not the file's mode, so they are
    // masked out before the comparison.
    QCOMPARE(QFile::permissions(path("out.bin")) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             perms);
}

void tst_Merge::fullDiskLeavesDestination()
{
    QTemporaryDir mountPoint;
    const QByteArray target = QFile::encodeName(mountPoint.path());
    // A tmpfs of 256 KiB gives a disk that a test can fill; mounting needs privileges, so without
    // them the test is skipped.
    if (::mount("didezo-test", target.constData(), "tmpfs", 0, "size=256k") != 0)
        DIDEZO_SKIP_HERE(
            "Cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN); full-disk case not run.");
    // The guard detaches the mount when the function returns, including the early return of a
    // failed QCOMPARE.
    auto unmount = qScopeGuard([&] { ::umount2(target.constData(), MNT_DETACH); });

    const QString dest = mountPoint.filePath("out.bin");
    write(dest, "previous");
    // 200 KiB fits the check at the start...
    ScriptedHost host;
    // Two sources of 100 KiB, 200 KiB in all, which fit the space left on the 256 KiB mount when
    // the join starts.
    host.rows = sources({pattern(100 * 1024, 1), pattern(100 * 1024, 2)});
    host.destination = dest;
    // ...but the disk fills up during the copy.
    host.onProgress = [&](const MergeProgress &p) {
        // After the first piece of 10 KiB, a 100 KiB filler takes the space the rest of the join
        // was counted on.
        if (p.done == 10 * 1024)
            write(mountPoint.filePath("filler"), QByteArray(100 * 1024, 'f'));
    };
    const MergeResult full = MergeFiles(host, pieces(10 * 1024));
    QCOMPARE(full.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(errorOf(full), "Cannot write file: " + dest + ".");
    // What the join needed and what was free before it began (the filler took 100 KiB since).
    QVERIFY2(reasonOf(full).startsWith("There is not enough space on the disk: 200.0 KiB needed, "),
             qPrintable(reasonOf(full)));
    QCOMPARE(readAll(dest), QByteArray("previous"));
    QVERIFY(stagedLeftovers(mountPoint.path()).isEmpty());

    // Too little room from the start is reported before any copying.
    host.progress.clear();
    host.onProgress = nullptr;
    // The 300 KiB source lives outside the mount; only the destination is on it, and the filler
    // still takes its space.
    write(path("big"), pattern(300 * 1024, 3));
    host.rows = QStringList{path("big")};
    const MergeResult tooBig = MergeFiles(host);
    QCOMPARE(tooBig.outcome, MergeOutcome::WriteFailed);
    // Counted high, with what the file system needs to find the blocks; less is free.
    const QRegularExpressionMatch room =
        QRegularExpression(
            R"(^There is not enough space on the disk: ([\d.]+) KiB needed, ([\d.]+) KiB free\.$)")
            .match(reasonOf(tooBig));
    QVERIFY2(room.hasMatch(), qPrintable(reasonOf(tooBig)));
    // At least the 300 KiB of the join is needed, and the free space reported is below what is
    // needed, so the join must refuse.
    QVERIFY(room.captured(1).toDouble() >= 300 && room.captured(2).toDouble() < room.captured(1).toDouble());
    QVERIFY(host.copied().isEmpty());
    QCOMPARE(readAll(dest), QByteArray("previous"));
}

void tst_Merge::sourceThatReportsNoSize()
{
    // The kernel's page map of a process reports 0 bytes and holds hundreds of gigabytes.
    const QString endless = QStringLiteral("/proc/self/pagemap");
    QFile probe(endless);
    // The test needs a file that opens, reports size 0 and still yields 8 bytes on reading;
    // anything else is skipped.
    if (!probe.open(QIODevice::ReadOnly) || probe.size() != 0 || probe.read(8).size() != 8)
        QSKIP("No readable /proc/self/pagemap that reports size 0 here.");

    // Stop works inside it: the reports keep coming although its size says nothing.
    ScriptedHost host;
    host.rows = QStringList{endless};
    host.destination = path("out.bin");
    write(host.destination, "precious");
    host.onProgress = [&](const MergeProgress &p) {
        // 5 << 20 is 5 MiB, reached after about five pieces of 1 MiB; the checks use >= so they
        // hold whatever amounts the pieces came to.
        if (p.done >= 5 << 20)
            host.stop.request_stop();
    };
    QCOMPARE(MergeFiles(host, pieces(1 << 20)).outcome, MergeOutcome::Stopped);
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    // Copying went on past the reported size of 0, and at least 5 MiB was copied before the stop
    // took effect.
    QVERIFY(host.copied().last() >= 5 << 20);
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());

    // A disk that fills is reported, and the destination stays as it was.
    QTemporaryDir mountPoint;
    const QByteArray target = QFile::encodeName(mountPoint.path());
    // A 1 MiB tmpfs; with no size to measure in advance, the join finds out that the disk is full
    // only by writing.
    if (::mount("didezo-test", target.constData(), "tmpfs", 0, "size=1m") != 0)
        DIDEZO_SKIP_HERE(
            "Cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN); the full-disk half not run.");
    auto unmount = qScopeGuard([&] { ::umount2(target.constData(), MNT_DETACH); });
    // Default options and no hook: nothing but the full disk ends this join.
    ScriptedHost filling;
    filling.rows = host.rows;
    filling.destination = mountPoint.filePath("out.bin");
    write(filling.destination, "precious");
    const MergeResult result = MergeFiles(filling);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(errorOf(result), "Cannot write file: " + filling.destination + ".");
    QCOMPARE(reasonOf(result), "There is not enough space on the disk."); // no size to tell
    QCOMPARE(readAll(filling.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(mountPoint.path()).isEmpty());
}

void tst_Merge::totalBeyondSixtyFourBits()
{
    // tmpfs takes sparse files of exabytes; 2 x 4 EiB does not fit a signed 64-bit total.
    QTemporaryDir shm(QStringLiteral("/dev/shm/didezo-XXXXXX"));
    if (!shm.isValid())
        QSKIP("No /dev/shm here.");
    // 1 << 62 is 4 EiB; the two files add up to 2^63, one more than the largest qint64.
    const qint64 fourEiB = qint64(1) << 62;
    for (const char *name : {"a", "b"}) {
        QFile f(shm.filePath(name));
        // resize makes a sparse file, so this needs no real space; a file system that refuses
        // skips the test.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(fourEiB))
            QSKIP("This file system does not take sparse files of 4 EiB.");
    }
    ScriptedHost host;
    host.rows = QStringList{shm.filePath("a"), shm.filePath("b")};
    host.destination = path("out.bin");
    write(host.destination, "precious");
    const MergeResult result = MergeFiles(host);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(errorOf(result), "Cannot write file: " + host.destination + ".");
    QCOMPARE(reasonOf(result), "The file is larger than the file system or the file size limit allows.");
    // No byte was joined: the join is refused before any copying starts.
    QCOMPARE(result.bytes, 0);
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
}

void tst_Merge::fileSizeLimit()
{
    // With the signal ignored, as the program does at start, a write beyond the limit fails
    // like any other instead of ending the process.
    platform::IgnoreFileSizeLimitSignal();
    struct rlimit old
    {
    };
    // The current limits are saved so that the test can restore them.
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const QStringList files = sources({pattern(100000, 1), pattern(100000, 2)});
    ScriptedHost host;
    host.rows = files;
    host.destination = path("out.bin");
    write(host.destination, "precious");
    struct rlimit limit = old;
    // Only the soft limit is lowered, to 64 KiB, well below the 200,000 bytes of the join.
    limit.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const MergeResult result = MergeFiles(host);
    // The limit is restored before any check on the result, so a failing QCOMPARE that returns
    // early cannot leave the process limited.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(result.outcome, MergeOutcome::WriteFailed);
    QCOMPARE(errorOf(result), "Cannot write file: " + host.destination + ".");
    QCOMPARE(reasonOf(result), "The file is larger than the file system or the file size limit allows.");
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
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
        // The last three bytes are "END"; all before them read as zero.
        QCOMPARE(f.write("END"), 3);
    }
    write(path("small"), "tail");
    ScriptedHost host;
    // 4 + big + 4 bytes, so the output is big + 8 bytes long.
    host.rows << path("small") << path("sparse") << path("small");
    host.destination = path("out.bin");
    QCOMPARE(MergeFiles(host).outcome, MergeOutcome::Written);
    QFile out(host.destination);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.size(), big + 8);
    // "tail" from the first small file, then the first two zero bytes of the sparse one.
    QCOMPARE(out.read(6), QByteArray("tail\0\0", 6));
    QVERIFY(out.seek(big + 8 - 7));
    // The last seven bytes: the end of the sparse source, then the second "tail".
    QCOMPARE(out.read(7), QByteArray("ENDtail"));
    out.close();
    // Both large files are removed at once rather than left until the next init replaces the
    // folder.
    QFile::remove(host.destination);
    QFile::remove(path("sparse"));
}

void tst_Merge::progressTexts_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("permille");

    const int copying = int(MergeProgress::Phase::Copying);
    const qint64 MiB = qint64(1) << 20;
    QTest::newRow("measuring") << int(MergeProgress::Phase::Measuring) << qint64(0) << qint64(0) << 0
                               << "Measuring the sources..." << 0;
    // 256 of 1024 MiB is 250 per mille; at 900 ms no speed is shown yet.
    QTest::newRow("too early for a speed")
        << copying << 256 * MiB << 1024 * MiB << 900 << "256.0 MiB of 1.0 GiB" << 250;
    // 256 MiB in 2.0 s is 128 MiB/s; the 768 MiB left take 6.0 s. The separators are middle dots.
    QTest::newRow("speed and time left")
        << copying << 256 * MiB << 1024 * MiB << 2000
        << "256.0 MiB of 1.0 GiB \u00b7 128.0 MiB/s \u00b7 6.0 s left" << 250;
    // 30 MiB in 1 s is 30 MiB/s; the 3000 MiB left take 100 s, shown as 1:40. 3030 MiB shows as
    // 3.0 GiB, and 30/3030 is 9.9 per mille, shown as 9.
    QTest::newRow("minutes left") << copying << 30 * MiB << 3030 * MiB << 1000
                                  << "30.0 MiB of 3.0 GiB \u00b7 30.0 MiB/s \u00b7 1:40 left" << 9;
    // With a total of 0 the text has no "of" and no time left, only the speed: 3 MiB in 2 s is 1.5
    // MiB/s.
    QTest::newRow("no total") << copying << 3 * MiB << qint64(0) << 2000 << "3.0 MiB \u00b7 1.5 MiB/s" << 0;
    // Done beyond the total gives 1000 per mille and only the amount done; at 500 ms no speed is
    // shown, as at 900 ms above.
    QTest::newRow("grown beyond the total") << copying << 5 * MiB << 4 * MiB << 500 << "5.0 MiB" << 1000;
    // With nothing left, the text gives the speed (4 MiB in 2 s) but no time left.
    QTest::newRow("all done") << copying << 4 * MiB << 4 * MiB << 2000
                              << "4.0 MiB of 4.0 MiB \u00b7 2.0 MiB/s" << 1000;
    QTest::newRow("flushing") << int(MergeProgress::Phase::Flushing) << 4 * MiB << 4 * MiB << 2000
                              << "Writing to disk..." << 1000;
    QTest::newRow("finishing") << int(MergeProgress::Phase::Finishing) << 4 * MiB << 4 * MiB << 2000
                               << "Writing to disk..." << 1000;
    // 2^61 of 2^62 is 500 per mille, a result that a plain done × 1000 in 64 bits could not give
    // because that product exceeds 2^63. These sizes are shown with two decimals.
    QTest::newRow("near the 64-bit limit")
        << copying << (qint64(1) << 61) << (qint64(1) << 62) << 0 << "2.00 EiB of 4.00 EiB" << 500;
}

void tst_Merge::progressTexts()
{
    QFETCH(int, phase);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, elapsedMs);
    QFETCH(QString, text);
    QFETCH(int, permille);
    MergeProgress p;
    p.phase = MergeProgress::Phase(phase);
    p.done = done;
    p.total = total;
    p.elapsed = std::chrono::milliseconds(elapsedMs);
    // The C locale keeps number formats fixed, whatever locale runs the test.
    const QLocale c(QLocale::C);
    QCOMPARE(ProgressText(p, ProgressWords(), c), text);
    QCOMPARE(ProgressPermille(p), permille);
    // 12,345 ms is shown as "12 s"; the part under a second is dropped.
    QCOMPARE(DoneText(qint64(1) << 30, 12345ms, ProgressWords(), c),
             QStringLiteral("Joined 1.0 GiB in 12 s"));
    // 3723 s is 1 h 2 min 3 s.
    QCOMPARE(DurationText(3723s, c), QStringLiteral("1:02:03"));
}

// Sources of 3 MiB, 1 byte, nothing and 2 MiB, joined into out.bin over "old" with a checksum
// file beside them. In the file's text, {whole:KIND} and {sN:KIND} stand for the true hex
// digests of the join and of source N.
void tst_Merge::checksumFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<MergeOutcome>("outcome");
    QTest::addColumn<QString>("verdict"); // "whole ... | N parts ...", or "fail FILE WHAT EXPECTED"

    const MergeOutcome written = MergeOutcome::Written, mismatch = MergeOutcome::ChecksumMismatch;
    // 64 zeros: as long as a SHA-256 digest in hex, and never the true one here.
    const QString zeros(64, u'0');
    QTest::newRow("sha256 of the join") << "out.bin.sha256"
                                        << "{whole:SHA-256}  out.bin\n"
                                        << true << written << "whole SHA-256 | 0 parts ";
    // A plain "digest  name" line for s0 and two "KIND (name) = digest" lines for the join, all in
    // one file; its name ends in .sha512 but carries three kinds.
    QTest::newRow("several kinds, several lines")
        << "SUMS.sha512"
        << "{s0:SHA-512}  s0\nMD5 (out.bin) = {whole:MD5}\nSHA1 (out.bin) = {whole:SHA-1}\n"
        << true << written << "whole MD5, SHA-1 | 1 parts SHA-512";
    QTest::newRow("wrong, kept") << "out.bin.sha256" << zeros + "  out.bin\n"
                                 << true << written << "fail out.bin SHA-256 " + zeros;
    // The same wrong sum as the row above, but with keepMismatchedJoin false: the join is not put
    // in place, and "old" remains.
    QTest::newRow("wrong, thrown away") << "out.bin.sha256" << zeros + "  out.bin\n"
                                        << false << mismatch << "fail out.bin SHA-256 " + zeros;
    // SFV lines are "name crc"; the empty s2 is checked like the others, so 4 parts.
    QTest::newRow("SFV of the parts") << "parts.sfv"
                                      << "s0 {s0:CRC32}\ns1 {s1:CRC32}\ns2 {s2:CRC32}\ns3 {s3:CRC32}\n"
                                      << true << written << "whole  | 4 parts CRC32";
    QTest::newRow("SFV, a part wrong") << "parts.sfv"
                                       << "s0 {s0:CRC32}\ns3 00000000\n"
                                       << true << mismatch << "fail s3 CRC32 00000000";
    QTest::newRow("split record") << "out.bin.crc"
                                  << "filename=out.bin\nsize=5242881\ncrc32={whole:CRC32}\n"
                                  << true << written << "whole CRC32 | 0 parts ";
    QTest::newRow("split record, wrong size") << "out.bin.crc"
                                              << "filename=out.bin\nsize=5\ncrc32={whole:CRC32}\n"
                                              << true << written << "fail out.bin size 5";
    QTest::newRow("only other files") << "x.sha256"
                                      << "{whole:SHA-256}  other.bin\n"
                                      << true << written << "whole  | 0 parts ";
    QTest::newRow("malformed") << "x.sha256"
                               << "{whole:MD5}  out.bin\n\x01\x02garbage\n"
                               << true << written << "whole  | 0 parts ";
}

void tst_Merge::checksumFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, keep);
    QFETCH(MergeOutcome, outcome);
    QFETCH(QString, verdict);

    // The same sizes as described in the comment above checksumFiles_data.
    const QList<QByteArray> contents{pattern(3 << 20, 1), "x", "", pattern(2 << 20, 2)};
    QByteArray joined;
    for (const QByteArray &c : contents)
        joined += c;
    // The true digests, by kind and by run of bytes.
    const auto digests = [](const QByteArray &bytes) {
        Hasher all(HashKind::Crc32 | HashKind::Md5 | HashKind::Sha1 | HashKind::Sha256 | HashKind::Sha512);
        all.add(bytes.constData(), bytes.size());
        return all.finish();
    };
    // Index 0 is the whole join, and source i is at index i + 1; the failure check below uses the
    // same numbering.
    QList<std::pair<QString, Digests>> runs{{"whole", digests(joined)}};
    for (int i = 0; i < contents.size(); ++i)
        runs.append({QString("s%1").arg(i), digests(contents[i])});
    // Each placeholder for every run and every kind is replaced by its lowercase hex digest.
    for (const auto &[run, d] : runs)
        for (HashKind kind : AllHashKinds)
            text.replace("{" + run + ":" + HashName(kind) + "}", QString::fromLatin1(d.of(kind).toHex()));

    ScriptedHost host;
    host.rows = sources(contents);
    host.destination = path("out.bin");
    write(host.destination, "old");
    write(path(name), text.toUtf8());
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    options.keepMismatchedJoin = keep;
    const MergeResult result = MergeFiles(host, options);

    QCOMPARE(result.outcome, outcome);
    const JoinVerification &v = result.verification;
    // The verdict is written in the same form as the data column, for example "whole MD5, SHA-1 |
    // 1 parts SHA-512".
    const QString got = v.failure ? QStringList{"fail", QFileInfo(v.failure->file).fileName(),
                                                v.failure->what, v.failure->expected}
                                        .join(' ')
                                  : "whole " + v.whole.join(", ") + " | " + QString::number(v.sources) +
                                        " parts " + v.sourceKinds.join(", ");
    QCOMPARE(got, verdict);
    // A size failure carries no computed digest, so only digest failures are checked against the
    // true values.
    if (v.failure && v.failure->what != QLatin1String("size")) {
        // The computed value is the true one.
        const qsizetype run =
            v.failure->file == host.destination ? 0 : host.rows.indexOf(v.failure->file) + 1;
        // Only CRC32 and SHA-256 failures occur in these rows.
        const HashKind kind = v.failure->what == "CRC32" ? HashKind::Crc32 : HashKind::Sha256;
        QCOMPARE(v.failure->computed, QString::fromLatin1(runs.at(run).second.of(kind).toHex()));
        QCOMPARE(v.failure->checksumFile, path(name));
        // failedSource is true only when the failing file was a part and not the whole join.
        QCOMPARE(v.failedSource, run > 0);
    }
    QCOMPARE(readAll(host.destination), outcome == MergeOutcome::Written ? joined : QByteArray("old"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// A checked join stopped half-way ends like any other: nothing written, nothing left behind.
void tst_Merge::stopWhileHashing()
{
    ScriptedHost host;
    // 1.8 MB in pieces of 100,000 bytes; the stop comes after three pieces.
    host.rows = sources({pattern(900000, 1), pattern(900000, 2)});
    host.destination = path("out.bin");
    write(host.destination, "precious");
    // An MD5 sum of zeros, so a join that ran to the end would fail its check; the stop must come
    // before that.
    write(path("out.bin.md5"), QByteArray(32, '0') + "  out.bin\n");
    host.onProgress = [&](const MergeProgress &p) {
        if (p.done == 300000)
            host.stop.request_stop();
    };
    MergeOptions options = pieces(100000);
    options.checksums = FindChecksumsFor;
    QCOMPARE(MergeFiles(host, options).outcome, MergeOutcome::Stopped);
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// What an exception says reaches the owner, who shows it; the destination stays as it was.
void tst_Merge::exceptionKeepsItsMessage_data()
{
    QTest::addColumn<bool>("inCopy"); // thrown by the copy, else by the started hook
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("text");
    QTest::newRow("std::runtime_error in the copy") << true << true << "disk exploded";
    QTest::newRow("std::runtime_error at the start") << false << true << "disk exploded";
    QTest::newRow("something else: no text") << true << false << "";
}

void tst_Merge::exceptionKeepsItsMessage()
{
    QFETCH(bool, inCopy);
    QFETCH(bool, standard);
    QFETCH(QString, text);

    ScriptedHost host;
    host.rows = sources({pattern(300000, 1)});
    host.destination = path("out.bin");
    write(host.destination, "precious");
    MergeOptions options;
    // A std::runtime_error carries its what() text; the int has none, so its outcome text is
    // empty.
    const auto boom = [standard] {
        if (standard)
            throw std::runtime_error("disk exploded");
        throw 42;
    };
    if (inCopy)
        options.copy = [&](int, qint64, int, qint64, qint64) -> platform::CopyResult {
            boom();
            return {};
        };
    else
        options.started = boom;
    const MergeResult result = MergeFiles(host, options);
    QCOMPARE(result.outcome, MergeOutcome::Exception);
    QCOMPARE(result.exceptionText, text);
    // The destination keeps its old content whichever way the exception came.
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// A part that the checksum file lists but that is not there is named before anything is written,
// rather than the join failing its checksum at the end.
void tst_Merge::missingPartIsNamed_data()
{
    QTest::addColumn<QStringList>("present"); // parts on the disk, all of them joined
    QTest::addColumn<QStringList>("listed");  // lines of v.iso.sha256: "name" (its hash is made up)
    QTest::addColumn<QStringList>("missing");

    const QStringList three{"v.iso.001", "v.iso.002", "v.iso.003"};
    // 002 is listed but not on disk, and the line for the whole file v.iso does not count as a
    // part.
    QTest::newRow("the middle one") << QStringList{"v.iso.001", "v.iso.003"} << (three + QStringList{"v.iso"})
                                    << QStringList{"v.iso.002"};
    // Only 001 is present; there is no line for the whole, and the missing ones are named in
    // listed order.
    QTest::newRow("the last two, no whole line")
        << QStringList{"v.iso.001"} << three << QStringList{"v.iso.002", "v.iso.003"};
    // w.iso.001 belongs to another set, so all three v.iso parts are present and nothing is
    // missing.
    QTest::newRow("another set's part is not this join's")
        << QStringList{"v.iso.001", "v.iso.002", "v.iso.003"} << (three + QStringList{"w.iso.001"})
        << QStringList();
}

void tst_Merge::missingPartIsNamed()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, missing);

    ScriptedHost host;
    for (const QString &name : present) {
        // Each part's content is its own name, so no two parts are the same.
        write(path(name), name.toUtf8());
        host.rows << path(name);
    }
    host.destination = path("out.bin");
    write(host.destination, "precious");
    QByteArray sums;
    for (const QString &name : listed)
        sums += QByteArray(64, 'a') + "  " + name.toUtf8() + '\n';
    write(path("v.iso.sha256"), sums);
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    options.keepMismatchedJoin = false;
    const MergeResult result = MergeFiles(host, options);

    QStringList expected;
    for (const QString &name : missing)
        expected << path(name);
    // Full paths, in the order the checksum file lists them; empty when nothing is missing.
    QCOMPARE(result.missingParts, expected);
    if (missing.isEmpty()) {
        QVERIFY(result.outcome != MergeOutcome::MissingParts);
        return;
    }
    QCOMPARE(result.outcome, MergeOutcome::MissingParts);
    QCOMPARE(result.missingListedIn, path("v.iso.sha256"));
    QCOMPARE(readAll(host.destination), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// A join that may only make a new file never writes over anything of that name: a file, a link
// (to a file or to nothing), or a file that appears while the join runs.
void tst_Merge::newDestinationOnly_data()
{
    QTest::addColumn<QString>("there");      // "file", "link", "dangling", "appears", or nothing
    QTest::addColumn<QByteArray>("content"); // of the destination's name afterwards
    QTest::newRow("nothing there") << "" << QByteArray("abcd");
    QTest::newRow("a file") << "file" << QByteArray("old");
    QTest::newRow("a link to a file") << "link" << QByteArray("old");
    QTest::newRow("a link to nothing") << "dangling" << QByteArray("<missing>");
    QTest::newRow("a file appears meanwhile") << "appears" << QByteArray("new");
}

void tst_Merge::newDestinationOnly()
{
    QFETCH(QString, there);
    QFETCH(QByteArray, content);
    ScriptedHost host;
    // setRows raises the revision to 1 before the join begins.
    host.setRows(sources({"ab", "cd"}));
    host.destination = path("out");
    if (there == "file")
        write(host.destination, "old");
    if (there == "link" || there == "dangling")
        QVERIFY(QFile::link(path("target"), host.destination));
    if (there == "link")
        write(path("target"), "old");
    MergeOptions options;
    options.newDestinationOnly = true;
    // flushed runs once the join is flushed; in the "appears" case a file with the destination's
    // name is made there before the join puts its file in place.
    options.flushed = [&] {
        if (there == "appears")
            write(host.destination, "new");
    };
    const MergeResult result = MergeFiles(host, options);
    QCOMPARE(result.outcome, there.isEmpty() ? MergeOutcome::Written : MergeOutcome::WriteFailed);
    // The three names that existed from the start fail with EEXIST; the reason in the "appears"
    // case is not checked.
    if (!there.isEmpty() && there != "appears")
        QCOMPARE(result.reason.error, EEXIST);
    // Written gives "abcd"; otherwise the old file, the linked file's "old", the value readAll
    // gives for a link to nothing, or the file made by the hook.
    QCOMPARE(readAll(host.destination), content);
    // The join never creates target by writing through a dangling link.
    QCOMPARE(QFileInfo::exists(path("target")), there == "link");
    // Apart from the names the test made itself, nothing may be left in the folder, staged files
    // included.
    QCOMPARE(leftovers(m_dir->path(), {"s0", "s1", "out", "target"}), QStringList());
}

// Runs the tests under a QCoreApplication, since none of them needs a window.
DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_Merge)
#include "tst_merge.moc"
