#include "PatternList.h"

#include <QtTest>

class tst_PatternList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addPatterns_data();
    void addPatterns();
    void sortedListDropsCaseDuplicates();
    void iconOf();
    void iconOfBadValueThrows();
};

void tst_PatternList::addPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one directory") << "/data" << QStringList{"/data/"};
    QTest::newRow("root unchanged") << "/" << QStringList{"/"};
    QTest::newRow("two, one with separator") << "/a;/b/" << QStringList{"/a/", "/b/"};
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

void tst_PatternList::sortedListDropsCaseDuplicates()
{
    TPatternList list;
    list.setSorted(true);
    list.setDuplicates(platform::TStringList::Duplicates::Ignore);
    list.AddPatterns("/tmp/zeta;/tmp/temp;/TMP/TEMP/;/tmp/alpha");
    QCOMPARE(list.items(), (QStringList{"/tmp/alpha/", "/tmp/temp/", "/tmp/zeta/"}));
}

void tst_PatternList::iconOf()
{
    TTypeIconList icons;
    QCOMPARE(icons.IconOf("txt"), -1);
    icons.AddType("TXT", 4);
    icons.AddType("doc", -1);
    icons.AddType("txt", 9);
    QCOMPARE(icons.items(), (QStringList{"TXT=4", "doc=-1", "txt=9"}));
    QCOMPARE(icons.IconOf("txt"), 4); // case ignored, first entry wins
    QCOMPARE(icons.IconOf("Doc"), -1);
    QCOMPARE(icons.IconOf("png"), -1);
    icons.add("bare"); // no "=", never a key
    QCOMPARE(icons.IconOf("bare"), -1);
}

void tst_PatternList::iconOfBadValueThrows()
{
    TTypeIconList icons;
    icons.add("png=large");
    icons.AddType("a=b", 3); // the key holds "=", so the value read is "b=3"
    QVERIFY_THROWS_EXCEPTION(EConvertError, icons.IconOf("png"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, icons.IconOf("a"));
}

QTEST_GUILESS_MAIN(tst_PatternList)
#include "tst_patternlist.moc"
