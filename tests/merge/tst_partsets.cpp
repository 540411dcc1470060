// Numbered sets of parts: how names are read, which files make a set, and what a list skips.

#include "PartSets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_PartSets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognition_data();
    void recognition();
    void wholeNames_data();
    void wholeNames();
    void membersInOrder_data();
    void membersInOrder();
    void gapsAndRepeats_data();
    void gapsAndRepeats();
    void completingChosenFiles_data();
    void completingChosenFiles();
    void numberOrder_data();
    void numberOrder();
    void splitToolOutput_data();
    void splitToolOutput();
};

// Row: a name among its siblings, and how it reads: "style stem number width tail", or "-" for
// no part.
void tst_PartSets::recognition_data()
{
    // Each row reads a name among its folder's other names and compares the result, written as
    // "style stem number width tail" with a trailing "w" when the name is widened.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<QString>("reading");

    const QStringList none;
    // The stem keeps the dot before the digits; the width is the count of digits, so 001 gives 1
    // with width 3.
    QTest::newRow("name.001") << "big.iso.001" << none << "N big.iso. 1 3 ";
    QTest::newRow("name.1") << "log.1" << none << "N log. 1 1 ";
    QTest::newRow("name.0042") << "data.0042" << none << "N data. 42 4 ";
    QTest::newRow("name.000") << "disk.000" << none << "N disk. 0 3 ";
    // Eighteen digits are accepted; the nineteen-digit row below is rejected.
    QTest::newRow("18 digits") << "a.123456789012345678" << none << "N a. 123456789012345678 18 ";
    QTest::newRow("part1.ext") << "movie.part1.rar" << none << "P movie.part 1 1 .rar";
    QTest::newRow("part01.ext") << "movie.part01.rar" << none << "P movie.part 1 2 .rar";
    QTest::newRow("PART10, any case") << "movie.PART10.rar" << none << "P movie.PART 10 2 .rar";
    QTest::newRow("part3 without ext") << "movie.part3" << none << "P movie.part 3 1 ";
    // A trailing .001 wins over an earlier "part1", which then stays in the stem.
    QTest::newRow("ext.001 beats part") << "movie.part1.001" << none << "N movie.part1. 1 3 ";
    // Letter names are read only when the set's first member, here xaa, is among the siblings. The
    // letters count from aa = 0 in base 26, so ab is 1.
    QTest::newRow("xab") << "xab" << QStringList{"xaa"} << "L x 1 2 ";
    QTest::newRow("xaa itself") << "xaa" << QStringList{"xaa"} << "L x 0 2 ";
    // z is 25, so zz is 25 * 26 + 25 = 675.
    QTest::newRow("xzz") << "xzz" << QStringList{"xaa"} << "L x 675 2 ";
    QTest::newRow("prefix with dots")
        << "big.tar.gz.ac" << QStringList{"big.tar.gz.aa"} << "L big.tar.gz. 2 2 ";
    // bab is 1 * 676 + 0 * 26 + 1 = 677.
    QTest::newRow("three letters") << "partbab" << QStringList{"partaaa"} << "L part 677 3 ";
    // Letters that are "a" in every member fold into the number; order and gaps stay.
    QTest::newRow("prefix ending in a") << "dataab" << QStringList{"dataaa"} << "L dat 1 3 ";
    // The split tool widens its names after xyz: xzaaa is the 651st part of x??, not a set xz???.
    QTest::newRow("widened once") << "xzaaa" << QStringList{"xaa", "xzaaa"} << "L x 650 2 w";
    // Two letters run from aa to yz, which is 25 * 26 = 650 names (0 to 649). After that the names
    // widen to z plus three letters, counting from 650. zyzz is 650 + (24 * 676 + 25 * 26 + 25) =
    // 650 + 16899 = 17549.
    QTest::newRow("widened, last of its level") << "xzyzz" << QStringList{"xaa"} << "L x 17549 2 w";
    // The level of zaaa to zyzz holds 25 * 26 * 26 = 16900 names, so zzaaaa comes next as 650 +
    // 16900 = 17550.
    QTest::newRow("widened twice") << "xzzaaaa" << QStringList{"xaa"} << "L x 17550 2 w";
    // zaab is 650 + 1 = 651.
    QTest::newRow("widened, prefix with dots") << "big.zaab" << QStringList{"big.aa"} << "L big. 651 2 w";
    // With xzaaa as the first member and no xaa, xz is the stem and the three letters aab read as
    // 1, so the name is not widened.
    QTest::newRow("z-prefix of its own (split -a 3)") << "xzaab" << QStringList{"xzaaa"} << "L xz 1 3 ";
    QTest::newRow("x00") << "x00" << QStringList{"x00"} << "D x 0 2 ";
    QTest::newRow("x89") << "x89" << QStringList{"x00"} << "D x 89 2 ";
    // Two digits run from 00 to 89, which is 90 names. The next level is 9 plus three digits, 900
    // names counting from 90, so 9000 is 90. The level after that starts at 990, so 990001 is 991.
    QTest::newRow("x9000, widened") << "x9000" << QStringList{"x00"} << "D x 90 2 w";
    QTest::newRow("x990001, widened twice") << "x990001" << QStringList{"x00"} << "D x 991 2 w";
    // Exactly two digits are read at face value, so 99 is 99 even though the widening order goes
    // from 89 to 9000.
    QTest::newRow("x99 of a fixed width") << "x99" << QStringList{"x00"} << "D x 99 2 ";
    QTest::newRow("digits after letters") << "data_0012" << QStringList{"data_0000"} << "D data_ 12 4 ";

    QTest::newRow("no: plain word") << "photo" << none << "-";
    QTest::newRow("no: word with sibling") << "photo" << QStringList{"phone"} << "-";
    QTest::newRow("no: letters without first") << "xab" << QStringList{"xac"} << "-";
    // Letter names need a stem; "aa" alone is not enough.
    QTest::newRow("no: prefix empty") << "ab" << QStringList{"aa"} << "-";
    QTest::newRow("no: upper-case letters") << "xAB" << QStringList{"xAA"} << "-";
    QTest::newRow("no: extension") << "readme.txt" << none << "-";
    QTest::newRow("no: tar.gz") << "file.tar.gz" << none << "-";
    QTest::newRow("no: dot only") << ".001" << none << "-";
    QTest::newRow("no: digits without dot") << "file001" << none << "-";
    // x01 needs x00, the first member at its own width; x1 does not count.
    QTest::newRow("no: digits without their first") << "x01" << QStringList{"x1"} << "-";
    // A widened name is a part only when its set's first member, xaa, is present.
    QTest::newRow("no: marks without a set") << "xzaaa" << QStringList{"yaa"} << "-";
    QTest::newRow("no: 19 digits") << "a.1234567890123456789" << none << "-";
    QTest::newRow("no: part without digits") << "movie.part.rar" << none << "-";
    QTest::newRow("no: empty") << "" << none << "-";
    // Only a bare name is read; a name holding a folder is not.
    QTest::newRow("no: path") << "dir/x.001" << none << "-";
}

void tst_PartSets::recognition()
{
    QFETCH(QString, name);
    QFETCH(QStringList, siblings);
    QFETCH(QString, reading);

    // The siblings are passed as a set of bare names.
    const std::optional<PartName> part =
        ParsePartName(name, QSet<QString>(siblings.cbegin(), siblings.cend()));
    QString got = QStringLiteral("-");
    if (part) {
        const char style = part->style == PartName::Style::Numbered     ? 'N'
                           : part->style == PartName::Style::PartNumber ? 'P'
                           : part->style == PartName::Style::Letters    ? 'L'
                                                                        : 'D';
        // This builds the same layout as the rows, so a row can spell out every field at once.
        got = QStringLiteral("%1 %2 %3 %4 %5%6")
                  .arg(QChar::fromLatin1(style), part->stem, QString::number(part->number),
                       QString::number(part->width), part->tail, part->widened ? "w" : "");
        // The number written back as the set writes it is the name itself.
        QCOMPARE(part->stem + part->numberText(part->number) + part->tail, name);
    }
    // A name that is not a part leaves got at "-".
    QCOMPARE(got, reading);
}

// The whole name is the stem without its last dot for numbered names, and without ".part" for part
// numbers. Split-style letter and digit sets give an empty name.
void tst_PartSets::wholeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("whole"); // empty: the names keep nothing of it
    QTest::newRow("name.ext.001") << "movie.mkv.001"
                                  << "movie.mkv";
    QTest::newRow("name.001") << "disk.000"
                              << "disk";
    QTest::newRow("name.part1.rar") << "archive.part1.rar"
                                    << "archive";
    QTest::newRow("name.PART01, any case") << "Archive.PART01.rar"
                                           << "Archive";
    QTest::newRow("name.part3 without ext") << "movie.part3"
                                            << "movie";
    QTest::newRow("xaa") << "xab" << QString();
    QTest::newRow("x00") << "x01" << QString();
}

// The name a set was split from, which Browse suggests for its join.
void tst_PartSets::wholeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, whole);
    // xaa and x00 are siblings so that xab and x01 read as letter and digit parts; the name itself
    // is included too.
    const QSet<QString> siblings{"xaa", "x00", name};
    const std::optional<PartName> part = ParsePartName(name, siblings);
    QVERIFY(part);
    QCOMPARE(PartSetWholeName(*part), whole);
}

// Each row lists the bare names in a folder and expects the members of the part's set as full
// paths, in number order.
void tst_PartSets::membersInOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QStringList>("members"); // names, in order

    // The whole big.iso, its checksum file, the other set, the .txt file and xaa all sit beside
    // the parts, and none of them is a member.
    const QStringList mixed{"big.iso.003",    "big.iso",   "big.iso.001",
                            "big.iso.sha256", "other.001", "big.iso.002",
                            "big.iso.txt",    "other.002", "xaa"};
    QTest::newRow("ext.001 among others")
        << "/d/big.iso.002" << mixed << QStringList{"big.iso.001", "big.iso.002", "big.iso.003"};
    // Members sort by number, so a.10 comes after a.9; names of different widths still share a set
    // here.
    QTest::newRow("by value, not by text")
        << "/d/a.9" << QStringList{"a.10", "a.9", "a.1", "a.2"} << QStringList{"a.1", "a.2", "a.9", "a.10"};
    // m.part1.zip has another tail and so belongs to no set with the .rar parts.
    QTest::newRow("part1..part10") << "/d/m.part2.rar"
                                   << QStringList{"m.part10.rar", "m.part1.rar", "m.part2.rar", "m.part1.zip"}
                                   << QStringList{"m.part1.rar", "m.part2.rar", "m.part10.rar"};
    QTest::newRow("split letters") << "/d/xab" << QStringList{"xac", "xab", "xaa", "xa", "xaaa", "yaa"}
                                   << QStringList{"xaa", "xab", "xac"};
    QTest::newRow("split letters, widened")
        << "/d/xzaab" << QStringList{"xzaab", "xzzaaaa", "xyz", "xaa", "xzaaa"}
        << QStringList{"xaa", "xyz", "xzaaa", "xzaab", "xzzaaaa"};
    // x9000 (90) and x990000 (990) follow x89 in number order.
    QTest::newRow("split digits, widened") << "/d/x01" << QStringList{"x9000", "x01", "x00", "x89", "x990000"}
                                           << QStringList{"x00", "x01", "x89", "x9000", "x990000"};
    // Only one numbered member exists, so no set is returned, even though the whole is present.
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
    // Members come back as paths in the folder of the given path.
    QCOMPARE(PartSetMembers(path, folder), expected);
}

// Each reported set shows its name with the number replaced by # per digit, or ? per letter, then
// the missing numbers and the repeated ones. A complete set is not reported.
void tst_PartSets::gapsAndRepeats_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("report"); // per set: "set: skip ... | repeat ..."

    QTest::newRow("complete") << QStringList{"/d/a.001", "/d/a.002", "/d/a.003"} << QStringList();
    QTest::newRow("skips 004") << QStringList{"/d/a.001", "/d/a.002", "/d/a.003", "/d/a.005"}
                               << QStringList{"/d/a.###: skip 004 | repeat "};
    // The first number is expected, so a set starting at 002 misses 001.
    QTest::newRow("first missing") << QStringList{"/d/a.002", "/d/a.003"}
                                   << QStringList{"/d/a.###: skip 001 | repeat "};
    // A set may also start at 000, and it is not reported then.
    QTest::newRow("from zero") << QStringList{"/d/a.000", "/d/a.001"} << QStringList();
    // Runs of missing numbers fold into ranges such as 002-004, and a single missing number stands
    // alone.
    QTest::newRow("ranges") << QStringList{"/d/a.001", "/d/a.005", "/d/a.007", "/d/a.999"}
                            << QStringList{"/d/a.###: skip 002-004, 006, 008-998 | repeat "};
    // A name given three times is reported once as repeated.
    QTest::newRow("repeat, once") << QStringList{"/d/a.001", "/d/a.002", "/d/a.002", "/d/a.002", "/d/a.003"}
                                  << QStringList{"/d/a.###: skip  | repeat 002"};
    // The order of the paths plays no part in this check.
    QTest::newRow("order is no gap") << QStringList{"/d/a.002", "/d/a.001"} << QStringList();
    // Part numbers are reported without padding, as they are written.
    QTest::newRow("part numbers") << QStringList{"/d/m.part1.rar", "/d/m.part3.rar"}
                                  << QStringList{"/d/m.part#.rar: skip 2 | repeat "};
    // The split styles name the missing and repeated files.
    QTest::newRow("letters") << QStringList{"/d/xaa", "/d/xab", "/d/xad"}
                             << QStringList{"/d/x??: skip xac | repeat "};
    QTest::newRow("letters, range and repeat") << QStringList{"/d/xaa", "/d/xae", "/d/xae", "/d/xaf"}
                                               << QStringList{"/d/x??: skip xab-xad | repeat xae"};
    // After xyz the next part is xzaaa, so the two-letter names xza to xzz are never missed.
    QTest::newRow("letters, widened: no gap after xyz")
        << QStringList{"/d/xaa", "/d/xab", "/d/xzaaa"} << QStringList{"/d/x??: skip xac-xyz | repeat "};
    // xzzaaab is 17551, so everything from xab (1) to xzzaaaa (17550) is missing.
    QTest::newRow("letters, widened: first of a level missing")
        << QStringList{"/d/xaa", "/d/xzzaaab"} << QStringList{"/d/x??: skip xab-xzzaaaa | repeat "};
    // x9001 is 91, so x01 to x88 and x9000 (90) are missing.
    QTest::newRow("digits, widened") << QStringList{"/d/x00", "/d/x89", "/d/x9001"}
                                     << QStringList{"/d/x##: skip x01-x88, x9000 | repeat "};
    // Sets are kept apart by folder: /d is complete, and only /e, with 003 and 004, misses
    // 001-002.
    QTest::newRow("same names, two folders") << QStringList{"/d/a.001", "/e/a.003", "/d/a.002", "/e/a.004"}
                                             << QStringList{"/e/a.###: skip 001-002 | repeat "};
    // A single numbered file makes no set, so no gap is reported.
    QTest::newRow("one member is no set") << QStringList{"/d/a.005", "/d/other.bin"} << QStringList();
    QTest::newRow("relative paths") << QStringList{"a.001", "a.003"}
                                    << QStringList{"a.###: skip 002 | repeat "};

    // A long report ends in "...".
    QStringList sparse;
    QStringList ranges;
    // This writes the odd names s.001 to s.059, leaving the 29 even numbers 002 to 058 missing;
    // the expected report lists only the first 20 of them, 002 to 040, before "...".
    for (int i = 1; i <= 60; i += 2) {
        sparse << QStringLiteral("/d/s.%1").arg(i, 3, 10, QLatin1Char('0'));
        if (i > 1 && ranges.size() < 20)
            ranges << QStringLiteral("%1").arg(i - 1, 3, 10, QLatin1Char('0'));
    }
    QTest::newRow("long report") << sparse
                                 << QStringList{"/d/s.###: skip " + ranges.join(", ") + ", ... | repeat "};
}

// The fields of each gap are joined in the row's layout, so an empty list leaves nothing after
// "skip" or "repeat".
void tst_PartSets::gapsAndRepeats()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, report);

    QStringList got;
    for (const PartSetGap &gap : CheckPartSets(paths))
        got << gap.set + ": skip " + gap.missing.join(", ") + " | repeat " + gap.repeated.join(", ");
    QCOMPARE(got, report);
}

// chosen are the files just picked, listed are those already in the list, and result is what the
// list gains.
void tst_PartSets::completingChosenFiles_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("result");

    // One chosen part brings in the other members found in its folder's listing.
    QTest::newRow("one part brings its set")
        << QStringList{"/d/v.002"} << QStringList() << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"};
    // v.003 and v.001 are both chosen, and the whole set goes in at the first of them, in number
    // order.
    QTest::newRow("set at its first chosen member")
        << QStringList{"/d/notes.txt", "/d/v.003", "/d/v.001"} << QStringList()
        << QStringList{"/d/notes.txt", "/d/v.001", "/d/v.002", "/d/v.003"};
    // v.001 is already listed, so only the missing v.002 is added next to the chosen v.003.
    QTest::newRow("listed parts not added again")
        << QStringList{"/d/v.003"} << QStringList{"/d/v.001"} << QStringList{"/d/v.002", "/d/v.003"};
    QTest::newRow("whole set chosen: nothing to offer")
        << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"} << QStringList()
        << QStringList{"/d/v.001", "/d/v.002", "/d/v.003"};
    // xab has no xaa in the folder, so it makes no set and nothing is added.
    QTest::newRow("no sets") << QStringList{"/d/notes.txt", "/d/xab"} << QStringList()
                             << QStringList{"/d/notes.txt", "/d/xab"};
}

void tst_PartSets::completingChosenFiles()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, result);

    // The lambda gives the names of /d and nothing for any other folder. Counting its calls checks
    // that a folder is listed once, however many chosen files it holds.
    int listings = 0;
    const auto namesIn = [&](const QString &folder) {
        ++listings;
        return folder == QLatin1String("/d") ? QStringList{"v.003", "v.001", "notes.txt", "v.002", "xab"}
                                             : QStringList();
    };
    QCOMPARE(CompletePartSets(chosen, listed, namesIn), result);
    QCOMPARE(listings, 1); // one listing per folder
}

// Parts listed as a shell glob or a sort by another column list them: the order check names the
// first part out of place, and the set order puts each set in number order in its own places.
void tst_PartSets::numberOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("report");  // per set: "set: first out of place"
    QTest::addColumn<QStringList>("inOrder"); // paths in the set order

    // The numbers are padded to three digits; 1000 and above print at their full four digits.
    const auto range = [](const QString &format, int first, int last) {
        QStringList names;
        for (int i = first; i <= last; ++i)
            names << format.arg(i, 3, 10, QLatin1Char('0'));
        return names;
    };
    QTest::newRow("in order") << QStringList{"/d/a.001", "/d/a.002", "/d/a.010"} << QStringList()
                              << QStringList{"/d/a.001", "/d/a.002", "/d/a.010"};
    QTest::newRow("repeats side by side") << QStringList{"/d/a.001", "/d/a.002", "/d/a.002"} << QStringList()
                                          << QStringList{"/d/a.001", "/d/a.002", "/d/a.002"};
    // The glob puts part10 before part2, and part10 is the first part out of number order, so it
    // is the one named.
    QTest::newRow("glob of part1 ... part10")
        << QStringList{"/d/m.part1.rar", "/d/m.part10.rar", "/d/m.part2.rar", "/d/m.part3.rar"}
        << QStringList{"/d/m.part#.rar: /d/m.part10.rar"}
        << QStringList{"/d/m.part1.rar", "/d/m.part2.rar", "/d/m.part3.rar", "/d/m.part10.rar"};
    // The glob puts .1000 after .100.
    const QStringList glob =
        range("/d/v.%1", 1, 100) + QStringList{"/d/v.1000", "/d/v.1001"} + range("/d/v.%1", 101, 999);
    QTest::newRow("glob of v.001 ... v.1001")
        << glob << QStringList{"/d/v.###: /d/v.1000"}
        << range("/d/v.%1", 1, 999) + QStringList{"/d/v.1000", "/d/v.1001"};
    // Only the slots held by the set (1, 3 and 4) are reordered; notes.txt and b.bin keep their
    // places.
    QTest::newRow("other files keep their places")
        << QStringList{"/d/notes.txt", "/d/a.003", "/e/b.bin", "/d/a.001", "/d/a.002"}
        << QStringList{"/d/a.###: /d/a.003"}
        << QStringList{"/d/notes.txt", "/d/a.001", "/e/b.bin", "/d/a.002", "/d/a.003"};
    // Each set refills its own slots: b holds slots 0 and 2, a holds 1 and 3. The reports follow
    // the order in which the sets first appear.
    QTest::newRow("two sets, each in its places")
        << QStringList{"/d/b.002", "/d/a.002", "/d/b.001", "/d/a.001"}
        << QStringList{"/d/b.###: /d/b.002", "/d/a.###: /d/a.002"}
        << QStringList{"/d/b.001", "/d/a.001", "/d/b.002", "/d/a.002"};
    QTest::newRow("reversed split letters, widened")
        << QStringList{"/d/xzaaa", "/d/xyz", "/d/xaa"} << QStringList{"/d/x??: /d/xzaaa"}
        << QStringList{"/d/xaa", "/d/xyz", "/d/xzaaa"};
    // With widening, a digit set's name order matches its number order, so nothing is reported.
    QTest::newRow("split digits, glob order is number order")
        << QStringList{"/d/x00", "/d/x01", "/d/x89", "/d/x9000", "/d/x990000"} << QStringList()
        << QStringList{"/d/x00", "/d/x01", "/d/x89", "/d/x9000", "/d/x990000"};
    // A repeat is out of place when it is not next to its twin: the report names the first a.002.
    QTest::newRow("sorted by size: a repeat out of place")
        << QStringList{"/d/a.002", "/d/a.001", "/d/a.002"} << QStringList{"/d/a.###: /d/a.002"}
        << QStringList{"/d/a.001", "/d/a.002", "/d/a.002"};
}

void tst_PartSets::numberOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, report);
    QFETCH(QStringList, inOrder);

    const auto named = [](const QList<PartSetDisorder> &disorders) {
        QStringList lines;
        for (const PartSetDisorder &disorder : disorders)
            lines << disorder.set + ": " + disorder.outOfPlace;
        return lines;
    };
    // The first check on its own sets the baseline for the combined call below.
    QCOMPARE(named(CheckPartOrder(paths)), report);
    // Both checks at once find the same as each alone.
    const PartSetFindings both = CheckPartSetsAndOrder(paths);
    QCOMPARE(named(both.disorders), report);
    const QList<PartSetGap> gaps = CheckPartSets(paths);
    // The gaps are compared field by field.
    QCOMPARE(both.gaps.size(), gaps.size());
    for (qsizetype i = 0; i < gaps.size(); ++i)
        QVERIFY(both.gaps[i].set == gaps[i].set && both.gaps[i].missing == gaps[i].missing &&
                both.gaps[i].repeated == gaps[i].repeated);
    QStringList ordered;
    // PartSetOrder returns indexes into the given paths, in the new order.
    for (int from : PartSetOrder(paths))
        ordered << paths.at(from);
    QCOMPARE(ordered, inOrder);
    // Reordering must leave no disorder behind.
    QVERIFY(CheckPartOrder(ordered).isEmpty());
}

// Real sets from the split tool, past the point where it widens its names: the whole set is one
// set, in the order of its names, and a missing part is named.
void tst_PartSets::splitToolOutput_data()
{
    // Each row passes options to split, then sets how many one-line parts to make and which part
    // to take out afterwards.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("missing");
    // 700 parts go past 650, where letters widen; xzaac is 652.
    QTest::newRow("letters, 700 parts") << QStringList() << 700 << "xzaac";
    // 1000 digit parts go past 90, where digits widen; x9001 is 91.
    QTest::newRow("digits, 1000 parts") << QStringList{"-d"} << 1000 << "x9001";
    // With -a 3 the width is fixed and nothing widens; xabc is 0 * 676 + 1 * 26 + 2 = 28.
    QTest::newRow("fixed width, letters") << QStringList{"-a", "3"} << 800 << "xabc";
}

void tst_PartSets::splitToolOutput()
{
    QFETCH(QStringList, options);
    QFETCH(int, parts);
    QFETCH(QString, missing);
    if (QStandardPaths::findExecutable("split").isEmpty())
        QSKIP("no split tool on this machine");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile input(dir.filePath("lines"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    // One line per number, split one line per file, gives exactly "parts" files.
    for (int i = 0; i < parts; ++i)
        input.write(QByteArray::number(i) + '\n');
    input.close();
    QVERIFY(QDir(dir.path()).mkdir("parts"));
    QProcess split;
    split.setWorkingDirectory(dir.filePath("parts"));
    // split writes its parts into the working directory with its default prefix x.
    split.start("split", options + QStringList{"-l", "1", input.fileName()});
    QVERIFY(split.waitForFinished(60000));
    QCOMPARE(split.exitCode(), 0);

    // Its names sort in its order.
    const QStringList names = QDir(dir.filePath("parts")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names.size(), parts);
    QStringList paths;
    // PartSetMembers and the checks work on the names alone, so a /d prefix is enough and the
    // files need not be there.
    for (const QString &name : names)
        paths << "/d/" + name;
    // Asking from the last part still gives the whole set, as one set in name order.
    QCOMPARE(PartSetMembers("/d/" + names.last(), names), paths);
    QVERIFY(CheckPartSets(paths).isEmpty());
    QVERIFY(CheckPartOrder(paths).isEmpty());

    // Taking one part out must give exactly one gap that names just that part.
    QVERIFY(paths.removeOne("/d/" + missing));
    const QList<PartSetGap> gaps = CheckPartSets(paths);
    QCOMPARE(gaps.size(), 1);
    QCOMPARE(gaps.first().missing, QStringList{missing});
}

// The test runs with no application object at all.
QTEST_APPLESS_MAIN(tst_PartSets)
#include "tst_partsets.moc"
