#pragma once
// The windows' captions from the caption tables, in the language a language store holds.

#include "CheckTexts.h"
#include "DesktopReport.h"
#include "InterruptedWrites.h"
#include "Languages.h"
#include "Merge.h"
#include "ProgressText.h"
#include "Verify.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <span>

class QObject;
class QWidget;

// The texts of the merge and of its checks as the main window shows them, translatable like the
// rows of CaptionTable; their built-in texts are the merge library's English texts. %1 is the
// file's path in the errors, sizes, a speed or a duration on the progress line.
inline constexpr auto MergeCaptionTable = std::to_array<CaptionRow>({
    {"FrmMain.m_aMMessage1", NoSourcesEnglish, Text::m_aMMessage1},
    {"FrmMain.m_aMMessage2", NoDestinationEnglish, Text::m_aMMessage2},
    {"FrmMain.m_aMCannotOpen", CannotOpenEnglish, Text::m_aMCannotOpen},
    {"FrmMain.m_aMCannotWrite", CannotWriteEnglish, Text::m_aMCannotWrite},
    {"FrmMain.m_aMException", ExceptionEnglish, Text::m_aMException},
    {"FrmMain.m_aMNotDurable", NotDurableEnglish, Text::m_aMNotDurable},
    {"FrmMain.m_aMWrittenInPart", WrittenInPartEnglish, Text::m_aMWrittenInPart},
    // Why, on a second line under "Cannot open file" and "Cannot write file".
    {"FrmMain.Reason.NoSpace", NoSpaceEnglish, Text::ReasonNoSpace},
    {"FrmMain.Reason.DiskFull", DiskFullEnglish, Text::ReasonDiskFull},
    {"FrmMain.Reason.NoFolder", NoFolderEnglish, Text::ReasonNoFolder},
    {"FrmMain.Reason.NoFile", NoFileEnglish, Text::ReasonNoFile},
    {"FrmMain.Reason.NoPermission", NoPermissionEnglish, Text::ReasonNoPermission},
    {"FrmMain.Reason.NotAFile", NotAFileEnglish, Text::ReasonNotAFile},
    {"FrmMain.Reason.TooLarge", TooLargeEnglish, Text::ReasonTooLarge},

    {"FrmMain.PrbStatus.Measuring", MeasuringEnglish, Text::ProgressMeasuring},
    {"FrmMain.PrbStatus.Progress", ProgressEnglish, Text::ProgressProgress},
    {"FrmMain.PrbStatus.Speed", SpeedEnglish, Text::ProgressSpeed},
    {"FrmMain.PrbStatus.TimeLeft", TimeLeftEnglish, Text::ProgressTimeLeft},
    {"FrmMain.PrbStatus.Finishing", FinishingEnglish, Text::ProgressFinishing},
    {"FrmMain.PrbStatus.Done", DoneEnglish, Text::ProgressDone},
    {"FrmMain.PrbStatus.DoneInto", DoneIntoEnglish, Text::ProgressDoneInto},
    {"FrmMain.PrbStatus.Stopped", StoppedEnglish, Text::ProgressStopped},
    // What a screen reader calls the bar.
    {"FrmMain.PrbStatus.AccessibleName", "Progress", Text::ProgressAccessibleName},

    {"FrmMain.AddPartSets", AddPartSetsEnglish, Text::CheckAddPartSets},
    {"FrmMain.PartsSkip", PartsSkipEnglish, Text::CheckPartsSkip},
    {"FrmMain.PartsRepeat", PartsRepeatEnglish, Text::CheckPartsRepeat},
    {"FrmMain.ContinueAnyway", ContinueAnywayEnglish, Text::CheckContinueAnyway},
    {"FrmMain.NoExtraSpace", NoExtraSpaceEnglish, Text::CheckNoExtraSpace},
    {"FrmMain.PartsOutOfOrder", PartsOutOfOrderEnglish, Text::CheckPartsOutOfOrder},
    {"FrmMain.JoinInNumberOrder", JoinInNumberOrderEnglish, Text::CheckJoinInNumberOrder},
    {"FrmMain.Verified", VerifiedEnglish, Text::CheckVerified},
    {"FrmMain.PartsVerified", PartsVerifiedEnglish, Text::CheckPartsVerified},
    {"FrmMain.PartVerified", PartVerifiedEnglish, Text::CheckPartVerified},
    {"FrmMain.JoinMismatch", JoinMismatchEnglish, Text::CheckJoinMismatch},
    {"FrmMain.PartMismatch", PartMismatchEnglish, Text::CheckPartMismatch},
    {"FrmMain.NoChecksumRead", NoChecksumReadEnglish, Text::CheckNoChecksumRead},
    {"FrmMain.MissingParts", MissingPartsEnglish, Text::CheckMissingParts},
    {"FrmMain.ArchiveVolumes", ArchiveVolumesEnglish, Text::CheckArchiveVolumes},
    {"FrmMain.JoinAnyway", JoinAnywayEnglish, Text::CheckJoinAnyway},

    // Check parts: a line per file, the counts, and the line of a check stopped.
    {"FrmMain.Verify.Ok", VerifyOkEnglish, Text::VerifyOk},
    {"FrmMain.Verify.OkJoined", VerifyOkJoinedEnglish, Text::VerifyOkJoined},
    {"FrmMain.Verify.Bad", VerifyBadEnglish, Text::VerifyBad},
    {"FrmMain.Verify.NoChecksum", VerifyNoChecksumEnglish, Text::VerifyNoChecksum},
    {"FrmMain.Verify.Missing", VerifyMissingEnglish, Text::VerifyMissing},
    {"FrmMain.Verify.MissingListed", VerifyMissingListedEnglish, Text::VerifyMissingListed},
    {"FrmMain.Verify.Unreadable", VerifyUnreadableEnglish, Text::VerifyUnreadable},
    {"FrmMain.Verify.Joined", VerifyJoinedEnglish, Text::VerifyJoined},
    {"FrmMain.Verify.Summary", VerifySummaryEnglish, Text::VerifySummary},
    {"FrmMain.Verify.Stopped", VerifyStoppedEnglish, Text::VerifyStopped},

    {"FrmMain.RecoveryFinished", platform::RecoveryFinishedEnglish, Text::RecoveryFinished},
    {"FrmMain.RecoveryKept", platform::RecoveryKeptEnglish, Text::RecoveryKept},
    {"FrmMain.RecoveryChanged", platform::RecoveryChangedEnglish, Text::RecoveryChanged},
    {"FrmMain.RecoveryAway", platform::RecoveryAwayEnglish, Text::RecoveryAway},
    {"FrmMain.RecoveryUntouched", platform::RecoveryUntouchedEnglish, Text::RecoveryUntouched},
});

// Every translatable text, table by table, in the order they are applied.
inline constexpr std::array<std::span<const CaptionRow>, 2> CaptionTables{CaptionTable, MergeCaptionTable};

// Where a window keeps each text it keeps; null for the texts it does not keep.
using KeptTexts = std::function<QString *(Text text)>;

// Sets what the user reads on object: a menu's title, the text of an action, a button or a
// label, a panel's caption, a window's title. False for any other object.
bool SetCaptionOf(QObject *object, const QString &text);

// Applies every row of the caption tables whose key starts with prefix ("FrmMain.") to form:
// a kept text goes where texts says, a control's caption to the control of form that bears that
// object name (form itself when it bears it). Returns the keys of the rows whose target was
// found nowhere, which leave their English text on screen. O(rows × controls).
QStringList ApplyCaptions(QWidget *form, const char *prefix, const KeptTexts &texts, class_init *store,
                          SettingsEncoding encoding);
