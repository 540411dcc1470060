#pragma once
// Joins written into an existing file in place, and how an interrupted one is finished.
//
// Such a write cannot be atomic, so it is made recoverable: before the first byte goes into the
// file, the complete join is on the disk under a name of its own (".didezo-XXXXXXXX.join",
// beside the file where its folder may be written, else in the unfinished folder below), and a
// record in the unfinished folder says where it goes. The record and the join go once the file
// holds the join on the disk. After a crash or a power cut the next start finds the record and
// writes the join into the file again; nothing is lost.

#include "FileIdentity.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace platform {

// Eight random letters and digits, for the names of staged joins and records.
QByteArray RandomId();
// ".didezo-" + id: a file being joined. ".didezo-" + id + ".join": a join kept for a write in
// place until the file holds it.
QByteArray StagingName(const QByteArray &id);
QByteArray KeptJoinName(const QByteArray &id);
// Whether name is a StagingName (never a KeptJoinName).
bool IsStagingName(const QByteArray &name);

// The unfinished folder: "Corvane/Didezo/Unfinished" under the user's data folder
// (~/.local/share). Opened walking each name (OpenOwnFolder), so a link nobody trusted planted
// on the way is refused; created, private, when create is set.
QString UnfinishedFolder();
UniqueFd OpenUnfinishedFolder(bool create);

// What a record says: the file (its real path and identity, and how it began before the write)
// and the complete join for it. A record carries the id of its name ("<id>.record"), which is
// also the kept join's (KeptJoinName(id)), so that each finds the other.
struct PendingWrite
{
    QByteArray target;
    FileIdentity targetId;
    // The file as it was before the write: its size and, for each of its blocks of HashedBlockSize
    // bytes (the last one shorter), the first 8 bytes of its SHA-256, one after the other.
    // Kept beside the record (BlocksName), since a large file has many. Without them (the file
    // could not be read), its identity and size are all that tells it.
    qint64 oldSize = 0;
    QByteArray oldBlocks;
    bool oldReadable = true;
    QByteArray join;
    FileIdentity joinId;
    qint64 size = 0;
    // A record of the first version, which knew only device and inode numbers: never enough to
    // prove a file is still the one it names.
    bool legacy = false;
};
inline constexpr qint64 HashedBlockSize = 4096;
inline constexpr int BlockHashSize = 8;
// The name of the block hashes of the record of id: id + ".blocks".
QByteArray BlocksName(const QByteArray &id);

// Describes the write of the join (open, complete, named joinPath) into target (open for
// writing, named targetPath): reads the whole target as it is now, for its block hashes.
// False when the identity of either cannot be told.
bool DescribeWrite(int target, const QByteArray &targetPath, int join, const QByteArray &joinPath,
                   PendingWrite &into);
QByteArray RecordText(const PendingWrite &write);
// Nothing when text is no complete record.
std::optional<PendingWrite> ParseRecord(const QByteArray &text);

// A record on the disk, locked while its writer works: the next start leaves a locked record to
// the process that holds it.
class WriteRecord
{
public:
    // Writes the record under a new id into folder and waits until the disk holds it. False,
    // with errno, and nothing left behind when it cannot.
    bool write(int folder, const PendingWrite &pending);
    // The id of the record written.
    const QByteArray &id() const { return m_id; }
    // Removes the record, and makes that last: the file holds the join and the join is gone.
    void remove();
    // Gives the record up, still on the disk, for the next start to finish.
    void keep();
    ~WriteRecord() { keep(); }

private:
    UniqueFd m_folder;
    UniqueFd m_file;
    QByteArray m_name;
    QByteArray m_id;
};

// Marks a kept join as this program's, made in folder, where the file system takes extended
// attributes: a join whose record is gone is removed only with this mark, and only from the
// folder it was made in (never one the user moved away to keep).
void MarkKeptJoin(int join, const QByteArray &id, int folder);
// Removes kept joins of this user that no record (in the unfinished folder) names any more and no
// writer holds; each was this program's (name and mark). Their writes had ended. The unfinished
// folder is found once, when the first kept join's name needs it.
class OrphanedJoins
{
public:
    // Removes name from folder when it is such a join; anything else stays.
    void RemoveIfOrphaned(int folder, const QByteArray &name);

private:
    std::optional<UniqueFd> m_records;
};
// Removes the orphaned kept joins in folder.
void RemoveOrphanedJoins(int folder);

// How writing a join into a file in place went.
struct InPlaceWrite
{
    enum class Outcome {
        Done,        // the file holds the join, on the disk
        WriteFailed, // the file was written only in part (error)
        FlushFailed, // the file holds the join, but the disk reported an error (error) taking it
    };
    Outcome outcome = Outcome::Done;
    int error = 0;
};
// Writes the size bytes of staged into target from its start and cuts target there, with the
// terminating signals held off; clears set-user-ID, set-group-ID and file capabilities, as any
// write does for anyone but root.
InPlaceWrite WriteStagedInto(int staged, int target, qint64 size);

// What the next start did with an interrupted write.
struct Recovered
{
    enum class Kind {
        Finished, // the file holds the join now
        Kept,     // the file could not be written now (error); the record stays for next time
        // The file is no longer the one the join was for, or no longer holds what the interrupted
        // write left (changed on purpose, replaced, removed, reached only through someone
        // else's link): nothing written, the join kept. Said once.
        Changed,
        // The file holds exactly what it held before the join: the write never reached it, or
        // the user put the old content back. Left so; the join kept. Said once.
        Untouched,
        // The file's disk is not there (unmounted, or another file system in its place): the
        // record stays, and the next start tries again.
        Away,
    };
    Kind kind = Kind::Finished;
    QString target;
    QString join;
    int error = 0;
};

// Finishes every interrupted in-place write of this user that no running process is still
// doing, where it can prove that the file is the one written and holds what the write left:
// never anything else. Drops records whose write never began or had ended; removes orphaned
// kept joins of this program in the unfinished folder. Waits for the disk (and for any writer
// of a file it finishes): call it off the GUI thread.
QList<Recovered> RecoverInterruptedWrites();

// The English texts of the report, translatable: %1 the file, %2 the kept join, %3 the reason.
inline constexpr char RecoveryFinishedEnglish[] = "An interrupted join into %1 was finished.";
inline constexpr char RecoveryKeptEnglish[] = "An interrupted join into %1 could not be finished: %3.\n"
                                              "The whole join is kept in %2; the next start tries again.";
inline constexpr char RecoveryChangedEnglish[] =
    "An interrupted join into %1 was not finished: the file was changed, replaced or removed since.\n"
    "The whole join is kept in %2.";
inline constexpr char RecoveryUntouchedEnglish[] =
    "An interrupted join into %1 was not finished: the file holds what it held before the join.\n"
    "The whole join is kept in %2.";
inline constexpr char RecoveryAwayEnglish[] =
    "An interrupted join into %1 waits for its disk, which is not there now.\n"
    "The whole join is kept in %2; the next start tries again.";

struct RecoveryWords
{
    QString finished = QString::fromUtf8(RecoveryFinishedEnglish);
    QString kept = QString::fromUtf8(RecoveryKeptEnglish);
    QString changed = QString::fromUtf8(RecoveryChangedEnglish);
    QString away = QString::fromUtf8(RecoveryAwayEnglish);
    QString untouched = QString::fromUtf8(RecoveryUntouchedEnglish);
};

// One line or paragraph per entry, in words (an empty text reads as English).
QStringList RecoveryTexts(const QList<Recovered> &recovered, const RecoveryWords &words = {});

} // namespace platform
