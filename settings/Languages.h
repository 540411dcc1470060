#pragma once
// Translation of the main window's captions and messages, and the language catalogue that fills
// the Language menu. Nothing here needs a window: the window applies what these functions return.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

class class_init;

// The catalogue beside the executable.
inline constexpr char CatalogueFileName[] = "Languages.ini";
// Longest name, file or default read from the catalogue, in bytes.
inline constexpr qsizetype CatalogueValueLength = 1023;
// Longest translated text, in bytes.
inline constexpr qsizetype TranslationLength = 2047;

// One translatable text: its key in a language file and the text used when the file gives none.
struct CaptionRow
{
    const char *key;
    const char *builtIn;
};

// The translatable targets of the main window, in the order they are applied; each names the
// control or member it sets.
enum class Caption {
    MenFile,
    MenOpen,
    MenMergeAs,
    MenExit,
    MenView,
    MenLarge,
    MenSmall,
    MenList,
    MenReport,
    MenLanguage,
    MenHowToUse,
    BtnAdd,
    BtnClear,
    PnlTop,
    LblDestinationFile,
    BtnBrowse,
    BtnMerge,
    BtnStop,
    LblDestination,
    m_aMMessage1,
    m_aMMessage2,
    m_aMHelpText,
};
inline constexpr int CaptionCount = 22;

// Indexed by Caption. Menu captions carry their shortcut text after a tab.
inline constexpr std::array<CaptionRow, CaptionCount> CaptionTable = {{
    {"FrmMain.MenFile", "File"},
    {"FrmMain.MenOpen", "Open\tCtrl+O"},
    {"FrmMain.MenMergeAs", "Merge as...\tCtrl+S"},
    {"FrmMain.MenExit", "Exit\tCtrl+Q"},
    {"FrmMain.MenView", "View"},
    {"FrmMain.MenLarge", "Large icons"},
    {"FrmMain.MenSmall", "Small icons"},
    {"FrmMain.MenList", "List"},
    {"FrmMain.MenReport", "Report"},
    {"FrmMain.MenLanguage", "Language"},
    {"FrmMain.MenHowToUse", "Help\tF1"},
    {"FrmMain.BtnAdd", "Add"},
    {"FrmMain.BtnClear", "Clear"},
    {"FrmMain.PnlTop", "Source files"},
    {"FrmMain.LblDestinationFile", "Destination files"},
    {"FrmMain.BtnBrowse", "Browse"},
    {"FrmMain.BtnMerge", "Merge"},
    {"FrmMain.BtnStop", "Stop"},
    {"FrmMain.LblDestination", "Not selected."},
    {"FrmMain.m_aMMessage1", "Please select source-files. Then press 'Browse'"},
    {"FrmMain.m_aMMessage2", "Please select a destination-file. Then press 'Merge'"},
    {"FrmMain.m_aMHelpText", "Corvane Didezo is designed to combine files.\r\n"
                             "\r\n"
                             "By pressing 'Add' you can add files to the list\r\n"
                             "of files that should be combined. 'Clear' clears\r\n"
                             "the list. If you have added all your files then\r\n"
                             "choose a destination file by pressing 'Browse'.\r\n"
                             "After done that press finally 'Merge' to create\r\n"
                             "the destination file out of all source files."},
}};

// The main window's later commands and messages, translated the same way after the rows above;
// each names the control or member it sets.
enum class CommandCaption {
    MenClear,
    MenMerge,
    MenStop,
    MenRemove,
    MenMoveUp,
    MenMoveDown,
    m_aMMissingFiles,
};
inline constexpr int CommandCaptionCount = 7;

// Indexed by CommandCaption.
inline constexpr std::array<CaptionRow, CommandCaptionCount> CommandCaptionTable = {{
    {"FrmMain.MenClear", "Clear\tCtrl+Shift+Del"},
    {"FrmMain.MenMerge", "Merge\tCtrl+M"},
    {"FrmMain.MenStop", "Stop\tEsc"},
    {"FrmMain.MenRemove", "Remove\tDel"},
    {"FrmMain.MenMoveUp", "Move up\tCtrl+Up"},
    {"FrmMain.MenMoveDown", "Move down\tCtrl+Down"},
    {"FrmMain.m_aMMissingFiles", "Not added, no such file:"},
}};

// How the texts of one settings file are written. Files from either platform read correctly:
// a file is UTF-8 when its whole text is valid UTF-8, else Windows-1252. Deciding per file
// rather than per value keeps a short Windows-1252 value that happens to be valid UTF-8, and a
// UTF-8 value cut at a byte limit, from being read in the wrong encoding.
enum class SettingsEncoding { Utf8, Windows1252 };

// The encoding of a whole settings text. O(size of the text).
SettingsEncoding DetectSettingsEncoding(const QByteArray &text);
// The encoding of the text a store holds (UTF-8 for a null or empty store).
SettingsEncoding SettingsEncodingOf(const class_init *store);
// A value read from a file of that encoding as text. A UTF-8 value cut inside its last
// character loses that partial character.
QString DecodeSettingsText(const QByteArray &bytes, SettingsEncoding encoding);
// Settings bytes as text, the encoding decided from these bytes alone.
QString DecodeSettingsText(const QByteArray &bytes);

// The value of key in the store (at most TranslationLength bytes, cut at a character boundary),
// or builtIn when the store is null, holds no such key, or holds it with an empty value. Moves
// the store's cursor. Without an encoding, the store's whole text decides it.
QString Translate(class_init *store, const char *key, const char *builtIn);
QString Translate(class_init *store, const char *key, const char *builtIn, SettingsEncoding encoding);
// Translate of one row of CaptionTable.
QString TranslateCaption(class_init *store, Caption caption);
QString TranslateCaption(class_init *store, Caption caption, SettingsEncoding encoding);

// Brings the store to the language file name (relative to appDirectory, which ends in a
// separator; "\" in the name is taken as a separator). An empty name or a name that is no
// existing file clears the store, so every caption takes its built-in text; otherwise the file
// is loaded, and a file that cannot be loaded (0 bytes, unreadable) leaves the previous text.
// True when the file was loaded. A null store (the window has closed) is left alone.
bool LoadLanguage(class_init *store, const QString &appDirectory, const QString &name);
// Whether the language file name (as LoadLanguage takes it) is an existing file.
bool LanguageFileExists(const QString &appDirectory, const QString &name);

// One item of the Language menu, after the built-in English item.
struct LanguageMenuEntry
{
    QString name; // the item's caption
    QString file; // its language file as read, relative to the program directory
    // The entry is the catalogue's default: check the item and apply its file as soon as it is
    // added. Several entries may have it; the last one applied stays in force.
    bool checkAndApply = false;
    // After this item is added, hide the built-in English item.
    bool hideEnglishAfter = false;
};

struct LanguageMenuPlan
{
    QList<LanguageMenuEntry> entries; // in menu order
    bool hidesEnglish() const;
};

// Reads the catalogue CatalogueFileName in appDirectory (ending in a separator) and returns the
// Language menu it asks for. The entries are name/file pairs read in turns from where the last
// value was found; the list ends at the first empty or missing name or file. The default is
// the value of "DefautltLanguage" (spelled so), matched case-sensitively. The built-in English
// item is hidden when a name read for a following pass is "English", so a first entry named
// English leaves it visible. No catalogue, or one that cannot be read, gives no entries.
LanguageMenuPlan ReadLanguageCatalogue(const QString &appDirectory);
