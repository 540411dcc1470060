/*
 * Tests that RecordInstallation writes a five-entry record under the generic data location's
 * Corvane/Didezo folder and counts program runs, that InstallationFolder names that folder, and
 * that DateTimeToStr formats a time by locale. initTestCase points HOME at a temporary folder and
 * turns on QStandardPaths test mode, so base() resolves inside a .qttest folder rather than the
 * user's real data. init deletes the Corvane folder before every test and data row, so each one
 * starts with no record unless it writes one. writeRecord puts given bytes in place, and
 * readRecord returns what a start left behind for byte-for-byte comparison with ExpectedRecord.
 */
#include "InstallationRecord.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The one start time every RecordInstallation call gets here; under the German default locale set
// in initTestCase it yields ExpectedRecord's LastRun text, the same string as the "German
// afternoon" row below.
const QDateTime Start(QDate(2008, 5, 30), QTime(14, 5, 9));

// The record as a start at Start from /opt/didezo/ writes it, with the given run count.
QByteArray ExpectedRecord(const QByteArray &runs)
{
    // Comparisons are byte for byte, so the two-space indent, the quotes and each "\r\r\n" ending
    // must match what a start writes; only the ProgramRuns value varies between tests.
    return "  InstallationDirectory=\"/opt/didezo/\"\r\r\n"
           "  LanguageFile=\"Languages.ini\"\r\r\n"
           "  Version=\"Version 1.606 (30.05.2008)\"\r\r\n"
           "  ProgramRuns=\"" +
           runs +
           "\"\r\r\n"
           "  LastRun=\"30.05.08 14:05:09\"\r\r\n";
}

} // namespace

class tst_installationrecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstStartWritesFiveEntries();
    void runCount_data();
    void runCount();
    void countsSuccessiveStarts();
    void directoryKeepsItsCharacters();
    void folderThatCannotBeCreated();
    void readOnlyRecordStaysAsItWas();

    void dateTimeToStr_data();
    void dateTimeToStr();

private:
    // Evaluated on each call, so it follows the HOME and test mode set in initTestCase; called
    // before those, it would point at the real data location.
    QString base() const { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
    QString recordPath() const { return base() + u"/Corvane/Didezo/Installation.ini"_s; }
    void writeRecord(const QByteArray &bytes);
    QByteArray readRecord() const;
    void removeFolder();

    // Lives as long as the test object, so the folder that HOME points to exists through every
    // test and is deleted at the end.
    QTemporaryDir m_home;
};

void tst_installationrecord::initTestCase()
{
    // A home that an ordinary user can walk through, for the test that runs as one.
    QVERIFY(m_home.isValid());
    // Adds search permission for group and others so that uid 65534, used in
    // readOnlyRecordStaysAsItWas, can walk through this home to reach the record.
    QVERIFY(QFile::setPermissions(m_home.path(), QFile::permissions(m_home.path()) | QFileDevice::ExeGroup |
                                                     QFileDevice::ExeOther));
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // Guards that test mode took effect, so no test writes into a real user's data folder.
    QVERIFY(base().contains(u".qttest"_s));
    // The LastRun entry is formatted with the default locale, so German makes it "dd.MM.yy
    // hh:mm:ss" as ExpectedRecord expects.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_installationrecord::init()
{
    removeFolder();
}

void tst_installationrecord::cleanupTestCase()
{
    removeFolder();
}

void tst_installationrecord::removeFolder()
{
    const QString folder = base() + u"/Corvane"_s;
    // folderThatCannotBeCreated leaves a plain file at this path; it is removed as a file first,
    // and removeRecursively then covers the folder case.
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_installationrecord::writeRecord(const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(base() + u"/Corvane/Didezo"_s));
    QFile file(recordPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray tst_installationrecord::readRecord() const
{
    QFile file(recordPath());
    // A missing record yields this marker rather than empty bytes, so a failed comparison shows
    // plainly that no file was written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no record>");
}

void tst_installationrecord::firstStartWritesFiveEntries()
{
    // With no record present, the first start stores a run count of 0.
    QVERIFY(RecordInstallation(u"/opt/didezo/"_s, Start));
    QCOMPARE(InstallationFolder(), base() + u"/Corvane/Didezo/"_s);
    QCOMPARE(readRecord(), ExpectedRecord("0"));
}

void tst_installationrecord::runCount_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("runs");
    // A stored count n becomes n + 1; a full record with 7 is rewritten with 8.
    QTest::newRow("7 gives 8") << ExpectedRecord("7") << QByteArray("8");
    // Unknown entries and "\r\n" endings are read, but the rewrite keeps only the five entries of
    // ExpectedRecord.
    QTest::newRow("hand-added entry dropped")
        << QByteArray("  Comment=\"mine\"\r\n  ProgramRuns=\"3\"\r\n") << QByteArray("4");
    // 2147483647 + 1 wraps to -2147483648, and the next row expects a value beyond int range to
    // end at that same number.
    QTest::newRow("largest wraps") << QByteArray("  ProgramRuns=\"2147483647\"\n")
                                   << QByteArray("-2147483648");
    QTest::newRow("beyond largest wraps")
        << QByteArray("  ProgramRuns=\"9999999999\"\n") << QByteArray("-2147483648");
    QTest::newRow("negative") << QByteArray("  ProgramRuns=\"-3\"\n") << QByteArray("-2");
    // Empty, missing, non-numeric, unterminated or binary-prefixed counts all restart at 1.
    QTest::newRow("0-byte record") << QByteArray() << QByteArray("1");
    QTest::newRow("no count") << QByteArray("  LastRun=\"yesterday\"\n") << QByteArray("1");
    QTest::newRow("not a number") << QByteArray("  ProgramRuns=\"many\"\n") << QByteArray("1");
    QTest::newRow("truncated") << QByteArray("  ProgramRuns=\"12") << QByteArray("1");
    QTest::newRow("binary") << QByteArray("\0\x01\x02ProgramRuns=\"5\"", 18) << QByteArray("1");
    // 10 MiB of seeded, reproducible random words; removing every NUL, 0x1A and quote byte leaves
    // the appended line as the only quoted value, so it must still be found and 41 becomes 42.
    QByteArray garbage(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(99).fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    garbage.replace('\0', 'x').replace('\x1A', 'x').replace('"', 'x');
    QTest::newRow("10 MiB garbage") << garbage + "  ProgramRuns=\"41\"\n" << QByteArray("42");
}

void tst_installationrecord::runCount()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, runs);
    writeRecord(stored);
    QVERIFY(RecordInstallation(u"/opt/didezo/"_s, Start));
    QCOMPARE(readRecord(), ExpectedRecord(runs));
}

void tst_installationrecord::countsSuccessiveStarts()
{
    // Three starts in a row, with no reset between them, store 0, 1 and 2.
    for (const char *runs : {"0", "1", "2"}) {
        QVERIFY(RecordInstallation(u"/opt/didezo/"_s, Start));
        QCOMPARE(readRecord(), ExpectedRecord(runs));
    }
}

void tst_installationrecord::directoryKeepsItsCharacters()
{
    QVERIFY(RecordInstallation(u"/opt/Zusammenfügen/"_s, Start));
    // The ü in the directory must be stored as the UTF-8 bytes C3 BC.
    QVERIFY(readRecord().startsWith("  InstallationDirectory=\"/opt/Zusammenf\xC3\xBCgen/\"\r\r\n"));
}

void tst_installationrecord::folderThatCannotBeCreated()
{
    // A file where the maker's folder belongs: nothing can be recorded, and the start goes on.
    QVERIFY(QDir().mkpath(base()));
    // A plain file named Corvane stops the folder from being made, so InstallationFolder returns
    // an empty string, RecordInstallation returns false, and the blocking file stays a file.
    QFile blocker(base() + u"/Corvane"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(InstallationFolder(), QString());
    QVERIFY(!RecordInstallation(u"/opt/didezo/"_s, Start));
    QVERIFY(QFileInfo(base() + u"/Corvane"_s).isFile());
}

void tst_installationrecord::readOnlyRecordStaysAsItWas()
{
    writeRecord(ExpectedRecord("7"));
    // Owner read only: the start must report failure and leave the stored bytes untouched.
    QVERIFY(QFile::setPermissions(recordPath(), QFileDevice::ReadOwner));
    // Root writes every file: the start runs as the ordinary user who owns the record and its
    // folders.
    bool recorded;
    if (geteuid() == 0) {
        // As root, the record and its two folders are handed to this uid, and the effective uid is
        // switched to it so the permission check applies; it is switched back to 0 before any
        // check that could stop the test.
        constexpr uid_t nobody = 65534;
        for (const QString &owned :
             QStringList{base() + u"/Corvane"_s, base() + u"/Corvane/Didezo"_s, recordPath()})
            QCOMPARE(::chown(QFile::encodeName(owned).constData(), nobody, nobody), 0);
        QCOMPARE(::seteuid(nobody), 0);
        recorded = RecordInstallation(u"/opt/didezo/"_s, Start);
        QCOMPARE(::seteuid(0), 0);
    } else {
        recorded = RecordInstallation(u"/opt/didezo/"_s, Start);
    }
    QVERIFY(!recorded);
    QCOMPARE(readRecord(), ExpectedRecord("7"));
}

void tst_installationrecord::dateTimeToStr_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDate day(2008, 5, 30);
    QTest::newRow("German afternoon") << german << QDateTime(day, QTime(14, 5, 9)) << u"30.05.08 14:05:09"_s;
    // Midnight, and anything under one second past it, prints the date alone; one full second in
    // brings the time back.
    QTest::newRow("German midnight") << german << QDateTime(day, QTime(0, 0)) << u"30.05.08"_s;
    QTest::newRow("German within the first second")
        << german << QDateTime(day, QTime(0, 0, 0, 500)) << u"30.05.08"_s;
    QTest::newRow("German one second in")
        << german << QDateTime(day, QTime(0, 0, 1)) << u"30.05.08 00:00:01"_s;
    // A UTC time prints no zone name, and the US English and Japanese rows use those locales' own
    // short formats.
    QTest::newRow("German in UTC, no zone name")
        << german << QDateTime(day, QTime(14, 5, 9), Qt::UTC) << u"30.05.08 14:05:09"_s;
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                << QDateTime(day, QTime(14, 5, 9), Qt::UTC) << u"5/30/08 2:05:09 PM"_s;
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan)
                              << QDateTime(day, QTime(14, 5, 9), Qt::UTC) << u"2008/05/30 14時05分09秒"_s;
}

void tst_installationrecord::dateTimeToStr()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);
    QCOMPARE(DateTimeToStr(dateTime, locale), text);
}

QTEST_GUILESS_MAIN(tst_installationrecord)
#include "tst_installationrecord.moc"
