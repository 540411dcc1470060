#pragma once
// What the Split dialog asks for, without its widgets: the sizes it offers, the job a choice
// makes, the line a split ends with and the text of a split that failed.

#include "Merge.h"
#include "Split.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

// The texts of the Split dialog and of its ends, translatable like the rows of DIDEZO_CAPTIONS;
// FrmSplit's controls take theirs when the dialog is built and on every change of language.
#define DIDEZO_SPLIT_CAPTIONS(CONTROL, KEPT)                                                                 \
    CONTROL(MenSplit, "FrmMain.MenSplit", "Split...")                                                        \
    CONTROL(FrmSplit, "FrmSplit.Caption", "Split a file")                                                    \
    CONTROL(LblSplitFile, "FrmSplit.LblFile", "File to split:")                                              \
    CONTROL(BtnSplitFile, "FrmSplit.BtnFile", "Browse...")                                                   \
    CONTROL(LblSplitSize, "FrmSplit.LblSize", "Size of the parts:")                                          \
    CONTROL(RadSplitPreset, "FrmSplit.RadPreset", "For a medium:")                                           \
    CONTROL(RadSplitCustom, "FrmSplit.RadCustom", "Size of each part:")                                      \
    CONTROL(RadSplitCount, "FrmSplit.RadCount", "Number of parts:")                                          \
    CONTROL(LblSplitNaming, "FrmSplit.LblNaming", "Names of the parts:")                                     \
    CONTROL(LblSplitChecksum, "FrmSplit.LblChecksum", "Checksum file:")                                      \
    CONTROL(LblSplitFolder, "FrmSplit.LblFolder", "Folder for the parts:")                                   \
    CONTROL(BtnSplitFolder, "FrmSplit.BtnFolder", "Browse...")                                               \
    KEPT(SplitPresetMail, "FrmSplit.PresetMail", "25 MB (mail)", split.presets[0])                           \
    KEPT(SplitPresetCd, "FrmSplit.PresetCd", "700 MB (CD)", split.presets[1])                                \
    KEPT(SplitPresetDvd, "FrmSplit.PresetDvd", "4.7 GB (DVD)", split.presets[2])                             \
    KEPT(SplitPresetFat32, "FrmSplit.PresetFat32", "4 GiB \u2212 1 byte (FAT32)", split.presets[3])          \
    /* The first unit of a size of one's own. */                                                             \
    KEPT(SplitBytes, "FrmSplit.Bytes", "bytes", split.bytes)                                                 \
    KEPT(SplitNoChecksum, "FrmSplit.NoChecksum", "None", split.noChecksum)                                   \
    KEPT(SplitNoFile, "FrmSplit.NoFile", "Please choose the file to split.", split.noFile)                   \
    KEPT(SplitBadSize, "FrmSplit.BadSize", "Please give the size of each part as a whole number above 0.",   \
         split.badSize)                                                                                      \
    /* Parts of an earlier split in the way: asked after their list. */                                      \
    KEPT(SplitRemoveStale, "FrmSplit.RemoveStale", "Remove them once the new parts are in place?",           \
         split.removeStale)                                                                                  \
    /* The line a split ends with: the count of parts, the first and the last, the time it took. */          \
    KEPT(SplitDone, "FrmSplit.Done", "Split into %1 parts: %2 \u2026 %3 in %4", split.done)                  \
    KEPT(SplitDoneOne, "FrmSplit.DoneOne", "Split into one part: %1 in %2", split.doneOne)                   \
    /* A split stopped: the parts complete, the parts in all. */                                             \
    KEPT(SplitStopped, "FrmSplit.Stopped", "Stopped: %1 of %2 parts are complete.", split.stopped)           \
    KEPT(SplitChecksums, "FrmSplit.Checksums", SplitChecksumsEnglish, split.words.checksums)                 \
    KEPT(SplitSameFile, "FrmSplit.SameFile", SplitSameFileEnglish, split.words.sameFile)                     \
    KEPT(SplitNotDurable, "FrmSplit.NotDurable", SplitNotDurableEnglish, split.words.notDurable)             \
    KEPT(SplitStale, "FrmSplit.Stale", SplitStaleEnglish, split.words.stale)                                 \
    KEPT(SplitNothingWritten, "FrmSplit.NothingWritten", SplitNothingWrittenEnglish,                         \
         split.words.nothingWritten)                                                                         \
    KEPT(SplitIncomplete, "FrmSplit.Incomplete", SplitIncompleteEnglish, split.words.incomplete)             \
    KEPT(SplitCountImpossible, "FrmSplit.CountImpossible", SplitCountImpossibleEnglish,                      \
         split.words.countImpossible)

struct SplitTexts
{
    std::array<QString, 4> presets; // the sizes of SplitPresetSizes, as offered
    QString bytes;
    QString noChecksum;
    QString noFile;
    QString badSize;
    QString removeStale;
    QString done;
    QString doneOne; // the part, the time it took
    QString stopped;
    SplitWords words; // the engine's texts; cannot open, cannot write and stopped are the join's
};

// The sizes offered for a medium: mail, CD, DVD, a FAT32 file system's largest file.
inline constexpr std::array<qint64, 4> SplitPresetSizes{25'000'000, 700'000'000, 4'700'000'000,
                                                        (qint64(4) << 30) - 1};
// The units of a size of one's own, as ParsePartSize reads them after the number; the first is
// bytes.
inline constexpr std::array<const char *, 7> SplitUnits{"", "KB", "MB", "GB", "KiB", "MiB", "GiB"};

// The dialog's fields as the user left them.
struct SplitChoice
{
    enum class Size { Preset, Custom, Count };
    QString file;
    Size size = Size::Preset;
    int preset = 0;   // of SplitPresetSizes
    QString amount;   // Custom: the number, in unit
    int unit = 2;     // of SplitUnits
    qint64 count = 2; // Count: the number of parts
    SplitSuffix suffix = SplitSuffix::Numbered;
    SplitChecksum checksum = SplitChecksum::Sha256;
    QString folder; // where the parts go; empty: the file's own folder
};

// The split a choice asks for, or what the user must put right first (problem, in texts' words).
// Reads nothing from the disk: a count of parts the file cannot give is the split's to find.
struct SplitRequest
{
    std::optional<SplitJob> job;
    QString problem;
};
SplitRequest SplitRequestOf(const SplitChoice &choice, const SplitTexts &texts);

// "Split into 12 parts: big.iso.001 … big.iso.012 in 3 s · checksums in big.iso.sha256", the
// names without their folder.
QString SplitDoneLine(const SplitResult &result, const SplitTexts &texts, const QLocale &locale = QLocale());

// What a box tells of a split that failed, the join's way: the message, why on a line of its own,
// then which parts are complete. Empty for a split that was written or stopped.
QString SplitFailureText(const SplitResult &result, const SplitTexts &texts, const MergeWords &merge,
                         const ReasonWords &reasons, const QLocale &locale = QLocale());
