/*
 * Tests class_init, an in-memory settings text that Load fills from a file and Save writes back,
 * with values found by key between quotes. Load drops every CR and stops at Ctrl-Z or NUL, and a
 * failed load keeps the earlier text. Save turns each LF into CR LF, so lines stored with CR LF
 * reach the disk as CR CR LF. ReadString searches from the top and sets a cursor that
 * ReadNextString continues from for any key, until a failed search resets it. Each test gets a
 * fresh temporary folder from init; under root, some cases switch to uid 65534 so that file
 * permissions apply.
 */
#include "class_init.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

#include <sys/fsuid.h>
#include <unistd.h>

class tst_class_init : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void loadTranslatesLineEnds_data();
    void loadTranslatesLineEnds();
    void loadStopsAtCtrlZAndNul_data();
    void loadStopsAtCtrlZAndNul();
    void loadFailureKeepsText_data();
    void loadFailureKeepsText();
    void loadNeedsReadAccessOnly();

    void saveWritesTextModeLines();
    void saveEmptyStoreGivesEmptyFile();
    void saveFailureReportsFalse();
    void saveOverReadOnlyFileFails();

    void findValue_data();
    void findValue();
    void duplicatesWalkAndWrap();
    void interleavedKeysWalkPairs();
    void cursorRules();

    void readInt_data();
    void readInt();
    void writeInt_data();
    void writeInt();

    void longTextsAreCut();
    void clearEmptiesStore();

    void badInputNeverCrashes_data();
    void badInputNeverCrashes();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QByteArray readFile(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_class_init::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// qFatal aborts the whole run when a fixture cannot be written, because every check after it would
// test nothing.
QString tst_class_init::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray tst_class_init::readFile(const QString &name)
{
    QFile file(m_dir->filePath(name));
    // A file that cannot be opened reads as "<unreadable>", which no expected content equals.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every row must load to the same LF-only text. Each CR is dropped wherever it stands, even inside
// a key or a value, so "Na\rme" still matches Name.
void tst_class_init::loadTranslatesLineEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("LF") << QByteArray("  Name=\"One\"\n  Help=\"first\nsecond\"\n");
    QTest::newRow("CR LF") << QByteArray("  Name=\"One\"\r\n  Help=\"first\r\nsecond\"\r\n");
    QTest::newRow("CR CR LF") << QByteArray("  Name=\"One\"\r\r\n  Help=\"first\r\r\nsecond\"\r\r\n");
    QTest::newRow("stray CRs") << QByteArray("\r  Na\rme=\"O\rne\"\n  Help=\"first\n\rsecond\"\r\n\r");
}

void tst_class_init::loadTranslatesLineEnds()
{
    QFETCH(QByteArray, file);
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", file)));
    QCOMPARE(store.Text(), QByteArray("  Name=\"One\"\n  Help=\"first\nsecond\"\n"));
    QCOMPARE(store.ReadString("Name"), QByteArray("One"));
    QCOMPARE(store.ReadString("Help"), QByteArray("first\nsecond"));
}

void tst_class_init::loadStopsAtCtrlZAndNul_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("Ctrl-Z") << QByteArray("  A=\"1\"\n\x1A  B=\"2\"\n", 17) << QByteArray("  A=\"1\"\n");
    // Rows with an embedded NUL pass their length of 17, since a literal given without a length
    // ends at the first NUL.
    QTest::newRow("NUL") << QByteArray("  A=\"1\"\n\0  B=\"2\"\n", 17) << QByteArray("  A=\"1\"\n");
    // A NUL inside a value cuts the text there, so the closing quote of A is lost as well.
    QTest::newRow("NUL inside value") << QByteArray("  A=\"1\0\"\n  B=\"2\"\n", 17) << QByteArray("  A=\"1");
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1A  A=\"1\"\n") << QByteArray();
}

void tst_class_init::loadStopsAtCtrlZAndNul()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", file)));
    // HasText must hold even for the empty text of the Ctrl-Z-first row, so it reports a loaded
    // store, not non-empty text.
    QVERIFY(store.HasText());
    QCOMPARE(store.Text(), text);
    QCOMPARE(store.ReadString("B"), QByteArray());
}

void tst_class_init::loadFailureKeepsText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("0-byte file") << "empty";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("directory") << "directory";
    // Refused on a look at the path, with a warning: an open would wait for a writer.
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("a link to a device") << "device";
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("larger than a settings file") << "huge";
}

void tst_class_init::loadFailureKeepsText()
{
    QFETCH(QString, kind);
    class_init store;
    // This first successful load sets the text that each failing load below must leave in place.
    QVERIFY(store.Load(writeFile("old.ini", "  Key=\"old\"\n")));
    QCOMPARE(store.ReadString("Key"), QByteArray("old"));

    QString path = m_dir->filePath("new.ini");
    if (kind == "empty") {
        path = writeFile("new.ini", QByteArray());
    } else if (kind == "directory") {
        QVERIFY(QDir(m_dir->path()).mkdir("new.ini"));
    } else if (kind == "unreadable") {
        path = writeFile("new.ini", "  Key=\"new\"\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "huge") {
        path = writeFile("new.ini", "  Key=\"new\"\n");
        // MaxFileSize + 1 is the smallest size that Load must refuse.
        QVERIFY(QFile(path).resize(class_init::MaxFileSize + 1)); // sparse: no disk space taken
    }
    // Root reads every file: the unreadable one is loaded with an ordinary user's file access.
    const bool asNobody = kind == "unreadable" && geteuid() == 0;
    if (asNobody) {
        // Others get search permission on the folder so that file-system uid 65534 can reach the
        // file, whose own mode still refuses reading.
        QVERIFY(
            QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFileDevice::ExeOther));
        ::setfsuid(65534);
    }
    // The three non-regular kinds must emit this warning; QTest fails the test if an expected
    // message never arrives.
    if (kind == "directory" || kind == "fifo" || kind == "device")
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(path + QStringLiteral(" is not a regular file: it is neither read nor written.")));
    const bool loaded = store.Load(path);
    // The file-system uid goes back to root before any check, since a failing QVERIFY returns at
    // once and would skip the reset.
    if (asNobody)
        ::setfsuid(0);
    QVERIFY(!loaded);
    QCOMPARE(store.Text(), QByteArray("  Key=\"old\"\n"));
    QCOMPARE(store.ReadString("Key"), QByteArray("old"));
}

void tst_class_init::loadNeedsReadAccessOnly()
{
    // A program installed system-wide reads its language files without write access to them.
    const QString path = writeFile("ro.ini", "  Key=\"value\"\r\r\n");
    // Read-only for everyone, the owner included. The CR CR LF line end also shows that a file
    // written the way Save writes it loads cleanly.
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    class_init store;
    QVERIFY(store.Load(path));
    QCOMPARE(store.ReadString("Key"), QByteArray("value"));
}

void tst_class_init::saveWritesTextModeLines()
{
    class_init store;
    store.WriteString("Name", "Deutsch");
    store.WriteInt("Runs", -5);
    store.WriteString("Help", "one\ntwo");
    // A second Name is appended as a new line; it does not update the first.
    store.WriteString("Name", "second");
    const QString path = m_dir->filePath("out.ini");
    QVERIFY(store.Save(path));
    // WriteString stores CR LF line ends and Save turns every LF into CR LF. Each line therefore
    // ends in CR CR LF, and the LF inside Help becomes CR LF.
    QCOMPARE(readFile("out.ini"), QByteArray("  Name=\"Deutsch\"\r\r\n"
                                             "  Runs=\"-5\"\r\r\n"
                                             "  Help=\"one\r\ntwo\"\r\r\n"
                                             "  Name=\"second\"\r\r\n"));

    class_init reread;
    QVERIFY(reread.Load(path));
    QCOMPARE(reread.ReadString("Name"), QByteArray("Deutsch")); // the first of two lines
    QCOMPARE(reread.ReadInt("Runs"), -5);
    QCOMPARE(reread.ReadString("Help"), QByteArray("one\ntwo"));
}

void tst_class_init::saveEmptyStoreGivesEmptyFile()
{
    writeFile("out.ini", "  Old=\"entry\"\n");
    class_init store;
    // An empty store truncates the existing file instead of failing or leaving the old entry.
    QVERIFY(store.Save(m_dir->filePath("out.ini")));
    QCOMPARE(readFile("out.ini"), QByteArray());
}

void tst_class_init::saveFailureReportsFalse()
{
    // The parent of the path is a file, so nothing can be created there, not even by root.
    writeFile("plain", "x");
    class_init store;
    store.WriteString("Key", "value");
    QVERIFY(!store.Save(m_dir->filePath("plain/out.ini")));
    // Save does not create a missing parent folder.
    QVERIFY(!store.Save(m_dir->filePath("missing/out.ini")));
    QVERIFY(!store.Save(m_dir->path())); // a directory
}

void tst_class_init::saveOverReadOnlyFileFails()
{
    const QString path = writeFile("ro.ini", "  Key=\"old\"\r\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    class_init store;
    store.WriteString("Key", "new");
    // Root writes every file: the save runs as the ordinary user who owns the file and folder.
    bool saved;
    if (geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        QCOMPARE(::chown(QFile::encodeName(m_dir->path()).constData(), nobody, nobody), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        // Only the effective uid changes; the real uid stays root, which lets the later seteuid(0)
        // succeed.
        QCOMPARE(::seteuid(nobody), 0);
        saved = store.Save(path);
        QCOMPARE(::seteuid(0), 0);
    } else {
        saved = store.Save(path);
    }
    // The owner of the folder could make new files in it, yet the save must fail and leave the old
    // bytes, so the file's own read-only mode decides.
    QVERIFY(!saved);
    QCOMPARE(readFile("ro.ini"), QByteArray("  Key=\"old\"\r\r\n"));
}

void tst_class_init::findValue_data()
{
    // The rows pin down the match rule. The key must be followed directly by =" and may stand
    // anywhere in the text, compared case-sensitively, so a longer key ending in it also matches.
    // The value runs to the next quote, across line ends, and reads as empty when there is none.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("  A=\"1\"\n  B=\"2\"\n") << QByteArray("B") << QByteArray("2");
    QTest::newRow("missing key") << QByteArray("  A=\"1\"\n") << QByteArray("C") << QByteArray();
    QTest::newRow("empty value") << QByteArray("  A=\"\"\n") << QByteArray("A") << QByteArray();
    QTest::newRow("blanks kept") << QByteArray("A=\"  x y  \"\n") << QByteArray("A") << QByteArray("  x y  ");
    QTest::newRow("blank before =") << QByteArray("  A =\"1\"\n") << QByteArray("A") << QByteArray();
    QTest::newRow("blank after =") << QByteArray("  A= \"1\"\n") << QByteArray("A") << QByteArray();
    QTest::newRow("text before key") << QByteArray("junk; A=\"1\"\n") << QByteArray("A") << QByteArray("1");
    QTest::newRow("tail of longer key")
        << QByteArray("  LanguageName=\"Deutsch\"\n") << QByteArray("Name") << QByteArray("Deutsch");
    QTest::newRow("case-sensitive") << QByteArray("  key=\"1\"\n") << QByteArray("Key") << QByteArray();
    QTest::newRow("across lines") << QByteArray("  A=\"one\ntwo\"\n") << QByteArray("A")
                                  << QByteArray("one\ntwo");
    QTest::newRow("no closing quote") << QByteArray("  A=\"open\n") << QByteArray("A") << QByteArray();
    QTest::newRow("value ends at next quote")
        << QByteArray("  A=\"x\"y\"\n") << QByteArray("A") << QByteArray("x");
    // An empty key matches the first =" in the text.
    QTest::newRow("empty key") << QByteArray("  A=\"1\"\n") << QByteArray() << QByteArray("1");
}

void tst_class_init::findValue()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", text)));
    QCOMPARE(store.ReadString(key), value);
    QCOMPARE(store.ReadNextString(key), QByteArray()); // no row holds a second entry
}

void tst_class_init::duplicatesWalkAndWrap()
{
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", "  K=\"first\"\n  K=\"second\"\n")));
    QCOMPARE(store.ReadString("K"), QByteArray("first"));
    QCOMPARE(store.ReadNextString("K"), QByteArray("second"));
    // Past the last entry the walk returns empty and resets the cursor, so the next ReadNextString
    // starts at the top again.
    QCOMPARE(store.ReadNextString("K"), QByteArray());
    QCOMPARE(store.Cursor(), class_init::NoPosition);
    QCOMPARE(store.ReadNextString("K"), QByteArray("first"));
    // ReadString restarts at the top whatever the cursor holds.
    QCOMPARE(store.ReadString("K"), QByteArray("first"));
}

void tst_class_init::interleavedKeysWalkPairs()
{
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", "  N=\"a\"\n  F=\"1\"\n  N=\"b\"\n  F=\"2\"\n")));
    QCOMPARE(store.ReadString("N"), QByteArray("a"));
    QCOMPARE(store.ReadString("F"), QByteArray("1"));
    // ReadNextString continues from wherever the last read of any key left the cursor. Alternating
    // keys therefore walk the file pair by pair: N finds b after the 1 of F, then F finds 2 after
    // that.
    QCOMPARE(store.ReadNextString("N"), QByteArray("b"));
    QCOMPARE(store.ReadNextString("F"), QByteArray("2"));
    QCOMPARE(store.ReadNextString("N"), QByteArray());
    // After a failed search the next one starts at the top again.
    QCOMPARE(store.ReadNextString("F"), QByteArray("1"));
}

void tst_class_init::cursorRules()
{
    class_init store;
    QCOMPARE(store.ReadString("A"), QByteArray()); // empty store
    QCOMPARE(store.Cursor(), class_init::NoPosition);

    const QByteArray text = "  A=\"1\"\n  B=\"open";
    QVERIFY(store.Load(writeFile("a.ini", text)));
    QCOMPARE(store.Cursor(), class_init::NoPosition);
    QCOMPARE(store.ReadString("A"), QByteArray("1"));
    // The cursor is the offset of the value's first byte. The two blanks, A, = and the quote take
    // 5 bytes, so here it is 5.
    QCOMPARE(store.Cursor(), text.indexOf('1'));
    // A value without its closing quote reads as empty, but the cursor stands on it.
    QCOMPARE(store.ReadString("B"), QByteArray());
    // The value open starts at 13: 8 bytes for the first line and 5 for the start of the second.
    QCOMPARE(store.Cursor(), text.indexOf("open"));
    QCOMPARE(store.ReadString("Z"), QByteArray());
    QCOMPARE(store.Cursor(), class_init::NoPosition);
    // A start beyond the text finds nothing; no start leaves the cursor alone.
    QCOMPARE(store.FindValue(text.size() + 10, "A"), QByteArray());
    // ReadString sets the cursor back to the value of A, so the next call can show that FindValue
    // with no start leaves it there.
    QCOMPARE(store.ReadString("A"), QByteArray("1"));
    QCOMPARE(store.FindValue(class_init::NoPosition, "B"), QByteArray());
    QCOMPARE(store.Cursor(), text.indexOf('1'));
}

void tst_class_init::readInt_data()
{
    QTest::addColumn<QByteArray>("text");
    // ReadInt skips leading white space, LF included, and takes an optional sign that must be
    // followed directly by digits. It stops at the first non-digit and holds out-of-range values
    // at the nearest 32-bit limit; a missing key, no digits or non-ASCII bytes give 0.
    QTest::addColumn<qint32>("value");
    QTest::newRow("missing key") << QByteArray("  Other=\"5\"\n") << 0;
    QTest::newRow("empty value") << QByteArray("  N=\"\"\n") << 0;
    QTest::newRow("blank then 12abc") << QByteArray("  N=\" 12abc\"\n") << 12;
    QTest::newRow("white space") << QByteArray("  N=\"\t\v\f\n 42\"\n") << 42;
    QTest::newRow("no digits") << QByteArray("  N=\"abc\"\n") << 0;
    QTest::newRow("sign only") << QByteArray("  N=\"-\"\n") << 0;
    QTest::newRow("sign then blank") << QByteArray("  N=\"- 5\"\n") << 0;
    QTest::newRow("plus") << QByteArray("  N=\"+7\"\n") << 7;
    QTest::newRow("negative") << QByteArray("  N=\"-5\"\n") << -5;
    QTest::newRow("leading zeros") << QByteArray("  N=\"-0007\"\n") << -7;
    QTest::newRow("largest") << QByteArray("  N=\"2147483647\"\n") << 2147483647;
    QTest::newRow("above largest") << QByteArray("  N=\"2147483648\"\n") << 2147483647;
    // The smallest value is written as -2147483647 - 1, because 2147483648 does not fit an int
    // before the minus applies.
    QTest::newRow("smallest") << QByteArray("  N=\"-2147483648\"\n") << qint32(-2147483647 - 1);
    QTest::newRow("below smallest") << QByteArray("  N=\"-2147483649\"\n") << qint32(-2147483647 - 1);
    QTest::newRow("far above") << QByteArray("  N=\"99999999999999999999999999\"\n") << 2147483647;
    QTest::newRow("far below") << QByteArray("  N=\"-99999999999999999999999999\"\n")
                               << qint32(-2147483647 - 1);
    QTest::newRow("non-ASCII digit") << QByteArray("  N=\"\xD9\xA3\"\n") << 0;
}

void tst_class_init::readInt()
{
    QFETCH(QByteArray, text);
    QFETCH(qint32, value);
    class_init store;
    QVERIFY(store.Load(writeFile("a.ini", text)));
    QCOMPARE(store.ReadInt("N"), value);
}

void tst_class_init::writeInt_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("line");
    // In memory each written entry ends in CR LF; only Save adds the second CR.
    QTest::newRow("minus five") << -5 << QByteArray("  N=\"-5\"\r\n");
    QTest::newRow("zero") << 0 << QByteArray("  N=\"0\"\r\n");
    QTest::newRow("largest") << 2147483647 << QByteArray("  N=\"2147483647\"\r\n");
    QTest::newRow("smallest") << qint32(-2147483647 - 1) << QByteArray("  N=\"-2147483648\"\r\n");
}

void tst_class_init::writeInt()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, line);
    class_init store;
    store.WriteInt("N", value);
    QCOMPARE(store.Text(), line);
    QCOMPARE(store.ReadInt("N"), value);
}

void tst_class_init::longTextsAreCut()
{
    class_init store;
    // Key and value together are cut at the entry limit, the value first.
    const QByteArray key(1000, 'k');
    store.WriteString(key, QByteArray(100, 'v'));
    // The 18 bytes are what the entry limit leaves for the value beside a 1000-byte key; the
    // indentation, quotes and line end are not counted.
    QCOMPARE(store.Text(), "  " + key + "=\"" + QByteArray(18, 'v') + "\"\r\n");
    QCOMPARE(store.ReadString(key), QByteArray(18, 'v'));

    store.Clear();
    store.WriteString(QByteArray(2000, 'k'), "v");
    // With a key longer than the limit, the value is dropped entirely and the key is cut to
    // MaxEntryLength.
    QCOMPARE(store.Text(), "  " + QByteArray(class_init::MaxEntryLength, 'k') + "=\"\"\r\n");

    // A line handed over directly is cut, indentation included.
    store.Clear();
    store.AppendLine(QByteArray(3000, 'x'));
    QCOMPARE(store.Text().size(), class_init::MaxLineLength);

    // Values are cut at the length the caller asks for.
    store.Clear();
    store.AppendLine("A=\"" + QByteArray(1500, 'a') + "\"\n");
    // The second argument caps a single read. A line added with AppendLine is held only to the
    // line limit, so without the cap all 1500 bytes come back.
    QCOMPARE(store.ReadString("A", 1023), QByteArray(1023, 'a'));
    QCOMPARE(store.ReadString("A"), QByteArray(1500, 'a'));

    // A key beyond the key limit is searched for by its first bytes.
    class_init big;
    QVERIFY(big.Load(writeFile("a.ini", QByteArray(class_init::MaxKeyLength, 'K') + "=\"big\"\n")));
    QCOMPARE(big.ReadString(QByteArray(class_init::MaxKeyLength + 50, 'K')), QByteArray("big"));
}

void tst_class_init::clearEmptiesStore()
{
    class_init store;
    store.WriteString("A", "1");
    QCOMPARE(store.ReadString("A"), QByteArray("1"));
    store.Clear();
    // Clear also resets HasText and the cursor, so reads fall back to empty and 0.
    QVERIFY(!store.HasText());
    QCOMPARE(store.Cursor(), class_init::NoPosition);
    QCOMPARE(store.ReadString("A"), QByteArray());
    QCOMPARE(store.ReadInt("A"), 0);
}

void tst_class_init::badInputNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("file");
    // A fixed seed makes the random bytes the same on every run, so any failure can be repeated.
    QRandomGenerator random(4711);
    QByteArray garbage(10 * 1024 * 1024, Qt::Uninitialized);
    // fillRange writes whole 32-bit words, and 10 MiB divided by 4 fills the buffer exactly.
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    QTest::newRow("10 MiB random bytes") << garbage;
    QTest::newRow("10 MiB of quotes") << QByteArray(10 * 1024 * 1024, '"');
    // 3 bytes repeated 3 Mi times make 9 MiB, and so does the 9-byte entry line repeated 1 Mi
    // times. Load must accept every row here, so MaxFileSize is at least 10 MiB.
    QTest::newRow("10 MiB of entry starts") << QByteArray("N=\"").repeated(3 * 1024 * 1024);
    QByteArray entries = QByteArray("  N=\"1\"\r\n").repeated(1024 * 1024);
    QTest::newRow("10 MiB of entries") << entries;
    QTest::newRow("truncated entry") << QByteArray("  N=\"12");
    QTest::newRow("truncated key") << QByteArray("  N=");
    QTest::newRow("binary header") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // Lengths are given because these rows contain NUL bytes, and Load stops at the first one.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE N\0=\0\"\0001\0\"\0", 13);
}

void tst_class_init::badInputNeverCrashes()
{
    QFETCH(QByteArray, file);
    class_init store;
    QVERIFY(store.Load(writeFile("bad.ini", file)));
    // Dropping CRs and stopping early can only shorten the text.
    QVERIFY(store.Text().size() <= file.size());
    QVERIFY(!store.Text().contains('\r'));
    // A full walk over one key ends, and every read stays within the caller's limit.
    qsizetype found = 0;
    // The loop stops on the cursor and not on an empty value, because an unclosed value reads as
    // empty while the cursor still stands on it.
    for (QByteArray v = store.ReadString("N", 10); store.Cursor() != class_init::NoPosition;
         v = store.ReadNextString("N", 10)) {
        QVERIFY(v.size() <= 10);
        ++found;
    }
    // The walk must visit each N=" exactly once; for the row made only of quotes, both counts are
    // 0.
    QCOMPARE(found, store.Text().count("N=\""));
    const qint32 n = store.ReadInt("N");
    // Only the entries row starts with a complete entry whose value is 1; other rows give whatever
    // their first N holds.
    if (file.startsWith("  N=\"1\""))
        QCOMPARE(n, 1);
    // Whatever was loaded must also be written back out.
    QVERIFY(store.Save(m_dir->filePath("bad-out.ini")));
}

QTEST_GUILESS_MAIN(tst_class_init)
#include "tst_class_init.moc"
