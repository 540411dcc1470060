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

// A text a window keeps for later use rather than showing it at once: a message, a word of the
// progress line or of the questions, a column header, a box's title. Each window binds the
// texts it keeps to its members in one switch over all of them, so that a text left unbound,
// or bound to something that is no text, fails to compile.
enum class Text {
    m_aMMessage1,
    m_aMMessage2,
    m_aMHelpText,
    m_aMMissingFiles,
    m_aMUnknownError,
    m_aMCannotOpen,
    m_aMCannotWrite,
    m_aMException,
    m_aMNotDurable,
    m_aMWrittenInPart,
    ReasonNoSpace,
    ReasonDiskFull,
    ReasonNoFolder,
    ReasonNoFile,
    ReasonNoPermission,
    ReasonNotAFile,
    ReasonTooLarge,
    ColumnName,
    ColumnSize,
    ColumnType,
    ColumnModified,
    DialogWarning,
    DialogError,
    DialogInformation,
    DialogConfirmation,
    DialogOk,
    DialogYes,
    DialogNo,
    DialogCancel,
    DialogAllFiles,
    ProgressMeasuring,
    ProgressProgress,
    ProgressSpeed,
    ProgressTimeLeft,
    ProgressFinishing,
    ProgressDone,
    ProgressDoneInto,
    ProgressStopped,
    ProgressAccessibleName,
    CheckAddPartSets,
    CheckPartsSkip,
    CheckPartsRepeat,
    CheckContinueAnyway,
    CheckNoExtraSpace,
    CheckPartsOutOfOrder,
    CheckJoinInNumberOrder,
    CheckVerified,
    CheckPartsVerified,
    CheckPartVerified,
    CheckJoinMismatch,
    CheckPartMismatch,
    CheckNoChecksumRead,
    CheckMissingParts,
    CheckArchiveVolumes,
    CheckJoinAnyway,
    VerifyOk,
    VerifyOkJoined,
    VerifyBad,
    VerifyNoChecksum,
    VerifyMissing,
    VerifyMissingListed,
    VerifyUnreadable,
    VerifyJoined,
    VerifySummary,
    VerifyStopped,
    RecoveryFinished,
    RecoveryKept,
    RecoveryChanged,
    RecoveryAway,
    RecoveryUntouched,
    WindowJoinRunning,
    WindowStartAgain,
    WindowKeepJoining,
    WindowQuitDuringJoin,
    WindowStopAndQuit,
    WindowPartsMissing,
    WindowOrderLikely,
    WindowOneSource,
    WindowSources,
    AboutVersionLine,
};

// One translatable text: its key in a language file, the text used when the file gives none, and
// what it sets. The key's first part names the window ("FrmMain", "FrmAbout"); the target is
// either the object name of one of that window's controls (its caption is set; the window's own
// object name sets its title) or a text the window keeps.
struct CaptionRow
{
    constexpr CaptionRow(const char *key, const char *builtIn, const char *control)
        : key(key), builtIn(builtIn), control(control)
    {
    }
    constexpr CaptionRow(const char *key, const char *builtIn, Text text)
        : key(key), builtIn(builtIn), text(text)
    {
    }
    const char *key;
    const char *builtIn;
    const char *control = nullptr;  // the control's object name, or null for a kept text
    Text text = Text::m_aMMessage1; // the kept text, when control is null
};

// The first rows of CaptionTable, the main window's captions and help text, in the order they
// are applied.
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
    m_aMHelpText,
};

// The texts the user reads in the program's windows, in the order they are applied. Menu
// captions carry their shortcut text after a tab; %1 and %2 are filled in where the text is
// shown. The texts of the merge and of its checks, whose English is the merge library's, make a
// table of their own beside the windows (MergeCaptionTable), applied after this one.
inline constexpr auto CaptionTable = std::to_array<CaptionRow>({
    {"FrmMain.MenFile", "File", "MenFile"},
    {"FrmMain.MenOpen", "Open\tCtrl+O", "MenOpen"},
    {"FrmMain.MenMergeAs", "Merge as...\tCtrl+S", "MenMergeAs"},
    {"FrmMain.MenExit", "Exit\tCtrl+Q", "MenExit"},
    {"FrmMain.MenView", "View", "MenView"},
    {"FrmMain.MenLarge", "Large icons", "MenLarge"},
    {"FrmMain.MenSmall", "Small icons", "MenSmall"},
    {"FrmMain.MenList", "List", "MenList"},
    {"FrmMain.MenReport", "Report", "MenReport"},
    {"FrmMain.MenLanguage", "Language", "MenLanguage"},
    {"FrmMain.MenHowToUse", "Help\tF1", "MenHowToUse"},
    {"FrmMain.BtnAdd", "Add", "BtnAdd"},
    {"FrmMain.BtnClear", "Clear", "BtnClear"},
    {"FrmMain.PnlTop", "Source files", "PnlTop"},
    {"FrmMain.LblDestinationFile", "Destination files", "LblDestinationFile"},
    {"FrmMain.BtnBrowse", "Browse", "BtnBrowse"},
    {"FrmMain.BtnMerge", "Merge", "BtnMerge"},
    {"FrmMain.BtnStop", "Stop", "BtnStop"},
    {"FrmMain.LblDestination", "Not selected.", "LblDestination"},
    {"FrmMain.m_aMHelpText",
     "Corvane Didezo is designed to combine files.\r\n"
     "\r\n"
     "By pressing 'Add' you can add files to the list\r\n"
     "of files that should be combined. 'Clear' clears\r\n"
     "the list. If you have added all your files then\r\n"
     "choose a destination file by pressing 'Browse'.\r\n"
     "After done that press finally 'Merge' to create\r\n"
     "the destination file out of all source files.",
     Text::m_aMHelpText},

    // The commands of the File menu and of the source list's own menu.
    {"FrmMain.MenClear", "Clear\tCtrl+Shift+Del", "MenClear"},
    {"FrmMain.MenMerge", "Merge\tCtrl+M", "MenMerge"},
    {"FrmMain.MenStop", "Stop\tEsc", "MenStop"},
    {"FrmMain.MenCheckParts", "Check parts", "MenCheckParts"},
    {"FrmMain.MenRemove", "Remove\tDel", "MenRemove"},
    {"FrmMain.MenMoveUp", "Move up\tCtrl+Up", "MenMoveUp"},
    {"FrmMain.MenMoveDown", "Move down\tCtrl+Down", "MenMoveDown"},
    {"FrmMain.m_aMMissingFiles", "Not added, no such file:", Text::m_aMMissingFiles},
    {"FrmMain.MenHelp", "?", "MenHelp"},
    {"FrmMain.MenInfo", "Info", "MenInfo"},

    // The source list's column headers.
    {"FrmMain.FilView.Name", "Name", Text::ColumnName},
    {"FrmMain.FilView.Size", "Size", Text::ColumnSize},
    {"FrmMain.FilView.Type", "Type", Text::ColumnType},
    {"FrmMain.FilView.Modified", "Modified", Text::ColumnModified},

    // What the program reports of a failure that names itself nowhere.
    {"FrmMain.m_aMUnknownError", "Unknown error.", Text::m_aMUnknownError},

    // The titles of the boxes by their kind, their buttons, and the save dialog's one filter.
    {"FrmMain.MsgDlg.Warning", "Warning", Text::DialogWarning},
    {"FrmMain.MsgDlg.Error", "Error", Text::DialogError},
    {"FrmMain.MsgDlg.Information", "Information", Text::DialogInformation},
    {"FrmMain.MsgDlg.Confirmation", "Confirm", Text::DialogConfirmation},
    {"FrmMain.MsgDlg.OK", "OK", Text::DialogOk},
    {"FrmMain.MsgDlg.Yes", "Yes", Text::DialogYes},
    {"FrmMain.MsgDlg.No", "No", Text::DialogNo},
    {"FrmMain.MsgDlg.Cancel", "Cancel", Text::DialogCancel},
    {"FrmMain.SvDFile.Filter", "All files", Text::DialogAllFiles},

    // A second Merge, and quitting, while a join runs: the question (%1 is how far it is, in
    // percent) and its buttons.
    {"FrmMain.JoinRunning", "A join is running (%1 %). Start again?", Text::WindowJoinRunning},
    {"FrmMain.BtnStartAgain", "Start again", Text::WindowStartAgain},
    {"FrmMain.BtnKeepJoining", "Keep joining", Text::WindowKeepJoining},
    {"FrmMain.QuitDuringJoin", "A join is running (%1 %). Stop it and quit?", Text::WindowQuitDuringJoin},
    {"FrmMain.BtnStopAndQuit", "Stop and quit", Text::WindowStopAndQuit},
    // The parts of a set that the list lacks, above the offer to add the whole set.
    {"FrmMain.PartsMissing", "Missing from the list: %1", Text::WindowPartsMissing},
    // Check parts: every part matched, the parts joined did not.
    {"FrmMain.OrderLikely",
     "Every part matches, but the parts joined in this order do not: the order is the likely cause.\n"
     "Put the parts in number order?",
     Text::WindowOrderLikely},
    // The bar's line while no join runs: how many sources, and their total size.
    {"FrmMain.PrbStatus.OneSource", "1 file \u00b7 %1", Text::WindowOneSource},
    {"FrmMain.PrbStatus.Sources", "%1 files \u00b7 %2", Text::WindowSources},

    // The About window; %1 in the version line is the version number and date.
    {"FrmAbout.Caption", "About Corvane Didezo", "FrmAbout"},
    {"FrmAbout.LblEMail", "E-Mail:", "LblEMail"},
    {"FrmAbout.LblWeb", "Website:", "LblWeb"},
    {"FrmAbout.LblVersion", "Version %1", Text::AboutVersionLine},
    {"FrmAbout.LblCopyright", "Copyright \u00a9 2008 Corvane.\nAll rights reserved.", "LblCopyright"},
    {"FrmAbout.LblComment", "Corvane Didezo  is member of the\nCorvane family of file tools.", "LblComment"},
    {"FrmAbout.BtnOK", "OK", "BtnOK"},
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
