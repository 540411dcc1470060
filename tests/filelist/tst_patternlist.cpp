/*
 * Checks two string-list types: TPatternList, whose AddPatterns splits semicolon-separated text
 * into entries ending in "/", and TTypeIconList, which keeps "type=icon" entries and looks an icon
 * number up by type. The duplicate cases build real folders, plus links standing in for other
 * spellings, in a temporary directory. They check which entries a sorted list that ignores
 * duplicates keeps.
 */
#include "PatternList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class tst_PatternList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addPatterns_data();
    void addPatterns();
    void sortedListDropsDuplicates_data();
    void sortedListDropsDuplicates();
    void iconOf();
    void iconOfBadValueThrows();
};

void tst_PatternList::addPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QString() << QStringList();
    // A "/" is appended unless the piece already ends in one, as the root does.
    QTest::newRow("one directory") << "/data" << QStringList{"/data/"};
    QTest::newRow("root unchanged") << "/" << QStringList{"/"};
    QTest::newRow("two, one with separator") << "/a;/b/" << QStringList{"/a/", "/b/"};
    // Blanks are not trimmed, so the "/" follows the trailing blank.
    QTest::newRow("blanks stay") << " /a ;/b" << QStringList{" /a /", "/b/"};
    QTest::newRow("empty pieces skipped") << ";/a;;/b;" << QStringList{"/a/", "/b/"};
    QTest::newRow("only separators") << ";;;" << QStringList();
}

void tst_PatternList::addPatterns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    TPatternList list;
    list.AddPatterns(text);
    QCOMPARE(list.items(), entries);
}

void tst_PatternList::sortedListDropsDuplicates_data()
{
    QTest::addColumn<QString>("text"); // "@" stands for a folder with Photos/, photos/ and Music/
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("same text twice") << "@/zeta;@/Music;@/zeta/;@/alpha"
                                     << QStringList{"@/alpha/", "@/Music/", "@/zeta/"};
    QTest::newRow("two folders differing in case")
        << "@/photos;@/Photos;@/Photos" << QStringList{"@/photos/", "@/Photos/"};
    // What a file system that folds case does: both spellings reach one folder.
    QTest::newRow("one folder under two spellings") << "@/Music;@/music;@/MUSIC/" << QStringList{"@/Music/"};
    // Spellings that reach no folder stay distinct entries.
    QTest::newRow("case variants of no folder") << "@/gone;@/GONE" << QStringList{"@/gone/", "@/GONE/"};
}

void tst_PatternList::sortedListDropsDuplicates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"Photos", "photos", "Music"})
        QVERIFY(QDir(dir.path()).mkdir(name));
    // Links stand in for the folded spellings, whatever file system the test runs on.
    QVERIFY(QFile::link(dir.filePath("Music"), dir.filePath("music")));
    QVERIFY(QFile::link(dir.filePath("Music"), dir.filePath("MUSIC")));

    TPatternList list;
    // Both settings are made before AddPatterns so that they apply to every piece added.
    list.setSorted(true);
    list.setDuplicates(platform::TStringList::Duplicates::Ignore);
    list.AddPatterns(QString(text).replace(u'@', dir.path()));
    // The placeholder is replaced in the expected entries too.
    QCOMPARE(list.items(), entries.replaceInStrings(u"@"_s, dir.path()));
}

void tst_PatternList::iconOf()
{
    TTypeIconList icons;
    QCOMPARE(icons.IconOf("txt"), -1);
    icons.AddType("TXT", 4);
    icons.AddType("doc", -1);
    icons.AddType("txt", 9);
    // AddType stores each pair as "type=number", keeping every entry, even ones that differ only
    // in case.
    QCOMPARE(icons.items(), (QStringList{"TXT=4", "doc=-1", "txt=9"}));
    // Lookup ignores case and takes the first matching entry, so TXT's 4 wins over txt's 9.
    QCOMPARE(icons.IconOf("txt"), 4); // case ignored, first entry wins
    QCOMPARE(icons.IconOf("Doc"), -1);
    QCOMPARE(icons.IconOf("png"), -1);
    icons.add("bare"); // no "=", never a key
    QCOMPARE(icons.IconOf("bare"), -1);
}

void tst_PatternList::iconOfBadValueThrows()
{
    TTypeIconList icons;
    // A value that is no number makes IconOf throw.
    icons.add("png=large");
    icons.AddType("a=b", 3); // the key holds "=", so the value read is "b=3"
    QVERIFY_THROWS_EXCEPTION(EConvertError, icons.IconOf("png"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, icons.IconOf("a"));
}

QTEST_GUILESS_MAIN(tst_PatternList)
#include "tst_patternlist.moc"
