#pragma once
// The join of a list of sources into one destination. It knows nothing of windows or threads:
// MergeFiles runs on the thread that calls it, from start to end, and learns of the world only
// through a host (the sources and the destination as they are now, a stop request, where the
// join goes once it is complete) to which it reports its progress. MergeJob runs it as a job on
// a thread of its own.

#include "Checksums.h"
#include "FileIO.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// What a host is told about a running join. Sizes are bytes; total is what the sources still
// listed measure (a source may grow or shrink while it waits, and the list may change).
struct MergeProgress
{
    enum class Phase {
        Measuring, // the sources are being measured
        Copying,   // bytes are being joined
        Flushing,  // the join is complete and going to the disk; Stop still applies
        Finishing, // the join is being put in place; Stop no longer applies
    };
    Phase phase = Phase::Measuring;
    qint64 done = 0;
    qint64 total = 0;
    std::chrono::milliseconds elapsed{0}; // since the copy began
};

enum class MergeError {
    NoSources,     // the list is empty
    NoDestination, // no destination was chosen
    CannotOpen,    // a source cannot be opened or read; path names it
    CannotWrite,   // the destination cannot be written; path names it
    Exception,     // anything else went wrong, such as memory running out
};

// The English texts of the errors, translatable; %1 is the path.
inline constexpr char NoSourcesEnglish[] = "Please select source-files. Then press 'Browse'";
inline constexpr char NoDestinationEnglish[] = "Please select a destination-file. Then press 'Merge'";
inline constexpr char CannotOpenEnglish[] = "Cannot open file: %1.";
inline constexpr char CannotWriteEnglish[] = "Cannot write file: %1.";
inline constexpr char ExceptionEnglish[] = "EXCEPTION: Cannot handle files.";

// How the errors read in the language in force; the defaults are the English texts.
struct MergeWords
{
    QString noSources = QString::fromUtf8(NoSourcesEnglish);
    QString noDestination = QString::fromUtf8(NoDestinationEnglish);
    QString cannotOpen = QString::fromUtf8(CannotOpenEnglish);
    QString cannotWrite = QString::fromUtf8(CannotWriteEnglish);
    QString exception = QString::fromUtf8(ExceptionEnglish);
};

// Why a file could not be read or written, as far as the system tells: the second line of an
// error's message.
struct FailureReason
{
    int error = 0;            // an errno, or platform::NotARegularFile; 0 when nothing more is known
    qint64 needed = -1;       // a disk too full: the bytes the join needs there, when known,
    qint64 free = -1;         // and the bytes free there
    bool destination = false; // the file is the destination (a missing name is its folder's)
};

// The English texts of the reasons, translatable; %1 is the bytes needed, %2 those free.
inline constexpr char NoSpaceEnglish[] = "There is not enough space on the disk: %1 needed, %2 free.";
inline constexpr char DiskFullEnglish[] = "There is not enough space on the disk.";
inline constexpr char NoFolderEnglish[] = "The folder does not exist.";
inline constexpr char NoFileEnglish[] = "The file does not exist.";
inline constexpr char NoPermissionEnglish[] = "Permission denied.";
inline constexpr char NotAFileEnglish[] = "It is not a regular file.";
inline constexpr char TooLargeEnglish[] =
    "The file is larger than the file system or the file size limit allows.";

struct ReasonWords
{
    QString noSpace = QString::fromUtf8(NoSpaceEnglish);
    QString diskFull = QString::fromUtf8(DiskFullEnglish);
    QString noFolder = QString::fromUtf8(NoFolderEnglish);
    QString noFile = QString::fromUtf8(NoFileEnglish);
    QString noPermission = QString::fromUtf8(NoPermissionEnglish);
    QString notAFile = QString::fromUtf8(NotAFileEnglish);
    QString tooLarge = QString::fromUtf8(TooLargeEnglish);
};

// The reason in the user's words, sizes in readable units; the system's own message for what
// has no words of its own; empty when nothing is known.
QString ReasonText(const FailureReason &reason, const ReasonWords &words = {});

// The text of an error in words (an empty text reads as English). The path fills in %1 once, so
// that a path holding "%1" or "%2" shows as it is.
QString MergeErrorText(MergeError error, const QString &path, const MergeWords &words);
// The English text of an error, as the program shows it when no language says otherwise.
QString EnglishMergeError(MergeError error, const QString &path);

// The sources in join order, and a number that changes with every edit of them.
struct SourceList
{
    QStringList paths;
    quint64 revision = 0;
};

// What a join needs from its owner, in the join's own terms. Every call comes from the thread
// that runs MergeFiles; the host answers with the state of the moment, which its owner may
// change from another thread at any time.
class IMergeHost
{
public:
    virtual ~IMergeHost() = default;

    // The sources as they are now. Asked again whenever SourcesRevision() moves.
    virtual SourceList Sources() = 0;
    // Just the number, cheap enough to ask between any two pieces of the copy.
    virtual quint64 SourcesRevision() = 0;
    // The destination as chosen now, empty when none was chosen.
    virtual QString Destination() = 0;
    // Requested when the join is to end early (Stop, Clear, a newer join, closing).
    virtual std::stop_token StopToken() = 0;
    // The join is complete and on the disk. Returns where it now goes, which stays fixed from
    // here on, or nothing when a stop was requested first; once a destination is returned, a
    // stop request no longer applies.
    virtual std::optional<QString> BeginPutInPlace() = 0;
    // How far the join is; called often, at least after every piece of the copy.
    virtual void Progress(const MergeProgress &progress) = 0;
};

enum class MergeOutcome {
    Written,            // the destination holds the join
    MissingSources,     // the list was empty
    MissingDestination, // no destination was chosen
    OpenFailed,         // a source could not be opened or read
    WriteFailed,        // the destination could not be written
    Stopped,            // stopped, or the list changed under the part already joined
    Exception,
    // A part that a checksum file lists as a member of the set being joined is not there:
    // missingParts names it. The join could not be whole, so nothing is written.
    MissingParts,
    // A source, or the join itself when it is not kept, did not match its checksum file;
    // verification.failure names it. The destination is untouched.
    ChecksumMismatch,
};

// A source as the join opened it, and whether the join took all of it: as many bytes as it held
// when opened, to its end.
struct JoinedSource
{
    QString path;
    platform::FileStamp stamp; // as it was when opened
    bool whole = false;
};

struct MergeResult
{
    MergeOutcome outcome = MergeOutcome::Exception;
    // What went wrong, for OpenFailed, WriteFailed and Exception, and the file it concerns.
    MergeError error = MergeError::Exception;
    QString errorPath;
    FailureReason reason;                 // why, as far as it is known
    QString exceptionText;                // Exception: what the exception said, when it said anything
    qint64 bytes = 0;                     // bytes joined
    qint64 shared = 0;                    // of them, bytes that share the sources' blocks
    qint64 total = 0;                     // bytes the list measured when the join ended
    std::chrono::milliseconds elapsed{0}; // from the first copied byte to the end
    QString destination;                  // the file written, when outcome is Written
    // How the join fared against its checksum files (MergeOptions::checksums). A kept join that
    // does not match is Written with verification.failure set; the owner tells the user.
    JoinVerification verification;
    // Set by MergeJob: a newer join was asked for and runs after this one.
    bool superseded = false;
    // Written, but the disk reported this error (errno) making the join last: NotDurableText.
    int notDurableError = 0;
    // WriteFailed while the join was written into the destination in place: the file is neither
    // old nor new, the whole join is kept, and the next start finishes it (WrittenInPartText).
    bool writtenInPart = false;
    // MissingParts: the parts missing, and the checksum file that lists the first of them.
    QStringList missingParts;
    QString missingListedIn;
    // The sources opened, in join order (a source listed twice comes twice).
    QList<JoinedSource> joinedSources;
    // The checksum files the join was checked against, each once.
    QStringList checksumFiles;
};

// What the host says of a join that was put in place while the disk reported an error making
// it last: %1 the destination, %2 the system's text of the error. Translatable.
inline constexpr char NotDurableEnglish[] =
    "%1 was written, but the disk reported an error making it durable: %2.";
QString NotDurableText(const MergeResult &result, const QString &words = QString());

// What the host says of a join whose write into the destination in place failed midway: %1 the
// destination, %2 why (ReasonText, or the system's text). Translatable.
inline constexpr char WrittenInPartEnglish[] =
    "%1 was written only in part: %2\nThe whole join is kept, and the next start of Didezo finishes "
    "writing it.";
QString WrittenInPartText(const MergeResult &result, const QString &reason, const QString &words = QString());

struct MergeOptions
{
    // Copies up to count bytes from offset from of one open file to offset to of another
    // (platform::CopyRange), fewer once the source has ended; tests copy less at a time, or hold
    // it. Runs on the join's thread.
    std::function<platform::CopyResult(int in, qint64 from, int out, qint64 to, qint64 count)> copy;
    // Shares count bytes' blocks in the same way, all or nothing (platform::CloneRange); asked
    // only where the kernel can share them and the output's end is a whole number of blocks.
    std::function<bool(int in, qint64 from, int out, qint64 to, qint64 count)> clone;
    // What the join is checked against (FindChecksums does it from checksum files); runs once
    // the sources are measured, and returns early when stop is requested. When it finds
    // anything, the bytes are hashed as they are copied: the sources are checked after the
    // copy, before the destination is touched, and the joined file before it is put in place.
    // Unset: nothing is checked.
    std::function<ChecksumPlan(const QStringList &sources, const QString &destination, std::stop_token stop)>
        checksums;
    // Whether a join that does not match its own checksum still replaces the destination, for
    // the user to judge, or is thrown away like a failed one.
    bool keepMismatchedJoin = true;
    // Whether the join may only make a new file: a destination that is there already, whatever
    // it is (a link too), fails with EEXIST before anything is copied, and one that appears
    // meanwhile is never replaced.
    bool newDestinationOnly = false;
    // Run on the join's thread first of all, and once it is being put in place (tests take on
    // another user's rights there, or hold the join).
    std::function<void()> started;
    std::function<void()> puttingInPlace;
    // Run on the join's thread once the copy is complete and flushed, before it is put in place:
    // a stop requested up to here still leaves the destination as it was.
    std::function<void()> flushed;
};

// The checksum search of the program: FindChecksums, for MergeOptions::checksums.
ChecksumPlan FindChecksumsFor(const QStringList &sources, const QString &destination, std::stop_token stop);

// Joins the host's sources into its destination, on the calling thread. Pass 1 measures every
// source; pass 2 copies them in list order into a staging file, which replaces the destination
// only when every source has been joined and the list still begins with what was joined. Any
// failure, a stop request, a change of the sources already joined or a source that does not
// match its checksum leaves the destination exactly as it was. Nothing is held whole in memory.
// Where the staging file's file system shares blocks, a source on it that lands at a whole
// number of blocks shares its blocks instead of being copied, and takes no space.
MergeResult MergeFiles(IMergeHost &host, const MergeOptions &options = {});
