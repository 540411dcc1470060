// The reader that hashes behind a copy: each segment's digests and the whole's from one read, on
// one thread or two; a segment it cannot read back is reported, never hashed wrong.

#include "SegmentHasher.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr HashKinds kSegmentKinds = HashKind::Crc32 | HashKind::Sha256;
constexpr HashKinds kWholeKinds = HashKind::Md5 | HashKind::Sha256;

Digests digestsOf(const QByteArray &bytes, HashKinds kinds)
{
    Hasher hasher(kinds);
    hasher.add(bytes.constData(), bytes.size());
    return hasher.finish();
}

} // namespace

class tst_SegmentHasher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void digests_data();
    void digests();
    void unreadableSegment_data();
    void unreadableSegment();
    void stopped();

private:
    // A file holding bytes, opened with flags; closed with the test.
    int open(const QString &name, const QByteArray &bytes, int flags = O_RDONLY)
    {
        const QString path = m_dir->filePath(name);
        write(path, bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        m_fds.push_back(platform::UniqueFd(fd));
        return fd;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<platform::UniqueFd> m_fds;
};

// Segments that end inside a read buffer, that are empty, or span several buffers, added in
// pieces that follow no buffer's bounds: each gets its own digests, and the whole all of them.
void tst_SegmentHasher::digests_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("toEnd");
    QTest::newRow("one thread") << 1 << false;
    QTest::newRow("two threads") << 2 << false;
    QTest::newRow("files read to their end, two threads") << 2 << true;
}

void tst_SegmentHasher::digests()
{
    QFETCH(int, threads);
    QFETCH(bool, toEnd);
    const QList<QByteArray> contents{pattern(1, 1), QByteArray(), pattern((256 << 10) - 1, 2),
                                     pattern((256 << 10) + 7, 3), pattern((3 << 20) + 5, 4)};
    constexpr qint64 kPiece = 100003;

    SegmentHasher hasher(kWholeKinds, {}, threads);
    QByteArray whole;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const QByteArray &bytes = contents.at(i);
        hasher.BeginSegment(open(QString::number(i), bytes), kSegmentKinds);
        for (qint64 at = 0; !toEnd && at < bytes.size(); at += kPiece) {
            hasher.Added(std::min<qint64>(kPiece, bytes.size() - at));
            hasher.KeepUp(2 * kPiece);
        }
        hasher.EndSegment(toEnd);
        whole += bytes;
    }
    QVERIFY(hasher.Finish());

    QCOMPARE(hasher.Segments().size(), size_t(contents.size()));
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const SegmentHasher::Segment &segment = hasher.Segments().at(size_t(i));
        QVERIFY(!segment.failed);
        QCOMPARE(segment.size, qint64(contents.at(i).size()));
        QVERIFY(segment.digests.values == digestsOf(contents.at(i), kSegmentKinds).values);
    }
    QVERIFY(hasher.Whole().values == digestsOf(whole, kWholeKinds).values);
    QCOMPARE(hasher.Read(), qint64(whole.size()));
}

// The middle of three segments cannot be read back as far as it was added: it is reported with
// the system's error, the whole is not computed, and the segments around it keep their digests.
void tst_SegmentHasher::unreadableSegment_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error");
    QTest::newRow("shrunk") << "shrunk" << 0;
    QTest::newRow("unreadable") << "unreadable" << EBADF;
}

void tst_SegmentHasher::unreadableSegment()
{
    QFETCH(QString, fault);
    QFETCH(int, error);
    const QList<QByteArray> contents{pattern(300000, 1), pattern(300000, 2), pattern(5000, 3)};

    SegmentHasher hasher(kWholeKinds);
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const bool faulty = i == 1;
        const QString name = QString::number(i);
        hasher.BeginSegment(open(name, contents.at(i), faulty && fault == "unreadable" ? O_WRONLY : O_RDONLY),
                            kSegmentKinds);
        if (faulty && fault == "shrunk") // after the copy took it, before it is read back
            QCOMPARE(::truncate(QFile::encodeName(m_dir->filePath(name)).constData(), 1000), 0);
        hasher.Added(contents.at(i).size());
        hasher.KeepUp(0); // a failed segment holds nothing up
        hasher.EndSegment();
    }
    QVERIFY(!hasher.Finish());

    QCOMPARE(hasher.FailedSegment(), qsizetype(1));
    QCOMPARE(hasher.Segments().size(), size_t(3));
    QVERIFY(hasher.Segments()[1].failed);
    QCOMPARE(hasher.Segments()[1].error, error);
    for (const size_t i : {size_t(0), size_t(2)}) {
        QVERIFY(!hasher.Segments()[i].failed);
        QVERIFY(hasher.Segments()[i].digests.values ==
                digestsOf(contents.at(qsizetype(i)), kSegmentKinds).values);
    }
    QVERIFY(hasher.Whole().of(HashKind::Sha256).isEmpty());
}

// A stop request ends the reading before the next read: nothing is taken for read.
void tst_SegmentHasher::stopped()
{
    std::stop_source stop;
    stop.request_stop();
    SegmentHasher hasher(kWholeKinds, stop.get_token());
    hasher.BeginSegment(open("a", pattern(1000, 1)), kSegmentKinds);
    hasher.EndSegment(true);
    hasher.KeepUpSegments(0);

    QVERIFY(!hasher.Finish());
    QCOMPARE(hasher.FailedSegment(), qsizetype(-1));
    QVERIFY(hasher.Segments().empty());
    QCOMPARE(hasher.Read(), qint64(0));
}

QTEST_GUILESS_MAIN(tst_SegmentHasher)
#include "tst_segmenthasher.moc"
