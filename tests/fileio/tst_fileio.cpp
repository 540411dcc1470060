// The copy at explicit offsets: the bytes land where asked, neither file's position moves, a
// source that ends early gives a short count, and a copy between two kinds of file system (where
// the kernel refuses its own copy) gives the same bytes by plain reads and writes.

#include "FileIO.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using platform::CopyRange;
using platform::CopyStatus;
using platform::UniqueFd;

namespace {

UniqueFd openFile(const QString &path, int flags)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600));
}

} // namespace

class tst_FileIO : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyRange_data();
    void copyRange();
    void sourcesWithinTheirFolders();
};

void tst_FileIO::copyRange_data()
{
    QTest::addColumn<QString>("sourceFolder"); // empty: the test's own folder on the disk
    QTest::addColumn<qint64>("inOffset");
    QTest::addColumn<qint64>("outOffset");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("copied");

    const QString memory = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QString();
    QTest::newRow("a middle stretch to the start")
        << QString() << qint64(1000) << qint64(0) << qint64(5000) << qint64(5000);
    QTest::newRow("to an offset past the end")
        << QString() << qint64(0) << qint64(777) << qint64(100) << qint64(100);
    QTest::newRow("the source ends early")
        << QString() << qint64(9 << 20) << qint64(0) << qint64(4 << 20) << qint64((10 << 20) - (9 << 20));
    QTest::newRow("at the source's end")
        << QString() << qint64(10 << 20) << qint64(0) << qint64(10) << qint64(0);
    QTest::newRow("blocks, many MiB")
        << QString() << qint64(1 << 20) << qint64(0) << qint64(8 << 20) << qint64(8 << 20);
    if (!memory.isEmpty())
        QTest::newRow("from a tmpfs to the disk")
            << memory << qint64(4096) << qint64(0) << qint64(3 << 20) << qint64(3 << 20);
}

void tst_FileIO::copyRange()
{
    QFETCH(QString, sourceFolder);
    QFETCH(qint64, inOffset);
    QFETCH(qint64, outOffset);
    QFETCH(qint64, count);
    QFETCH(qint64, copied);

    QTemporaryDir dir, sourceDir(sourceFolder.isEmpty() ? QString() : sourceFolder + "/tst_fileio-XXXXXX");
    QVERIFY(dir.isValid() && sourceDir.isValid());
    const QByteArray content = pattern(10 << 20, 4);
    write(sourceDir.filePath("in"), content);
    const UniqueFd in = openFile(sourceDir.filePath("in"), O_RDONLY);
    const UniqueFd out = openFile(dir.filePath("out"), O_RDWR | O_CREAT);
    QVERIFY(in && out);
    QCOMPARE(::lseek(in.get(), 12, SEEK_SET), 12);

    const platform::CopyResult result = CopyRange(in.get(), inOffset, out.get(), outOffset, count);
    QCOMPARE(result.status, CopyStatus::Ok);
    QCOMPARE(result.copied, copied);
    QCOMPARE(::lseek(in.get(), 0, SEEK_CUR), 12);
    QCOMPARE(::lseek(out.get(), 0, SEEK_CUR), 0);
    const QByteArray written = readAll(dir.filePath("out"));
    QCOMPARE(written.size(), copied > 0 ? outOffset + copied : 0);
    QVERIFY(written.mid(outOffset) == content.mid(inOffset, copied));
    QCOMPARE(written.left(outOffset), QByteArray(copied > 0 ? outOffset : 0, '\0'));
}

// Files of the same name in folders taken in turn are each measured and opened in their own
// folder; a path whose folder is gone fails as the path itself would.
void tst_FileIO::sourcesWithinTheirFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    write(dir.filePath("a/x"), "aaa");
    write(dir.filePath("b/x"), "bbbbb");
    write(dir.filePath("here"), "h");
    platform::FolderHandles folders;
    const QStringList paths{dir.filePath("a/x"), dir.filePath("b/x"), dir.filePath("a/x"),
                            dir.filePath("here")};
    const QList<qint64> sizes{3, 5, 3, 1};
    for (qsizetype i = 0; i < paths.size(); ++i) {
        platform::SourceInfo info;
        QVERIFY(platform::MeasureSource(paths[i], info, &folders));
        QCOMPARE(info.size, sizes[i]);
        platform::SourceFile file;
        QVERIFY(file.open(paths[i], &folders));
        QCOMPARE(file.openedSize(), sizes[i]);
    }
    platform::SourceInfo info;
    QVERIFY(!platform::MeasureSource(dir.filePath("gone/x"), info, &folders));
    QCOMPARE(info.error, ENOENT);
    platform::SourceFile file;
    QVERIFY(!file.open(dir.filePath("a/x/"), &folders)); // a file taken for a folder
    QCOMPARE(file.error(), ENOTDIR);
}

QTEST_GUILESS_MAIN(tst_FileIO)
#include "tst_fileio.moc"
