#pragma once
// The join of a list of sources into one destination. It knows nothing of windows: a host
// supplies the sources and the destination as they are now, keeps itself alive when the merge
// pumps, and shows progress, errors and questions.

#include "Checksums.h"
#include "FileIO.h"

#include <QString>

#include <chrono>
#include <functional>
#include <stop_token>

// What a host is told about a running join. Sizes are bytes; total is what the sources
// measured before the copy began (a source may grow or shrink meanwhile).
struct MergeProgress
{
    enum class Phase {
        Measuring, // the sources are being measured
        Copying,   // bytes are being joined
        Finishing, // the join is complete and being put in place; Stop no longer applies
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

// The text of an error in words (an empty text reads as English). The path fills in %1 once, so
// that a path holding "%1" or "%2" shows as it is.
QString MergeErrorText(MergeError error, const QString &path, const MergeWords &words);
// The English text of an error, as the program shows it when no language says otherwise.
QString EnglishMergeError(MergeError error, const QString &path);

// What a merge needs from its host. Every call comes from the thread that runs MergeFiles.
class IMergeHost
{
public:
    virtual ~IMergeHost() = default;

    // The sources in join order, read anew whenever the host may have changed them (after a
    // pump): index 0 is the first source. An empty list has no sources.
    virtual int SourceCount() = 0;
    virtual QString Source(int index) = 0;
    // A number that changes whenever the sources change; the merge compares the sources with
    // what it has joined only when this moves.
    virtual quint64 SourcesRevision() = 0;
    // The destination path, empty when none was chosen. Read at the start and at the end.
    virtual QString Destination() = 0;
    // True once the user asked this merge to stop (Stop, Clear, a new merge, closing).
    virtual bool StopRequested() = 0;

    // Lets the host handle its pending events; commands may run inside and change the sources,
    // the destination or the stop request.
    virtual void ProcessMessages() = 0;
    virtual void ShowProgress(const MergeProgress &progress) = 0;
    // A modal error; the merge ends after it.
    virtual void ShowError(MergeError error, const QString &path) = 0;
    // Run when the list is empty or no destination was chosen, after the error.
    virtual void AddSources() = 0;
    virtual void ChooseDestination() = 0;
};

enum class MergeOutcome {
    Written,            // the destination holds the join
    MissingSources,     // the list was empty; AddSources() ran
    MissingDestination, // no destination; ChooseDestination() ran
    OpenFailed,         // a source could not be opened or read
    WriteFailed,        // the destination could not be written
    Stopped,            // stopped, cleared, or the list changed under the part already joined
    Exception,
    // A source, or the join itself when it is not kept, did not match its checksum file;
    // verification.failure names it. The destination is untouched.
    ChecksumMismatch,
};

struct MergeResult
{
    MergeOutcome outcome = MergeOutcome::Exception;
    qint64 bytes = 0;                     // bytes joined
    std::chrono::milliseconds elapsed{0}; // from the first copied byte to the end
    QString destination;                  // the file written, when outcome is Written
    // How the join fared against its checksum files (MergeOptions::checksums). A kept join that
    // does not match is Written with verification.failure set; the host tells the user.
    JoinVerification verification;
    // Written, but the disk reported this error (errno) making the join last: NotDurableText.
    int notDurableError = 0;
};

// What the host says of a join that was put in place while the disk reported an error making
// it last: %1 the destination, %2 the system's text of the error. Translatable.
inline constexpr char NotDurableEnglish[] =
    "%1 was written, but the disk reported an error making it durable: %2.";
QString NotDurableText(const MergeResult &result, const QString &words = QString());

struct MergeOptions
{
    // The longest time the host goes without a pump, whatever the disks do.
    std::chrono::milliseconds pumpInterval{20};
    // Copies up to count bytes between two open files (platform::CopyBytes); tests slow it
    // down. Runs on the merge's worker thread.
    std::function<platform::CopyResult(int in, int out, qint64 count)> copy;
    // What the join is checked against (FindChecksums does it from checksum files); runs on the
    // worker thread once pass 1 has measured the sources. When it finds anything, the bytes are
    // hashed as they are copied: the sources are checked after pass 2, before the destination
    // is touched, and the joined file before it is put in place. Unset: nothing is checked.
    // Stop ends the planning early through stop, and the join with it.
    std::function<ChecksumPlan(const QStringList &sources, const QString &destination, std::stop_token stop)>
        checksums;
    // Whether a join that does not match its own checksum still replaces the destination, for
    // the user to judge, or is thrown away like a failed one.
    bool keepMismatchedJoin = true;
};

// Joins the host's sources into its destination. Pass 1 measures every source; pass 2 copies
// them in list order into a staging file, which replaces the destination only when every
// source has been joined and the list still begins with what was joined. Any failure, a stop
// request, a change of the sources already joined or a source that does not match its checksum
// leaves the destination exactly as it was.
//
// Pumps: after every ninth of the total bytes of a source (never when the total is under 9),
// and besides at least every options.pumpInterval while the disks work, which happens on a
// worker thread. Nothing is held whole in memory.
MergeResult MergeFiles(IMergeHost &host, const MergeOptions &options = {});
