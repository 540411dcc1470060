#pragma once
// Checks files (parts or whole files) against the checksum files beside them, without joining
// them: one verdict per file, and the gaps of their numbered sets. Widget-free; runs on the
// calling thread, which reads with one thread per disk.

#include "CheckTexts.h"
#include "JobProgress.h"
#include "PartSets.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stop_token>

enum class Verdict {
    Ok,         // every checksum that names it matches
    Bad,        // a checksum or size does not match
    NoChecksum, // no checksum file beside it names it
    Missing,    // not there: named but absent, or a member of the set a checksum file lists
    Unreadable, // there, but not a regular file or not readable
};

struct FileCheck
{
    QString file; // as named; for a listed part, its folder as the set's and the listed name
    Verdict verdict = Verdict::NoChecksum;
    // The file the named parts join to: checked from their bytes in order, not found on disk.
    bool joined = false;
    // Ok by the joined file's checksum, which this names: the part has none of its own, and the
    // parts joined match.
    QString viaJoined;
    QStringList matched;  // Ok: what it matched, "SHA-256", "CRC32", "size"
    QString checksumFile; // Ok, Bad: the checksum file that says so; Missing: the one that lists it
    QString what;         // Bad: "SHA-256", ..., or "size"
    QString expected;     // Bad: in lower-case hex, or a byte count
    QString computed;
    int error = 0; // Missing, Unreadable: the system's error number, 0 when it gave none
};

struct VerifyResult
{
    // The files named, in their order (checksum files among them left out: they are read, not
    // checked); then the set's members that a checksum file lists and that are not there; then
    // the joined file, when a checksum file names what the named parts join to.
    QList<FileCheck> files;
    QList<PartSetGap> gaps; // numbered sets among the files named that skip or repeat a number
    bool stopped = false;   // the stop token was set: the verdicts are incomplete
    qint64 bytes = 0;       // bytes read
    std::chrono::milliseconds elapsed{0};

    // Whether everything named was checked and matched, with no gap and nothing missing: the
    // command's exit status 0.
    bool allMatched() const;
};

// Checks files. The checksum files are found as a join finds them (FindChecksums): an entry
// beside a file that names it, and an entry that names the file a numbered set of them was split
// from ("big.iso" for big.iso.001, ...), which is checked against the named parts joined in
// order. Only files with a checksum to meet are read; files on different disks (devices) are
// read at once, one thread per disk, each file from start to end in large reads.
//
// stop is looked at between reads, and while the checks are planned between lines of the
// checksum files and between files; progress is called a few times a second from the calling
// thread, with the file being read (of the first disk still busy).
VerifyResult VerifyFiles(const QStringList &files, std::stop_token stop, const JobProgressFn &progress = {});

// The members of the files' numbered sets that a checksum file in their folders lists and that
// are not there (Verdict::Missing, with the checksum file that lists them), as VerifyFiles
// reports them. Time grows with the names and lines read. What was found so far once stop is
// requested.
QList<FileCheck> ListedButAbsent(const QStringList &files, std::stop_token stop = {});

// The English texts, translatable; each %1, %2, ... is filled in.
inline constexpr char VerifyOkEnglish[] = "%1: OK (%2)";                                // file, what matched
inline constexpr char VerifyOkJoinedEnglish[] = "%1: OK (as part of %2, %3)";           // file, joined, what
inline constexpr char VerifyBadEnglish[] = "%1: BAD, %2 expected %3, computed %4 (%5)"; // + checksum file
inline constexpr char VerifyNoChecksumEnglish[] = "%1: NO CHECKSUM";
inline constexpr char VerifyMissingEnglish[] = "%1: MISSING";
inline constexpr char VerifyMissingListedEnglish[] = "%1: MISSING (listed in %2)";
inline constexpr char VerifyUnreadableEnglish[] = "%1: CANNOT READ";
inline constexpr char VerifyJoinedEnglish[] = "%1 (the parts joined)"; // the joined file's name
inline constexpr char VerifySummaryEnglish[] = "%1 OK, %2 BAD, %3 NO CHECKSUM, %4 MISSING OR UNREADABLE";
inline constexpr char VerifyStoppedEnglish[] = "Stopped: not every file was checked.";

struct VerifyWords
{
    QString ok = QString::fromUtf8(VerifyOkEnglish);
    QString okJoined = QString::fromUtf8(VerifyOkJoinedEnglish);
    QString bad = QString::fromUtf8(VerifyBadEnglish);
    QString noChecksum = QString::fromUtf8(VerifyNoChecksumEnglish);
    QString missing = QString::fromUtf8(VerifyMissingEnglish);
    QString missingListed = QString::fromUtf8(VerifyMissingListedEnglish);
    QString unreadable = QString::fromUtf8(VerifyUnreadableEnglish);
    QString joined = QString::fromUtf8(VerifyJoinedEnglish);
    QString summary = QString::fromUtf8(VerifySummaryEnglish);
    QString stopped = QString::fromUtf8(VerifyStoppedEnglish);
};

// One file's line: "big.iso.002: BAD, SHA-256 expected 1f..., computed 9c... (/data/big.iso.sha256)".
// A system error is added to MISSING and CANNOT READ. Names are escaped as the coreutils'
// checkers print them (a backslash, line feed or carriage return as \\, \n, \r, and the line
// then begins with a backslash), so that no name can make a line of its own.
QString VerifyLine(const FileCheck &check, const VerifyWords &words);
// The checks with the bad ones first (Bad, then Missing and Unreadable, then NoChecksum, then
// Ok), each kind in its order: for a list that leads with what needs attention.
QList<FileCheck> BadFirst(const QList<FileCheck> &files);
// The counts: "4 OK, 1 BAD, 0 NO CHECKSUM, 1 MISSING OR UNREADABLE", or that the check stopped.
QString VerifySummary(const VerifyResult &result, const VerifyWords &words);
// Everything: a line per file (bad ones first when badFirst), the sets' gaps, the summary. With
// maxFiles, the lines after that many files give way to one "…".
QString VerifyReport(const VerifyResult &result, const VerifyWords &words, const CheckWords &checkWords,
                     bool badFirst, qsizetype maxFiles = -1);
