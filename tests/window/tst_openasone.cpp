// File > Open as one file: the listed parts mounted by the built program under the runtime
// folder, that folder handed to the desktop to open, and the mount gone with the window.

#include "EnvironmentSkip.h"
#include "OneFileMount.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

// True when /dev/fuse opens read-write and either fusermount3 is at /usr/bin or the process runs
// as root; the descriptor is only a probe and is closed at once.
bool fuseUsable()
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3")) || ::geteuid() == 0;
}

// Looks for path as the fifth space-separated field of a line of /proc/self/mountinfo, the mount
// point; value(4) yields an empty array on short lines, so they never match, and an unreadable
// file counts as not mounted.
bool isMountPoint(const QString &path)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    // encodeName gives the path as bytes in the file system's encoding, the form mountinfo lines
    // hold.
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.split(' ').value(4) == wanted)
            return true;
    return false;
}

} // namespace

class tst_OpenAsOne : public QObject, public WindowFixture
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    // XDG_RUNTIME_DIR as it was before init; cleanup puts it back so each test row starts from the
    // same environment.
    QByteArray m_oldRuntime;
    // Filled by the opener installed in init instead of anything reaching the desktop.
    QStringList m_opened; // what the window asked the desktop to open

    // Parts name.001, name.002 ... of these sizes; their contents joined.
    QByteArray parts(const QString &name, const QList<int> &sizes, QStringList &paths)
    {
        QByteArray whole;
        for (int i = 0; i < sizes.size(); ++i) {
            const QByteArray content = pattern(sizes[i], i);
            // Suffix is i + 1 padded to three digits: index 0 of "film.mkv" gives film.mkv.001,
            // index 11 gives film.mkv.012.
            paths << path(QStringLiteral("%1.%2").arg(name).arg(i + 1, 3, 10, QLatin1Char('0')));
            write(paths.last(), content);
            whole += content;
        }
        return whole;
    }
    // The mount expected for name: runtime /tmp/r and "film.mkv" give /tmp/r/didezo/film.mkv.
    QString mountFolder(const QString &name) const { return m_runtime.path() + "/didezo/" + name; }
    TFrmDidezo &windowWith(const QStringList &sources)
    {
        TFrmDidezo &w = window();
        // The built program does the mounting here; refusals may put another in its place after
        // this.
        w.OneFile()->SetProgram(QStringLiteral(DIDEZO_PROGRAM));
        w.AppendSources(sources);
        return w;
    }
    // Skips where mounting is not allowed, once the window said so.
    void skipWhenRefused()
    {
        // Meant for after an open or a box has arrived; called earlier, boxes may still be empty
        // and nothing is skipped.
        for (const ScriptedDialogs::Box &box : m_dialogs->boxes)
            if (box.text.contains(QStringLiteral("cannot mount")))
                DIDEZO_SKIP_HERE("mounting is not allowed here: " + box.text);
    }

private Q_SLOTS:
    void init()
    {
        setUpWindow();
        m_opened.clear();
        platform::SetUrlOpener([this](const QString &url) { m_opened << url; });
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Mounts land under the test's temporary dir; the refusals test may point it at a file
        // instead.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void cleanup()
    {
        tearDownWindow();
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }

    void mountsOpensAndUnmountsWithTheWindow();
    void anotherListTakesThePlace();
    void refusals_data();
    void refusals();
};

void tst_OpenAsOne::mountsOpensAndUnmountsWithTheWindow()
{
    if (!fuseUsable())
        DIDEZO_SKIP_HERE("no /dev/fuse to open, or no fusermount3");
    QStringList paths;
    // Three uneven sizes, the last only 5 bytes; whole is what the mounted file must read back as.
    const QByteArray whole = parts(QStringLiteral("film.mkv"), {300000, (1 << 20) + 17, 5}, paths);
    TFrmDidezo &w = windowWith(paths);

    child<QAction>(w, "MenOpenAsOne")->trigger();
    // Either outcome ends the wait: an open means mounted, a box may be a refusal that
    // skipWhenRefused turns into a skip.
    QTRY_VERIFY_WITH_TIMEOUT(!m_opened.isEmpty() || !m_dialogs->boxes.isEmpty(), 30000);
    skipWhenRefused();
    const QString folder = mountFolder(QStringLiteral("film.mkv"));
    QCOMPARE(m_opened, QStringList{QUrl::fromLocalFile(folder).toString()});
    QCOMPARE(w.OneFile()->MountPoint(), folder);
    QVERIFY(isMountPoint(folder));
    QCOMPARE(readAll(folder + "/film.mkv"), whole);

    // Asked again for the same list: the same mount, shown again.
    child<QAction>(w, "MenOpenAsOne")->trigger();
    // Checked with no wait: showing a mount already made for the same list is expected to be
    // recorded at once.
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last(), m_opened.first());

    // The spy is made before close so that Ended cannot be missed.
    QSignalSpy ended(w.OneFile(), &OneFileMount::Ended);
    w.close();
    QVERIFY(ended.wait(30000));
    QVERIFY(!isMountPoint(folder));
    // Polled because the folder may go only after Ended.
    QTRY_VERIFY(!QFileInfo::exists(folder)); // its folder taken away too
    QVERIFY(m_dialogs->boxes.isEmpty());
}

void tst_OpenAsOne::anotherListTakesThePlace()
{
    if (!fuseUsable())
        DIDEZO_SKIP_HERE("no /dev/fuse to open, or no fusermount3");
    QStringList first, second;
    parts(QStringLiteral("a.bin"), {1000, 1000}, first);
    const QByteArray secondWhole = parts(QStringLiteral("b.bin"), {70000, 3}, second);
    TFrmDidezo &w = windowWith(first);
    child<QAction>(w, "MenOpenAsOne")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_opened.isEmpty() || !m_dialogs->boxes.isEmpty(), 30000);
    skipWhenRefused();

    // A new list after Clear: its mount takes the place of the first, whose mount point must be
    // gone.
    w.BtnClearClick();
    w.AppendSources(second);
    child<QAction>(w, "MenOpenAsOne")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, 30000);
    QCOMPARE(m_opened.last(), QUrl::fromLocalFile(mountFolder(QStringLiteral("b.bin"))).toString());
    QVERIFY(!isMountPoint(mountFolder(QStringLiteral("a.bin"))));
    QCOMPARE(readAll(mountFolder(QStringLiteral("b.bin")) + "/b.bin"), secondWhole);
    QVERIFY(m_dialogs->boxes.isEmpty());
}

void tst_OpenAsOne::refusals_data()
{
    QTest::addColumn<QString>("program"); // empty: the built one
    QTest::addColumn<QList<int>>("parts");
    QTest::addColumn<QString>("said"); // what the box tells
    QTest::addColumn<bool>("runtimeIsAFile");

    // Numbers 1 and 3 leave set.bin.002 absent. said is a substring of the box; in the empty-list
    // row it is unused, and runtimeIsAFile makes XDG_RUNTIME_DIR a regular file so nothing can be
    // made under it.
    QTest::newRow("a part missing") << QString() << QList<int>{1, 3} << "set.bin.### skip 002" << false;
    QTest::newRow("no program to mount")
        << "/nonexistent/didezo" << QList<int>{1, 3} << "/nonexistent/didezo: " << false;
    QTest::newRow("an empty list") << QString() << QList<int>{} << "" << false;
    QTest::newRow("no runtime folder")
        << QString() << QList<int>{1, 2} << "/didezo/: Not a directory" << true;
}

void tst_OpenAsOne::refusals()
{
    QFETCH(QString, program);
    QFETCH(QList<int>, parts);
    QFETCH(QString, said);
    QFETCH(bool, runtimeIsAFile);
    if (runtimeIsAFile) {
        write(path("runtime"), "a file");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
    }
    QStringList paths;
    for (const int number : parts) {
        paths << path(QStringLiteral("set.bin.%1").arg(number, 3, 10, QLatin1Char('0')));
        write(paths.last(), "part");
    }
    TFrmDidezo &w = windowWith(paths);
    if (!program.isEmpty())
        w.OneFile()->SetProgram(program);

    child<QAction>(w, "MenOpenAsOne")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->boxes.size(), 1, 30000);
    const ScriptedDialogs::Box box = m_dialogs->boxes.first();
    QCOMPARE(box.type, platform::MsgDlgType::Error);
    if (parts.isEmpty()) {
        // An empty list gets the window's plain message rather than the "Cannot open the parts"
        // heading.
        QCOMPARE(box.text, w.Message1());
    } else {
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot open the parts as one file:\n")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(said), qPrintable(box.text));
    }
    QVERIFY(m_opened.isEmpty());
    // The mount may still count as active just after the box; qWaitFor gives it time to end.
    QVERIFY(!w.OneFile()->Active() || QTest::qWaitFor([&] { return !w.OneFile()->Active(); }));
    // No folder may be left behind by any refusal.
    QVERIFY(!QFileInfo::exists(mountFolder(QStringLiteral("set.bin"))));
}

DIDEZO_TEST_MAIN_WITH(QApplication, tst_OpenAsOne)
#include "tst_openasone.moc"
