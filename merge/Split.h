#pragma once
// Splits one file into numbered parts of one size, PREFIX.001, PREFIX.002, ... (PREFIX.1000 and
// on past 999; or named PREFIX.part1, ... or PREFIX.aa, ..., see SplitSuffix), and writes a checksum file
// beside them that names every part, and the whole file on a line that checkers of the parts take for a
// comment (WholeEntryMark). Each part is written as a join's destination is: staged, and put in place only
// when it is complete, so an existing part is never half-replaced. Widget-free; runs on the calling thread.

#include "Checksums.h"
#include "JobProgress.h"
#include "PartSets.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// A part size as the command line gives it: plain bytes ("1000000"); K, M, G, T, P, E as powers
// of 1024, also written KiB, MiB, ... ("100M", "4G", "650MiB"); KB, MB, GB, ... as powers of 1000
// ("700MB"). Letters in either case. Nothing for 0, a sign, a fraction, spaces, anything else,
// or a size beyond 64 bits.
std::optional<qint64> ParsePartSize(QStringView text);

// The part size that splits size bytes into count parts: the same size for each but the last,
// which is smaller. Parts start on block boundaries (so that a join of them can share the file
// system's blocks) wherever that still gives count parts; otherwise the size is the least that
// does. Nothing when count is below 1 or above size (an empty part would be no part of it), or
// when no one size gives count parts (5 bytes in 4 parts).
std::optional<qint64> PartSizeForCount(qint64 size, qint64 count, qint64 block = 4096);

// Part number (from 1) of prefix: "big.iso.001", ..., "big.iso.999", "big.iso.1000".
QString SplitPartPath(const QString &prefix, qint64 number);

// How the parts are named; each is a numbered set that the join's part-set detection reads back.
enum class SplitSuffix {
    Numbered,   // PREFIX.001, PREFIX.002, ..., PREFIX.1000
    PartNumber, // PREFIX.part1, ...; padded to the digits of the count: PREFIX.part01 ... .part12
    Letters,    // STEM + aa, ab, ..., yz, zaaa, ... as the split tool widens them; STEM is the
                // prefix as given, else the file's name (in folder) and a dot (big.iso.aa)
};

// "001", "part", "xaa" as the command line names them; nothing for anything else.
std::optional<SplitSuffix> ParseSplitSuffix(QStringView name);

// The names of the parts of one split: the stem they share, the suffix and (for the padding of
// PartNumber) how many parts the split makes.
class SplitNaming
{
public:
    // count 0: not known before (standard input); PartNumber then pads nothing, and no name is
    // the split's own part.
    SplitNaming(SplitSuffix suffix, const QString &stem, qint64 count);

    // Part number (from 1), with the stem's folder.
    QString Path(qint64 number) const;
    // The number of a file name (without folder) that a split of this stem and suffix gives a
    // part, whatever its count: "big.iso.part07" is 7 also for a set of 3. Nothing for others.
    std::optional<qint64> NumberOf(QStringView fileName) const;
    // Whether fileName is this split's own part number n (1 <= n <= count, its very name).
    bool IsOwnPart(QStringView fileName, qint64 number) const;
    // The folder of the parts, with its separator; empty for the current folder.
    QString Folder() const { return m_folder; }

private:
    SplitSuffix m_suffix;
    qint64 m_count;
    QString m_folder;
    PartName m_set; // the stem without its folder, as the part sets read it
};

enum class SplitChecksum { None, Sha256, Md5, Sfv };

// "sha256", "md5", "sfv", "none" as the command line names them; nothing for anything else.
std::optional<SplitChecksum> ParseSplitChecksum(QStringView name);
// Where the checksum file of prefix goes: "big.iso.sha256", ".md5", ".sfv"; empty for None.
QString SplitChecksumPath(const QString &prefix, SplitChecksum format);

struct SplitJob
{
    QString file;         // what is split
    qint64 partSize = 0;  // bytes per part, the last part the rest; above 0 unless partCount is
    qint64 partCount = 0; // instead of partSize: this many parts (PartSizeForCount), not for input
    QString prefix{};     // the parts' names before ".001"; empty: file
    SplitChecksum checksum = SplitChecksum::Sha256;
    SplitSuffix suffix = SplitSuffix::Numbered;
    // Where the parts go, named after the file, when no prefix is given; empty: beside the file.
    QString folder{};
    // Read standard input to its end instead of file (prefix is then needed); its size is
    // unknown, so the parts are counted as they come.
    bool standardInput = false;
    // Asked when standard input ends: whether a signal that stops the split came (Ctrl+C ends
    // the program writing it too, which ends the input). The input is then not complete, and
    // the split stops instead of writing the checksum file.
    std::function<bool()> stoppedBySignal{};
    // Remove the parts of an earlier split beyond the new set, and its checksum files of the
    // other kinds, instead of refusing.
    bool force = false;

    // What the checksum file and the whole's entry in it are named after.
    QString partPrefix() const;
    // The names of a split of count parts.
    SplitNaming naming(qint64 count) const;
};

enum class SplitOutcome {
    Written,     // every part and the checksum file are in place
    OpenFailed,  // the file could not be opened or read; errorPath names it
    WriteFailed, // a part or the checksum file could not be written; errorPath names it
    Stopped,     // the stop token was set
    // Files of an earlier split of the same name would outlive this one and no longer fit it
    // (staleFiles); nothing was written. SplitJob::force removes them.
    StaleFiles,
    // No one part size gives the file SplitJob::partCount parts (5 bytes in 4); errorPath names
    // the file, fileSize its size, partCount the count asked for. Nothing was written.
    CountImpossible,
};

struct SplitResult
{
    SplitOutcome outcome = SplitOutcome::WriteFailed;
    QStringList parts;     // the parts complete and in place, in order
    qint64 partCount = 0;  // the parts the whole split makes
    qint64 bytes = 0;      // bytes in the complete parts
    QString checksumFile;  // written; empty when none was asked for or it was not reached
    qint64 fileSize = -1;  // the file's size as opened; -1 for standard input or a file not opened
    QString errorPath;     // for OpenFailed and WriteFailed
    int error = 0;         // the system's error number, 0 when it gave none
    bool sameFile = false; // WriteFailed because errorPath is the file being split
    // Written, but the disk reported this error (errno) making this part or checksum file (the
    // first such) last.
    QString notDurablePath;
    int notDurableError = 0;
    // StaleFiles: what is in the way; after a forced split, what was removed.
    QStringList staleFiles;
    std::chrono::milliseconds elapsed{0};
};

// Splits job.file as it is when opened. An empty file gives one empty part, so that its set
// joins back to it. Parts are copied with platform::CopyRange (within one file system that
// clones, parts of whole blocks share the file's blocks), handed to the disk as they are
// written, and each is flushed before it takes its name. The checksum file (when asked for) is
// written last, from digests of the parts read back as written, in the coreutils layout for
// SHA-256 and MD5 (so "sha256sum -c" reads it) and as name and CRC32 lines for SFV.
//
// stop is looked at between pieces of 8 MiB; progress is called after each piece, from the
// calling thread. A failure or a stop removes the part being written; the parts complete stay
// and are listed in the result, and no checksum file is written. When the parts go to another
// file system than the file's, a disk without room for them all is reported before anything is
// written (on the same file system a clone may take no room, so nothing is judged before).
//
// Parts of the same name beyond the new set, and checksum files of the same prefix of another
// kind, are refused before anything is written (of standard input, whose set is not known
// before, every part of the name is); with force they are removed once the new parts are in
// place.
SplitResult SplitFile(const SplitJob &job, std::stop_token stop, const JobProgressFn &progress = {});

// The English texts, translatable; each %1, %2, ... is filled in.
inline constexpr char SplitDoneEnglish[] = "Split %1 into %2 parts in %3"; // bytes, count, duration
inline constexpr char SplitChecksumsEnglish[] = "checksums in %1";         // the checksum file
inline constexpr char SplitCannotOpenEnglish[] = "Cannot open file: %1.";
inline constexpr char SplitCannotWriteEnglish[] = "Cannot write file: %1.";
inline constexpr char SplitSameFileEnglish[] = "Cannot write file: %1 is the file being split.";
inline constexpr char SplitStoppedEnglish[] = "Stopped.";
// the part or checksum file, the system's text of the error
inline constexpr char SplitNotDurableEnglish[] =
    "%1 was written, but the disk reported an error making it durable: %2.";
inline constexpr char SplitStaleEnglish[] =
    "Files of an earlier split of this name would be left that do not belong to the new parts: %1.";
inline constexpr char SplitNothingWrittenEnglish[] = "No part was written.";
// the file, its size in bytes, the count of parts asked for
inline constexpr char SplitCountImpossibleEnglish[] =
    "%1 holds %2 bytes: it cannot be split into %3 parts of one size.";
// parts complete, parts in all, the first and the last part complete
inline constexpr char SplitIncompleteEnglish[] =
    "Only %1 of %2 parts are complete (%3 to %4); the part being written was removed and no checksum "
    "file was written.";

struct SplitWords
{
    QString done = QString::fromUtf8(SplitDoneEnglish);
    QString checksums = QString::fromUtf8(SplitChecksumsEnglish);
    QString cannotOpen = QString::fromUtf8(SplitCannotOpenEnglish);
    QString cannotWrite = QString::fromUtf8(SplitCannotWriteEnglish);
    QString sameFile = QString::fromUtf8(SplitSameFileEnglish);
    QString stopped = QString::fromUtf8(SplitStoppedEnglish);
    QString notDurable = QString::fromUtf8(SplitNotDurableEnglish);
    QString stale = QString::fromUtf8(SplitStaleEnglish); // the files
    QString nothingWritten = QString::fromUtf8(SplitNothingWrittenEnglish);
    QString incomplete = QString::fromUtf8(SplitIncompleteEnglish);
    QString countImpossible = QString::fromUtf8(SplitCountImpossibleEnglish);
};

// What a split did: "Split 1.0 GiB into 11 parts in 12 s · checksums in big.iso.sha256", or
// what went wrong (with the system's reason) and which parts are complete.
QString SplitResultText(const SplitResult &result, const SplitWords &words,
                        const QLocale &locale = QLocale());
// The part or checksum file written while the disk reported an error making it last:
// "big.iso.003 was written, but the disk reported an error making it durable: ..."; empty
// when there is none.
QString SplitNotDurableText(const SplitResult &result, const SplitWords &words);
