/*
 * Exercises UniqueFd, an owner of one file descriptor, and RetryOnInterrupt, using real pipes and
 * a counting lambda. Ownership passes between owners by move. A move-assignment closes the
 * descriptor the target held, and release hands its descriptor back without closing it. Replacing
 * an owner with the result of a failed open leaves errno as the open set it. Whether a descriptor
 * is still open is read back from the kernel, not from the owner.
 */
#include "UniqueFd.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

// fcntl with F_GETFD returns -1 for a descriptor the process no longer has, so this reads closure
// from the kernel without changing any flag.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class TestUniqueFd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closesWhatItOwnsOnce();
    void resetKeepsTheReasonOfAFailure();
    void retriesOnlyInterruptedCalls_data();
    void retriesOnlyInterruptedCalls();
};

void TestUniqueFd::closesWhatItOwnsOnce()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const int read = fds[0], write = fds[1];
    {
        UniqueFd a(read);
        UniqueFd b(std::move(a));
        QVERIFY(!a);
        QCOMPARE(b.get(), read);
        UniqueFd c(write);
        c = std::move(b); // closes write, takes read
        QVERIFY(!isOpen(write));
        QVERIFY(isOpen(read));
        c = std::move(c); // a move onto itself keeps it
        QVERIFY(isOpen(read));
    }
    // Leaving the block destroys a, b and c; only c still owned read, so this is where read gets
    // closed.
    QVERIFY(!isOpen(read));

    QCOMPARE(::pipe(fds), 0);
    int kept;
    {
        UniqueFd owner(fds[0]);
        // release gives up ownership without closing, so the descriptor outlives its owner and is
        // closed by hand below.
        kept = owner.release();
        QVERIFY(!owner);
    }
    QVERIFY(isOpen(kept));
    ::close(kept);
    ::close(fds[1]);
}

void TestUniqueFd::resetKeepsTheReasonOfAFailure()
{
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    QVERIFY(fd);
    // A failed open replacing an open descriptor: errno still says why the open failed.
    fd = UniqueFd(::open("/nonexistent/file", O_RDONLY | O_CLOEXEC));
    QCOMPARE(errno, ENOENT);
    QVERIFY(!fd);
}

void TestUniqueFd::retriesOnlyInterruptedCalls_data()
{
    QTest::addColumn<int>("failure"); // errno of the failing calls
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("result");
    // The lambda fails while made is below 3. With EINTR the first two calls are retried and the
    // third returns 7, so there are three calls in all.
    QTest::newRow("interrupted twice, then done") << EINTR << 3 << 7;
    // EIO is not retried: the first call's -1 comes back after one call, with errno still EIO.
    QTest::newRow("another failure is returned at once") << EIO << 1 << -1;
}

void TestUniqueFd::retriesOnlyInterruptedCalls()
{
    QFETCH(int, failure);
    QFETCH(int, calls);
    QFETCH(int, result);
    int made = 0;
    const ssize_t got = RetryOnInterrupt([&]() -> ssize_t {
        if (++made < 3) {
            errno = failure;
            return -1;
        }
        return 7;
    });
    QCOMPARE(made, calls);
    QCOMPARE(got, ssize_t(result));
    if (result < 0)
        QCOMPARE(errno, failure);
}

QTEST_GUILESS_MAIN(TestUniqueFd)
#include "tst_uniquefd.moc"
