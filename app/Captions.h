#pragma once
// The windows' captions from the caption tables, in the language a language store holds.

#include "CheckTexts.h"
#include "InterruptedWrites.h"
#include "Languages.h"
#include "Merge.h"
#include "ProgressText.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <span>

class QObject;
class QWidget;

// The texts of the merge and of its checks as the main window shows them, translatable like the
// rows of CaptionTable; their built-in texts are the merge library's English texts. %1 is the
// file's path in the errors, sizes, a speed or a duration on the progress line.
inline constexpr auto MergeCaptionTable = std::to_array<CaptionRow>({
    {"FrmMain.m_aMMessage1", NoSourcesEnglish, "m_aMMessage1"},
    {"FrmMain.m_aMMessage2", NoDestinationEnglish, "m_aMMessage2"},
    {"FrmMain.m_aMCannotOpen", CannotOpenEnglish, "m_aMCannotOpen"},
    {"FrmMain.m_aMCannotWrite", CannotWriteEnglish, "m_aMCannotWrite"},
    {"FrmMain.m_aMException", ExceptionEnglish, "m_aMException"},
    {"FrmMain.m_aMNotDurable", NotDurableEnglish, "m_aMNotDurable"},

    {"FrmMain.PrbStatus.Measuring", MeasuringEnglish, "m_progressWords.measuring"},
    {"FrmMain.PrbStatus.Progress", ProgressEnglish, "m_progressWords.progress"},
    {"FrmMain.PrbStatus.Speed", SpeedEnglish, "m_progressWords.speed"},
    {"FrmMain.PrbStatus.TimeLeft", TimeLeftEnglish, "m_progressWords.timeLeft"},
    {"FrmMain.PrbStatus.Finishing", FinishingEnglish, "m_progressWords.finishing"},
    {"FrmMain.PrbStatus.Done", DoneEnglish, "m_progressWords.done"},

    {"FrmMain.AddPartSets", AddPartSetsEnglish, "m_checkWords.addPartSets"},
    {"FrmMain.PartsSkip", PartsSkipEnglish, "m_checkWords.partsSkip"},
    {"FrmMain.PartsRepeat", PartsRepeatEnglish, "m_checkWords.partsRepeat"},
    {"FrmMain.ContinueAnyway", ContinueAnywayEnglish, "m_checkWords.continueAnyway"},
    {"FrmMain.Verified", VerifiedEnglish, "m_checkWords.verified"},
    {"FrmMain.PartsVerified", PartsVerifiedEnglish, "m_checkWords.partsVerified"},
    {"FrmMain.JoinMismatch", JoinMismatchEnglish, "m_checkWords.joinMismatch"},
    {"FrmMain.PartMismatch", PartMismatchEnglish, "m_checkWords.partMismatch"},
    {"FrmMain.NoChecksumRead", NoChecksumReadEnglish, "m_checkWords.noChecksumRead"},

    {"FrmMain.RecoveryFinished", platform::RecoveryFinishedEnglish, "m_recoveryWords.finished"},
    {"FrmMain.RecoveryKept", platform::RecoveryKeptEnglish, "m_recoveryWords.kept"},
    {"FrmMain.RecoveryChanged", platform::RecoveryChangedEnglish, "m_recoveryWords.changed"},
});

// Every translatable text, table by table, in the order they are applied.
inline constexpr std::array<std::span<const CaptionRow>, 2> CaptionTables{CaptionTable, MergeCaptionTable};

// The texts a window keeps for later use (messages, words of the progress line, column
// headers), by the names the caption tables' targets give them.
using TextTargets = QHash<QByteArray, QString *>;

// Sets what the user reads on object: a menu's title, the text of an action, a button or a
// label, a panel's caption, a window's title. False for any other object.
bool SetCaptionOf(QObject *object, const QString &text);

// Applies every row of the caption tables whose key starts with prefix ("FrmMain.") to form:
// the text goes to the text of texts the target names, else to the caption of the control of
// form that bears the target as object name (form itself when it bears it). Returns the
// targets found nowhere, which leave their English text on screen. O(rows × controls).
QStringList ApplyCaptions(QWidget *form, const char *prefix, const TextTargets &texts, class_init *store,
                          SettingsEncoding encoding);
