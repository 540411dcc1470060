#include "Verify.h"

#include "Checksums.h"
#include "FileIO.h"
#include "NativePath.h"
#include "Paths.h"
#include "SegmentHasher.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr qint64 kMaxChecksumFile = qint64(16) << 20;
constexpr milliseconds kReportInterval{100};

// A file named, and what reading it found.
struct Item
{
    QString path;
    QList<ChecksumExpectation> expectations;
    HashKinds kinds;   // wanted of it
    bool read = false; // whether it is read at all
    dev_t device = 0;
    qint64 size = 0; // when it was looked at, for the total
    FileCheck check;
    // Written by its reader only:
    Digests digests;
    qint64 bytes = 0;
    int error = 0;
    bool failed = false;
    bool finished = false;
};

// The files of one disk, read in their order by one thread.
struct Group
{
    dev_t device = 0;
    std::vector<size_t> items;
    std::atomic<size_t> at{0}; // the position in items being read
    std::atomic<bool> finished{false};
    std::unique_ptr<SegmentHasher> hasher; // made before its thread starts
    bool complete = false;                 // every item was read whole, and the joined file hashed
};

QStringList matchedOf(const QList<ChecksumExpectation> &expectations)
{
    QStringList matched;
    for (const ChecksumExpectation &e : expectations) {
        if (e.size >= 0 && !matched.contains(QStringLiteral("size")))
            matched << QStringLiteral("size");
        if (!matched.contains(HashName(e.kind)))
            matched << HashName(e.kind);
    }
    return matched;
}

// The verdict of what was read against what was expected.
void judge(FileCheck &check, const QList<ChecksumExpectation> &expectations, const Digests &digests,
           qint64 size)
{
    if (expectations.isEmpty()) {
        check.verdict = Verdict::NoChecksum;
        return;
    }
    if (const std::optional<ChecksumFailure> failure =
            FirstFailure(expectations, digests, size, check.file)) {
        check.verdict = Verdict::Bad;
        check.checksumFile = failure->checksumFile;
        check.what = failure->what;
        check.expected = failure->expected;
        check.computed = failure->computed;
        return;
    }
    check.verdict = Verdict::Ok;
    check.matched = matchedOf(expectations);
    check.checksumFile = expectations.first().checksumFile;
}

// Reads the items of group in order through its hasher, each on its own and all of them as the
// joined file when that is wanted, and takes what was read into them. One file is open at a time.
void readGroup(std::vector<Item> &items, Group &group, const std::stop_token &stop)
{
    SegmentHasher &hasher = *group.hasher;
    std::vector<size_t> begun; // the items handed to the hasher, in order
    for (size_t i = 0; i < group.items.size() && !stop.stop_requested(); ++i) {
        hasher.KeepUpSegments(0);
        group.at = i;
        Item &item = items[group.items[i]];
        platform::SourceFile file;
        if (!file.open(item.path)) {
            item.failed = true;
            item.error = errno;
            continue;
        }
        ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
        hasher.BeginSegment(file.handle(), item.kinds);
        hasher.EndSegment(true);
        begun.push_back(group.items[i]);
    }
    group.complete = hasher.Finish();
    const std::vector<SegmentHasher::Segment> &segments = hasher.Segments();
    for (size_t k = 0; k < segments.size(); ++k) {
        Item &item = items[begun[k]];
        item.digests = segments[k].digests;
        item.bytes = segments[k].size;
        item.failed = segments[k].failed;
        item.error = segments[k].error;
        item.finished = true;
    }
}

// The named files' sets: per folder as written, the names named there. Both refer to the files'
// own text, not copied (a join may have many thousands of sources): they live no longer than
// files.
QHash<QStringView, QSet<QString>> namesByFolder(const QStringList &files)
{
    QHash<QStringView, QSet<QString>> names;
    for (const QString &file : files) {
        const qsizetype start = file.lastIndexOf(u'/') + 1;
        names[QStringView(file).first(start)].insert(
            QString::fromRawData(file.constData() + start, file.size() - start));
    }
    return names;
}

// What tells a numbered set from another: the names of its members differ only in the number.
QString setKey(const PartName &part)
{
    const bool fixedWidth = part.style == PartName::Style::Letters || part.style == PartName::Style::Digits;
    return QString::number(int(part.style)) + u'/' + QString::number(fixedWidth ? part.width : -1) + u'/' +
           QString::number(part.stem.size()) + u'/' + part.stem + part.tail;
}

// The members of the named files' sets that a checksum file beside them lists and that are not
// there. Each line costs a look-up of its name, whatever the number of files named. Returns what
// was found so far once stop is requested.
QList<FileCheck> listedButAbsent(const QStringList &files, const std::stop_token &stop)
{
    QList<FileCheck> absent;
    QSet<QString> seen;
    const QHash<QStringView, QSet<QString>> byFolder = namesByFolder(files);
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        const QString dirPath = folder.key().isEmpty() ? QStringLiteral(".") : folder.key().toString();
        const QDir dir(dirPath);
        // The names as the bytes the system gave: a QDir listing would change those that are
        // no valid UTF-8.
        for (const QString &fileName : platform::FileNamesIn(dirPath, IsChecksumFileName)) {
            if (stop.stop_requested())
                return absent;
            QByteArray content;
            const QString checksumPath = QDir(dir.absolutePath()).filePath(fileName);
            if (!platform::ReadWholeFile(checksumPath, content, kMaxChecksumFile))
                continue;
            const QList<ChecksumEntry> entries = ParseChecksumFile(fileName, content, stop);
            QSet<QString> siblings = folder.value();
            for (const ChecksumEntry &entry : entries)
                siblings.insert(entry.name);
            QSet<QString> sets;
            for (const QString &name : folder.value())
                if (const std::optional<PartName> part = ParsePartName(name, siblings))
                    sets.insert(setKey(*part));
            for (const ChecksumEntry &entry : entries) {
                if (stop.stop_requested())
                    return absent;
                if (folder.value().contains(entry.name))
                    continue;
                const std::optional<PartName> part = ParsePartName(entry.name, siblings);
                if (!part || !sets.contains(setKey(*part)))
                    continue;
                const QString path = folder.key() + entry.name;
                struct stat st;
                if (seen.contains(path) || ::lstat(platform::EncodePath(path).constData(), &st) == 0)
                    continue;
                seen.insert(path);
                FileCheck check;
                check.file = path;
                check.verdict = Verdict::Missing;
                check.checksumFile = checksumPath;
                absent << check;
            }
        }
    }
    return absent;
}

// The name of the file the named parts join to, as a checksum file would name it, with the
// parts' folder: "/data/big.iso" for /data/big.iso.001, ...
QString joinedName(const QStringList &files)
{
    const auto [folder, name] = platform::SplitPath(files.value(0));
    const std::optional<PartName> part = ParsePartName(name, {});
    return part ? folder + part->stem.chopped(1) : QString();
}

class VerifyRun
{
public:
    VerifyRun(const QStringList &files, std::stop_token stop, const JobProgressFn &progress)
        : m_stop(std::move(stop)), m_progress(progress)
    {
        for (const QString &file : files)
            if (!IsChecksumFileName(platform::FileNameOf(file)))
                m_files << file;
    }
    VerifyResult run();

private:
    bool plan();
    void readAll();
    qint64 read() const;
    void report();
    void settle();

    const std::stop_token m_stop;
    const JobProgressFn &m_progress;
    const Clock::time_point m_start = Clock::now();
    QStringList m_files;
    std::vector<Item> m_items;
    std::deque<Group> m_groups;
    QList<ChecksumExpectation> m_joinedExpectations;
    // Whether the named parts joined are checked, and by which digests: all of them are then
    // read in order by one hasher.
    bool m_joined = false;
    HashKinds m_joinedKinds;
    qint64 m_done = 0; // bytes read, once read
    qint64 m_total = 0;
    VerifyResult m_result;
};

VerifyResult VerifyRun::run()
{
    if (plan()) {
        readAll();
        settle();
    }
    m_result.stopped = m_stop.stop_requested();
    if (!m_result.stopped)
        m_result.gaps = CheckPartSets(m_files);
    m_result.bytes = m_done;
    m_result.elapsed = duration_cast<milliseconds>(Clock::now() - m_start);
    return m_result;
}

// What each file must meet, which files are read, and by which thread. False when stopped
// first: then nothing is judged.
bool VerifyRun::plan()
{
    const ChecksumPlan checksums = FindChecksums(m_files, QString(), m_stop);
    m_joinedExpectations = checksums.whole;
    m_joined = !m_joinedExpectations.isEmpty();
    m_joinedKinds = checksums.wholeKinds();
    m_items.resize(size_t(m_files.size()));
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_stop.stop_requested())
            return false;
        Item &item = m_items[size_t(i)];
        item.path = m_files.at(i);
        item.check.file = item.path;
        item.expectations = checksums.sources.value(item.path);
        item.kinds = checksums.sourceKinds(item.path);
        struct stat st;
        if (::stat(platform::EncodePath(item.path).constData(), &st) != 0) {
            item.check.verdict = errno == ENOENT ? Verdict::Missing : Verdict::Unreadable;
            item.check.error = errno;
        } else if (!S_ISREG(st.st_mode)) {
            item.check.verdict = Verdict::Unreadable;
        } else {
            item.read = !item.expectations.isEmpty() || m_joined;
            item.device = st.st_dev;
            item.size = st.st_size;
        }
        if (!item.read)
            continue;
        m_total += item.size;
        // The joined file is hashed from the parts in order: one thread reads them all.
        auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                  [&](const Group &g) { return m_joined || g.device == item.device; });
        if (group == m_groups.end()) {
            m_groups.emplace_back();
            group = m_groups.end() - 1;
            group->device = item.device;
        }
        group->items.push_back(size_t(i));
    }
    return !m_stop.stop_requested();
}

void VerifyRun::readAll()
{
    std::mutex mutex;
    std::condition_variable ended;
    size_t running = m_groups.size();
    std::vector<std::thread> readers;
    readers.reserve(m_groups.size());
    for (Group &group : m_groups)
        group.hasher = std::make_unique<SegmentHasher>(m_joined ? m_joinedKinds : HashKinds(), m_stop);
    for (Group &group : m_groups)
        readers.emplace_back([&, group = &group] {
            readGroup(m_items, *group, m_stop);
            {
                std::lock_guard lock(mutex);
                group->finished = true;
                --running;
            }
            ended.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            lock.unlock();
            report();
            lock.lock();
            ended.wait_for(lock, kReportInterval, [&] { return running == 0; });
        }
    }
    for (std::thread &reader : readers)
        reader.join();
    m_done = read();
    report();
}

qint64 VerifyRun::read() const
{
    qint64 bytes = 0;
    for (const Group &group : m_groups)
        bytes += group.hasher->Read();
    return bytes;
}

void VerifyRun::report()
{
    if (!m_progress)
        return;
    QString file;
    for (const Group &group : m_groups)
        if (!group.finished) {
            file = m_items[group.items[std::min(size_t(group.at), group.items.size() - 1)]].path;
            break;
        }
    m_progress(JobProgress{read(), m_total, file, duration_cast<milliseconds>(Clock::now() - m_start)});
}

// The verdicts from what was read; the joined file's last.
void VerifyRun::settle()
{
    m_result.stopped = m_stop.stop_requested();
    bool joinedReadable = true;
    for (Item &item : m_items) {
        if (item.read && !item.finished && !item.failed) {
            joinedReadable = false; // stopped before it
            continue;
        }
        if (item.failed) {
            item.check.verdict = Verdict::Unreadable;
            item.check.error = item.error;
            joinedReadable = false;
        } else if (item.read) {
            judge(item.check, item.expectations, item.digests, item.bytes);
        }
        if (!item.read)
            joinedReadable = joinedReadable && !m_joined;
        m_result.files << item.check;
    }
    if (m_result.stopped)
        return;
    m_result.files << listedButAbsent(m_files, m_stop);
    if (m_stop.stop_requested())
        return;
    if (!m_joined)
        return;
    FileCheck joined;
    joined.file = joinedName(m_files);
    joined.joined = true;
    if (joinedReadable && !m_groups.empty() && m_groups.front().complete)
        judge(joined, m_joinedExpectations, m_groups.front().hasher->Whole(), m_done);
    else
        joined.verdict = Verdict::Unreadable;
    m_result.files << joined;
    if (joined.verdict != Verdict::Ok)
        return;
    // Every byte of a part without a checksum of its own was checked as part of the joined file.
    for (FileCheck &check : m_result.files)
        if (check.verdict == Verdict::NoChecksum) {
            check.verdict = Verdict::Ok;
            check.viaJoined = joined.file;
            check.matched = joined.matched;
            check.checksumFile = joined.checksumFile;
        }
}

int rank(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Bad:
        return 0;
    case Verdict::Missing:
    case Verdict::Unreadable:
        return 1;
    case Verdict::NoChecksum:
        return 2;
    case Verdict::Ok:
        break;
    }
    return 3;
}

} // namespace

QList<FileCheck> ListedButAbsent(const QStringList &files, std::stop_token stop)
{
    QStringList named = files;
    named.removeIf([](const QString &file) { return IsChecksumFileName(platform::FileNameOf(file)); });
    return listedButAbsent(named, stop);
}

bool VerifyResult::allMatched() const
{
    if (stopped || !gaps.isEmpty() || files.isEmpty())
        return false;
    return std::all_of(files.cbegin(), files.cend(),
                       [](const FileCheck &c) { return c.verdict == Verdict::Ok; });
}

VerifyResult VerifyFiles(const QStringList &files, std::stop_token stop, const JobProgressFn &progress)
{
    return VerifyRun(files, std::move(stop), progress).run();
}

namespace {

QString lineOf(const FileCheck &check, const VerifyWords &words);

// A name as the coreutils' checkers print it: a backslash, a line feed or a carriage return in it
// is written \\, \n or \r, and the line then starts with a backslash, so that a name can never
// make a line of its own.
QString escapedName(const QString &name, bool &escaped)
{
    if (!name.contains(u'\\') && !name.contains(u'\n') && !name.contains(u'\r'))
        return name;
    escaped = true;
    QString out = name;
    out.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return out;
}

} // namespace

QString VerifyLine(const FileCheck &check, const VerifyWords &words)
{
    bool escaped = false;
    FileCheck named = check;
    named.file = escapedName(check.file, escaped);
    named.viaJoined = escapedName(check.viaJoined, escaped);
    named.checksumFile = escapedName(check.checksumFile, escaped);
    const QString line = lineOf(named, words);
    return escaped ? u'\\' + line : line;
}

namespace {

// The line of check, its names as they are to be shown.
QString lineOf(const FileCheck &check, const VerifyWords &words)
{
    const QString name = check.joined ? words.joined.arg(check.file) : check.file;
    const auto withReason = [&](const QString &text) -> QString {
        return check.error == 0 ? text : text + QStringLiteral(": ") + qt_error_string(check.error);
    };
    switch (check.verdict) {
    case Verdict::Ok:
        if (!check.viaJoined.isEmpty())
            return words.okJoined.arg(name, check.viaJoined, check.matched.join(QStringLiteral(", ")));
        return words.ok.arg(name, check.matched.join(QStringLiteral(", ")));
    case Verdict::Bad:
        return words.bad.arg(name, check.what, check.expected, check.computed, check.checksumFile);
    case Verdict::NoChecksum:
        return words.noChecksum.arg(name);
    case Verdict::Missing:
        if (!check.checksumFile.isEmpty())
            return words.missingListed.arg(name, check.checksumFile);
        return withReason(words.missing.arg(name));
    case Verdict::Unreadable:
        return withReason(words.unreadable.arg(name));
    }
    return name;
}

} // namespace

QList<FileCheck> BadFirst(const QList<FileCheck> &files)
{
    QList<FileCheck> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FileCheck &a, const FileCheck &b) {
        return rank(a.verdict) < rank(b.verdict);
    });
    return sorted;
}

QString VerifySummary(const VerifyResult &result, const VerifyWords &words)
{
    if (result.stopped)
        return words.stopped;
    int ok = 0, bad = 0, none = 0, missing = 0;
    for (const FileCheck &check : result.files) {
        switch (check.verdict) {
        case Verdict::Ok:
            ++ok;
            break;
        case Verdict::Bad:
            ++bad;
            break;
        case Verdict::NoChecksum:
            ++none;
            break;
        case Verdict::Missing:
        case Verdict::Unreadable:
            ++missing;
            break;
        }
    }
    return words.summary.arg(ok).arg(bad).arg(none).arg(missing);
}

QString VerifyReport(const VerifyResult &result, const VerifyWords &words, const CheckWords &checkWords,
                     bool badFirst, qsizetype maxFiles)
{
    QStringList lines;
    const QList<FileCheck> files = badFirst ? BadFirst(result.files) : result.files;
    for (const FileCheck &check : files) {
        if (maxFiles >= 0 && lines.size() == maxFiles) {
            lines << QStringLiteral("\u2026");
            break;
        }
        lines << VerifyLine(check, words);
    }
    // A gap's line names parts too: escaped as the files' lines are.
    for (const QString &gap : PartGapLines(result.gaps, checkWords)) {
        bool escaped = false;
        const QString line = escapedName(gap, escaped);
        lines << (escaped ? u'\\' + line : line);
    }
    lines << VerifySummary(result, words);
    return lines.join(u'\n');
}
