/*
 * Checks that SplitPath cuts a path at its last slash into a folder part, which keeps that slash,
 * and a name, for both QString and UTF-8 QByteArray input. It also checks that FileNameOf gives
 * the last component. The data function lists one row per case, and the test function fetches each
 * row and compares all three results.
 */
#include "Paths.h"

#include <QtTest>

using namespace platform;

class TestPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsAtTheLastSlash_data();
    void splitsAtTheLastSlash();
};

void TestPaths::splitsAtTheLastSlash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("file in a folder") << "/home/u/a.txt"
                                      << "/home/u/"
                                      << "a.txt"
                                      << "a.txt";
    // With no slash at all, the folder is empty and the whole input is the name.
    QTest::newRow("bare name") << "a.txt"
                               << ""
                               << "a.txt"
                               << "a.txt";
    QTest::newRow("relative") << "sub/a"
                              << "sub/"
                              << "a"
                              << "a";
    // The last slash is the final character, so the name is empty and the folder is the whole
    // path. FileNameOf still gives "u", so it looks past trailing slashes.
    QTest::newRow("trailing slashes") << "/home/u//"
                                      << "/home/u//"
                                      << ""
                                      << "u";
    QTest::newRow("in the root") << "/a"
                                 << "/"
                                 << "a"
                                 << "a";
    // For the root, FileNameOf gives "/" itself rather than the empty name.
    QTest::newRow("the root") << "/"
                              << "/"
                              << ""
                              << "/";
    QTest::newRow("the root twice") << "//"
                                    << "//"
                                    << ""
                                    << "/";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    // Only '/' separates, so the backslashes stay inside the folder and name parts.
    QTest::newRow("backslash is part of a name") << "a\\b/c\\d"
                                                 << "a\\b/"
                                                 << "c\\d"
                                                 << "c\\d";
}

void TestPaths::splitsAtTheLastSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    const PathParts<QString> parts = SplitPath(path);
    QCOMPARE(parts.folder, folder);
    QCOMPARE(parts.name, name);
    // Folder plus name must rebuild the input exactly, so no slash may be dropped or doubled, even
    // for "//".
    QCOMPARE(parts.folder + parts.name, path);
    // Encoded paths split at the same byte.
    const PathParts<QByteArray> bytes = SplitPath(path.toUtf8());
    QCOMPARE(bytes.folder, folder.toUtf8());
    QCOMPARE(bytes.name, name.toUtf8());
    QCOMPARE(FileNameOf(path), fileName);
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
