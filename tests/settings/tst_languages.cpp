/*
 * Tests the language layer: DecodeSettingsText chooses UTF-8 or Windows-1252 for a whole text,
 * Translate and TranslateCaption look keys up in a class_init store and fall back to the built-in
 * texts of CaptionTable, LoadLanguage reads a file named relative to the application folder into a
 * store, and ReadLanguageCatalogue turns the catalogue file into a LanguageMenuPlan. init gives
 * every test and data row a fresh temporary folder that serves as the application folder, and
 * writeFile places the language and catalogue files in it. The rows record the rules these
 * functions keep: length limits in bytes, encoding decided per file, fallback on missing or empty
 * values, and how catalogue lines pair into menu entries.
 */
#include "Languages.h"
#include "class_init.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Joined straight to a file name below, so it must end in a separator.
const QString LanguagesDir = QStringLiteral(DIDEZO_LANGUAGES_DIR);

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // Returns empty bytes when the file cannot be read; badLanguageFiles_data checks the size of
    // what it reads.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the window's captions read after the last LoadLanguage, in table order.
QStringList AllCaptions(class_init *store)
{
    // Casting i to Caption relies on the enum values 0 to CaptionCount - 1 following
    // CaptionTable's order, which captionTableHasFixedTexts checks for one row. A null store
    // yields the built-in texts.
    QStringList texts;
    for (int i = 0; i < CaptionCount; ++i)
        texts << TranslateCaption(store, Caption(i));
    return texts;
}

QStringList BuiltInCaptions()
{
    // Built-in texts are stored as UTF-8 bytes.
    QStringList texts;
    for (const CaptionRow &row : CaptionTable)
        texts << QString::fromUtf8(row.builtIn);
    return texts;
}

// One line per menu item: name|file|flags, c = checked and applied, h = hides built-in English.
QStringList Describe(const LanguageMenuPlan &plan)
{
    QStringList lines;
    for (const LanguageMenuEntry &e : plan.entries)
        lines << e.name + u'|' + e.file + u'|' + (e.checkAndApply ? u"c" : u"") +
                     (e.hideEnglishAfter ? u"h" : u"");
    return lines;
}

} // namespace

class tst_languages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void decodeSettingsText_data();
    void decodeSettingsText();
    void translateFallsBackToBuiltIn();
    void encodingIsDecidedPerFile_data();
    void encodingIsDecidedPerFile();
    void captionTableHasFixedTexts();

    void loadLanguage_data();
    void loadLanguage();
    void closedWindowStoreIsLeftAlone();

    void catalogue_data();
    void catalogue();

    void shippedCatalogue();

    void badLanguageFiles_data();
    void badLanguageFiles();
    void hugeCatalogueEnds();

private:
    QString appDir() const { return m_dir->path() + u'/'; }
    void writeFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_languages::init()
{
    // Replacing the pointer deletes the previous folder, so files written for one row never reach
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_languages::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    // Makes sub-folders such as "lang" for "lang/Sub.txt".
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // qFatal ends the whole run, because a QVERIFY here would only return from writeFile and let
    // the test go on with a missing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void tst_languages::decodeSettingsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Bytes that are valid UTF-8 throughout decode as UTF-8; otherwise the whole text decodes as
    // Windows-1252.
    QTest::newRow("ASCII") << QByteArray("Add") << u"Add"_s;
    QTest::newRow("UTF-8") << QByteArray("Fran\xC3\xA7"
                                         "ais")
                           << u"Français"_s;
    QTest::newRow("UTF-8 quotes") << QByteArray("\xE2\x80\x9EHi\xE2\x80\x9C") << u"„Hi“"_s;
    QTest::newRow("Windows-1252 letter") << QByteArray("Fran\xE7"
                                                       "ais")
                                         << u"Français"_s;
    QTest::newRow("Windows-1252 euro and quotes") << QByteArray("\x80 \x93Hi\x94") << u"€ “Hi”"_s;
    // Bytes Windows-1252 leaves unassigned map to the control characters of the same value.
    QTest::newRow("Windows-1252 unassigned")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << u"\u0081\u008D\u008F\u0090\u009D"_s;
    // A lone lead byte makes the text invalid UTF-8, so C3 reads as "Ã"; in the mixed row one
    // stray E7 turns the valid "\xC3\xA7" into "Ã§" as well.
    QTest::newRow("cut UTF-8 sequence") << QByteArray("Gr\xC3") << u"GrÃ"_s;
    QTest::newRow("mixed is Windows-1252") << QByteArray("\xC3\xA7 \xE7") << u"Ã§ ç"_s;
    QTest::newRow("line breaks kept") << QByteArray("a\nb\tc") << u"a\nb\tc"_s;
}

void tst_languages::decodeSettingsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeSettingsText(bytes), text);
}

void tst_languages::translateFallsBackToBuiltIn()
{
    // A null store, an empty stored value and a missing key all give the built-in text.
    QCOMPARE(Translate(nullptr, "FrmMain.BtnAdd", "Add"), u"Add"_s);
    class_init store;
    QCOMPARE(Translate(&store, "FrmMain.BtnAdd", "Add"), u"Add"_s);
    store.WriteString("FrmMain.BtnAdd", "");
    store.WriteString("FrmMain.BtnClear", "Leeren");
    QCOMPARE(Translate(&store, "FrmMain.BtnAdd", "Add"), u"Add"_s);
    QCOMPARE(Translate(&store, "FrmMain.BtnClear", "Clear"), u"Leeren"_s);
    QCOMPARE(Translate(&store, "FrmMain.BtnMerge", "Merge"), u"Merge"_s);

    class_init longValue;
    // A 3000-character value comes back cut to TranslationLength characters.
    writeFile("long.txt", "  FrmMain.BtnStop=\"" + QByteArray(3000, 's') + "\"\n");
    QVERIFY(longValue.Load(m_dir->filePath("long.txt")));
    QCOMPARE(Translate(&longValue, "FrmMain.BtnStop", "Stop"), QString(TranslationLength, u's'));
}

void tst_languages::encodingIsDecidedPerFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("add"); // FrmMain.BtnAdd as translated
    // These rows put the cut at 2047 bytes: 2045 s plus the two-byte é fit exactly, 2046 s plus é
    // is cut to 2046 s because half a character is dropped, and 2044 s plus a four-byte character
    // loses the whole character.
    const QByteArray s2046(2046, 's');
    QTest::newRow("UTF-8 value cut inside a character")
        << "  FrmMain.BtnAdd=\"" + s2046 + "\xC3\xA9\"\n  FrmMain.BtnClear=\"Caf\xC3\xA9\"\n"
        << QString(2046, u's');
    QTest::newRow("UTF-8 value cut inside a four-byte character")
        << "  FrmMain.BtnAdd=\"" + QByteArray(2044, 's') + "\xF0\x9F\x98\x80\"\n"
        << QString(2044, u's');
    QTest::newRow("UTF-8 value ending at the limit")
        << "  FrmMain.BtnAdd=\"" + QByteArray(2045, 's') + "\xC3\xA9\"\n"
        << QString(2045, u's') + u"é"_s;
    // In Windows-1252 each byte is one character, so 2046 s plus two é bytes keeps one é.
    QTest::newRow("Windows-1252 value cut") << "  FrmMain.BtnAdd=\"" + s2046 + "\xE9\xE9\"\n"
                                            << QString(2046, u's') + u"é"_s;
    // "\xDF\x85" alone is valid UTF-8, but the next value "Stra\xDFe" is not, so the whole file is
    // read as Windows-1252 and BtnAdd becomes "Groß…".
    QTest::newRow("Windows-1252 value that is valid UTF-8")
        << QByteArray("  FrmMain.BtnAdd=\"Gro\xDF\x85\"\n  FrmMain.BtnClear=\"Stra\xDF"
                      "e\"\n")
        << u"Groß…"_s;
    QTest::newRow("UTF-8 file") << QByteArray("  FrmMain.BtnAdd=\"Hinzuf\xC3\xBCgen\"\n") << u"Hinzufügen"_s;
}

void tst_languages::encodingIsDecidedPerFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, add);
    writeFile(u"Lang.txt"_s, file);
    class_init store;
    QVERIFY(LoadLanguage(&store, appDir(), u"Lang.txt"_s));
    QCOMPARE(TranslateCaption(&store, Caption::BtnAdd), add);
    // Passing the detected encoding explicitly must give the same text as letting TranslateCaption
    // decide.
    QCOMPARE(TranslateCaption(&store, Caption::BtnAdd, DetectSettingsEncoding(store.Text())), add);
    QCOMPARE(Translate(&store, "FrmMain.BtnAdd", "Add"), add);
}

void tst_languages::captionTableHasFixedTexts()
{
    // The texts a user sees without a language file, checked where a slip is easy.
    QCOMPARE(TranslateCaption(nullptr, Caption::MenReport), u"Report"_s);
    QCOMPARE(TranslateCaption(nullptr, Caption::PnlTop), u"Source files"_s);
    QCOMPARE(TranslateCaption(nullptr, Caption::LblDestination), u"Not selected."_s);
    QCOMPARE(TranslateCaption(nullptr, Caption::MenOpen), u"Open\tCtrl+O"_s);
    const QString help = TranslateCaption(nullptr, Caption::m_aMHelpText);
    // The help text has 8 lines joined by "\r\n", an empty second line and no bare "\n".
    const QStringList lines = help.split(u"\r\n"_s);
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.at(1).isEmpty());
    QVERIFY(!help.contains(QRegularExpression(u"[^\r]\n"_s)));
    QCOMPARE(lines.last(), u"the destination file out of all source files."_s);

    QSet<QString> keys;
    for (const CaptionRow &row : CaptionTable) {
        // Every key starts with one of these two prefixes, and the set size equal to CaptionCount
        // shows no key appears twice.
        QVERIFY(QByteArray(row.key).startsWith("FrmMain.") || QByteArray(row.key).startsWith("FrmAbout."));
        keys.insert(QString::fromLatin1(row.key));
    }
    QCOMPARE(keys.size(), CaptionCount);
    // The enum value indexes the matching table row.
    QCOMPARE(CaptionTable.at(int(Caption::m_aMHelpText)).key, "FrmMain.m_aMHelpText");
}

void tst_languages::loadLanguage_data()
{
    QTest::addColumn<QStringList>("sequence");  // names given to LoadLanguage in turn
    QTest::addColumn<bool>("full");             // start from Full.txt's texts instead of the built-in
    QTest::addColumn<QStringList>("overrides"); // key=text, on top of that

    // An empty name loads nothing and leaves the built-in texts.
    QTest::newRow("empty name") << QStringList{u""_s} << false << QStringList{};
    QTest::newRow("full file") << QStringList{u"Full.txt"_s} << true << QStringList{};
    QTest::newRow("one key") << QStringList{u"OneKey.txt"_s} << false
                             << QStringList{u"FrmMain.BtnAdd=Plus"_s};
    QTest::newRow("empty value") << QStringList{u"EmptyValue.txt"_s} << false
                                 << QStringList{u"FrmMain.BtnClear=Leer"_s};
    // A failed load after a good one drops Full.txt's texts completely: missing file, empty name
    // and a directory name all give the built-ins.
    QTest::newRow("loaded, then missing file")
        << QStringList{u"Full.txt"_s, u"Missing.txt"_s} << false << QStringList{};
    QTest::newRow("loaded, then empty name") << QStringList{u"Full.txt"_s, u""_s} << false << QStringList{};
    // A 0-byte file, by contrast, leaves Full.txt's texts in place.
    QTest::newRow("loaded, then 0-byte file")
        << QStringList{u"Full.txt"_s, u"Empty.txt"_s} << true << QStringList{};
    // A file that holds only some keys replaces Full.txt, so its other captions go back to the
    // built-in texts, not to Full.txt's.
    QTest::newRow("loaded, then file lacking keys")
        << QStringList{u"Full.txt"_s, u"OneKey.txt"_s} << false << QStringList{u"FrmMain.BtnAdd=Plus"_s};
    QTest::newRow("missing file first") << QStringList{u"Missing.txt"_s} << false << QStringList{};
    QTest::newRow("directory name") << QStringList{u"Full.txt"_s, u"lang"_s} << false << QStringList{};
    // A value's "\r\n" line breaks read back as "\n".
    QTest::newRow("multi-line help") << QStringList{u"Help.txt"_s} << false
                                     << QStringList{
                                            u"FrmMain.m_aMHelpText=line one\nline two\n\nline four"_s};
    // A backslash in the name reaches the sub-folder just as a slash does.
    QTest::newRow("sub-folder with backslash")
        << QStringList{u"lang\\Sub.txt"_s} << false << QStringList{u"FrmMain.BtnAdd=Sub"_s};
    QTest::newRow("sub-folder with slash")
        << QStringList{u"lang/Sub.txt"_s} << false << QStringList{u"FrmMain.BtnAdd=Sub"_s};
    QTest::newRow("Windows-1252 file")
        << QStringList{u"Ansi.txt"_s} << false << QStringList{u"FrmMain.BtnAdd=Hinzufügen"_s};
}

void tst_languages::loadLanguage()
{
    QFETCH(QStringList, sequence);
    QFETCH(bool, full);
    QFETCH(QStringList, overrides);

    QByteArray fullText;
    for (const CaptionRow &row : CaptionTable)
        fullText += QByteArray("  ") + row.key + "=\"t:" + row.key + "\"\r\r\n";
    writeFile("Full.txt", fullText);
    writeFile("OneKey.txt", "  FrmMain.BtnAdd=\"Plus\"\r\n");
    writeFile("EmptyValue.txt", "  FrmMain.BtnAdd=\"\"\r\n  FrmMain.BtnClear=\"Leer\"\r\n");
    writeFile("Empty.txt", QByteArray());
    writeFile("Help.txt", "  FrmMain.m_aMHelpText=\"line one\r\nline two\r\n\r\nline four\"\r\n");
    writeFile("lang/Sub.txt", "  FrmMain.BtnAdd=\"Sub\"\n");
    writeFile("Ansi.txt", "  FrmMain.BtnAdd=\"Hinzuf\xFCgen\"\r\n");

    QStringList expected = BuiltInCaptions();
    if (full)
        for (int i = 0; i < CaptionCount; ++i)
            expected[i] = u"t:"_s + QString::fromLatin1(CaptionTable.at(i).key);
    for (const QString &o : overrides) {
        const QString key = o.section(u'=', 0, 0);
        // Looks up the table row of each override's key; the QVERIFY catches a misspelt key in a
        // data row.
        const auto row = std::find_if(CaptionTable.begin(), CaptionTable.end(),
                                      [&](const CaptionRow &r) { return key == QLatin1String(r.key); });
        QVERIFY(row != CaptionTable.end());
        expected[row - CaptionTable.begin()] = o.section(u'=', 1);
    }

    class_init store;
    for (const QString &name : sequence)
        LoadLanguage(&store, appDir(), name);
    QCOMPARE(AllCaptions(&store), expected);
}

void tst_languages::closedWindowStoreIsLeftAlone()
{
    writeFile("OneKey.txt", "  FrmMain.BtnAdd=\"Plus\"\r\n");
    // A null store is refused, and the captions stay built-in.
    QVERIFY(!LoadLanguage(nullptr, appDir(), u"OneKey.txt"_s));
    QCOMPARE(AllCaptions(nullptr), BuiltInCaptions());

    class_init store;
    QVERIFY(LoadLanguage(&store, appDir(), u"OneKey.txt"_s));
    // A failed load after a good one returns false and leaves the store with no text.
    QVERIFY(!LoadLanguage(&store, appDir(), u"Missing.txt"_s));
    QVERIFY(!store.HasText());
}

void tst_languages::catalogue_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QStringList>("menu");

    // The default is read from the key spelled "DefautltLanguage"; the "misspelt default key" row
    // shows that "DefaultLanguage" is not recognised and nothing gets checked.
    const QByteArray example = "  DefautltLanguage=\"Deutsch\"\r\r\n"
                               "  LanguageName=\"English\"\r\r\n"
                               "  LanguageFile=\"English.txt\"\r\r\n"
                               "  LanguageName=\"Deutsch\"\r\r\n"
                               "  LanguageFile=\"Deutsch.txt\"\r\r\n"
                               "  LanguageName=\"Fran\xC3\xA7"
                               "ais\"\r\r\n"
                               "  LanguageFile=\"lang\\Francais.txt\"\r\r\n";
    QTest::newRow("no catalogue") << false << QByteArray() << QStringList{};
    QTest::newRow("0-byte catalogue") << true << QByteArray() << QStringList{};
    // An entry gets c only when its name equals the default exactly; the next row with "deutsch"
    // gets none.
    QTest::newRow("example") << true << example
                             << QStringList{u"English|English.txt|"_s, u"Deutsch|Deutsch.txt|c"_s,
                                            u"Français|lang\\Francais.txt|"_s};
    // h marks the entry just before one named "English", and the "English without file" row shows
    // it is set even when that English entry is dropped.
    QTest::newRow("English second") << true
                                    << QByteArray(
                                           "  DefautltLanguage=\"Deutsch\"\n"
                                           "  LanguageName=\"Deutsch\"\n  LanguageFile=\"Deutsch.txt\"\n"
                                           "  LanguageName=\"English\"\n  LanguageFile=\"English.txt\"\n")
                                    << QStringList{u"Deutsch|Deutsch.txt|ch"_s, u"English|English.txt|"_s};
    QTest::newRow("misspelt default key") << true << QByteArray(example).replace("Defautlt", "Default")
                                          << QStringList{u"English|English.txt|"_s, u"Deutsch|Deutsch.txt|"_s,
                                                         u"Français|lang\\Francais.txt|"_s};
    QTest::newRow("default differs in case")
        << true
        << QByteArray(example).replace("=\"Deutsch\"\r\r\n  LanguageName", "=\"deutsch\"\r\r\n  LanguageName")
        << QStringList{u"English|English.txt|"_s, u"Deutsch|Deutsch.txt|"_s,
                       u"Français|lang\\Francais.txt|"_s};
    // A default given after the entries still marks them, and both entries of the same name are
    // marked.
    QTest::newRow("default last, twice named")
        << true
        << QByteArray("  LanguageName=\"Deutsch\"\n  LanguageFile=\"De1.txt\"\n"
                      "  LanguageName=\"Deutsch\"\n  LanguageFile=\"De2.txt\"\n"
                      "  DefautltLanguage=\"Deutsch\"\n")
        << QStringList{u"Deutsch|De1.txt|c"_s, u"Deutsch|De2.txt|c"_s};
    // As the expected rows show, each name pairs with the next LanguageFile value and reading goes
    // on after that file, so file lines placed first shift the pairing: the second entry repeats
    // "English" with Deutsch.txt.
    QTest::newRow("file lines before name lines")
        << true
        << QByteArray("  DefautltLanguage=\"Deutsch\"\n"
                      "  LanguageFile=\"English.txt\"\n  LanguageName=\"English\"\n"
                      "  LanguageFile=\"Deutsch.txt\"\n  LanguageName=\"Deutsch\"\n"
                      "  LanguageFile=\"Francais.txt\"\n  LanguageName=\"Francais\"\n")
        << QStringList{u"English|English.txt|h"_s, u"English|Deutsch.txt|"_s, u"Deutsch|Francais.txt|c"_s};
    QTest::newRow("English without file ends the list and hides")
        << true
        << QByteArray(
               "  LanguageName=\"Deutsch\"\n  LanguageFile=\"Deutsch.txt\"\n  LanguageName=\"English\"\n")
        << QStringList{u"Deutsch|Deutsch.txt|h"_s};
    // An empty file value ends the list and drops even the complete entry read before it; an
    // unterminated value does the same.
    QTest::newRow("empty file ends the list")
        << true
        << QByteArray("  LanguageName=\"Deutsch\"\n  LanguageFile=\"\"\n"
                      "  LanguageName=\"English\"\n  LanguageFile=\"English.txt\"\n")
        << QStringList{};
    QTest::newRow("Windows-1252 name") << true
                                       << QByteArray("  LanguageName=\"Fran\xE7"
                                                     "ais\"\n  LanguageFile=\"F.txt\"\n")
                                       << QStringList{u"Français|F.txt|"_s};
    // The file value "Stra\xDFe" is not valid UTF-8, so the whole catalogue is Windows-1252 and
    // the name reads "Groß…".
    QTest::newRow("Windows-1252 name that is valid UTF-8")
        << true
        << QByteArray("  LanguageName=\"Gro\xDF\x85\"\n  LanguageFile=\"Stra\xDF"
                      "e.txt\"\n")
        << QStringList{u"Groß…|Straße.txt|"_s};
    // The cut falls at 1023 bytes: 1022 n plus a two-byte ç is 1024 bytes, so the half character
    // is dropped.
    QTest::newRow("overlong UTF-8 name cut at a character")
        << true
        << QByteArray("  LanguageName=\"" + QByteArray(1022, 'n') + "\xC3\xA7\"\n  LanguageFile=\"x.txt\"\n")
        << QStringList{QString(1022, u'n') + u"|x.txt|"_s};
    QTest::newRow("truncated") << true << QByteArray("  LanguageName=\"Deutsch\"\n  LanguageFile=\"Deu")
                               << QStringList{};
    // The 1100-byte default and name are both cut to CatalogueValueLength and so still match,
    // giving c.
    QTest::newRow("overlong name") << true
                                   << QByteArray("  DefautltLanguage=\"" + QByteArray(1100, 'n') +
                                                 "\"\n  LanguageName=\"" + QByteArray(1100, 'n') +
                                                 "\"\n  LanguageFile=\"x.txt\"\n")
                                   << QStringList{QString(CatalogueValueLength, u'n') + u"|x.txt|c"_s};
}

void tst_languages::catalogue()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, catalogue);
    QFETCH(QStringList, menu);
    if (exists)
        writeFile(QString::fromLatin1(CatalogueFileName), catalogue);
    QCOMPARE(Describe(ReadLanguageCatalogue(appDir())), menu);
}

void tst_languages::shippedCatalogue()
{
    // Copies the shipped files into the temporary application folder, so ReadLanguageCatalogue and
    // LoadLanguage read the real texts.
    for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt", "Francais.txt"})
        writeFile(QString::fromLatin1(name), ReadAll(LanguagesDir + QLatin1String(name)));

    const LanguageMenuPlan plan = ReadLanguageCatalogue(appDir());
    // The English entry stands in for the built-in item, which is hidden, and starts checked.
    QCOMPARE(Describe(plan), (QStringList{u"Deutsch|Deutsch.txt|h"_s, u"English|English.txt|c"_s,
                                          u"Français|Francais.txt|"_s}));
    QVERIFY(plan.hidesEnglish());
    class_init store;
    // Every file the shipped catalogue names must load.
    for (const LanguageMenuEntry &entry : plan.entries)
        QVERIFY2(LoadLanguage(&store, appDir(), entry.file), qPrintable(entry.file));
}

void tst_languages::badLanguageFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A fixed seed makes the random bytes the same on every run.
    QRandomGenerator random(1234);
    QByteArray garbage(10 * 1024 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    QTest::newRow("10 MiB random") << garbage;
    QTest::newRow("binary") << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                          16);
    // 300000 copies of key names nested inside quoted values.
    QTest::newRow("quotes and keys") << QByteArray("LanguageName=\"LanguageFile=\"\"").repeated(300000);
    const QByteArray deutsch = ReadAll(LanguagesDir + u"Deutsch.txt"_s);
    QVERIFY(deutsch.size() > 100);
    // Ends right after the first byte of a two-byte ü found at or after offset 100, leaving a half
    // character at the end of the file.
    QTest::newRow("truncated Deutsch") << deutsch.left(deutsch.indexOf("\xC3\xBC", 100) + 1);
}

void tst_languages::badLanguageFiles()
{
    QFETCH(QByteArray, bytes);
    writeFile(u"Bad.txt"_s, bytes);
    // The same bytes also serve as the catalogue.
    writeFile(QString::fromLatin1(CatalogueFileName), bytes);

    class_init store;
    // The return value is not checked; each caption must still be non-empty and no longer than
    // TranslationLength, and each menu entry must have a name and a file.
    LoadLanguage(&store, appDir(), u"Bad.txt"_s);
    const QStringList captions = AllCaptions(&store);
    QCOMPARE(captions.size(), CaptionCount);
    for (const QString &c : captions)
        QVERIFY(!c.isEmpty() && c.size() <= TranslationLength);

    const LanguageMenuPlan plan = ReadLanguageCatalogue(appDir());
    for (const LanguageMenuEntry &e : plan.entries)
        QVERIFY(!e.name.isEmpty() && !e.file.isEmpty());
}

void tst_languages::hugeCatalogueEnds()
{
    // Every pass moves forward through the text, so even a 10 MiB catalogue ends.
    const QByteArray pair = "  LanguageName=\"L\"\n  LanguageFile=\"L.txt\"\n";
    // The pair is 42 bytes, so 10 MiB holds 249660 whole pairs, and each must become an entry.
    const int pairs = 10 * 1024 * 1024 / pair.size();
    writeFile(QString::fromLatin1(CatalogueFileName), pair.repeated(pairs));
    const LanguageMenuPlan plan = ReadLanguageCatalogue(appDir());
    QCOMPARE(plan.entries.size(), pairs);
    QCOMPARE(plan.entries.last().file, u"L.txt"_s);
}

QTEST_GUILESS_MAIN(tst_languages)
#include "tst_languages.moc"
