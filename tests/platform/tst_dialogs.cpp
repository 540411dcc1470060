// The order in which picked files reach the source list.

#include "Dialogs.h"

#include <QTest>

class tst_Dialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsNaturally_data();
    void sortsNaturally();
};

// Each row expects digit runs to compare by value rather than by text, so x001 (1) comes before x9
// (9), which comes before x010 (10). Letters compare without regard to case. The last row's
// numbers have 23 and 24 digits, beyond any 64-bit integer, and still sort 99…9 before 10…0.
void tst_Dialogs::sortsNaturally_data()
{
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("numbered parts") << QStringList{"/d/part10", "/d/part2", "/d/part1"}
                                    << QStringList{"/d/part1", "/d/part2", "/d/part10"};
    QTest::newRow("numbers inside") << QStringList{"/d/a.r10.bin", "/d/a.r9.bin", "/d/a.r100.bin"}
                                    << QStringList{"/d/a.r9.bin", "/d/a.r10.bin", "/d/a.r100.bin"};
    QTest::newRow("leading zeros") << QStringList{"/d/x010", "/d/x9", "/d/x001"}
                                   << QStringList{"/d/x001", "/d/x9", "/d/x010"};
    QTest::newRow("letters ignore case")
        << QStringList{"/d/b", "/d/A", "/d/c"} << QStringList{"/d/A", "/d/b", "/d/c"};
    QTest::newRow("longer than 64 bits")
        << QStringList{"/d/f99999999999999999999999", "/d/f100000000000000000000000"}
        << QStringList{"/d/f99999999999999999999999", "/d/f100000000000000000000000"};
}

void tst_Dialogs::sortsNaturally()
{
    QFETCH(QStringList, picked);
    QFETCH(QStringList, expected);
    // The list is sorted in place, and the same variable is then compared with the expected order.
    platform::SortNaturally(picked);
    QCOMPARE(picked, expected);
}

QTEST_GUILESS_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
