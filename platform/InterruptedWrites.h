#pragma once
// Joins written into an existing file in place, and how an interrupted one is finished.
//
// Such a write cannot be atomic, so it is made recoverable: before the first byte goes into the
// file, the complete join is on the disk under a name of its own (".didezo-XXXXXXXX.join",
// beside the file where its folder may be written, else in the unfinished folder below), and a
// record in the unfinished folder says where it goes. The record and the join go once the file
// holds the join on the disk. After a crash or a power cut the next start finds the record and
// writes the join into the file again; nothing is lost.

#include "UniqueFd.h"

#include <QByteArray>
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

// What a record says: the file (its real path and identity) and the complete join for it.
struct PendingWrite
{
    QByteArray target;
    dev_t targetDevice = 0;
    ino_t targetInode = 0;
    QByteArray join;
    dev_t joinDevice = 0;
    ino_t joinInode = 0;
    qint64 size = 0;
};
QByteArray RecordText(const PendingWrite &write);
// Nothing when text is no complete record.
std::optional<PendingWrite> ParseRecord(const QByteArray &text);

// A record on the disk, locked while its writer works: the next start leaves a locked record to
// the process that holds it.
class WriteRecord
{
public:
    // Writes the record into folder and waits until the disk holds it. False, with errno, and
    // nothing left behind when it cannot.
    bool write(int folder, const PendingWrite &pending);
    // Removes the record: the file holds the join.
    void remove();
    // Gives the record up, still on the disk, for the next start to finish.
    void keep();
    ~WriteRecord() { keep(); }

private:
    UniqueFd m_folder;
    UniqueFd m_file;
    QByteArray m_name;
};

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
        Changed,  // the file was replaced or removed since: nothing written, the join is kept
    };
    Kind kind = Kind::Finished;
    QString target;
    QString join;
    int error = 0;
};

// Finishes every interrupted in-place write of this user that no running process is still
// doing. Drops records whose write never began or had ended. Waits for the disk: call it off
// the GUI thread.
QList<Recovered> RecoverInterruptedWrites();

// The English texts of the report, translatable: %1 the file, %2 the kept join, %3 the reason.
inline constexpr char RecoveryFinishedEnglish[] = "An interrupted join into %1 was finished.";
inline constexpr char RecoveryKeptEnglish[] = "An interrupted join into %1 could not be finished: %3.\n"
                                              "The whole join is kept in %2; the next start tries again.";
inline constexpr char RecoveryChangedEnglish[] =
    "An interrupted join into %1 was not finished: the file was replaced or removed since.\n"
    "The whole join is kept in %2.";

struct RecoveryWords
{
    QString finished = QString::fromUtf8(RecoveryFinishedEnglish);
    QString kept = QString::fromUtf8(RecoveryKeptEnglish);
    QString changed = QString::fromUtf8(RecoveryChangedEnglish);
};

// One line or paragraph per entry, in words (an empty text reads as English).
QStringList RecoveryTexts(const QList<Recovered> &recovered, const RecoveryWords &words = {});

} // namespace platform
