#pragma once
// Translation of the windows' captions and messages, and the language catalogue that fills the
// Language menu. Nothing here needs a window: the windows apply what these functions return.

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

// Every text of the program's windows whose English is the program's own, each named once: its
// name, its key in a language file, the text used when the file gives none, and where it goes.
// CONTROL(name, key, builtIn) sets the caption of the control whose object name is name (the
// window's own name sets its title). KEPT(name, key, builtIn, field) is kept for later use (a
// message, a word of the progress line or of the questions, a column header, a box's title) in
// field of the main window's WindowTexts, which only the windows know. The key's first part names
// the window ("FrmMain", "FrmAbout"). Menu captions carry their shortcut text after a tab; %1 and
// %2 are filled in where the text is shown. The texts of the merge and of its checks, whose
// English is the merge library's, follow these in the windows' own list
// (DIDEZO_MERGE_CAPTIONS).
#define DIDEZO_CAPTIONS(CONTROL, KEPT)                                                                       \
    CONTROL(MenFile, "FrmMain.MenFile", "File")                                                              \
    CONTROL(MenOpen, "FrmMain.MenOpen", "Open\tCtrl+O")                                                      \
    CONTROL(MenMergeAs, "FrmMain.MenMergeAs", "Merge as...\tCtrl+S")                                         \
    CONTROL(MenExit, "FrmMain.MenExit", "Exit\tCtrl+Q")                                                      \
    CONTROL(MenView, "FrmMain.MenView", "View")                                                              \
    CONTROL(MenLarge, "FrmMain.MenLarge", "Large icons")                                                     \
    CONTROL(MenSmall, "FrmMain.MenSmall", "Small icons")                                                     \
    CONTROL(MenList, "FrmMain.MenList", "List")                                                              \
    CONTROL(MenReport, "FrmMain.MenReport", "Report")                                                        \
    CONTROL(MenLanguage, "FrmMain.MenLanguage", "Language")                                                  \
    CONTROL(MenHowToUse, "FrmMain.MenHowToUse", "Help\tF1")                                                  \
    CONTROL(BtnAdd, "FrmMain.BtnAdd", "Add")                                                                 \
    CONTROL(BtnClear, "FrmMain.BtnClear", "Clear")                                                           \
    CONTROL(PnlTop, "FrmMain.PnlTop", "Source files")                                                        \
    CONTROL(LblDestinationFile, "FrmMain.LblDestinationFile", "Destination files")                           \
    CONTROL(BtnBrowse, "FrmMain.BtnBrowse", "Browse")                                                        \
    CONTROL(BtnMerge, "FrmMain.BtnMerge", "Merge")                                                           \
    CONTROL(BtnStop, "FrmMain.BtnStop", "Stop")                                                              \
    CONTROL(LblDestination, "FrmMain.LblDestination", "Not selected.")                                       \
    KEPT(m_aMHelpText, "FrmMain.m_aMHelpText",                                                               \
         "Corvane Didezo is designed to combine files.\r\n"                                                  \
         "\r\n"                                                                                              \
         "By pressing 'Add' you can add files to the list\r\n"                                               \
         "of files that should be combined. 'Clear' clears\r\n"                                              \
         "the list. If you have added all your files then\r\n"                                               \
         "choose a destination file by pressing 'Browse'.\r\n"                                               \
         "After done that press finally 'Merge' to create\r\n"                                               \
         "the destination file out of all source files.",                                                    \
         helpText)                                                                                           \
    /* The commands of the File menu and of the source list's own menu. */                                   \
    CONTROL(MenClear, "FrmMain.MenClear", "Clear\tCtrl+Shift+Del")                                           \
    CONTROL(MenMerge, "FrmMain.MenMerge", "Merge\tCtrl+M")                                                   \
    CONTROL(MenStop, "FrmMain.MenStop", "Stop\tEsc")                                                         \
    CONTROL(MenCheckParts, "FrmMain.MenCheckParts", "Check parts")                                           \
    CONTROL(MenOpenAsOne, "FrmMain.MenOpenAsOne", "Open as one file...")                                     \
    CONTROL(MenAddFolder, "FrmMain.MenAddFolder", "Add folder...")                                           \
    CONTROL(MenRemoveParts, "FrmMain.MenRemoveParts", "Remove parts after joining")                          \
    CONTROL(MenRemove, "FrmMain.MenRemove", "Remove\tDel")                                                   \
    CONTROL(MenMoveUp, "FrmMain.MenMoveUp", "Move up\tCtrl+Up")                                              \
    CONTROL(MenMoveDown, "FrmMain.MenMoveDown", "Move down\tCtrl+Down")                                      \
    KEPT(m_aMMissingFiles, "FrmMain.m_aMMissingFiles", "Not added, no such file:", missingFiles)             \
    CONTROL(MenHelp, "FrmMain.MenHelp", "?")                                                                 \
    CONTROL(MenInfo, "FrmMain.MenInfo", "Info")                                                              \
    /* The source list's column headers. */                                                                  \
    KEPT(ColumnName, "FrmMain.FilView.Name", "Name", columns[fiName])                                        \
    KEPT(ColumnSize, "FrmMain.FilView.Size", "Size", columns[fiSize])                                        \
    KEPT(ColumnType, "FrmMain.FilView.Type", "Type", columns[fiType])                                        \
    KEPT(ColumnModified, "FrmMain.FilView.Modified", "Modified", columns[fiModified])                        \
    /* What the program reports of a failure that names itself nowhere. */                                   \
    KEPT(m_aMUnknownError, "FrmMain.m_aMUnknownError", "Unknown error.", unknownError)                       \
    /* The titles of the boxes by their kind, their buttons, and the save dialog's one filter. */            \
    KEPT(DialogWarning, "FrmMain.MsgDlg.Warning", "Warning", dialog.warning)                                 \
    KEPT(DialogError, "FrmMain.MsgDlg.Error", "Error", dialog.error)                                         \
    KEPT(DialogInformation, "FrmMain.MsgDlg.Information", "Information", dialog.information)                 \
    KEPT(DialogConfirmation, "FrmMain.MsgDlg.Confirmation", "Confirm", dialog.confirmation)                  \
    KEPT(DialogOk, "FrmMain.MsgDlg.OK", "OK", dialog.ok)                                                     \
    KEPT(DialogYes, "FrmMain.MsgDlg.Yes", "Yes", dialog.yes)                                                 \
    KEPT(DialogNo, "FrmMain.MsgDlg.No", "No", dialog.no)                                                     \
    KEPT(DialogCancel, "FrmMain.MsgDlg.Cancel", "Cancel", dialog.cancel)                                     \
    KEPT(DialogAllFiles, "FrmMain.SvDFile.Filter", "All files", dialog.allFiles)                             \
    /* Kept together, from here to the line of sources, as the window's own words. */                        \
    /* A second Merge, and quitting, while a join runs: the question (%1 is how far it is, in */             \
    /* percent) and its buttons. */                                                                          \
    KEPT(WindowJoinRunning, "FrmMain.JoinRunning", "A join is running (%1 %). Start again?",                 \
         window.joinRunning)                                                                                 \
    KEPT(WindowStartAgain, "FrmMain.BtnStartAgain", "Start again", window.startAgain)                        \
    KEPT(WindowKeepJoining, "FrmMain.BtnKeepJoining", "Keep joining", window.keepJoining)                    \
    KEPT(WindowQuitDuringJoin, "FrmMain.QuitDuringJoin", "A join is running (%1 %). Stop it and quit?",      \
         window.quitDuringJoin)                                                                              \
    KEPT(WindowStopAndQuit, "FrmMain.BtnStopAndQuit", "Stop and quit", window.stopAndQuit)                   \
    /* The parts of a set that the list lacks, above the offer to add the whole set. */                      \
    KEPT(WindowPartsMissing, "FrmMain.PartsMissing", "Missing from the list: %1", window.partsMissing)       \
    /* Check parts: every part matched, the parts joined did not. */                                         \
    KEPT(WindowOrderLikely, "FrmMain.OrderLikely",                                                           \
         "Every part matches, but the parts joined in this order do not: the order is the likely cause.\n"   \
         "Put the parts in number order?",                                                                   \
         window.orderLikely)                                                                                 \
    /* Open as one file: why the parts could not be mounted (%1, in the words of "didezo mount"). */         \
    KEPT(WindowCannotMount, "FrmMain.CannotMount", "Cannot open the parts as one file:\n%1",                 \
         window.cannotMount)                                                                                 \
    /* Remove parts after joining, where no checksum covered the join (%1 how many parts). */                \
    KEPT(WindowRemoveParts, "FrmMain.RemoveParts", "The join is complete. Remove the %1 parts?",             \
         window.removeParts)                                                                                 \
    /* A folder's sets one at a time: the set offered (%1 of %2, %3 its name), those left out, none. */      \
    KEPT(WindowFolderSet, "FrmMain.PrbStatus.FolderSet", "Set %1 of %2: %3", window.folderSet)               \
    KEPT(WindowSetsLacking, "FrmMain.SetsLacking", "Left out, parts missing:", window.setsLacking)           \
    KEPT(WindowSetsLeftOut, "FrmMain.SetsLeftOut", "Left out, to be joined by hand:", window.setsLeftOut)    \
    KEPT(WindowNoFolderSets, "FrmMain.NoFolderSets", "No complete set of parts in %1.", window.noFolderSets) \
    /* The bar's line while no join runs: how many sources, and their total size. */                         \
    KEPT(WindowOneSource, "FrmMain.PrbStatus.OneSource", "1 file \u00b7 %1", window.oneSource)               \
    KEPT(WindowSources, "FrmMain.PrbStatus.Sources", "%1 files \u00b7 %2", window.sources)                   \
    /* The About window; %1 in the version line is the version number and date. */                           \
    CONTROL(FrmAbout, "FrmAbout.Caption", "About Corvane Didezo")                                            \
    CONTROL(LblEMail, "FrmAbout.LblEMail", "E-Mail:")                                                        \
    CONTROL(LblWeb, "FrmAbout.LblWeb", "Website:")                                                           \
    KEPT(AboutVersionLine, "FrmAbout.LblVersion", "Version %1", aboutVersionLine)                            \
    CONTROL(LblCopyright, "FrmAbout.LblCopyright", "Copyright \u00a9 2008 Corvane.\nAll rights reserved.")   \
    CONTROL(LblComment, "FrmAbout.LblComment",                                                               \
            "Corvane Didezo  is member of the\nCorvane family of file tools.")                               \
    CONTROL(BtnOK, "FrmAbout.BtnOK", "OK")

// One translatable text as this room sees it: its key, its built-in text, and the object name of
// the control it sets, null for a text a window keeps.
struct CaptionRow
{
    const char *key;
    const char *builtIn;
    const char *control;
};

// The rows of CaptionTable by their names, in its order.
enum class Caption {
#define DIDEZO_CAPTION_NAME(name, ...) name,
    DIDEZO_CAPTIONS(DIDEZO_CAPTION_NAME, DIDEZO_CAPTION_NAME)
#undef DIDEZO_CAPTION_NAME
};

// The texts of DIDEZO_CAPTIONS, in the order they are applied.
inline constexpr auto CaptionTable = std::to_array<CaptionRow>({
#define DIDEZO_CONTROL_ROW(name, key, builtIn) {key, builtIn, #name},
#define DIDEZO_KEPT_ROW(name, key, builtIn, field) {key, builtIn, nullptr},
    DIDEZO_CAPTIONS(DIDEZO_CONTROL_ROW, DIDEZO_KEPT_ROW)
#undef DIDEZO_CONTROL_ROW
#undef DIDEZO_KEPT_ROW
});
inline constexpr int CaptionCount = int(CaptionTable.size());

// The key of a language file that names the locale of Qt's own translations for its language
// ("de", "fr", "pt_BR"): they give Qt's dialogs and standard buttons that language. A file
// without it leaves them in English.
inline constexpr char LocaleKey[] = "FrmMain.Locale";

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
// The built-in text of the row of CaptionTable with this key; empty for a key it lacks.
QString BuiltInCaption(const char *key);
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
