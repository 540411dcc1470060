#pragma once
// The windows' captions from one list of every text, in the language a language store holds.

#include "CheckTexts.h"
#include "Dialogs.h"
#include "Filelist.h"
#include "InterruptedWrites.h"
#include "Languages.h"
#include "Merge.h"
#include "ProgressText.h"
#include "SplitChoice.h"
#include "Verify.h"

#include <QStringList>

#include <array>

class QObject;
class QWidget;

// The texts of the merge and of its checks as the main window shows them, translatable like the
// rows of DIDEZO_CAPTIONS and given the same way; their built-in texts are the merge library's
// English texts. %1 is the file's path in the errors, sizes, a speed or a duration on the
// progress line.
#define DIDEZO_MERGE_CAPTIONS(KEPT)                                                                          \
    KEPT(m_aMMessage1, "FrmMain.m_aMMessage1", NoSourcesEnglish, message1)                                   \
    KEPT(m_aMMessage2, "FrmMain.m_aMMessage2", NoDestinationEnglish, message2)                               \
    KEPT(m_aMCannotOpen, "FrmMain.m_aMCannotOpen", CannotOpenEnglish, cannotOpen)                            \
    KEPT(m_aMCannotWrite, "FrmMain.m_aMCannotWrite", CannotWriteEnglish, cannotWrite)                        \
    KEPT(m_aMException, "FrmMain.m_aMException", ExceptionEnglish, exception)                                \
    KEPT(m_aMNotDurable, "FrmMain.m_aMNotDurable", NotDurableEnglish, notDurable)                            \
    KEPT(m_aMWrittenInPart, "FrmMain.m_aMWrittenInPart", WrittenInPartEnglish, writtenInPart)                \
    /* Why, on a second line under "Cannot open file" and "Cannot write file". */                            \
    KEPT(ReasonNoSpace, "FrmMain.Reason.NoSpace", NoSpaceEnglish, reason.noSpace)                            \
    KEPT(ReasonDiskFull, "FrmMain.Reason.DiskFull", DiskFullEnglish, reason.diskFull)                        \
    KEPT(ReasonNoFolder, "FrmMain.Reason.NoFolder", NoFolderEnglish, reason.noFolder)                        \
    KEPT(ReasonNoFile, "FrmMain.Reason.NoFile", NoFileEnglish, reason.noFile)                                \
    KEPT(ReasonNoPermission, "FrmMain.Reason.NoPermission", NoPermissionEnglish, reason.noPermission)        \
    KEPT(ReasonNotAFile, "FrmMain.Reason.NotAFile", NotAFileEnglish, reason.notAFile)                        \
    KEPT(ReasonTooLarge, "FrmMain.Reason.TooLarge", TooLargeEnglish, reason.tooLarge)                        \
    KEPT(ProgressMeasuring, "FrmMain.PrbStatus.Measuring", MeasuringEnglish, progress.measuring)             \
    KEPT(ProgressProgress, "FrmMain.PrbStatus.Progress", ProgressEnglish, progress.progress)                 \
    KEPT(ProgressSpeed, "FrmMain.PrbStatus.Speed", SpeedEnglish, progress.speed)                             \
    KEPT(ProgressTimeLeft, "FrmMain.PrbStatus.TimeLeft", TimeLeftEnglish, progress.timeLeft)                 \
    KEPT(ProgressFinishing, "FrmMain.PrbStatus.Finishing", FinishingEnglish, progress.finishing)             \
    KEPT(ProgressDone, "FrmMain.PrbStatus.Done", DoneEnglish, progress.done)                                 \
    KEPT(ProgressDoneInto, "FrmMain.PrbStatus.DoneInto", DoneIntoEnglish, progress.doneInto)                 \
    KEPT(ProgressStopped, "FrmMain.PrbStatus.Stopped", StoppedEnglish, progress.stopped)                     \
    /* What a screen reader calls the bar. */                                                                \
    KEPT(ProgressAccessibleName, "FrmMain.PrbStatus.AccessibleName", "Progress", progressName)               \
    KEPT(CheckAddPartSets, "FrmMain.AddPartSets", AddPartSetsEnglish, check.addPartSets)                     \
    KEPT(CheckPartsSkip, "FrmMain.PartsSkip", PartsSkipEnglish, check.partsSkip)                             \
    KEPT(CheckPartsRepeat, "FrmMain.PartsRepeat", PartsRepeatEnglish, check.partsRepeat)                     \
    KEPT(CheckContinueAnyway, "FrmMain.ContinueAnyway", ContinueAnywayEnglish, check.continueAnyway)         \
    KEPT(CheckNoExtraSpace, "FrmMain.NoExtraSpace", NoExtraSpaceEnglish, check.noExtraSpace)                 \
    KEPT(CheckPartsOutOfOrder, "FrmMain.PartsOutOfOrder", PartsOutOfOrderEnglish, check.partsOutOfOrder)     \
    KEPT(CheckJoinInNumberOrder, "FrmMain.JoinInNumberOrder", JoinInNumberOrderEnglish,                      \
         check.joinInNumberOrder)                                                                            \
    KEPT(CheckVerified, "FrmMain.Verified", VerifiedEnglish, check.verified)                                 \
    KEPT(CheckPartsVerified, "FrmMain.PartsVerified", PartsVerifiedEnglish, check.partsVerified)             \
    KEPT(CheckPartVerified, "FrmMain.PartVerified", PartVerifiedEnglish, check.partVerified)                 \
    KEPT(CheckJoinMismatch, "FrmMain.JoinMismatch", JoinMismatchEnglish, check.joinMismatch)                 \
    KEPT(CheckPartMismatch, "FrmMain.PartMismatch", PartMismatchEnglish, check.partMismatch)                 \
    KEPT(CheckNoChecksumRead, "FrmMain.NoChecksumRead", NoChecksumReadEnglish, check.noChecksumRead)         \
    KEPT(CheckMissingParts, "FrmMain.MissingParts", MissingPartsEnglish, check.missingParts)                 \
    KEPT(CheckArchiveVolumes, "FrmMain.ArchiveVolumes", ArchiveVolumesEnglish, check.archiveVolumes)         \
    KEPT(CheckJoinAnyway, "FrmMain.JoinAnyway", JoinAnywayEnglish, check.joinAnyway)                         \
    /* Check parts: a line per file, the counts, and the line of a check stopped. */                         \
    KEPT(VerifyOk, "FrmMain.Verify.Ok", VerifyOkEnglish, verify.ok)                                          \
    KEPT(VerifyOkJoined, "FrmMain.Verify.OkJoined", VerifyOkJoinedEnglish, verify.okJoined)                  \
    KEPT(VerifyBad, "FrmMain.Verify.Bad", VerifyBadEnglish, verify.bad)                                      \
    KEPT(VerifyNoChecksum, "FrmMain.Verify.NoChecksum", VerifyNoChecksumEnglish, verify.noChecksum)          \
    KEPT(VerifyMissing, "FrmMain.Verify.Missing", VerifyMissingEnglish, verify.missing)                      \
    KEPT(VerifyMissingListed, "FrmMain.Verify.MissingListed", VerifyMissingListedEnglish,                    \
         verify.missingListed)                                                                               \
    KEPT(VerifyUnreadable, "FrmMain.Verify.Unreadable", VerifyUnreadableEnglish, verify.unreadable)          \
    KEPT(VerifyJoined, "FrmMain.Verify.Joined", VerifyJoinedEnglish, verify.joined)                          \
    KEPT(VerifySummary, "FrmMain.Verify.Summary", VerifySummaryEnglish, verify.summary)                      \
    KEPT(VerifyStopped, "FrmMain.Verify.Stopped", VerifyStoppedEnglish, verify.stopped)                      \
    KEPT(RecoveryFinished, "FrmMain.RecoveryFinished", platform::RecoveryFinishedEnglish, recovery.finished) \
    KEPT(RecoveryKept, "FrmMain.RecoveryKept", platform::RecoveryKeptEnglish, recovery.kept)                 \
    KEPT(RecoveryChanged, "FrmMain.RecoveryChanged", platform::RecoveryChangedEnglish, recovery.changed)     \
    KEPT(RecoveryAway, "FrmMain.RecoveryAway", platform::RecoveryAwayEnglish, recovery.away)                 \
    KEPT(RecoveryUntouched, "FrmMain.RecoveryUntouched", platform::RecoveryUntouchedEnglish,                 \
         recovery.untouched)

// The main window's own questions, their buttons and the line of the sources.
struct WindowWords
{
    QString joinRunning; // percent
    QString startAgain;
    QString keepJoining;
    QString quitDuringJoin; // percent
    QString stopAndQuit;
    QString partsMissing; // names
    QString orderLikely;
    QString cannotMount;  // why
    QString removeParts;  // count
    QString folderSet;    // number, count, name
    QString setsLacking;  // above a line per set
    QString setsLeftOut;  // above a line per set
    QString noFolderSets; // folder
    QString oneSource;    // size
    QString sources;      // count, size
};

// Every text the windows keep for later use, in the language in force: the words the merge,
// its checks, the dialogs and the desktop take, and the window's own. Until a language is
// applied the words read as English and the messages, empty, read so where they are used.
struct WindowTexts
{
    WindowTexts();

    QString message1; // no sources
    QString message2; // no destination
    QString helpText;
    QString missingFiles;
    QString unknownError;
    QString cannotOpen;
    QString cannotWrite;
    QString exception;
    QString notDurable;
    QString writtenInPart;
    ReasonWords reason;             // why a file could not be read or written
    std::array<QString, 4> columns; // the headers of fiName, fiSize, fiType, fiModified
    platform::DialogWords dialog;
    ProgressWords progress;
    QString progressName; // what assistive technology calls the progress bar
    CheckWords check;
    VerifyWords verify;
    platform::RecoveryWords recovery;
    WindowWords window;
    QString aboutVersionLine;
    SplitTexts split;
};

// Every text of the windows by its name, in the order of TextTable.
enum class Text {
#define DIDEZO_TEXT_NAME(name, ...) name,
    DIDEZO_CAPTIONS(DIDEZO_TEXT_NAME, DIDEZO_TEXT_NAME) DIDEZO_MERGE_CAPTIONS(DIDEZO_TEXT_NAME)
        DIDEZO_SPLIT_CAPTIONS(DIDEZO_TEXT_NAME, DIDEZO_TEXT_NAME)
#undef DIDEZO_TEXT_NAME
};

// One text and where it goes: the caption of the control named control, or field of the texts
// the window keeps (exactly one of them is set).
struct TextRow
{
    const char *key;
    const char *builtIn;
    const char *control;
    QString &(*field)(WindowTexts &texts);
};

// Every translatable text, indexed by Text, in the order they are applied.
inline constexpr auto TextTable = std::to_array<TextRow>({
#define DIDEZO_CONTROL_ROW(name, key, builtIn) {key, builtIn, #name, nullptr},
#define DIDEZO_KEPT_ROW(name, key, builtIn, path)                                                            \
    {key, builtIn, nullptr, [](WindowTexts &texts) -> QString & { return texts.path; }},
    DIDEZO_CAPTIONS(DIDEZO_CONTROL_ROW, DIDEZO_KEPT_ROW) DIDEZO_MERGE_CAPTIONS(DIDEZO_KEPT_ROW)
        DIDEZO_SPLIT_CAPTIONS(DIDEZO_CONTROL_ROW, DIDEZO_KEPT_ROW)
#undef DIDEZO_CONTROL_ROW
#undef DIDEZO_KEPT_ROW
});

// The row of a text. O(1).
constexpr const TextRow &RowOf(Text text)
{
    return TextTable[static_cast<std::size_t>(text)];
}

// Sets what the user reads on object: a menu's title, the text of an action, a button or a
// label, a panel's caption, a window's title. False for any other object.
bool SetCaptionOf(QObject *object, const QString &text);

// Applies every row of TextTable whose key starts with prefix ("FrmMain.") to form: a kept text
// goes to its field of texts, a control's caption to the control of form that bears that object
// name (form itself when it bears it). Returns the keys of the rows whose control was found
// nowhere, which leave their English text on screen. O(rows × controls).
QStringList ApplyCaptions(QWidget *form, const char *prefix, WindowTexts &texts, class_init *store,
                          SettingsEncoding encoding);
