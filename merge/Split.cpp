#include "Split.h"

#include "FileIO.h"
#include "Merge.h"
#include "NativePath.h"
#include "OutputFile.h"
#include "Paths.h"
#include "ProgressText.h"
#include "SegmentHasher.h"
#include "UniqueFd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Bytes per copy call: a stop request is noticed between two of them. A whole number of any
// file system's blocks, so that a part of whole blocks is cloned piece by piece.
constexpr qint64 kPiece = qint64(8) << 20;
// The hashing, reading the parts back, may fall this far behind the copy before the copy waits
// for it (so that what it reads is still in the page cache).
constexpr qint64 kHashLag = qint64(64) << 20;

HashKind hashKindOf(SplitChecksum format)
{
    switch (format) {
    case SplitChecksum::Md5:
        return HashKind::Md5;
    case SplitChecksum::Sfv:
        return HashKind::Crc32;
    case SplitChecksum::Sha256:
    case SplitChecksum::None:
        break;
    }
    return HashKind::Sha256;
}

// Puts complete parts in place on a thread of its own, in their order, so that the flush of one
// part to the disk runs while the next is copied. One part at a time waits for it.
class Committer
{
public:
    Committer() : m_thread([this] { loop(); }) {}
    ~Committer()
    {
        finish();
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Committer(const Committer &) = delete;
    Committer &operator=(const Committer &) = delete;

    // Hands a complete part over; waits while the one before is still being put in place. A part
    // handed over after a failure is dropped, and its staged bytes with it.
    void add(std::unique_ptr<platform::OutputFile> output, const QString &path, qint64 size)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return !m_pending; });
        if (m_failed)
            return;
        m_pending = Pending{std::move(output), path, size};
        m_wake.notify_all();
    }
    // Whether a part could not be put in place; no part after it is.
    bool failed()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }
    // Waits until every part handed over is in place, or has failed.
    void finish()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return !m_pending; });
    }

    // Read after finish(): the parts in place, in order, and their bytes; the part that failed.
    QStringList parts;
    qint64 bytes = 0;
    QString failedPath;
    int error = 0;
    // The first part put in place while the disk reported an error making it last.
    QString notDurablePath;
    int notDurableError = 0;

private:
    struct Pending
    {
        std::unique_ptr<platform::OutputFile> output;
        QString path;
        qint64 size = 0;
    };

    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || m_pending; });
            if (!m_pending)
                return;
            // m_pending stays set while the part is put in place, so add() waits and nothing
            // else touches it.
            Pending &part = *m_pending;
            lock.unlock();
            const platform::CommitResult commit = part.output->commit();
            lock.lock();
            if (commit.placed()) {
                parts << part.path;
                bytes += part.size;
                if (commit.status == platform::CommitResult::Status::NotDurable && notDurablePath.isEmpty()) {
                    notDurablePath = part.path;
                    notDurableError = commit.error;
                }
            } else {
                m_failed = true;
                failedPath = part.path;
                error = commit.error;
            }
            m_pending.reset();
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Pending> m_pending;
    bool m_failed = false;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the members above exist
};

// One line of a checksum file. The coreutils mark a name holding a backslash or a line break
// with a backslash before the line and escape those characters. The whole file's line is a
// comment to the checkers of the parts, which would fail on a file that is not there yet.
QByteArray checksumLine(SplitChecksum format, const QByteArray &digest, const QString &name,
                        bool whole = false)
{
    QByteArray raw = platform::EncodePath(name);
    const QByteArray mark =
        whole ? QByteArray(format == SplitChecksum::Sfv ? "; " : "# ") + WholeEntryMark : QByteArray();
    if (format == SplitChecksum::Sfv)
        return mark + raw + ' ' + digest.toHex().toUpper() + '\n';
    const bool escape = raw.contains('\\') || raw.contains('\n') || raw.contains('\r');
    if (escape)
        raw.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
    return mark + (escape ? QByteArray("\\") : QByteArray()) + digest.toHex() + "  " + raw + '\n';
}

class SplitRun
{
public:
    SplitRun(const SplitJob &job, std::stop_token stop, const JobProgressFn &progress)
        : m_job(job), m_prefix(job.partPrefix()), m_naming(job.naming(0)), m_stop(std::move(stop)),
          m_progress(progress), m_partSize(job.partSize)
    {
    }
    SplitResult run();

private:
    bool prepare();
    QString outputThatIs(const struct stat &source) const;
    QStringList staleFiles() const;
    bool removeStaleFiles();
    bool removeEarlierChecksums();
    bool writePart(qint64 index);
    bool writeStream();
    bool fillBuffer();
    bool copyPart(platform::OutputFile &output, qint64 start, qint64 size, const QString &path);
    bool writeChecksums();
    bool fail(SplitOutcome outcome, const QString &path, int error);
    void report(const QString &file);

    const SplitJob &m_job;
    const QString m_prefix;
    SplitNaming m_naming; // once the count is known, that of the count
    const std::stop_token m_stop;
    const JobProgressFn &m_progress;
    qint64 m_partSize; // the job's, or what its count of parts makes of the file's size
    const Clock::time_point m_start = Clock::now();
    platform::SourceFile m_source;
    qint64 m_size = 0;
    qint64 m_done = 0; // bytes copied, the part being written included
    // Reads each part back just behind the copy, from the page cache, and hashes it on its own
    // and as part of the whole file: the digests are of the very bytes written, whatever
    // happened to the file meanwhile. Set when a checksum file is wanted.
    std::unique_ptr<SegmentHasher> m_hasher;
    platform::Writeback m_writeback;
    // Standard input: read ahead into m_buffer, m_buffered bytes of which from m_offset are
    // not yet in a part.
    std::vector<char> m_buffer;
    qint64 m_offset = 0;
    qint64 m_buffered = 0;
    bool m_ended = false;
    SplitResult m_result;
    Committer m_committer;
};

SplitResult SplitRun::run()
{
    if (prepare()) {
        if (m_job.checksum != SplitChecksum::None)
            m_hasher = std::make_unique<SegmentHasher>(hashKindOf(m_job.checksum));
        // A checksum file of an earlier split of this name no longer tells the truth once the
        // first new part is in place: it goes first, so that a split cut short leaves none.
        bool ok = removeEarlierChecksums();
        if (ok && m_job.standardInput)
            ok = writeStream();
        for (qint64 index = 0; !m_job.standardInput && ok && index < m_result.partCount; ++index)
            ok = writePart(index);
        m_committer.finish();
        m_result.parts = m_committer.parts;
        m_result.bytes = m_committer.bytes;
        m_result.notDurablePath = m_committer.notDurablePath;
        m_result.notDurableError = m_committer.notDurableError;
        // A part that could not be put in place comes before whatever stopped the copy.
        if (!m_committer.failedPath.isEmpty())
            ok = fail(SplitOutcome::WriteFailed, m_committer.failedPath, m_committer.error);
        if (ok && removeStaleFiles() && writeChecksums())
            m_result.outcome = SplitOutcome::Written;
    }
    m_result.elapsed = duration_cast<milliseconds>(Clock::now() - m_start);
    return m_result;
}

bool SplitRun::removeEarlierChecksums()
{
    if (m_job.checksum == SplitChecksum::None)
        return true;
    const QString path = SplitChecksumPath(m_prefix, m_job.checksum);
    const QByteArray native = platform::EncodePath(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT || fail(SplitOutcome::WriteFailed, path, errno);
    if (!S_ISREG(st.st_mode))
        return true; // not ours to remove; writing the new one says what is wrong with it
    if (::unlink(native.constData()) != 0)
        return fail(SplitOutcome::WriteFailed, path, errno);
    const auto [folder, name] = platform::SplitPath(native);
    // The removal reaches the disk before any part does: after a crash an earlier checksum
    // file beside the new parts would call them bad.
    const platform::UniqueFd dir =
        platform::OpenAt(AT_FDCWD, folder.isEmpty() ? QByteArray(".") : folder, O_RDONLY | O_DIRECTORY);
    if (!dir || !platform::SyncFolder(dir.get()))
        return fail(SplitOutcome::WriteFailed, path, errno);
    return true;
}

bool SplitRun::fail(SplitOutcome outcome, const QString &path, int error)
{
    m_result.outcome = outcome;
    m_result.errorPath = path;
    m_result.error = error;
    return false;
}

void SplitRun::report(const QString &file)
{
    if (m_progress)
        m_progress(JobProgress{m_done, m_job.standardInput ? -1 : m_size, file,
                               duration_cast<milliseconds>(Clock::now() - m_start)});
}

// Opens the file and makes sure that the parts can take it: no part or checksum file is the
// file itself, and another file system has room for them.
bool SplitRun::prepare()
{
    if ((m_partSize <= 0 && (m_job.partCount <= 0 || m_job.standardInput)) || m_prefix.isEmpty())
        return fail(SplitOutcome::WriteFailed, m_naming.Path(1), EINVAL);
    struct stat source, folder;
    if (m_job.standardInput) {
        if (::fstat(STDIN_FILENO, &source) != 0)
            return fail(SplitOutcome::OpenFailed, m_job.file, errno);
        m_buffer.resize(size_t(kPiece));
    } else {
        if (!m_source.open(m_job.file))
            return fail(SplitOutcome::OpenFailed, m_job.file, m_source.error());
        m_size = m_result.fileSize = m_source.openedSize();
        if (m_job.partCount > 0)
            m_partSize = PartSizeForCount(m_size, m_job.partCount).value_or(0);
        if (m_partSize <= 0 && m_job.partCount > 0) {
            m_result.partCount = m_job.partCount;
            return fail(SplitOutcome::CountImpossible, m_job.file, 0);
        }
        if (m_partSize <= 0)
            return fail(SplitOutcome::WriteFailed, m_naming.Path(1), EINVAL);
        m_result.partCount = std::max<qint64>(1, m_size / m_partSize + (m_size % m_partSize ? 1 : 0));
        m_naming = m_job.naming(m_result.partCount);
        if (::fstat(m_source.handle(), &source) != 0)
            return fail(SplitOutcome::OpenFailed, m_job.file, errno);
    }

    const QString folderPath = QFileInfo(m_naming.Path(1)).absolutePath();
    const QString same = outputThatIs(source);
    if (!same.isEmpty()) {
        m_result.sameFile = true;
        return fail(SplitOutcome::WriteFailed, same, 0);
    }
    m_result.staleFiles = staleFiles();
    if (!m_result.staleFiles.isEmpty() && !m_job.force)
        return fail(SplitOutcome::StaleFiles, QString(), 0);
    if (!m_job.standardInput && ::stat(platform::EncodePath(folderPath).constData(), &folder) == 0 &&
        folder.st_dev != source.st_dev) {
        const qint64 free = platform::FreeSpace(folderPath);
        if (free >= 0 && free < m_size)
            return fail(SplitOutcome::WriteFailed, m_naming.Path(1), ENOSPC);
    }
    return true;
}

// The part or checksum file that already exists as the file being split (a link or a second
// name of it), or empty. Writing it would change the file while it is read. One listing of the
// parts' folder, and a look at the names the split writes that are there.
QString SplitRun::outputThatIs(const struct stat &source) const
{
    const QString folder = m_naming.Folder();
    const QString checksumName = platform::FileNameOf(SplitChecksumPath(m_prefix, m_job.checksum));
    for (const QString &name : platform::FileNamesIn(folder.isEmpty() ? QStringLiteral(".") : folder)) {
        bool ours = !checksumName.isEmpty() && name == checksumName;
        if (!ours) {
            const std::optional<qint64> n = m_naming.NumberOf(name);
            ours = n && (m_job.standardInput || m_naming.IsOwnPart(name, *n));
        }
        struct stat st;
        const QString path = folder + name;
        if (ours && ::stat(platform::EncodePath(path).constData(), &st) == 0 &&
            platform::SameInode(source, st))
            return path;
    }
    return {};
}

// The parts of the name that the new set does not replace (of standard input, whose set is not
// known yet, every part of the name; of a naming padded to the count, those of another width
// too), and the checksum files of the prefix of the other kinds: left beside the new parts, they
// would make a later join or check fail with no clear reason. In number order.
QStringList SplitRun::staleFiles() const
{
    const QString folder = m_naming.Folder();
    QStringList otherSums;
    for (const SplitChecksum kind : {SplitChecksum::Sha256, SplitChecksum::Md5, SplitChecksum::Sfv})
        if (kind != m_job.checksum)
            otherSums << platform::FileNameOf(SplitChecksumPath(m_prefix, kind));
    QList<std::pair<qint64, QString>> parts;
    QStringList sums;
    for (const QString &name : platform::FileNamesIn(folder.isEmpty() ? QStringLiteral(".") : folder)) {
        if (otherSums.contains(name)) {
            sums << folder + name;
            continue;
        }
        const std::optional<qint64> n = m_naming.NumberOf(name);
        if (n && (m_job.standardInput || !m_naming.IsOwnPart(name, *n)))
            parts.append({*n, folder + name});
    }
    std::sort(parts.begin(), parts.end());
    std::sort(sums.begin(), sums.end());
    QStringList stale;
    for (const auto &part : parts)
        stale << part.second;
    return stale + sums;
}

// With force, once the new parts are in place: the files staleFiles() found that the new set
// did not replace.
bool SplitRun::removeStaleFiles()
{
    // Standard input's count is known only now, and with it the names of the new parts.
    const SplitNaming written = m_job.naming(m_result.partCount);
    QStringList removed;
    for (const QString &path : std::as_const(m_result.staleFiles)) {
        const QString name = platform::FileNameOf(path);
        const std::optional<qint64> n = written.NumberOf(name);
        if (n && written.IsOwnPart(name, *n))
            continue; // replaced by a new part
        if (::unlink(platform::EncodePath(path).constData()) != 0 && errno != ENOENT)
            return fail(SplitOutcome::WriteFailed, path, errno);
        removed << path;
    }
    m_result.staleFiles = removed;
    return true;
}

// Standard input: up to a piece more, unless some is buffered still or the input has ended.
bool SplitRun::fillBuffer()
{
    if (m_offset < m_buffered || m_ended)
        return true;
    m_offset = m_buffered = 0;
    const ssize_t got =
        platform::RetryOnInterrupt([&] { return ::read(STDIN_FILENO, m_buffer.data(), m_buffer.size()); });
    if (got < 0)
        return fail(SplitOutcome::OpenFailed, m_job.file, errno);
    m_ended = got == 0;
    m_buffered = got;
    if (m_ended && m_job.stoppedBySignal && m_job.stoppedBySignal())
        return fail(SplitOutcome::Stopped, QString(), 0);
    return true;
}

// The parts of standard input, read to its end. A part begins only once a byte for it has come
// (an empty input gives one empty part, as an empty file does).
bool SplitRun::writeStream()
{
    for (qint64 index = 0;; ++index) {
        if (m_stop.stop_requested())
            return fail(SplitOutcome::Stopped, QString(), 0);
        if (!fillBuffer())
            return false;
        if (index > 0 && m_offset == m_buffered)
            return true;
        const QString path = m_naming.Path(index + 1);
        auto output = std::make_unique<platform::OutputFile>();
        if (!output->open(path))
            return fail(SplitOutcome::WriteFailed, path, errno);
        m_result.partCount = index + 1;
        report(path);
        if (m_hasher)
            m_hasher->BeginSegment(output->handle(), hashKindOf(m_job.checksum));
        m_writeback.reset(output->handle());
        qint64 size = 0;
        while (size < m_partSize) {
            if (m_stop.stop_requested())
                return fail(SplitOutcome::Stopped, QString(), 0);
            if (m_committer.failed())
                return false;
            if (!fillBuffer())
                return false;
            if (m_offset == m_buffered)
                break;
            const qint64 piece = std::min(m_buffered - m_offset, m_partSize - size);
            if (!platform::WriteAll(output->handle(), m_buffer.data() + m_offset, piece))
                return fail(SplitOutcome::WriteFailed, path, errno);
            if (m_hasher)
                m_hasher->Added(piece);
            m_offset += piece;
            size += piece;
            m_done += piece;
            m_writeback.wrote(piece);
            if (m_hasher)
                m_hasher->KeepUp(kHashLag);
            report(path);
        }
        if (m_hasher)
            m_hasher->EndSegment();
        m_committer.add(std::move(output), path, size);
        if (m_committer.failed())
            return false;
    }
}

bool SplitRun::writePart(qint64 index)
{
    const QString path = m_naming.Path(index + 1);
    const qint64 start = index * m_partSize;
    const qint64 size = std::min(m_partSize, m_size - start);
    if (m_stop.stop_requested())
        return fail(SplitOutcome::Stopped, QString(), 0);
    auto output = std::make_unique<platform::OutputFile>();
    if (!output->open(path))
        return fail(SplitOutcome::WriteFailed, path, errno);
    report(path);
    if (m_hasher)
        m_hasher->BeginSegment(output->handle(), hashKindOf(m_job.checksum));
    if (!copyPart(*output, start, size, path))
        return false; // dropping output removes what was staged
    if (m_hasher)
        m_hasher->EndSegment();
    m_committer.add(std::move(output), path, size);
    return !m_committer.failed();
}

bool SplitRun::copyPart(platform::OutputFile &output, qint64 start, qint64 size, const QString &path)
{
    m_writeback.reset(output.handle());
    for (qint64 done = 0; done < size;) {
        if (m_stop.stop_requested())
            return fail(SplitOutcome::Stopped, QString(), 0);
        if (m_committer.failed())
            return false;
        const qint64 piece = std::min(kPiece, size - done);
        const platform::CopyResult copied =
            platform::CopyRange(m_source.handle(), start + done, output.handle(), done, piece);
        const int error = errno;
        if (m_hasher)
            m_hasher->Added(copied.copied);
        if (copied.status == platform::CopyStatus::WriteError)
            return fail(SplitOutcome::WriteFailed, path, error);
        // A file that shrank while it was split cannot give its parts either.
        if (copied.status == platform::CopyStatus::ReadError || copied.copied < piece)
            return fail(SplitOutcome::OpenFailed, m_job.file,
                        copied.status == platform::CopyStatus::ReadError ? error : 0);
        done += copied.copied;
        m_done += copied.copied;
        m_writeback.wrote(copied.copied);
        if (m_hasher)
            m_hasher->KeepUp(kHashLag);
        report(path);
    }
    return true;
}

bool SplitRun::writeChecksums()
{
    if (!m_hasher)
        return true;
    const QString path = SplitChecksumPath(m_prefix, m_job.checksum);
    if (!m_hasher->Finish())
        return fail(SplitOutcome::WriteFailed, path, EIO);
    const HashKind kind = hashKindOf(m_job.checksum);
    const std::vector<SegmentHasher::Segment> &parts = m_hasher->Segments();
    QByteArray content;
    for (qsizetype i = 0; i < m_result.parts.size(); ++i)
        content += checksumLine(m_job.checksum,
                                size_t(i) < parts.size() ? parts[size_t(i)].digests.of(kind) : QByteArray(),
                                platform::FileNameOf(m_result.parts.at(i)));
    // The whole is named as the parts' set is (PREFIX), which is what they join to: the file's
    // own name only where the prefix is that name.
    const QString wholeName = platform::FileNameOf(m_prefix);
    content += checksumLine(m_job.checksum, m_hasher->Whole().of(kind), wholeName, true);
    platform::OutputFile output;
    if (!output.open(path))
        return fail(SplitOutcome::WriteFailed, path, errno);
    if (!platform::WriteAll(output.handle(), content.constData(), content.size()))
        return fail(SplitOutcome::WriteFailed, path, errno);
    const platform::CommitResult commit = output.commit();
    if (!commit.placed())
        return fail(SplitOutcome::WriteFailed, path, commit.error);
    if (commit.status == platform::CommitResult::Status::NotDurable && m_result.notDurablePath.isEmpty()) {
        m_result.notDurablePath = path;
        m_result.notDurableError = commit.error;
    }
    m_result.checksumFile = path;
    return true;
}

} // namespace

std::optional<qint64> ParsePartSize(QStringView text)
{
    qsizetype i = 0;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, text[i].unicode() - u'0', &value))
            return std::nullopt;
    if (i == 0)
        return std::nullopt;
    const QStringView suffix = text.sliced(i);
    if (!suffix.isEmpty()) {
        static constexpr char16_t kLetters[] = u"KMGTPE";
        const char16_t letter = suffix[0].toUpper().unicode();
        const char16_t *found = std::char_traits<char16_t>::find(kLetters, 6, letter);
        if (!found)
            return std::nullopt;
        const QStringView rest = suffix.sliced(1);
        qint64 base = 1024;
        if (rest.compare(u"B", Qt::CaseInsensitive) == 0)
            base = 1000;
        else if (!rest.isEmpty() && rest.compare(u"iB", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        for (qsizetype power = found - kLetters + 1; power > 0; --power)
            if (__builtin_mul_overflow(value, base, &value))
                return std::nullopt;
    }
    if (value <= 0)
        return std::nullopt;
    return value;
}

std::optional<qint64> PartSizeForCount(qint64 size, qint64 count, qint64 block)
{
    if (count < 1 || size < count || block < 1)
        return std::nullopt;
    // A part size p gives count parts when (count - 1) * p < size <= count * p.
    const auto gives = [&](qint64 p) { return p > 0 && (count - 1) <= (size - 1) / p; };
    const qint64 even = size / count + (size % count != 0); // the least p with size <= count * p
    qint64 aligned = 0;
    if (!__builtin_add_overflow(even, (block - even % block) % block, &aligned) && gives(aligned))
        return aligned;
    if (gives(even))
        return even;
    return std::nullopt; // 5 bytes in 4 parts: no one size gives them
}

QString SplitPartPath(const QString &prefix, qint64 number)
{
    return SplitNaming(SplitSuffix::Numbered, prefix, 0).Path(number);
}

std::optional<SplitSuffix> ParseSplitSuffix(QStringView name)
{
    if (name == u"001")
        return SplitSuffix::Numbered;
    if (name == u"part")
        return SplitSuffix::PartNumber;
    if (name == u"xaa")
        return SplitSuffix::Letters;
    return std::nullopt;
}

SplitNaming::SplitNaming(SplitSuffix suffix, const QString &stem, qint64 count)
    : m_suffix(suffix), m_count(count)
{
    auto [folder, name] = platform::SplitPath(stem);
    m_folder = std::move(folder);
    switch (suffix) {
    case SplitSuffix::Numbered:
        m_set = {.style = PartName::Style::Numbered, .stem = name + u'.', .tail = {}, .width = 3};
        break;
    case SplitSuffix::PartNumber:
        m_set = {.style = PartName::Style::PartNumber,
                 .stem = name + QStringLiteral(".part"),
                 .tail = {},
                 .width = int(QString::number(std::max<qint64>(count, 1)).size())};
        break;
    case SplitSuffix::Letters:
        // Numbers count from 0 at "aa" there.
        m_set = {.style = PartName::Style::Letters, .stem = name, .tail = {}, .width = 2, .widened = true};
        break;
    }
}

QString SplitNaming::Path(qint64 number) const
{
    return m_folder + m_set.memberName(m_suffix == SplitSuffix::Letters ? number - 1 : number);
}

std::optional<qint64> SplitNaming::NumberOf(QStringView fileName) const
{
    if (!fileName.startsWith(m_set.stem) || fileName.size() == m_set.stem.size())
        return std::nullopt;
    const QStringView text = fileName.sliced(m_set.stem.size());
    PartName set = m_set;
    // The padding follows the count: a part of another split's width is of the name too.
    if (m_suffix == SplitSuffix::PartNumber)
        set.width = int(text.size());
    const std::optional<qint64> n = set.numberOf(text);
    if (!n)
        return std::nullopt;
    const qint64 number = m_suffix == SplitSuffix::Letters ? *n + 1 : *n;
    return number >= 1 ? std::optional(number) : std::nullopt;
}

bool SplitNaming::IsOwnPart(QStringView fileName, qint64 number) const
{
    return number >= 1 && number <= m_count && fileName == platform::FileNameOf(Path(number));
}

QString SplitJob::partPrefix() const
{
    if (!prefix.isEmpty())
        return prefix;
    if (folder.isEmpty())
        return file;
    return folder.endsWith(u'/') ? QString(folder + platform::FileNameOf(file))
                                 : QString(folder + u'/' + platform::FileNameOf(file));
}

SplitNaming SplitJob::naming(qint64 count) const
{
    if (suffix == SplitSuffix::Letters && prefix.isEmpty())
        return SplitNaming(suffix, partPrefix() + u'.', count);
    return SplitNaming(suffix, partPrefix(), count);
}

std::optional<SplitChecksum> ParseSplitChecksum(QStringView name)
{
    if (name == u"sha256")
        return SplitChecksum::Sha256;
    if (name == u"md5")
        return SplitChecksum::Md5;
    if (name == u"sfv")
        return SplitChecksum::Sfv;
    if (name == u"none")
        return SplitChecksum::None;
    return std::nullopt;
}

QString SplitChecksumPath(const QString &prefix, SplitChecksum format)
{
    switch (format) {
    case SplitChecksum::Sha256:
        return prefix + QStringLiteral(".sha256");
    case SplitChecksum::Md5:
        return prefix + QStringLiteral(".md5");
    case SplitChecksum::Sfv:
        return prefix + QStringLiteral(".sfv");
    case SplitChecksum::None:
        break;
    }
    return {};
}

SplitResult SplitFile(const SplitJob &job, std::stop_token stop, const JobProgressFn &progress)
{
    return SplitRun(job, std::move(stop), progress).run();
}

QString SplitResultText(const SplitResult &result, const SplitWords &words, const QLocale &locale)
{
    const auto withReason = [&](const QString &text) -> QString {
        if (result.error == 0)
            return text;
        if (result.error == platform::NotARegularFile)
            return text + u' ' + QString::fromUtf8(NotAFileEnglish);
        return text + u' ' + qt_error_string(result.error) + u'.';
    };
    QString text;
    switch (result.outcome) {
    case SplitOutcome::Written: {
        text = words.done.arg(SizeText(result.bytes, locale), locale.toString(result.partCount),
                              DurationText(result.elapsed, locale));
        if (!result.checksumFile.isEmpty())
            text += StatusSeparator + words.checksums.arg(result.checksumFile);
        return text;
    }
    case SplitOutcome::OpenFailed:
        text = withReason(words.cannotOpen.arg(result.errorPath));
        break;
    case SplitOutcome::WriteFailed:
        text = result.sameFile ? words.sameFile.arg(result.errorPath)
                               : withReason(words.cannotWrite.arg(result.errorPath));
        break;
    case SplitOutcome::Stopped:
        text = words.stopped;
        break;
    case SplitOutcome::StaleFiles:
        return words.stale.arg(result.staleFiles.join(QStringLiteral(", "))) + u'\n' + words.nothingWritten;
    case SplitOutcome::CountImpossible:
        return words.countImpossible.arg(result.errorPath, locale.toString(result.fileSize),
                                         locale.toString(result.partCount));
    }
    if (result.parts.isEmpty())
        return text + u'\n' + words.nothingWritten;
    return text + u'\n' +
           words.incomplete.arg(locale.toString(result.parts.size()), locale.toString(result.partCount),
                                result.parts.first(), result.parts.last());
}

QString SplitNotDurableText(const SplitResult &result, const SplitWords &words)
{
    if (result.notDurablePath.isEmpty())
        return {};
    return words.notDurable.arg(result.notDurablePath,
                                QString::fromLocal8Bit(std::strerror(result.notDurableError)));
}
