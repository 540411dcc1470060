#pragma once
// What the program says about numbered sets of parts and checksum files: the questions it asks
// before adding or joining, and the result of a check. The window translates the wording; the
// command line uses the English defaults.

#include "ArchiveVolumes.h"
#include "Checksums.h"
#include "PartSets.h"
#include "ProgressText.h"

#include <QString>

// The English texts; each %1, %2, ... is filled in.
inline constexpr char AddPartSetsEnglish[] =
    "The chosen files belong to numbered sets with more parts in the same folder.\n"
    "Add these %1 files in this order?\n\n%2";
inline constexpr char PartsSkipEnglish[] = "The parts %1 skip %2.";
inline constexpr char PartsRepeatEnglish[] = "The parts %1 repeat %2.";
inline constexpr char ContinueAnywayEnglish[] = "Continue anyway?";
inline constexpr char NoExtraSpaceEnglish[] = "no extra space used";
inline constexpr char PartsOutOfOrderEnglish[] = "The parts of %1 are not in number order.";
inline constexpr char JoinInNumberOrderEnglish[] = "Join them in number order?";
// The command line's line for a set out of order, which names the first part out of place.
inline constexpr char FirstOutOfPlaceEnglish[] =
    "The parts of %1 are not in number order; the first out of place is %2.";
inline constexpr char VerifiedEnglish[] = "verified (%1)";
inline constexpr char PartsVerifiedEnglish[] = "%1 parts verified (%2)";
inline constexpr char PartVerifiedEnglish[] = "1 part verified (%1)"; // hash names
inline constexpr char JoinMismatchEnglish[] = "The joined file does not match its checksum file.\n"
                                              "File: %1\nChecksum file: %2\n%3 expected: %4\n%3 computed: %5";
inline constexpr char NoChecksumReadEnglish[] = "No checksum could be read from %1.";
inline constexpr char PartMismatchEnglish[] =
    "A part does not match its checksum file; nothing was written.\n"
    "Part: %1\nChecksum file: %2\n%3 expected: %4\n%3 computed: %5";
// A part that the checksum file lists is not there: the parts' names, the checksum file.
inline constexpr char MissingPartsEnglish[] = "Not every part is there; nothing was written.\n"
                                              "Missing: %1\nListed in: %2";
// A numbered set whose every part after the first opens with an archive header: its files, the
// archive's format.
inline constexpr char ArchiveVolumesEnglish[] =
    "%1 look like %2 archive volumes, which an archiver reads as they are: joining them gives no "
    "usable archive.";
inline constexpr char JoinAnywayEnglish[] = "Join them anyway?";

struct CheckWords
{
    QString addPartSets = QString::fromUtf8(AddPartSetsEnglish); // count, the names
    QString partsSkip = QString::fromUtf8(PartsSkipEnglish);     // set, numbers
    QString partsRepeat = QString::fromUtf8(PartsRepeatEnglish); // set, numbers
    QString continueAnyway = QString::fromUtf8(ContinueAnywayEnglish);
    QString noExtraSpace = QString::fromUtf8(NoExtraSpaceEnglish);       // every byte shares its blocks
    QString partsOutOfOrder = QString::fromUtf8(PartsOutOfOrderEnglish); // set
    QString joinInNumberOrder = QString::fromUtf8(JoinInNumberOrderEnglish);
    QString firstOutOfPlace = QString::fromUtf8(FirstOutOfPlaceEnglish); // set, file's name
    QString verified = QString::fromUtf8(VerifiedEnglish);               // hash names
    QString partsVerified = QString::fromUtf8(PartsVerifiedEnglish);     // count, hash names
    QString partVerified = QString::fromUtf8(PartVerifiedEnglish);       // hash names
    // file, checksum file, hash name (or "size"), expected, computed
    QString joinMismatch = QString::fromUtf8(JoinMismatchEnglish);
    QString partMismatch = QString::fromUtf8(PartMismatchEnglish);
    QString noChecksumRead = QString::fromUtf8(NoChecksumReadEnglish); // the checksum file
    QString missingParts = QString::fromUtf8(MissingPartsEnglish);     // parts, checksum file
    QString archiveVolumes = QString::fromUtf8(ArchiveVolumesEnglish); // files, format
    QString joinAnyway = QString::fromUtf8(JoinAnywayEnglish);
};

// The offer to add files as CompletePartSets gives them; long lists are shortened in the middle.
QString AddPartSetsQuestion(const QStringList &files, const CheckWords &words);
// What skips and repeats, one line per set and kind: "The parts /data/p.### skip 003."
QStringList PartGapLines(const QList<PartSetGap> &gaps, const CheckWords &words);
// What skips and repeats, one line per set, then the question whether to join anyway.
QString PartGapsQuestion(const QList<PartSetGap> &gaps, const CheckWords &words);
// One line per set whose parts are not in number order, then the question whether to join them
// in number order (Yes), as listed (No) or not at all (Cancel).
QString PartOrderQuestion(const QList<PartSetDisorder> &disorders, const CheckWords &words);
// One line per set whose parts are not in number order, naming the first part out of place.
QString PartOrderReport(const QList<PartSetDisorder> &disorders, const CheckWords &words);
// "verified (SHA-256)", "4 parts verified (CRC32)", both, or empty when nothing was verified.
QString VerifiedText(const JoinVerification &verification, const CheckWords &words);
// The line after a join that was written, with whether it shared every block and what was
// verified: "Joined 1 GiB in 12 s · no extra space used · verified (SHA-256)"; with a file name,
// "Joined 1 GiB into film.mkv in 12 s".
QString JoinedText(const MergeResult &result, const ProgressWords &progressWords, const CheckWords &words,
                   const QLocale &locale = QLocale(), const QString &intoFile = {});
// One line per checksum file beside the join from which nothing could be read; empty when
// there is none.
QString UnreadableChecksumsText(const JoinVerification &verification, const CheckWords &words);
// The box for a digest that did not match: of a part (nothing written) or of the joined file.
QString ChecksumFailureText(const ChecksumFailure &failure, bool part, const CheckWords &words);
// The box for parts a checksum file lists that are not there.
QString MissingPartsText(const QStringList &parts, const QString &checksumFile, const CheckWords &words);
// One line per set of archive volumes, naming its files (a long set by its first and last).
QStringList ArchiveVolumesLines(const QList<ArchiveVolumeSet> &sets, const CheckWords &words);
