/*
 * Data-driven Qt tests for the file-list filter helpers. setfilters turns a separated filter
 * string into a sorted, duplicate-ignoring TStringList of masks. matchmask and cmpmask match a
 * name against one mask or a whole list, and cmpfile matches masks against a file's bytes. Several
 * tests feed setfilters output straight into cmpmask, so the expansion and folding rules checked
 * first decide what the matching tests see. The remaining slots check size, attribute and time
 * formatting and the shell file information record, and one temporary directory holds every file
 * the tests create.
 */
#include "Masksearch.h"
#include "ShellInfo.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <sys/stat.h>

using platform::TStringList;

namespace {

// Takes the list by value and returns it sorted in QString order, so two mask lists compare equal
// whatever order each was built in.
QStringList sortedCopy(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

class TestMasksearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void setfiltersTable_data();
    void setfiltersTable();
    void setfiltersEmptyLeavesSingleUnsortedStar();
    void setfiltersReplacesContentAndIgnoresLaterDuplicates();

    void matchmaskTable_data();
    void matchmaskTable();
    void matchmaskBadInput();
    void matchmaskRandomInput();

    void cmpmaskTable_data();
    void cmpmaskTable();
    void cmpmaskFoldsAnyScript();

    void cmpfileTable_data();
    void cmpfileTable();
    void cmpfileRawBytes();

    void sizeStr_data();
    void sizeStr();
    void attrStr_data();
    void attrStr();
    void getTimeModified_data();
    void getTimeModified();
    void getShellFileInfo_data();
    void getShellFileInfo();

private:
    // Holds the files, folder and pipe that the cmpfile and shell tests create; it and its
    // contents go away when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestMasksearch::initTestCase()
{
    // If the directory cannot be made, failing here stops the later slots from writing to an
    // unusable path.
    QVERIFY(m_dir.isValid());
}

void TestMasksearch::setfiltersTable_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("masks");

    // With expand set and case folding on, "*.TXT" keeps its shape but is lower-cased, and the
    // blank after the comma is trimmed.
    QTest::newRow("two masks folded") << "*.TXT, *.Doc" << true << false << QStringList{"*.doc", "*.txt"};
    // Expansion depends on shape: a piece with no dot or wildcard becomes "*readme*", one with "?"
    // but no dot gains a trailing star, a piece ending in "*" stays as it is, and "a*b" gains only
    // the trailing star.
    QTest::newRow("bare word") << "readme" << true << false << QStringList{"*readme*"};
    QTest::newRow("no extension") << "data?" << true << false << QStringList{"data?*"};
    QTest::newRow("trailing star") << "log*" << true << false << QStringList{"log*"};
    QTest::newRow("inner star") << "a*b" << true << false << QStringList{"a*b*"};
    // Pieces that fold to the same mask are both kept here, although a later add of an equal mask
    // is refused (see setfiltersReplacesContentAndIgnoresLaterDuplicates).
    QTest::newRow("equal pieces kept") << "*.txt;*.TXT" << true << false << QStringList{"*.txt", "*.txt"};
    // An empty piece between separators stays as an empty mask without expand and becomes "**"
    // with it.
    QTest::newRow("empty piece") << "*.txt;;*.doc" << false << false << QStringList{"", "*.doc", "*.txt"};
    QTest::newRow("empty piece expanded")
        << "*.txt;;*.doc" << true << false << QStringList{"**", "*.doc", "*.txt"};
    QTest::newRow("trim, case kept") << "  Report.Txt  " << false << true << QStringList{"Report.Txt"};
    QTest::newRow("comma") << "*.c,*.h" << false << true << QStringList{"*.c", "*.h"};
    QTest::newRow("semicolon like comma") << "*.c;*.h" << false << true << QStringList{"*.c", "*.h"};
    QTest::newRow("blanks only") << "   " << false << false << QStringList{""};
    QTest::newRow("lone semicolon") << ";" << false << false << QStringList{""};
    QTest::newRow("lone semicolon expanded") << ";" << true << false << QStringList{"**"};
    // The trailing ";" adds no empty piece, and the code units 0x01 and 0x1f are trimmed at the
    // ends like blanks, while the inner space of "a b" stays.
    QTest::newRow("control codes trimmed, inner kept")
        << QString("\t\x01 a b \x1f;") << false << false << QStringList{"a b"};
    // U+00A0 survives trimming, so the trim does not treat every Unicode space as blank.
    QTest::newRow("non-breaking space not trimmed")
        << QStringLiteral("\u00A0x") << false << false << QStringList{QStringLiteral("\u00A0x")};
    // Folding reaches beyond ASCII: "ÄÖ" after a dot is only lower-cased, while "ΣΟΦ", having no
    // dot, is also wrapped in stars.
    QTest::newRow("unicode folded") << QStringLiteral("*.ÄÖ;ΣΟΦ") << true << false
                                    << QStringList{QStringLiteral("*.äö"), QStringLiteral("*σοφ*")};
}

void TestMasksearch::setfiltersTable()
{
    QFETCH(QString, filter);
    QFETCH(bool, expand);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, masks);

    TStringList list;
    // The list is seeded with a stale entry so the comparison shows that setfilters replaces the
    // list rather than adding to it.
    list.add("left over");
    setfilters(filter, list, expand, caseSensitive);
    // The list keeps case-insensitive ANSI order, not QString order, so contents are compared as
    // sorted copies and the list's own order is checked separately below.
    QCOMPARE(sortedCopy(list.items()), sortedCopy(masks));
    QVERIFY(list.sorted());
    QCOMPARE(list.duplicates(), TStringList::Duplicates::Ignore);
    // Each neighbouring pair must be in non-decreasing AnsiCompareText order; the failure message
    // names the item that breaks it.
    for (int i = 1; i < list.count(); ++i)
        QVERIFY2(platform::AnsiCompareText(list.at(i - 1), list.at(i)) <= 0, qPrintable(list.at(i)));
}

void TestMasksearch::setfiltersEmptyLeavesSingleUnsortedStar()
{
    TStringList list;
    setfilters("*.b;*.a", list, true, false);
    QVERIFY(list.sorted());
    // The empty filter clears the sorted flag set by the previous call and leaves a single "*"
    // rather than an empty list.
    setfilters("", list, true, false);
    QCOMPARE(list.items(), QStringList{"*"});
    QVERIFY(!list.sorted());
    // Unsorted: a later addition goes to the end, whatever its order.
    list.add("!");
    QCOMPARE(list.items(), (QStringList{"*", "!"}));
}

void TestMasksearch::setfiltersReplacesContentAndIgnoresLaterDuplicates()
{
    TStringList list;
    setfilters("*.TXT;*.doc", list, true, false);
    QCOMPARE(list.items(), (QStringList{"*.doc", "*.txt"}));
    // The list ignores duplicates case-insensitively, so "*.TXT" is refused against "*.txt": add
    // returns -1 and the count stays 2.
    QCOMPARE(list.add("*.TXT"), -1);
    QCOMPARE(list.count(), 2);
    // A new mask goes to its sorted place; "*.bmp" sorts before "*.doc", so its index is 0.
    QCOMPARE(list.add("*.bmp"), 0);
    // "x.y" has a dot, so expand leaves it unchanged, and all three earlier items are gone.
    setfilters("x.y", list, true, false);
    QCOMPARE(list.items(), QStringList{"x.y"});
}

void TestMasksearch::matchmaskTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("result");

    // Rows are name, mask, exact flag and expected result. A "*" takes the shortest run that
    // reaches what follows it and is not tried again: "abcbc" against "a*c" stops at the first "c"
    // and fails with "bc" left over, while "*bc*" lets the rest go. Exact matters only for a mask
    // without wildcards, which may then match inside the name.
    const struct
    {
        const char *name, *mask;
        bool exact, result;
    } rows[] = {
        {"file.txt", "*", true, true},
        {"readme", "*.*", true, false},
        {"file.txt", "*.*", true, true},
        {"file.txt", "*.txt", true, true},
        {"a.txt.txt", "*.txt", true, false},
        {"a.txt.txt", "*.txt*", true, true},
        {"file.txt.bak", "*.txt", true, false},
        {"file.txt", "file.txt", true, true},
        {"myfile.txt", "file.txt", true, false},
        {"myfile.txt", "file.txt", false, true},
        {"file.txt", "file.tx?", true, true},
        {"a", "?", true, true},
        {"ab", "?", true, false},
        {"", "?", true, false},
        {"abc", "a*c", true, true},
        {"abcbc", "a*c", true, false},
        {"abcbc", "*bc", true, false},
        {"abcbc", "*bc*", true, true},
        {"data1", "data?", true, true},
        {"data12", "data?", true, false},
        {"data12", "data?*", true, true},
        {"file1.txt", "file*.txt", true, true},
        {"file.txt", "file*.txt", true, true},
        {"f.txt", "?*.txt", true, true},
        {".txt", "?*.txt", true, false},
        {"abc", "?b?", true, true},
        {"abcd", "?b?", true, false},
        {"abc", "**", true, true},
        {"", "**", true, true},
        {"abc", "", true, false},
        {"abc", "", false, false},
        {"", "", true, true},
        // The star still applies to the literal after a "?".
        {"aaxbx", "*?x", true, false},
        {"abx", "*?x", true, true},
        {"abx", "*?y", true, false},
        // Masks with wildcards must span the whole name, whatever exact says.
        {"xabcx", "a*c", false, false},
        {"ab", "ab*", true, true},
        {"ab", "abc*", true, false},
        {"ab", "ab?", true, false},
    };
    // Each row name joins the three inputs, so a failing row shows which name, mask and flag went
    // wrong.
    for (const auto &r : rows)
        QTest::addRow("%s | %s | %s", r.name, r.mask, r.exact ? "exact" : "inexact")
            << QString(r.name) << QString(r.mask) << r.exact << r.result;
}

void TestMasksearch::matchmaskTable()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, exact);
    QFETCH(bool, result);
    QCOMPARE(matchmask(name, mask, exact), result);
}

void TestMasksearch::matchmaskBadInput()
{
    // A mask of 100,000 characters, all tokens, against a long name: one pass, no recursion.
    QString longMask;
    // Each "*a?b" block of the mask lines up with one "xaxb" of the name: the star takes the first
    // "x", "a" and "b" match themselves, and "?" takes the second "x".
    for (int i = 0; i < 25000; ++i)
        longMask += "*a?b";
    QString longName;
    for (int i = 0; i < 25000; ++i)
        longName += "xaxb";
    QCOMPARE(longMask.size(), 100000);
    QVERIFY(matchmask(longName, longMask, true));
    // Dropping the last character leaves the final "b" of the mask without a partner, so the match
    // fails instead of running past the end.
    QVERIFY(!matchmask(longName.left(99999), longMask, true));
    // A "?" consumes exactly one character, so 100,000 of them match the 100,000-character name
    // and one more does not.
    QVERIFY(matchmask(longName, QString(100000, u'?'), true));
    QVERIFY(!matchmask(longName, QString(100001, u'?'), true));
    QVERIFY(matchmask(longName, QString(50000, u'*'), true));

    // NUL is an ordinary character.
    const QString withNul = QString::fromLatin1("a\0b.txt", 7);
    QVERIFY(matchmask(withNul, "*.txt", true));
    QVERIFY(matchmask(withNul, QString::fromLatin1("a\0b*", 4), true));
    // The NUL between "a" and "b" is a character the mask must account for, so "ab*" fails.
    QVERIFY(!matchmask(withNul, "ab*", true));
    QVERIFY(matchmask(withNul, "a?b.txt", true));

    // Undecodable bytes become replacement characters and still match as characters.
    const QString broken = QString::fromUtf8("bad\xff\xfe.txt");
    // QString::fromUtf8 turns each of the two bad bytes into its own replacement character, which
    // is why the mask needs two "?".
    QVERIFY(matchmask(broken, "bad??.txt", true));
    QVERIFY(matchmask(broken, "*.txt", true));

    // A character outside the basic plane is one character to "?".
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80.png");
    // The emoji is one code point stored as two UTF-16 units, so size() counts 6, while "?" takes
    // the pair as one character.
    QCOMPARE(emoji.size(), 6);
    QVERIFY(matchmask(emoji, "?.png", true));
    QVERIFY(!matchmask(emoji, "??.png", true));
    // A lone surrogate does not take its neighbour with it.
    const QString lone = QString(QChar(0xD800)) + u"x";
    // An unpaired high surrogate counts as one character and the "x" after it as another.
    QVERIFY(matchmask(lone, "??", true));
}

void TestMasksearch::matchmaskRandomInput()
{
    // Random names and masks over a small alphabet with NUL, wildcards and odd code units.
    static const char16_t alphabet[] = {u'a', u'b', u'.', u'*', u'?', 0, 0xD800, 0xDC00, 0xFFFF, u'\u00e9'};
    // A fixed seed makes the 20,000 rounds identical on every run, so a failure can be reproduced.
    QRandomGenerator rng(20240229);
    auto randomText = [&](bool wildcards) {
        QString t;
        const int length = int(rng.bounded(12));
        for (int i = 0; i < length; ++i) {
            char16_t c = alphabet[rng.bounded(int(std::size(alphabet)))];
            // Names get no wildcards and no surrogate code units, so each name is a literal that
            // must match itself; masks keep all of them.
            if (!wildcards && (c == u'*' || c == u'?' || (c >= 0xD800 && c <= 0xDFFF)))
                c = u'x';
            t += QChar(c);
        }
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString name = randomText(false);
        // A name matches itself, with "*" on either side, and with any character made "?".
        QVERIFY(matchmask(name, name, true));
        QVERIFY(matchmask(name, name + u'*', true));
        QVERIFY(matchmask(name, u'*' + name, true));
        if (!name.isEmpty()) {
            QString masked = name;
            // Replacing one character with "?" must still match, and an extra "?" must fail
            // because no character is left for it.
            masked[rng.bounded(int(name.size()))] = u'?';
            QVERIFY(matchmask(name, masked, true));
            QVERIFY(!matchmask(name, masked + u'?', true));
        }
        // Any mask gives an answer, and cmpmask gives the same one.
        const QString other = randomText(true);
        const QString mask = randomText(true);
        TStringList list;
        list.add(mask);
        // For a one-mask list, cmpmask must agree with matchmask in both exact modes, except that
        // an empty name counts as matching; the last argument keeps the comparison case-sensitive,
        // so no folding enters.
        for (const bool exact : {true, false})
            QCOMPARE(cmpmask(other, &list, exact, true), other.isEmpty() || matchmask(other, mask, exact));
    }
}

void TestMasksearch::cmpmaskTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("result");

    // The way the file list calls it: upper-cased names, expanded lower-case masks, exact.
    QTest::newRow("extension") << "NOTES.TXT"
                               << "*.TXT;readme" << true;
    // "readme" has no dot, so setfilters expands it to "*readme*", which finds the word anywhere
    // in the upper-cased name once case is folded.
    QTest::newRow("word in name") << "README.MD"
                                  << "*.TXT;readme" << true;
    QTest::newRow("bare word") << "README"
                               << "*.TXT;readme" << true;
    QTest::newRow("no match") << "PICTURE.PNG"
                              << "*.TXT;readme" << false;
    QTest::newRow("empty name") << ""
                                << "*.TXT;readme" << true;
    // "*.*" needs a dot in the name, so "README" fails while "A.B" passes.
    QTest::newRow("default mask, no dot") << "README"
                                          << "*.*" << false;
    QTest::newRow("default mask, dot") << "A.B"
                                       << "*.*" << true;
    // An empty filter yields the single "*" mask, which accepts any name.
    QTest::newRow("star") << "ANYTHING"
                          << "" << true;
}

void TestMasksearch::cmpmaskTable()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(bool, result);

    TStringList list;
    // Masks go through setfilters with expansion and folding; cmpmask then compares
    // case-insensitively with exact set.
    setfilters(filter, list, true, false);
    QCOMPARE(cmpmask(name, &list, true, false), result);
}

void TestMasksearch::cmpmaskFoldsAnyScript()
{
    TStringList list;
    // With no list, or with an empty list, only the empty name passes.
    QCOMPARE(cmpmask("", nullptr, true, false), true);
    QCOMPARE(cmpmask("A", nullptr, true, false), false);
    QCOMPARE(cmpmask("A", &list, true, false), false);
    QCOMPARE(cmpmask("", &list, true, false), true);

    // The Greek and Cyrillic masks are lower-cased by setfilters and the upper-case names still
    // match, so cmpmask folds beyond ASCII; "ДРУГОЙ" does not begin with "файл" and fails.
    setfilters(QStringLiteral("*.ΣΕΛ;файл*"), list, true, false);
    QVERIFY(cmpmask(QStringLiteral("ΒΙΒΛΊΟ.ΣΕΛ"), &list, true, false));
    QVERIFY(cmpmask(QStringLiteral("ФАЙЛ.DOC"), &list, true, false));
    QVERIFY(!cmpmask(QStringLiteral("ДРУГОЙ.DOC"), &list, true, false));

    // Case-sensitive masks and names are compared as they stand.
    setfilters("*.TXT", list, true, true);
    // With caseSensitive set, setfilters keeps "*.TXT" upper-case and cmpmask compares code units
    // as they stand.
    QVERIFY(cmpmask("A.TXT", &list, true, true));
    QVERIFY(!cmpmask("a.txt", &list, true, true));
}

void TestMasksearch::cmpfileTable_data()
{
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("result");

    // Masks are added to the list unexpanded and matched against the content "Hello World" with
    // case folded. A bare word is found anywhere, but a mask with a star must cover the whole
    // content, so "*hello" fails on the trailing " World".
    QTest::newRow("word anywhere") << QStringList{"world"} << true << true;
    QTest::newRow("star before") << QStringList{"*world"} << true << true;
    QTest::newRow("star after") << QStringList{"hello*"} << true << true;
    QTest::newRow("must span") << QStringList{"*hello"} << true << false;
    QTest::newRow("folded") << QStringList{"*world"} << true << true;
    QTest::newRow("second mask") << QStringList{"xyz", "o w"} << true << true;
    // For a missing file, an empty list or a first mask of "*" still gives true, while a real mask
    // gives false.
    QTest::newRow("empty list, missing file") << QStringList{} << false << true;
    QTest::newRow("star first, missing file") << QStringList{"*"} << false << true;
    QTest::newRow("missing file") << QStringList{"world"} << false << false;
}

void TestMasksearch::cmpfileTable()
{
    QFETCH(QStringList, masks);
    QFETCH(bool, existing);
    QFETCH(bool, result);

    // Rows without a file use a name that is never created, so cmpfile sees a path that does not
    // exist.
    const QString path = m_dir.filePath(existing ? "hello.bin" : "missing.bin");
    if (existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // f is closed when the block ends, so the bytes are on disk before cmpfile reads them.
        f.write("Hello World");
    }
    TStringList list;
    for (const QString &m : masks)
        list.add(m);
    // The last argument is false, so the comparison folds case.
    QCOMPARE(cmpfile(path, list, false), result);
}

void TestMasksearch::cmpfileRawBytes()
{
    const QString path = m_dir.filePath("raw.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The content mixes upper-case letters, a NUL in the middle and two high bytes at the end.
    f.write(QByteArray("A\0B\xff\xc3", 5));
    f.close();

    TStringList list;
    // Case-insensitively "a\0b" matches "A\0B", with the NUL compared as an ordinary character;
    // with case kept, the next line shows it does not.
    list.add(QString::fromLatin1("a\0b", 3));
    QVERIFY(cmpfile(path, list, false));
    QVERIFY(!cmpfile(path, list, true));

    TStringList bytes;
    // Each content byte is compared as the character of the same value, so U+00FF and U+00C3 match
    // the two high bytes case-sensitively.
    bytes.add(QStringLiteral("*\u00ff\u00c3"));
    QVERIFY(cmpfile(path, bytes, true));

    // The content is read while another handle holds the file open for writing.
    QFile writer(path);
    // The second handle keeps the file open for reading and writing during the next check.
    QVERIFY(writer.open(QIODevice::ReadWrite));
    QVERIFY(cmpfile(path, bytes, true));

    // Neither a directory nor a pipe has a content to read; the pipe must not block.
    QVERIFY(!cmpfile(m_dir.path(), bytes, true));
    const QString pipe = m_dir.filePath("pipe");
    // mkfifo makes a named pipe with no writer; a plain blocking open for reading would wait for
    // one, so cmpfile must return false without hanging.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!cmpfile(pipe, bytes, true));
}

void TestMasksearch::sizeStr_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("text");

    // Sizes are right-aligned in a ten-character field; numbers that need more, such as
    // "-2147483648" or 15 digits, are printed whole, not cut.
    QTest::newRow("1234") << qint64(1234) << quint32(0x20) << "      1234";
    QTest::newRow("zero") << qint64(0) << quint32(0x20) << "         0";
    QTest::newRow("full field") << qint64(2147483647) << quint32(0) << "2147483647";
    QTest::newRow("negative") << qint64(-2147483647 - 1) << quint32(0) << "-2147483648";
    QTest::newRow("small negative") << qint64(-5) << quint32(0) << "        -5";
    QTest::newRow("over 4 GiB") << qint64(5000000000) << quint32(0) << "5000000000";
    QTest::newRow("huge") << qint64(123456789012345) << quint32(0x1) << "123456789012345";
    // Rows whose attributes include 0x10, named directories here, give an empty string whatever
    // the size.
    QTest::newRow("directory") << qint64(4096) << quint32(0x10) << "";
    QTest::newRow("read-only directory") << qint64(0) << quint32(0x11) << "";
}

void TestMasksearch::sizeStr()
{
    QFETCH(qint64, size);
    QFETCH(quint32, attributes);
    QFETCH(QString, text);
    QCOMPARE(SizeStr(size, attributes), text);
}

void TestMasksearch::attrStr_data()
{
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("text");

    // Letters come out in the fixed order D, A, R, S, H, T whatever their bit order, as 0x137
    // giving "DARSHT" shows.
    QTest::newRow("archive read-only") << quint32(0x21) << "AR";
    QTest::newRow("hidden system directory") << quint32(0x16) << "DSH";
    QTest::newRow("archive read-only system hidden") << quint32(0x27) << "ARSH";
    QTest::newRow("all six") << quint32(0x137) << "DARSHT";
    QTest::newRow("temporary") << quint32(0x100) << "T";
    QTest::newRow("none") << quint32(0) << "";
    // Bits outside those six give no letter.
    QTest::newRow("normal and others ignored") << quint32(0x80 | 0x800 | 0x4000) << "";
}

void TestMasksearch::attrStr()
{
    QFETCH(quint32, attributes);
    QFETCH(QString, text);
    QCOMPARE(AttrStr(attributes), text);
}

void TestMasksearch::getTimeModified_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QString>("text");

    // 14 March 2007, 09:30:15 local time in central Europe (UTC+1 in winter).
    const QDateTime march(QDate(2007, 3, 14), QTime(8, 30, 15), Qt::UTC);
    // A POSIX TZ rule with a winter offset of UTC+1 and a summer rule; 08:30:15 UTC shows as 09:30
    // in German short date order, with the seconds dropped.
    QTest::newRow("german") << "de_DE"
                            << "CET-1CEST,M3.5.0,M10.5.0/3" << march << "14.03.07  09:30";
    // The summer offset of two hours applies, so 22:05:59 UTC becomes 00:05 on the next day: the
    // date rolls over and 59 seconds are not rounded up.
    QTest::newRow("german summer") << "de_DE"
                                   << "CET-1CEST,M3.5.0,M10.5.0/3"
                                   << QDateTime(QDate(2007, 7, 1), QTime(22, 5, 59), Qt::UTC)
                                   << "02.07.07  00:05";
    // EST5 is five hours behind UTC with no summer rule, so 08:30 UTC shows as 3:30 AM in the US
    // short format.
    QTest::newRow("english, five hours behind") << "en_US"
                                                << "EST5" << march << "3/14/07  3:30 AM";
    // An invalid QDateTime gives only the two-space separator, with no date or time.
    QTest::newRow("unknown time") << "de_DE"
                                  << "UTC0" << QDateTime() << "  ";
}

void TestMasksearch::getTimeModified()
{
    QFETCH(QString, locale);
    QFETCH(QString, tz);
    QFETCH(QDateTime, utc);
    QFETCH(QString, text);

    // TZ and the default locale are process-wide, so both are saved here and restored before the
    // comparison; a failing QCOMPARE therefore cannot leave them changed for later rows. tzset
    // makes the C library reread TZ after each change.
    const QByteArray oldTz = qgetenv("TZ");
    const QLocale oldLocale;
    qputenv("TZ", tz.toLatin1());
    tzset();
    QLocale::setDefault(QLocale(locale));
    const QString result = GetTimeModified(platform::FileTime::fromDateTime(utc));
    QLocale::setDefault(oldLocale);
    qputenv("TZ", oldTz);
    tzset();

    // Some locale data puts a narrow no-break space before AM/PM.
    QString normalised = result;
    normalised.replace(QChar(0x202F), u' ');
    QCOMPARE(normalised, text);
}

void TestMasksearch::getShellFileInfo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "notes.txt" << true;
    QTest::newRow("folder") << "photos" << true;
    QTest::newRow("missing") << "gone.txt" << false;
}

void TestMasksearch::getShellFileInfo()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QString path = m_dir.filePath(name);
    // "photos" is made a directory and other existing rows an empty file; "gone.txt" is never
    // created.
    if (name == u"photos")
        QVERIFY(QDir(m_dir.path()).mkdir(name));
    else if (exists)
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));

    SHFILEINFO info;
    info.szTypeName = "stale"; // every field is written, also for a missing path
    GetShellFileInfo(path, info);
    // The expected values come from platform::GetShellInfo with the same three kinds requested, so
    // GetShellFileInfo must fill the record consistently with it.
    const platform::ShellFileInfo shell = platform::GetShellInfo(
        path, platform::ShellIconIndex | platform::ShellDisplayName | platform::ShellTypeName);
    // A missing path gets an empty display name, an empty type name and a negative icon index; an
    // existing one shows its plain file name.
    QCOMPARE(info.szDisplayName, exists ? name : QString());
    QCOMPARE(info.szTypeName, shell.typeName);
    QCOMPARE(info.szTypeName.isEmpty(), !exists);
    QCOMPARE(info.iIcon, shell.iconIndex);
    QCOMPARE(info.iIcon >= 0, exists);
    // The icon is the one the shared table holds at that index.
    QCOMPARE(info.hIcon.cacheKey(), platform::SystemImageList::instance().icon(info.iIcon).cacheKey());
}

QTEST_MAIN(TestMasksearch)
#include "tst_masksearch.moc"
