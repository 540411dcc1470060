// Numbered sets of parts: how names are read, which files make a set, and what a list skips.

#include "PartSets.h"

#include <QTest>

class tst_PartSets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognition_data();
    void recognition();
    void membersInOrder_data();
    void membersInOrder();
    void gapsAndRepeats_data();
    void gapsAndRepeats();
    void completingChosenFiles_data();
    void completingChosenFiles();
};

// Row: a name among its siblings, and how it reads: "style stem number width tail", or "-" for
// no part.
void tst_PartSets::recognition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<QString>("reading");

    const QStringList none;
    QTest::newRow("name.001") << "big.iso.001" << none << "N big.iso. 1 3 ";
    QTest::newRow("name.1") << "log.1" << none << "N log. 1 1 ";
    QTest::newRow("name.0042") << "data.0042" << none << "N data. 42 4 ";
    QTest::newRow("name.000") << "disk.000" << none << "N disk. 0 3 ";
    QTest::newRow("18 digits") << "a.123456789012345678" << none << "N a. 123456789012345678 18 ";
    QTest::newRow("part1.ext") << "movie.part1.rar" << none << "P movie.part 1 1 .rar";
    QTest::newRow("part01.ext") << "movie.part01.rar" << none << "P movie.part 1 2 .rar";
    QTest::newRow("PART10, any case") << "movie.PART10.rar" << none << "P movie.PART 10 2 .rar";
    QTest::newRow("part3 without ext") << "movie.part3" << none << "P movie.part 3 1 ";
    QTest::newRow("ext.001 beats part") << "movie.part1.001" << none << "N movie.part1. 1 3 ";
    QTest::newRow("xab") << "xab" << QStringList{"xaa"} << "L x 1 2 ";
    QTest::newRow("xaa itself") << "xaa" << QStringList{"xaa"} << "L x 0 2 ";
    QTest::newRow("xzz") << "xzz" << QStringList{"xaa"} << "L x 675 2 ";
    QTest::newRow("prefix with dots")
        << "big.tar.gz.ac" << QStringList{"big.tar.gz.aa"} << "L big.tar.gz. 2 2 ";
    QTest::newRow("three letters") << "partbab" << QStringList{"partaaa"} << "L part 677 3 ";
    // Letters that are "a" in every member fold into the number; order and gaps stay.
    QTest::newRow("prefix ending in a") << "dataab" << QStringList{"dataaa"} << "L dat 1 3 ";

    QTest::newRow("no: plain word") << "photo" << none << "-";
    QTest::newRow("no: word with sibling") << "photo" << QStringList{"phone"} << "-";
    QTest::newRow("no: letters without first") << "xab" << QStringList{"xac"} << "-";
    QTest::newRow("no: prefix empty") << "ab" << QStringList{"aa"} << "-";
    QTest::newRow("no: upper-case letters") << "xAB" << QStringList{"xAA"} << "-";
    QTest::newRow("no: extension") << "readme.txt" << none << "-";
    QTest::newRow("no: tar.gz") << "file.tar.gz" << none << "-";
    QTest::newRow("no: dot only") << ".001" << none << "-";
    QTest::newRow("no: digits without dot") << "file001" << none << "-";
    QTest::newRow("no: 19 digits") << "a.1234567890123456789" << none << "-";
    QTest::newRow("no: part without digits") << "movie.part.rar" << none << "-";
    QTest::newRow("no: empty") << "" << none << "-";
    QTest::newRow("no: path") << "dir/x.001" << none << "-";
}

void tst_PartSets::recognition()
{
    QFETCH(QString, name);
    QFETCH(QStringList, siblings);
    QFETCH(QString, reading);

    const std::optional<PartName> part =
        ParsePartName(name, QSet<QString>(siblings.cbegin(), siblings.cend()));
    QString got = QStringLiteral("-");
    if (part) {
        const char style = part->style == PartName::Style::Numbered     ? 'N'
                           : part->style == PartName::Style::PartNumber ? 'P'
                                                                        : 'L';
        got = QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(QChar::fromLatin1(style), part->stem, QString::number(part->number),
                       QString::number(part->width), part->tail);
        // The number written back as the set writes it is the name itself.
        QCOMPARE(part->stem + part->numberText(part->number) + part->tail, name);
    }
    QCOMPARE(got, reading);
}

void tst_PartSets::membersInOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QStringList>("members"); // names, in order

    const QStringList mixed{"big.iso.003",    "big.iso",   "big.iso.001",
                            "big.iso.sha256", "other.001", "big.iso.002",
                            "big.iso.txt",    "other.002", "xaa"};
    QTest::newRow("ext.001 among others")
        << "/d/big.iso.002" << mixed << QStringList{"big.iso.001", "big.iso.002", "big.iso.003"};
    QTest::newRow("by value, not by text")
        << "/d/a.9" << QStringList{"a.10", "a.9", "a.1", "a.2"} << QStringList{"a.1", "a.2", "a.9", "a.10"};
    QTest::newRow("part1..part10") << "/d/m.part2.rar"
                                   << QStringList{"m.part10.rar", "m.part1.rar", "m.part2.rar", "m.part1.zip"}
                                   << QStringList{"m.part1.rar", "m.part2.rar", "m.part10.rar"};
    QTest::newRow("split letters") << "/d/xab" << QStringList{"xac", "xab", "xaa", "xa", "xaaa", "yaa"}
                                   << QStringList{"xaa", "xab", "xac"};
    QTest::newRow("alone is no set") << "/d/big.iso.001" << QStringList{"big.iso.001", "big.iso"}
                                     << QStringList();
    QTest::newRow("not a part") << "/d/photo.jpg" << QStringList{"photo.jpg", "photo.001"} << QStringList();
}

void tst_PartSets::membersInOrder()
{
    QFETCH(QString, path);
    QFETCH(QStringList, folder);
    QFETCH(QStringList, members);

    QStringList expected;
    for (const QString &name : members)
        expected << QStringLiteral("/d/") + name;
    QCOMPARE(PartSetMembers(path, folder), expected);
}

void tst_PartSets::gapsAndRepeats_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("report"); // per set: "set: skip ... | repeat ..."

    QTest::newRow("complete") << QStringList{"/d/a.001", "/d/a.002", "/d/a.003"} << QStringList();
    QTest::newRow("skips 004") << QStringList{"/d/a.001", "/d/a.002", "/d/a.003", "/d/a.005"}
                               << QStringList{"/d/a.###: skip 004 | repeat "};
    QTest::newRow("first missing") << QStringList{"/d/a.002", "/d/a.003"}
                                   << QStringList{"/d/a.###: skip 001 | repeat "};
    QTest::newRow("from zero") << QStringList{"/d/a.000", "/d/a.001"} << QStringList();
    QTest::newRow("ranges") << QStringList{"/d/a.001", "/d/a.005", "/d/a.007", "/d/a.999"}
                            << QStringList{"/d/a.###: skip 002-004, 006, 008-998 | repeat "};
    QTest::newRow("repeat, once") << QStringList{"/d/a.001", "/d/a.002", "/d/a.002", "/d/a.002", "/d/a.003"}
                                  << QStringList{"/d/a.###: skip  | repeat 002"};
    QTest::newRow("order is no gap") << QStringList{"/d/a.002", "/d/a.001"} << QStringList();
    QTest::newRow("part numbers") << QStringList{"/d/m.part1.rar", "/d/m.part3.rar"}
                                  << QStringList{"/d/m.part#.rar: skip 2 | repeat "};
    QTest::newRow("letters") << QStringList{"/d/xaa", "/d/xab", "/d/xad"}
                             << QStringList{"/d/x??: skip ac | repeat "};
    QTest::newRow("same names, two folders") << QStringList{"/d/a.001", "/e/a.003", "/d/a.002", "/e/a.004"}
                                             << QStringList{"/e/a.###: skip 001-002 | repeat "};
    QTest::newRow("one member is no set") << QStringList{"/d/a.005", "/d/other.bin"} << QStringList();
    QTest::newRow("relative paths") << QStringList{"a.001", "a.003"}
                                    << QStringList{"a.###: skip 002 | repeat "};

    // A long report ends in "...".
    QStringList sparse;
    QStringList ranges;
    for (int i = 1; i <= 60; i += 2) {
        sparse << QStringLiteral("/d/s.%1").arg(i, 3, 10, QLatin1Char('0'));
        if (i > 1 && ranges.size() < 20)
            ranges << QStringLiteral("%1").arg(i - 1, 3, 10, QLatin1Char('0'));
    }
    QTest::newRow("long report") << sparse
                                 << QStringList{"/d/s.###: skip " + ranges.join(", ") + ", ... | repeat "};
}

void tst_PartSets::gapsAndRepeats()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, report);

    QStringList got;
    for (const PartSetGap &gap : CheckPartSets(paths))
        got << gap.set + ": skip " + gap.missing.join(", ") + " | repeat " + gap.repeated.join(", ");
    QCOMPARE(got, report);
}

void tst_PartSets::completingChosenFiles_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("result");

    QTest::newRow("one part brings its set")
        << QStringList{"/d/v.002"} << QStringList() << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"};
    QTest::newRow("set at its first chosen member")
        << QStringList{"/d/notes.txt", "/d/v.003", "/d/v.001"} << QStringList()
        << QStringList{"/d/notes.txt", "/d/v.001", "/d/v.002", "/d/v.003"};
    QTest::newRow("listed parts not added again")
        << QStringList{"/d/v.003"} << QStringList{"/d/v.001"} << QStringList{"/d/v.002", "/d/v.003"};
    QTest::newRow("whole set chosen: nothing to offer")
        << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"} << QStringList()
        << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"};
    QTest::newRow("no sets") << QStringList{"/d/notes.txt", "/d/xab"} << QStringList()
                             << QStringList{"/d/notes.txt", "/d/xab"};
}

void tst_PartSets::completingChosenFiles()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, result);

    int listings = 0;
    const auto namesIn = [&](const QString &folder) {
        ++listings;
        return folder == QLatin1String("/d") ? QStringList{"v.003", "v.001", "notes.txt", "v.002", "xab"}
                                             : QStringList();
    };
    QCOMPARE(CompletePartSets(chosen, listed, namesIn), result);
    QCOMPARE(listings, 1); // one listing per folder
}

QTEST_APPLESS_MAIN(tst_PartSets)
#include "tst_partsets.moc"
