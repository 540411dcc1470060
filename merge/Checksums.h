#pragma once
// Checksum files and the digests they are compared with: md5/sha1/sha256/sha512 lists as the
// coreutils write them ("HASH  name", "HASH *name") or in the BSD layout ("SHA256 (name) =
// HASH"), SFV files (name and CRC32), and the split tool's .crc files ("filename=", "size=",
// "crc32=" lines). Hashing goes through OpenSSL and zlib.

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <stop_token>

enum class HashKind : unsigned {
    Crc32 = 1,
    Md5 = 2,
    Sha1 = 4,
    Sha256 = 8,
    Sha512 = 16,
};
Q_DECLARE_FLAGS(HashKinds, HashKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(HashKinds)

inline constexpr std::array<HashKind, 5> AllHashKinds = {HashKind::Crc32, HashKind::Md5, HashKind::Sha1,
                                                         HashKind::Sha256, HashKind::Sha512};

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512".
QString HashName(HashKind kind);
// The bytes of a digest of this kind: 4 for CRC32 up to 64 for SHA-512.
int DigestSize(HashKind kind);

// The digests of one run of bytes; empty for the kinds not computed. CRC32 is its 4 bytes,
// most significant first, as SFV files write it.
struct Digests
{
    std::array<QByteArray, AllHashKinds.size()> values;
    QByteArray of(HashKind kind) const;
    void set(HashKind kind, const QByteArray &digest);
};

// Computes several digests of the same bytes at once.
class Hasher
{
public:
    explicit Hasher(HashKinds kinds = {});
    ~Hasher();
    Hasher(Hasher &&) noexcept;
    Hasher &operator=(Hasher &&) noexcept;

    void add(const char *data, qint64 size);
    // The digests of everything added; the hasher starts again empty.
    Digests finish();

private:
    struct Contexts;
    HashKinds m_kinds;
    std::unique_ptr<Contexts> m_contexts;
};

// One line of a checksum file: what a file named name must hash to. size is -1 when the line
// gives none.
struct ChecksumEntry
{
    QString name;
    HashKind kind = HashKind::Crc32;
    QByteArray digest;
    qint64 size = -1;
};

// What a split writes before the line of the file it split, after the format's comment sign:
// "# whole: HASH  big.iso", "; whole: big.iso CRC". Checkers of the coreutils and of SFV files
// skip it as a comment, so that they pass on the parts alone; here it is read as an entry.
inline constexpr char WholeEntryMark[] = "whole: ";

// Whether a file of this name is read as a checksum file: *.md5, *.sha1, *.sha256, *.sha512,
// *.sfv, *.crc, and MD5SUMS ... SHA512SUMS.
bool IsChecksumFileName(const QString &fileName);

// The entries of a checksum file, its format told by fileName. A byte-order mark at its start
// is skipped. Lines that do not parse, whose hash has the wrong length, that are longer than
// 64 KiB, or whose name has a folder in it, are skipped. Names are kept as the bytes they are
// (platform::DecodePath). Returns what was read so far once stop is requested.
QList<ChecksumEntry> ParseChecksumFile(const QString &fileName, const QByteArray &content,
                                       std::stop_token stop = {});

// What one file must hash to, by one checksum file.
struct ChecksumExpectation
{
    HashKind kind = HashKind::Crc32;
    QByteArray digest;
    qint64 size = -1;
    QString checksumFile; // its path

    bool operator==(const ChecksumExpectation &other) const = default;
};
size_t qHash(const ChecksumExpectation &e, size_t seed = 0);

// What a join is checked against.
struct ChecksumPlan
{
    QList<ChecksumExpectation> whole;                   // the joined file's
    QHash<QString, QList<ChecksumExpectation>> sources; // each source's, by its path
    // The checksum files beside the sources or the destination from which no checksum could
    // be read at all (too large, unreadable, or no line in their format): the user is told.
    QStringList unreadable;
    // Nothing to check (unreadable files aside).
    bool isEmpty() const { return whole.isEmpty() && sources.isEmpty(); }
    HashKinds wholeKinds() const;
    HashKinds sourceKinds(const QString &path) const;
    // The checksum files the expectations come from, each once.
    QStringList checksumFiles() const;
};

// Reads the checksum files in the sources' folders and the destination's. An entry that names
// the destination's file name, or the name a numbered set of sources was split from
// ("big.iso" for big.iso.001, ...), concerns the joined file; an entry beside a source that
// names that source concerns the source. Files over 16 MiB are not read. Time grows with the
// lines read, never with their square. Returns what was found so far once stop is requested,
// checking between lines and between files. The checksum files in given (paths the user named
// among the files to join) are read too, wherever they lie; their entries concern the joined
// file as above and each source of the name they give.
ChecksumPlan FindChecksums(const QStringList &sources, const QString &destination, std::stop_token stop = {},
                           const QStringList &given = {});

// Leaves out of plan.whole each line of the joined file that the sources' own lines make
// needless: the same checksum file gives every source a digest of that kind. The join is the
// sources one after another, so once each matches its line the whole is what the file says it
// is, and the whole's digest, which only one processor can compute, is not needed. A line of
// the whole from another file (say, one its publisher gave) is kept.
void SkipWholeShownByParts(ChecksumPlan &plan, const QStringList &sources);

// A digest or size that did not match.
struct ChecksumFailure
{
    QString file;         // the source, or the joined file
    QString checksumFile; // the checksum file that says otherwise
    QString what;         // "SHA-256", ..., or "size"
    QString expected;     // in lower-case hex, or a byte count
    QString computed;
};

// The first expectation that digests and size do not meet; nothing when all are met.
// Expectations of a kind not in digests count as met.
std::optional<ChecksumFailure> FirstFailure(const QList<ChecksumExpectation> &expectations,
                                            const Digests &digests, qint64 size, const QString &file);

// How a join fared against its checksum files.
struct JoinVerification
{
    QStringList whole;       // the hashes the joined file was found to match: "SHA-256"
    int sources = 0;         // sources that matched theirs
    QStringList sourceKinds; // the hashes they matched
    std::optional<ChecksumFailure> failure;
    bool failedSource = false; // the failure is a source's, not the joined file's
    QStringList unreadable;    // ChecksumPlan::unreadable
};
