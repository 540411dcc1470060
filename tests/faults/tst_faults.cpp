// Faults met by the whole window: full and read-only disks, sources that change under a merge,
// odd destinations, very large and very many sources, commands run inside the merge's pump,
// heavy language files and an unusable installation record. Every case checks the destination
// and the sources byte for byte afterwards, and that the window is idle and merges again.

#include "Application.h"
#include "FileIO.h"
#include "Filelist.h"
#include "InstallationRecord.h"
#include "ListItems.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "UnitDidezo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Only the pumps of the bytes, none by time, so their count is exact.
MergeOptions bytePumpsOnly()
{
    MergeOptions options;
    options.pumpInterval = std::chrono::hours(1);
    return options;
}

// Everything in a folder but the names given: staged files a failed merge left behind.
QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

// A small tmpfs on a folder, unmounted when dropped.
class Tmpfs
{
public:
    bool mount(const QString &folder, const char *options)
    {
        m_target = QFile::encodeName(folder);
        m_mounted = ::mount("didezo-faults", m_target.constData(), "tmpfs", 0, options) == 0;
        return m_mounted;
    }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }

private:
    QByteArray m_target;
    bool m_mounted = false;
};

// Runs a tool quietly; its exit code, or -1 when it could not run.
int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished())
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TFrmDidezo> m_w;
    int m_fresh = 0;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    TFrmDidezo &window()
    {
        m_w = std::make_unique<TFrmDidezo>(nullptr, m_dialogs.get());
        m_w->show();
        return *m_w;
    }
    // Lists the sources and chooses the destination through Add and Browse.
    void choose(TFrmDidezo &w, const QStringList &sources, const QString &destination)
    {
        m_dialogs->openAnswers << sources;
        m_dialogs->saveAnswers << destination;
        w.BtnAddClick();
        w.BtnBrowseClick();
    }
    // The window is idle and a plain merge of new files still works, with no box.
    void mergesAgain(TFrmDidezo &w)
    {
        QVERIFY(!w.Merging());
        const qsizetype boxes = m_dialogs->boxes.size();
        const QString tag = QString::number(++m_fresh);
        const QByteArray one = pattern(700, m_fresh), two = "second " + tag.toLatin1();
        write(path("again1-" + tag), one);
        write(path("again2-" + tag), two);
        w.BtnClearClick();
        choose(w, {path("again1-" + tag), path("again2-" + tag)}, path("again-out-" + tag));
        w.SetMessagePump({});
        w.BtnMergeClick();
        QCOMPARE(readAll(path("again-out-" + tag)), one + two);
        QCOMPARE(m_dialogs->boxes.size(), boxes);
        QCOMPARE(w.PrbStatus->value(), 0);
        QVERIFY(!w.Merging());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A home of our own: the installation-record cases break the record on purpose, and
        // other tests running at the same time read and write theirs under the real home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(InstallationFolder().startsWith(m_home.path()));
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        platform::SetExecutableDirectory(m_dir->path());
    }
    void cleanup()
    {
        m_w.reset();
        platform::SetExecutableDirectory(QString());
    }

    void fullDisk_data();
    void fullDisk();
    void sourceChangesBetweenPasses_data();
    void sourceChangesBetweenPasses();
    void destinationFolderUnusable_data();
    void destinationFolderUnusable();
    void destinationIsASource_data();
    void destinationIsASource();
    void destinationIsALink_data();
    void destinationIsALink();
    void thousandSources();
    void sparseSourceOfFiveGiB();
    void stopInTenThousandSources();
    void commandsTogetherInsidePump();
    void heavyLanguageFiles_data();
    void heavyLanguageFiles();
    void installationRecordUnusable_data();
    void installationRecordUnusable();
};

void tst_Faults::fullDisk_data()
{
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<bool>("fillDuringMerge");
    QTest::newRow("too little room from the start") << 200 * 1024 << false;
    QTest::newRow("disk fills during the copy") << 60 * 1024 << true;
}

void tst_Faults::fullDisk()
{
    QFETCH(int, sourceSize);
    QFETCH(bool, fillDuringMerge);

    QVERIFY(QDir().mkpath(path("small")));
    Tmpfs disk;
    if (!disk.mount(path("small"), "size=256k"))
        QSKIP("Cannot mount a small tmpfs here (needs CAP_SYS_ADMIN); full-disk case not run.");
    const QString dest = path("small/out.bin");
    write(dest, "previous");
    const QByteArray a = pattern(sourceSize, 1), b = pattern(sourceSize, 2);
    write(path("a"), a);
    write(path("b"), b);

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, dest);
    w.SetMessagePump([&] {
        if (fillDuringMerge && !QFile::exists(path("small/filler")))
            write(path("small/filler"), QByteArray(200 * 1024, 'f'));
    });
    w.BtnMergeClick();
    QCOMPARE(m_dialogs->texts(), QStringList{"Cannot write file: " + dest + "."});
    QCOMPARE(readAll(dest), QByteArray("previous"));
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(readAll(path("b")), b);
    QCOMPARE(leftovers(path("small"), {"out.bin", "filler"}), QStringList());
    QCOMPARE(w.PrbStatus->value(), 0);

    // Once there is room again, the same choice goes through.
    QFile::remove(path("small/filler"));
    if (!fillDuringMerge) {
        w.BtnClearClick();
        write(path("a"), a.left(50 * 1024));
        write(path("b"), b.left(50 * 1024));
        choose(w, {path("a"), path("b")}, dest);
    }
    m_dialogs->boxes.clear();
    w.SetMessagePump({});
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(dest), readAll(path("a")) + readAll(path("b")));
    mergesAgain(w);
}

void tst_Faults::sourceChangesBetweenPasses_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("second"); // the second source afterwards
    QTest::addColumn<bool>("written");

    const QByteArray b(900, 'b');
    QTest::newRow("deleted") << "delete" << QByteArray("<missing>") << false;
    QTest::newRow("made unreadable") << "unreadable" << b << false;
    QTest::newRow("replaced by a folder") << "folder" << QByteArray("<missing>") << false;
    QTest::newRow("truncated") << "truncate" << QByteArray("bb") << true;
    QTest::newRow("emptied") << "empty" << QByteArray() << true;
    QTest::newRow("grown") << "grow" << b + pattern(5000, 9) << true;
}

void tst_Faults::sourceChangesBetweenPasses()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, second);
    QFETCH(bool, written);

    const QByteArray a = pattern(900, 1);
    write(path("a"), a);
    write(path("b"), QByteArray(900, 'b'));
    write(path("out"), "old");
    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("out"));

    // The first source pumps, so the second changes after pass 1 measured it and before pass 2
    // opens it.
    int pumps = 0;
    w.SetMessagePump([&] {
        if (++pumps != 1)
            return;
        if (change == "delete") {
            QFile::remove(path("b"));
        } else if (change == "unreadable") {
            QFile::setPermissions(path("b"), {});
        } else if (change == "folder") {
            QFile::remove(path("b"));
            QDir().mkdir(path("b"));
        } else if (change == "truncate") {
            write(path("b"), "bb");
        } else if (change == "empty") {
            write(path("b"), "");
        } else if (change == "grow") {
            write(path("b"), QByteArray(900, 'b') + pattern(5000, 9));
        }
    });
    {
        // Root reads files whatever their bits; for this merge it works on files as an
        // ordinary user, which drops that override.
        const bool asOtherUser = change == "unreadable" && ::geteuid() == 0;
        constexpr uid_t nobody = 65534;
        if (asOtherUser) {
            for (const QString &name :
                 {QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out")})
                QCOMPARE(::chown(QFile::encodeName(path(name)).constData(), nobody, nobody), 0);
            ::setfsuid(nobody);
        }
        auto back = qScopeGuard([&] {
            if (asOtherUser)
                ::setfsuid(0);
        });
        w.BtnMergeClick();
    }
    QVERIFY(pumps > 0);
    QCOMPARE(readAll(path("a")), a);
    if (written) {
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(readAll(path("out")), a + second);
        QCOMPARE(readAll(path("b")), second);
        QCOMPARE(w.PrbStatus->value(), 0);
    } else {
        QCOMPARE(m_dialogs->texts(), QStringList{"Cannot open file: " + path("b") + "."});
        QCOMPARE(readAll(path("out")), QByteArray("old"));
        // The bar stays where the join stopped.
        QVERIFY(w.PrbStatus->value() > 0 && w.PrbStatus->value() < w.PrbStatus->maximum());
        QFile::setPermissions(path("b"), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readAll(path("b")), second);
    }
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "out"}), QStringList());

    // With the second source back in place the same list joins.
    QDir().rmdir(path("b"));
    write(path("b"), "restored");
    m_dialogs->boxes.clear();
    w.SetMessagePump({});
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), a + "restored");
    mergesAgain(w);
}

void tst_Faults::destinationFolderUnusable_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("missing folder") << false;
    QTest::newRow("read-only folder") << true;
}

void tst_Faults::destinationFolderUnusable()
{
    QFETCH(bool, readOnly);

    const QByteArray a = pattern(3000, 1);
    write(path("a"), a);
    QString dest = path("nowhere/out.bin");
    Tmpfs disk;
    if (readOnly) {
        QVERIFY(QDir().mkpath(path("ro")));
        dest = path("ro/out.bin");
        if (::geteuid() != 0) {
            write(dest, "old");
            QVERIFY(QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Root writes into any folder whatever its bits; only a read-only mount stops it.
            if (!disk.mount(path("ro"), "size=64k"))
                QSKIP("Running as root without the right to mount: a read-only folder cannot be made.");
            write(dest, "old");
            QVERIFY(disk.makeReadOnly());
        }
    }
    auto restore = qScopeGuard(
        [&] { QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    TFrmDidezo &w = window();
    choose(w, {path("a")}, dest);
    w.BtnMergeClick();
    QCOMPARE(m_dialogs->texts(), QStringList{"Cannot write file: " + dest + "."});
    QCOMPARE(readAll(dest), readOnly ? QByteArray("old") : QByteArray("<missing>"));
    if (readOnly)
        QCOMPARE(leftovers(path("ro"), {"out.bin"}), QStringList());
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(w.PrbStatus->value(), 0);
    mergesAgain(w);
}

void tst_Faults::destinationIsASource_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("first source") << 0;
    QTest::newRow("middle source") << 1;
    QTest::newRow("last source") << 2;
}

void tst_Faults::destinationIsASource()
{
    QFETCH(int, index);

    const QList<QByteArray> contents{pattern(2000, 1), pattern(10, 2), pattern(3000, 3)};
    QStringList files;
    for (int i = 0; i < contents.size(); ++i) {
        files << path(QString("s%1").arg(i));
        write(files.last(), contents[i]);
    }
    TFrmDidezo &w = window();
    choose(w, files, files[index]);
    int pumps = 0;
    w.SetMessagePump([&] { ++pumps; });
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QVERIFY(pumps > 0);
    QCOMPARE(readAll(files[index]), contents[0] + contents[1] + contents[2]);
    for (int i = 0; i < contents.size(); ++i)
        if (i != index)
            QCOMPARE(readAll(files[i]), contents[i]);

    // A second merge reads the joined file as the new content of its row.
    w.BtnMergeClick();
    QByteArray twice;
    for (int i = 0; i < contents.size(); ++i)
        twice += i == index ? contents[0] + contents[1] + contents[2] : contents[i];
    QCOMPARE(readAll(files[index]), twice);
    mergesAgain(w);
}

void tst_Faults::destinationIsALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "file";
    QTest::newRow("link to a missing file") << "dangling";
    QTest::newRow("link to a link") << "chain";
}

void tst_Faults::destinationIsALink()
{
    QFETCH(QString, kind);

    const QByteArray a = pattern(1500, 1), b = pattern(20, 2);
    write(path("a"), a);
    write(path("b"), b);
    if (kind != "dangling")
        write(path("real.bin"), "old");
    if (kind == "chain") {
        QVERIFY(QFile::link(path("real.bin"), path("middle.lnk")));
        QVERIFY(QFile::link(path("middle.lnk"), path("out.lnk")));
    } else {
        QVERIFY(QFile::link(path("real.bin"), path("out.lnk")));
    }

    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("out.lnk"));
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    // The links stay links; the file at the end of them holds the join.
    QVERIFY(QFileInfo(path("out.lnk")).isSymLink());
    if (kind == "chain")
        QVERIFY(QFileInfo(path("middle.lnk")).isSymLink());
    QCOMPARE(readAll(path("real.bin")), a + b);
    QCOMPARE(readAll(path("a")), a);
    QCOMPARE(readAll(path("b")), b);
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "real.bin", "middle.lnk", "out.lnk"}), QStringList());
    mergesAgain(w);
}

void tst_Faults::thousandSources()
{
    QStringList files;
    QByteArray expected;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray data = QByteArray::number(i) + '|' + pattern(i % 37, i);
        files << path(QString("src%1").arg(i));
        write(files.last(), data);
        expected += data;
    }
    TFrmDidezo &w = window();
    choose(w, files, path("out"));
    QCOMPARE(w.StgSources.RowCount(), 1001);
    QCOMPARE(w.FilView->Items()->Count(), 1000);
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), expected);
    QCOMPARE(readAll(files[999]), QByteArray::number(999) + '|' + pattern(999 % 37, 999));
    mergesAgain(w);
}

void tst_Faults::sparseSourceOfFiveGiB()
{
    constexpr qint64 big = qint64(5) << 30;
    const QByteArray head = "head of the big source", tail = "tail of the big source";
    const QByteArray small = pattern(4096, 7);
    const QString bigPath = path("big.sparse"), out = path("out");
    auto removeAll = qScopeGuard([&] {
        QFile::remove(out);
        QFile::remove(bigPath);
    });
    {
        QFile f(bigPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(head), head.size());
        QVERIFY(f.resize(big));
        QVERIFY(f.seek(big - tail.size()));
        QCOMPARE(f.write(tail), tail.size());
    }
    write(path("small"), small);
    if (platform::FreeSpace(m_dir->path()) < big + (1 << 30))
        QSKIP("Less than 6 GiB free: the 5 GiB join cannot be written here.");

    TFrmDidezo &w = window();
    w.SetMergeOptions(bytePumpsOnly());
    choose(w, {bigPath, path("small")}, out);
    int pumps = 0;
    w.SetMessagePump([&] { ++pumps; });
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(pumps, int(big / ((big + small.size()) / 9))); // the small one stays below the interval

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), big + small.size());
    QCOMPARE(f.read(head.size()), head);
    QVERIFY(f.seek(qint64(1) << 32)); // past the 32-bit boundary: the hole reads as zeros
    QCOMPARE(f.read(64), QByteArray(64, '\0'));
    QVERIFY(f.seek(big - tail.size()));
    QCOMPARE(f.read(tail.size() + small.size()), tail + small);
    QVERIFY(f.atEnd());
    f.close();
    QFile::remove(out);

    QCOMPARE(QFileInfo(bigPath).size(), big);
    QCOMPARE(readAll(path("small")), small);
    mergesAgain(w);
}

void tst_Faults::stopInTenThousandSources()
{
    // Sources far below the pump interval never pump; the one large source in the middle does.
    QStringList files, names;
    QByteArray expected;
    for (int i = 0; i < 10000; ++i) {
        const QByteArray data = i == 5000 ? pattern(1 << 20, i) : QByteArray::number(i) + ';';
        names << QString("f%1").arg(i, 5, 10, QChar(u'0'));
        files << path(names.last());
        write(files.last(), data);
        expected += data;
    }
    write(path("out"), "old");
    TFrmDidezo &w = window();
    choose(w, files, path("out"));
    QCOMPARE(w.StgSources.RowCount(), 10001);

    w.SetMergeOptions(bytePumpsOnly());
    int pumps = 0, barAtStop = 0;
    w.SetMessagePump([&] {
        if (++pumps == 2) {
            barAtStop = w.PrbStatus->value();
            w.BtnStop->click();
        }
    });
    w.BtnMergeClick();
    // The bar had moved with the bytes; Stop ends the join at that pump, inside the large source.
    QVERIFY(barAtStop > 0);
    QCOMPARE(pumps, 2);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), QByteArray("old"));
    QCOMPARE(w.PrbStatus->value(), 0);
    QCOMPARE(leftovers(m_dir->path(), names + QStringList{"out"}), QStringList());
    QCOMPARE(readAll(files[5000]), pattern(1 << 20, 5000));
    QCOMPARE(readAll(files[9999]), QByteArray("9999;"));

    // Merge again without Stop: the whole list is joined.
    w.SetMessagePump({});
    w.BtnMergeClick();
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("out")), expected);
    mergesAgain(w);
}

void tst_Faults::commandsTogetherInsidePump()
{
    const QByteArray a = pattern(900, 1), b = pattern(900, 2), x = pattern(500, 3), y = "y";
    const QList<std::pair<QString, QByteArray>> files{{"a", a}, {"b", b}, {"x", x}, {"y", y}};
    for (const auto &[name, data] : files)
        write(path(name), data);
    write(path("out"), "old");
    TFrmDidezo &w = window();
    choose(w, {path("a"), path("b")}, path("out"));

    // In one pump of the first source: Clear, Add of other files, Browse elsewhere, and a
    // second Merge that runs to its end inside the pump.
    m_dialogs->openAnswers << QStringList{path("x"), path("y")};
    m_dialogs->saveAnswers << path("other");
    int pumps = 0, innerDepth = 0;
    w.SetMessagePump([&] {
        if (++pumps != 1)
            return;
        w.BtnClear->click();
        w.BtnAdd->click();
        w.BtnBrowse->click();
        innerDepth = w.Merging() ? 1 : 0;
        w.BtnMerge->click();
    });
    w.BtnMergeClick();
    QCOMPARE(innerDepth, 1);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path("other")), x + y);
    QCOMPARE(readAll(path("out")), QByteArray("old")); // the outer join was abandoned
    QCOMPARE(w.StgSources.RowCount(), 3);
    QCOMPARE(w.FilView->Items()->Count(), 2);
    QCOMPARE(w.LblDestination->text(), path("other"));
    QCOMPARE(w.PrbStatus->value(), 0);
    for (const auto &[name, data] : files)
        QCOMPARE(readAll(path(name)), data);
    QCOMPARE(leftovers(m_dir->path(), {"a", "b", "x", "y", "out", "other"}), QStringList());

    // The window goes on with what the pump left: the new list into the new destination.
    write(path("other"), "");
    w.SetMessagePump({});
    w.BtnMergeClick();
    QCOMPARE(readAll(path("other")), x + y);
    mergesAgain(w);
}

void tst_Faults::heavyLanguageFiles_data()
{
    QTest::addColumn<bool>("nulInside");
    QTest::addColumn<QString>("mergeCaption");
    QTest::newRow("binary, key at its end") << false << "Join";
    QTest::newRow("binary with a NUL before the key") << true << "Merge";
}

void tst_Faults::heavyLanguageFiles()
{
    QFETCH(bool, nulInside);
    QFETCH(QString, mergeCaption);

    // 10 MiB of bytes of every kind but NUL and Ctrl-Z (which end a settings text), then a
    // caption; with a NUL early on, the caption lies beyond the text's end.
    QByteArray big = pattern(10 << 20, 4);
    for (char &c : big)
        if (c == '\0' || c == '\x1a' || c == '"')
            c = 'x';
    if (nulInside)
        big[1000] = '\0';
    big += "\r\n  FrmMain.BtnMerge=\"Join\"\r\n";
    write(path("Big.bin"), big);

    QByteArray catalogue = "  DefautltLanguage=\"Heavy\"\r\n";
    for (int i = 0; i < 10000; ++i)
        catalogue += "  LanguageName=\"Language " + QByteArray::number(i) + "\"\r\n  LanguageFile=\"Lang" +
                     QByteArray::number(i) + ".txt\"\r\n";
    catalogue += "  LanguageName=\"Heavy\"\r\n  LanguageFile=\"Big.bin\"\r\n";
    write(path("Languages.ini"), catalogue);

    TFrmDidezo &w = window();
    QCOMPARE(w.MenLanguage->actions().size(), 10002);
    QVERIFY(w.MenLanguage->actions().last()->isChecked());
    QCOMPARE(w.BtnMerge->text(), mergeCaption);
    QCOMPARE(w.BtnAdd->text(), QStringLiteral("Add"));
    // A language whose file is missing brings back the built-in texts.
    w.MenLanguage->actions().at(5)->trigger();
    QCOMPARE(w.BtnMerge->text(), QStringLiteral("Merge"));
    QCOMPARE(readAll(path("Big.bin")), big);
    mergesAgain(w);
}

void tst_Faults::installationRecordUnusable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("read-only") << "readonly";
}

void tst_Faults::installationRecordUnusable()
{
    QFETCH(QString, kind);

    const QString folder = InstallationFolder();
    QVERIFY(!folder.isEmpty());
    const QString record = folder + QLatin1String(InstallationRecordName);
    const QString missing = path("nowhere/record.ini");
    const QByteArray kept = "  ProgramRuns=\"41\"\r\n";
    auto tidy = qScopeGuard([&] {
        if (QFileInfo(record).isFile() && !QFileInfo(record).isSymLink())
            run("chattr", {"-i", record});
        QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner);
        QDir(record).removeRecursively();
        QFile::remove(record);
    });
    QFile::remove(record);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(record + "/inside"));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(missing, record));
    } else {
        write(record, kept);
        if (::geteuid() == 0) {
            // Root ignores permission bits; the immutable attribute stops even root.
            if (run("chattr", {"+i", record}) != 0)
                QSKIP(
                    "Running as root on a file system without chattr +i: a read-only record cannot be made.");
        } else {
            QVERIFY(QFile::setPermissions(record, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    auto folderBack = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    TFrmDidezo &w = window();
    QVERIFY(m_dialogs->boxes.isEmpty()); // settings files fail silently
    if (kind == "folder") {
        QVERIFY(QFileInfo(record).isDir());
        QVERIFY(QFileInfo(record + "/inside").isDir());
    } else if (kind == "dangling") {
        // The record is written where the link points, or the link is left alone; either way
        // the link itself survives and no folder appears on the way.
        QVERIFY(QFileInfo(record).isSymLink());
        QVERIFY(!QFileInfo(missing).exists() || QFileInfo(missing).isFile());
    } else {
        QCOMPARE(readAll(record), kept);
    }
    QCOMPARE(leftovers(folder, {QLatin1String(InstallationRecordName)}), QStringList());
    mergesAgain(w);
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
