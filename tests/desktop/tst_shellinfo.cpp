/*
 * Checks how file facts are described: type names taken from the shared MIME database, display
 * names, and icon indices into the process-wide SystemImageList. initTestCase writes the files
 * once into a temporary folder that lasts for every slot. The image list and the type cache live
 * for the whole run, so later slots see what earlier ones added. The theme test must run before
 * any icon is asked for. Some calls pass a FindData entry that is already known, and then its
 * attributes decide the answer in place of the file system.
 */
#include "ShellInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {

// Asks for every fact at once. missingPathAndPartialRequests shows that GetShellInfo fills in only
// the facts whose flags it is given.
constexpr int allFacts = ShellIconIndex | ShellDisplayName | ShellTypeName;

// Returns false when the file cannot be opened or when fewer bytes are written than asked.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestShellInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void boxIconsStayOnceTheThemeIsChosen();
    void typeNamesByFileName_data();
    void typeNamesByFileName();
    void cachedTypesAgreeWithTheDatabase();
    void iconsAreSharedPerType();
    void directories();
    void missingPathAndPartialRequests();
    void imageListKeepsOneIndexPerKey();

private:
    // Kept as a member, so the files last from initTestCase until the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestShellInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Type names come translated; read them in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(writeFile(m_dir.filePath("notes.txt"), "hello"));
    // The upper-case extension must match the same type as .txt.
    QVERIFY(writeFile(m_dir.filePath("other.TXT"), "x"));
    // The content says PNG, the name says text: only the name counts.
    QVERIFY(writeFile(m_dir.filePath("fake.txt"), QByteArray("\x89PNG\r\n\x1a\n", 8)));
    QVERIFY(writeFile(m_dir.filePath("picture.png"), "not really"));
    // The file is empty: only its two-part name decides the type.
    QVERIFY(writeFile(m_dir.filePath("archive.tar.gz"), ""));
    // A folder whose name ends in .txt must be described as a folder, not as text.
    QVERIFY(QDir().mkdir(m_dir.filePath("folder.txt")));
}

// The program chooses the theme at start-up; the first file icon, which chose it otherwise, then
// changes nothing that boxes show. Runs first, before any icon was asked for.
void TestShellInfo::boxIconsStayOnceTheThemeIsChosen()
{
    // The slots run in declaration order, so this is the first icon work in the process.
    ChooseIconTheme();
    const auto boxIcon = [] {
        // Compares rendered pixels at 32 pixels, because the QIcon objects themselves may differ
        // while looking the same.
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32).toImage();
    };
    const QImage first = boxIcon();
    QVERIFY(!first.isNull());
    QVERIFY(GetShellInfo(m_dir.filePath("notes.txt"), ShellIconIndex).iconIndex >= 0);
    QVERIFY(DirectoryInfo().iconIndex >= 0);
    QCOMPARE(boxIcon(), first);
}

void TestShellInfo::typeNamesByFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typeName");

    QTest::newRow("text") << "notes.txt"
                          << "plain text document";
    QTest::newRow("capital extension") << "other.TXT"
                                       << "plain text document";
    QTest::newRow("content not read") << "fake.txt"
                                      << "plain text document";
    QTest::newRow("image") << "picture.png"
                           << "PNG image";
    QTest::newRow("two-part extension") << "archive.tar.gz"
                                        << "Tar archive (gzip-compressed)";
    // The desktop's word for a folder, not an English one of the program's.
    QTest::newRow("directory with an extension")
        << "folder.txt" << QMimeDatabase().mimeTypeForName("inode/directory").comment();
}

void TestShellInfo::typeNamesByFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, typeName);

    const ShellFileInfo info = GetShellInfo(m_dir.filePath(name), allFacts);
    QCOMPARE(info.typeName, typeName);
    QCOMPARE(info.displayName, name);
    QVERIFY(info.iconIndex >= 0);
    // iconIndex only means something through the shared image list.
    const QIcon icon = SystemImageList::instance().icon(info.iconIndex);
    QVERIFY(!icon.isNull());
    // One index serves the small and the large size.
    QVERIFY(!icon.pixmap(16, 16).isNull());
    QVERIFY(!icon.pixmap(32, 32).isNull());
}

void TestShellInfo::cachedTypesAgreeWithTheDatabase()
{
    // Types are cached by the text from the first dot; names that other rules catch must not
    // take the type of an earlier name with the same ending, nor the reverse.
    const QStringList names = {"a.md",        "README.md",   "b.md",     "notes.c",        "notes.C",
                               "x.gz",        "x.tar.gz",    "y.tar.gz", "Makefile",       "Makefile.am",
                               "a.am",        "file.txt~",   "file.txt", "CMakeLists.txt", "b.txt",
                               "libx.so.1",   "y.1",         "noext",    "core",           "COPYING",
                               ".hidden.txt", "a.b.c.d.png", "e.PNG",    "page.HTML"};
    const QMimeDatabase db;
    // The entry says the file is an ordinary one that has already been found, so none of these
    // names needs to exist on disk.
    FindData file;
    file.attributes = FILE_ATTRIBUTE_ARCHIVE;
    // The first round fills the type cache and the second reads from it. Both rounds must agree
    // with the database for every name.
    for (int round = 0; round < 2; ++round) {
        for (const QString &name : names) {
            // MatchExtension judges by the name alone, as GetShellInfo does, so the content is
            // never read.
            const QString expected = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
            QCOMPARE(GetShellInfo(m_dir.filePath(name), ShellTypeName, file).typeName, expected);
        }
    }
}

void TestShellInfo::iconsAreSharedPerType()
{
    const int text = GetShellInfo(m_dir.filePath("notes.txt"), ShellIconIndex).iconIndex;
    const int picture = GetShellInfo(m_dir.filePath("picture.png"), ShellIconIndex).iconIndex;
    const int count = SystemImageList::instance().count();
    QCOMPARE(GetShellInfo(m_dir.filePath("other.TXT"), ShellIconIndex).iconIndex, text);
    QVERIFY(text != picture);
    // other.TXT reused the icon index of notes.txt without adding an entry to the list.
    QCOMPARE(SystemImageList::instance().count(), count);
    // The icons come from a full theme, not only hicolor.
    QVERIFY(!QIcon::themeName().isEmpty());
    QVERIFY(QIcon::themeName() != u"hicolor");
}

void TestShellInfo::directories()
{
    const ShellFileInfo &dir = DirectoryInfo();
    QCOMPARE(dir.typeName, QMimeDatabase().mimeTypeForName("inode/directory").comment());
    QVERIFY(!dir.typeName.isEmpty());
    QVERIFY(dir.iconIndex >= 0);
    QVERIFY(!SystemImageList::instance().icon(dir.iconIndex).isNull());

    // The trailing slash does not change the display name, which is still folder.txt.
    const ShellFileInfo sub = GetShellInfo(m_dir.filePath("folder.txt") + "/", allFacts);
    QCOMPARE(sub.iconIndex, dir.iconIndex);
    QCOMPARE(sub.displayName, QString("folder.txt"));
    QVERIFY(GetShellInfo(m_dir.filePath("notes.txt"), ShellIconIndex).iconIndex != dir.iconIndex);

    // A directory entry already found is described without asking the file system again.
    FindData entry;
    // The directory attribute outweighs the .png name, and the path does not exist.
    entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
    const ShellFileInfo gone = GetShellInfo(m_dir.filePath("gone.png"), allFacts, entry);
    QCOMPARE(gone.typeName, dir.typeName);
    QCOMPARE(gone.iconIndex, dir.iconIndex);
    entry.attributes = FILE_ATTRIBUTE_ARCHIVE;
    // With an ordinary file's attribute, the same missing path takes its type from the name.
    QCOMPARE(GetShellInfo(m_dir.filePath("gone.png"), ShellTypeName, entry).typeName, QString("PNG image"));
}

void TestShellInfo::missingPathAndPartialRequests()
{
    // With no entry given and no file there, nothing is filled in, and the index stays -1.
    const ShellFileInfo missing = GetShellInfo(m_dir.filePath("missing.txt"), allFacts);
    QCOMPARE(missing.iconIndex, -1);
    QVERIFY(missing.displayName.isEmpty());
    QVERIFY(missing.typeName.isEmpty());

    const ShellFileInfo nameOnly = GetShellInfo(m_dir.filePath("notes.txt"), ShellDisplayName);
    QCOMPARE(nameOnly.displayName, QString("notes.txt"));
    QCOMPARE(nameOnly.iconIndex, -1);
    QVERIFY(nameOnly.typeName.isEmpty());

    const ShellFileInfo typeOnly = GetShellInfo(m_dir.filePath("notes.txt"), ShellTypeName);
    QCOMPARE(typeOnly.iconIndex, -1);
    QVERIFY(typeOnly.displayName.isEmpty());
    QVERIFY(!typeOnly.typeName.isEmpty());
}

void TestShellInfo::imageListKeepsOneIndexPerKey()
{
    SystemImageList &list = SystemImageList::instance();
    const int before = list.count();
    const QIcon icon = QIcon::fromTheme("folder");
    const int a = list.add("test:one", icon);
    // A key that is already known returns its first index and keeps its first icon, which the
    // cacheKey check below confirms.
    QCOMPARE(list.add("test:one", QIcon()), a);
    const int b = list.add("test:two", QIcon());
    // A new key is appended at the next index, even with a null icon.
    QCOMPARE(b, a + 1);
    QCOMPARE(list.count(), before + 2);
    QCOMPARE(list.icon(a).cacheKey(), icon.cacheKey());
    // Indices outside 0 to count-1, at both ends, give a null icon.
    QVERIFY(list.icon(-1).isNull());
    QVERIFY(list.icon(list.count()).isNull());
}

// Needs a full QApplication, because the box icons come from the application style.
QTEST_MAIN(TestShellInfo)
#include "tst_shellinfo.moc"
