// Paths as bytes: names that are no valid UTF-8 survive the trip through QString and back, show
// with replacement characters, and are found, listed and dropped as the files they are.

#include "NativePath.h"
#include "TestFiles.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

class tst_NativePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void randomBytesRoundTrip();
    void filesByTheirBytes();
};

void tst_NativePath::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // DisplayPath of the decoded text

    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("ASCII") << QByteArray("/tmp/a b.txt") << u"/tmp/a b.txt"_qs;
    QTest::newRow("valid UTF-8, four-byte sequence too")
        << QByteArray("/d/\xc3\xa9t\xc3\xa9-\xf0\x9f\x98\x80")
        << QString::fromUtf8("/d/été-\xf0\x9f\x98\x80");
    QTest::newRow("a lone invalid byte") << QByteArray("b\xff") << "b" + r;
    QTest::newRow("a cut sequence") << QByteArray("k\xc3") << "k" + r;
    QTest::newRow("a cut sequence before ASCII") << QByteArray("\xe2\x82x") << r + r + "x";
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << "a" + r + r + "b";
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xb2\x80") << r + r + r;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << r + r + r + r;
    QTest::newRow("Latin-1 name") << QByteArray("caf\xe9.txt") << "caf" + r + ".txt";
    QTest::newRow("valid U+FFFD stays") << QByteArray("x\xef\xbf\xbd") << "x" + r;
}

void tst_NativePath::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString decoded = DecodePath(bytes);
    QCOMPARE(EncodePath(decoded), bytes);
    QCOMPARE(DisplayPath(decoded), shown);
    // Valid UTF-8 decodes as Qt decodes it.
    if (!shown.contains(QChar::ReplacementCharacter) || bytes.contains("\xef\xbf\xbd"))
        QCOMPARE(decoded, QString::fromUtf8(bytes));
}

void tst_NativePath::randomBytesRoundTrip()
{
    QRandomGenerator random(22);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(int(random.bounded(1, 40)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(1, 256));
        const QString decoded = DecodePath(bytes);
        QCOMPARE(EncodePath(decoded), bytes);
        // Two different names never decode alike.
        QByteArray other = bytes;
        other[0] = char(other[0] == 'x' ? 'y' : 'x');
        QVERIFY(DecodePath(other) != decoded);
    }
}

void tst_NativePath::filesByTheirBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    auto tidy = qScopeGuard([&] { removeByteNames(dir.path()); });
    const QByteArray names[] = {"plain", "b\xff", "k\xfe\xfe", ".hidden\x80"};
    for (const QByteArray &name : names) {
        const int fd = ::open(QByteArray(folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QVERIFY(QDir(dir.path()).mkdir("sub\xe9"));

    QStringList listed = FileNamesIn(DecodePath(folder));
    listed.sort();
    QStringList expected;
    for (const QByteArray &name : names)
        expected << DecodePath(name);
    expected.sort();
    QCOMPARE(listed, expected); // the folder is no file
    for (const QByteArray &name : names)
        QVERIFY(IsRegularFile(DecodePath(folder + '/' + name)));
    QVERIFY(!IsRegularFile(DecodePath(folder + "/b\xfe")));

    // A drop from a file manager names the file by its percent-encoded bytes.
    const QUrl url(QStringLiteral("file://") + QString::fromLatin1(folder.toPercentEncoding("/")) + "/b%FF");
    QCOMPARE(EncodePath(LocalPathOfUrl(url)), folder + "/b\xff");

    // Relative names are made absolute against the current folder, bytes kept.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString absolute = AbsolutePath(DecodePath("./x/../b\xff"));
    QDir::setCurrent(before);
    QCOMPARE(EncodePath(absolute), folder + "/b\xff");
}

QTEST_GUILESS_MAIN(tst_NativePath)
#include "tst_nativepath.moc"
