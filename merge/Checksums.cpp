#include "Checksums.h"

#include "FileIO.h"
#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"

#include <QSet>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include <sys/stat.h>

namespace {

constexpr qsizetype kMaxLine = 64 * 1024;
constexpr qint64 kMaxChecksumFile = qint64(16) << 20;

// Where a kind's digest is kept among AllHashKinds.
int indexOf(HashKind kind)
{
    const auto found = std::find(AllHashKinds.begin(), AllHashKinds.end(), kind);
    return found == AllHashKinds.end() ? 0 : int(found - AllHashKinds.begin());
}

const EVP_MD *digestOf(HashKind kind)
{
    switch (kind) {
    case HashKind::Md5:
        return EVP_md5();
    case HashKind::Sha1:
        return EVP_sha1();
    case HashKind::Sha256:
        return EVP_sha256();
    case HashKind::Sha512:
        return EVP_sha512();
    case HashKind::Crc32:
        break;
    }
    return nullptr;
}

// The value of each hex digit, -1 for any other byte: a checksum file of many thousand lines
// is mostly hex.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[size_t(c)] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                            : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                            : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                                   : static_cast<signed char>(-1);
    return values;
}();

int hexValue(char c)
{
    return kHexValues[static_cast<unsigned char>(c)];
}

// The digest written as hex of exactly the kind's length, or nothing.
std::optional<QByteArray> hexDigest(QByteArrayView text, HashKind kind)
{
    const qsizetype size = DigestSize(kind);
    if (text.size() != 2 * size)
        return std::nullopt;
    QByteArray digest(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = char(high << 4 | low);
    }
    return digest;
}

// A file name as a checksum file gives it: no folder, nothing that leaves the folder. Files
// made on Windows (SFV, split records) also separate folders with a backslash.
std::optional<QString> plainName(QByteArrayView raw, bool windows)
{
    if (raw.isEmpty() || raw == "." || raw == ".." || raw.contains('/') || raw.contains('\0') ||
        (windows && raw.contains('\\')))
        return std::nullopt;
    return platform::DecodePath(raw);
}

// The coreutils escape a name with a backslash, a new line or a carriage return, and mark the
// line with a leading backslash.
std::optional<QByteArray> unescape(QByteArrayView name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        if (++i == name.size())
            return std::nullopt;
        switch (name[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::optional<HashKind> bsdAlgorithm(QByteArrayView tag)
{
    if (tag == "MD5")
        return HashKind::Md5;
    if (tag == "SHA1")
        return HashKind::Sha1;
    if (tag == "SHA256")
        return HashKind::Sha256;
    if (tag == "SHA512")
        return HashKind::Sha512;
    return std::nullopt;
}

// "HASH  name", "HASH *name", or "ALG (name) = HASH"; kind is the file's own algorithm.
std::optional<ChecksumEntry> sumLine(QByteArrayView line, HashKind kind)
{
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    QByteArrayView name;
    HashKind lineKind = kind;
    std::optional<QByteArray> digest;

    const qsizetype open = line.indexOf(" (");
    std::optional<HashKind> tagged = open > 0 ? bsdAlgorithm(line.first(open)) : std::nullopt;
    const qsizetype close = tagged ? line.lastIndexOf(") = ") : -1;
    if (tagged && close > open) {
        lineKind = *tagged;
        name = line.sliced(open + 2, close - open - 2);
        digest = hexDigest(line.sliced(close + 4), lineKind);
    } else {
        const qsizetype hexLength = 2 * DigestSize(kind);
        if (line.size() < hexLength + 3 || line[hexLength] != ' ' ||
            (line[hexLength + 1] != ' ' && line[hexLength + 1] != '*'))
            return std::nullopt;
        digest = hexDigest(line.first(hexLength), kind);
        name = line.sliced(hexLength + 2);
    }
    if (!digest)
        return std::nullopt;
    const std::optional<QByteArray> unescaped = escaped ? unescape(name) : std::nullopt;
    if (escaped && !unescaped)
        return std::nullopt;
    const std::optional<QString> plain = plainName(escaped ? QByteArrayView(*unescaped) : name, false);
    if (!plain)
        return std::nullopt;
    return ChecksumEntry{*plain, lineKind, *digest, -1};
}

// "name CRC32", comments after ";".
std::optional<ChecksumEntry> sfvLine(QByteArrayView line)
{
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(';'))
        return std::nullopt;
    qsizetype split = line.size();
    while (split > 0 && line[split - 1] != ' ' && line[split - 1] != '\t')
        --split;
    const std::optional<QByteArray> digest = hexDigest(line.sliced(split), HashKind::Crc32);
    if (!digest || split == 0)
        return std::nullopt;
    const std::optional<QString> plain = plainName(line.first(split).trimmed(), true);
    if (!plain)
        return std::nullopt;
    return ChecksumEntry{*plain, HashKind::Crc32, *digest, -1};
}

// Each line of content, without its line end and a byte-order mark at its start; lines beyond
// kMaxLine are left out. Ends early once stop is requested.
template <typename Visit> void forEachLine(const QByteArray &content, Visit visit, std::stop_token stop = {})
{
    qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < content.size() && !stop.stop_requested()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArrayView line(content.constData() + start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() <= kMaxLine)
            visit(line);
        start = end + 1;
    }
}

// The split tool's record of what it split: "filename=", "size=" and "crc32=" lines.
QList<ChecksumEntry> splitRecord(const QByteArray &content)
{
    std::optional<QString> name;
    std::optional<QByteArray> crc;
    qint64 size = -1;
    bool sizeOk = true;
    forEachLine(content, [&](QByteArrayView line) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return;
        const QByteArray key = line.first(eq).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(eq + 1).trimmed();
        if (key == "filename")
            name = plainName(value, true);
        else if (key == "crc32")
            crc = hexDigest(value, HashKind::Crc32);
        else if (key == "size")
            size = value.toLongLong(&sizeOk);
    });
    if (!name || !crc || !sizeOk || size < -1)
        return {};
    return {ChecksumEntry{*name, HashKind::Crc32, *crc, size}};
}

// "name.md5" or "MD5SUMS", in any case. Asked of every file in the sources' folders, so it
// compares in place rather than building lower-case copies.
std::optional<HashKind> sumKindOf(QStringView fileName)
{
    static const std::pair<QLatin1String, HashKind> kinds[] = {{QLatin1String("md5"), HashKind::Md5},
                                                               {QLatin1String("sha1"), HashKind::Sha1},
                                                               {QLatin1String("sha256"), HashKind::Sha256},
                                                               {QLatin1String("sha512"), HashKind::Sha512}};
    const QLatin1String sums("sums");
    for (const auto &[tag, kind] : kinds) {
        const qsizetype rest = fileName.size() - tag.size();
        if (rest >= 1 && fileName.at(rest - 1) == u'.' && fileName.endsWith(tag, Qt::CaseInsensitive))
            return kind;
        if (rest == sums.size() && fileName.startsWith(tag, Qt::CaseInsensitive) &&
            fileName.endsWith(sums, Qt::CaseInsensitive))
            return kind;
    }
    return std::nullopt;
}

bool isSfv(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".sfv"), Qt::CaseInsensitive);
}

bool isSplitRecord(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".crc"), Qt::CaseInsensitive);
}

QString hex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

// The whole file's line that a split writes as a comment ("# whole: HASH  big.iso",
// "; whole: big.iso CRC") read as the line after the mark; any other line as it is.
QByteArrayView wholeEntryBody(QByteArrayView line, char comment)
{
    const QByteArrayView mark(WholeEntryMark);
    if (line.size() > mark.size() + 2 && line[0] == comment && line[1] == ' ' &&
        line.sliced(2).startsWith(mark))
        return line.sliced(2 + mark.size());
    return line;
}

// Each entry of a checksum file in turn, its format told by fileName, until stop is requested.
template <typename Visit>
void forEachEntry(const QString &fileName, const QByteArray &content, std::stop_token stop, Visit visit)
{
    if (isSplitRecord(fileName)) {
        for (ChecksumEntry &entry : splitRecord(content))
            visit(std::move(entry));
    } else if (isSfv(fileName)) {
        forEachLine(
            content,
            [&](QByteArrayView line) {
                if (auto entry = sfvLine(wholeEntryBody(line, ';')))
                    visit(std::move(*entry));
            },
            stop);
    } else if (const std::optional<HashKind> kind = sumKindOf(fileName)) {
        forEachLine(
            content,
            [&](QByteArrayView line) {
                if (auto entry = sumLine(wholeEntryBody(line, '#'), *kind))
                    visit(std::move(*entry));
            },
            stop);
    }
}

} // namespace

int DigestSize(HashKind kind)
{
    switch (kind) {
    case HashKind::Crc32:
        return 4;
    case HashKind::Md5:
        return 16;
    case HashKind::Sha1:
        return 20;
    case HashKind::Sha256:
        return 32;
    case HashKind::Sha512:
        return 64;
    }
    return 0;
}

QString HashName(HashKind kind)
{
    switch (kind) {
    case HashKind::Crc32:
        return QStringLiteral("CRC32");
    case HashKind::Md5:
        return QStringLiteral("MD5");
    case HashKind::Sha1:
        return QStringLiteral("SHA-1");
    case HashKind::Sha256:
        return QStringLiteral("SHA-256");
    case HashKind::Sha512:
        return QStringLiteral("SHA-512");
    }
    return {};
}

QByteArray Digests::of(HashKind kind) const
{
    return values[size_t(indexOf(kind))];
}

void Digests::set(HashKind kind, const QByteArray &digest)
{
    values[size_t(indexOf(kind))] = digest;
}

// ---------------------------------------------------------------------------------------------

struct Hasher::Contexts
{
    std::array<EVP_MD_CTX *, AllHashKinds.size()> evp{};
    uLong crc = 0;

    ~Contexts()
    {
        for (EVP_MD_CTX *ctx : evp)
            EVP_MD_CTX_free(ctx);
    }
};

Hasher::Hasher(HashKinds kinds) : m_kinds(kinds), m_contexts(std::make_unique<Contexts>())
{
    m_contexts->crc = crc32_z(0, nullptr, 0);
    for (HashKind kind : AllHashKinds) {
        const EVP_MD *md = digestOf(kind);
        if (!md || !kinds.testFlag(kind))
            continue;
        EVP_MD_CTX *&ctx = m_contexts->evp[size_t(indexOf(kind))];
        ctx = EVP_MD_CTX_new();
        if (!ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1)
            throw std::bad_alloc();
    }
}

Hasher::~Hasher() = default;
Hasher::Hasher(Hasher &&) noexcept = default;
Hasher &Hasher::operator=(Hasher &&) noexcept = default;

void Hasher::add(const char *data, qint64 size)
{
    if (size <= 0 || !m_kinds)
        return;
    if (m_kinds.testFlag(HashKind::Crc32))
        m_contexts->crc = crc32_z(m_contexts->crc, reinterpret_cast<const Bytef *>(data), z_size_t(size));
    for (EVP_MD_CTX *ctx : m_contexts->evp)
        if (ctx && EVP_DigestUpdate(ctx, data, size_t(size)) != 1)
            throw std::bad_alloc();
}

Digests Hasher::finish()
{
    Digests digests;
    if (m_kinds.testFlag(HashKind::Crc32)) {
        const quint32 crc = quint32(m_contexts->crc);
        const char bytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        digests.set(HashKind::Crc32, QByteArray(bytes, 4));
        m_contexts->crc = crc32_z(0, nullptr, 0);
    }
    for (HashKind kind : AllHashKinds) {
        EVP_MD_CTX *ctx = m_contexts->evp[size_t(indexOf(kind))];
        if (!ctx)
            continue;
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx, out, &length) != 1 || EVP_DigestInit_ex(ctx, nullptr, nullptr) != 1)
            throw std::bad_alloc();
        digests.set(kind, QByteArray(reinterpret_cast<const char *>(out), int(length)));
    }
    return digests;
}

// ---------------------------------------------------------------------------------------------

bool IsChecksumFileName(const QString &fileName)
{
    return sumKindOf(fileName) || isSfv(fileName) || isSplitRecord(fileName);
}

QList<ChecksumEntry> ParseChecksumFile(const QString &fileName, const QByteArray &content,
                                       std::stop_token stop)
{
    QList<ChecksumEntry> entries;
    forEachEntry(fileName, content, stop, [&](ChecksumEntry &&entry) { entries << std::move(entry); });
    return entries;
}

size_t qHash(const ChecksumExpectation &e, size_t seed)
{
    return qHashMulti(seed, unsigned(e.kind), e.digest, e.size, e.checksumFile);
}

HashKinds ChecksumPlan::wholeKinds() const
{
    HashKinds kinds;
    for (const ChecksumExpectation &e : whole)
        kinds |= e.kind;
    return kinds;
}

QStringList ChecksumPlan::checksumFiles() const
{
    QStringList files;
    const auto add = [&files](const QList<ChecksumExpectation> &expectations) {
        for (const ChecksumExpectation &e : expectations)
            if (!files.contains(e.checksumFile))
                files << e.checksumFile;
    };
    add(whole);
    for (const QList<ChecksumExpectation> &expectations : sources)
        add(expectations);
    return files;
}

HashKinds ChecksumPlan::sourceKinds(const QString &path) const
{
    HashKinds kinds;
    const auto found = sources.constFind(path);
    if (found != sources.cend())
        for (const ChecksumExpectation &e : *found)
            kinds |= e.kind;
    return kinds;
}

namespace {

// The sources by folder and name, as places in the sources' own paths: a join may have many
// thousands of sources, and no name or folder is copied per source.
class SourceIndex
{
public:
    explicit SourceIndex(const QStringList &sources) : m_sources(sources)
    {
        m_entries.reserve(size_t(sources.size()));
        QHash<QStringView, qint32> folderIds;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QStringView path = sources.at(i);
            const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
            const QStringView folder = path.first(nameStart);
            auto found = folderIds.constFind(folder);
            if (found == folderIds.cend())
                found = folderIds.insert(folder, folderOf(folder.toString()));
            m_entries.push_back({*found, qint32(nameStart), qint32(i)});
        }
        m_inOrder = m_entries;
        std::sort(m_entries.begin(), m_entries.end(), [&](const Entry &a, const Entry &b) {
            return a.folder != b.folder ? a.folder < b.folder : name(a) < name(b);
        });
    }

    // The absolute path of folder, given as the path up to and including its last "/", or
    // empty for the working folder. Its place among folders().
    qint32 folderOf(const QString &folder)
    {
        QString absolute = platform::AbsolutePath(folder.isEmpty()     ? QStringLiteral(".")
                                                  : folder.size() == 1 ? folder
                                                                       : folder.chopped(1));
        const qsizetype at = m_folders.indexOf(absolute);
        if (at >= 0)
            return qint32(at);
        m_folders << std::move(absolute);
        return qint32(m_folders.size() - 1);
    }
    // Absolute, each once, in the order first met.
    const QStringList &folders() const { return m_folders; }

    // The file names and folders of the sources, in their order.
    qsizetype size() const { return qsizetype(m_inOrder.size()); }
    QStringView nameAt(qsizetype i) const { return name(m_inOrder[size_t(i)]); }
    qint32 folderAt(qsizetype i) const { return m_inOrder[size_t(i)].folder; }

    // Calls found(source) for each source named name in the folder (any folder: -1).
    template <typename Found> void forEachNamed(qint32 folder, QStringView fileName, Found found)
    {
        const std::vector<Entry> &entries = folder >= 0 ? m_entries : byName();
        const auto less = [&](const Entry &e, QStringView n) {
            return folder >= 0 && e.folder != folder ? e.folder < folder : name(e) < n;
        };
        for (auto it = std::lower_bound(entries.begin(), entries.end(), fileName, less);
             it != entries.end() && (folder < 0 || it->folder == folder) && name(*it) == fileName; ++it)
            found(m_sources.at(it->source));
    }

private:
    struct Entry
    {
        qint32 folder;    // in m_folders
        qint32 nameStart; // in the source's path
        qint32 source;    // in m_sources
    };
    QStringView name(const Entry &e) const { return QStringView(m_sources.at(e.source)).mid(e.nameStart); }
    const std::vector<Entry> &byName()
    {
        if (m_byName.empty()) {
            m_byName = m_inOrder;
            std::sort(m_byName.begin(), m_byName.end(),
                      [&](const Entry &a, const Entry &b) { return name(a) < name(b); });
        }
        return m_byName;
    }

    const QStringList &m_sources;
    QStringList m_folders;
    std::vector<Entry> m_entries; // by folder, then name
    std::vector<Entry> m_inOrder; // as the sources are given
    std::vector<Entry> m_byName;  // by name alone, made when first wanted
};

// The names the joined file goes by: its own, and the name the sources were split from.
QSet<QString> wholeNamesOf(const SourceIndex &index, const QString &destination)
{
    QSet<QString> wholeNames;
    if (!destination.isEmpty())
        wholeNames.insert(platform::SplitPath(destination).name);
    if (index.size() == 0)
        return wholeNames;
    // Only a numbered name ("big.iso.001") says what the set was split from; reading one asks
    // nothing of its siblings.
    const std::optional<PartName> first = ParsePartName(index.nameAt(0).toString(), {});
    bool oneSet = first && first->style == PartName::Style::Numbered && first->stem.size() > 1;
    for (qsizetype i = 1; oneSet && i < index.size(); ++i) {
        const std::optional<PartName> part = ParsePartName(index.nameAt(i).toString(), {});
        oneSet = part && part->sameSet(*first) && index.folderAt(i) == index.folderAt(0);
    }
    if (oneSet)
        wholeNames.insert(first->stem.chopped(1));
    return wholeNames;
}

// The plan as it grows, one checksum file at a time: each of its expectations once, found in
// constant time, so that a file of many thousands of lines for the same name costs no more than
// its lines. Expectations of different files always differ.
class PlanBuilder
{
public:
    explicit PlanBuilder(ChecksumPlan &plan) : m_plan(plan) {}
    void startFile(const QString &path)
    {
        m_file = path;
        m_seen.clear();
    }
    // Adds what entry says of source (a path held by the caller for the whole file), or of the
    // joined file when source is null.
    void add(const QString *source, const ChecksumEntry &entry)
    {
        QList<ChecksumExpectation> &list = source ? m_plan.sources[*source] : m_plan.whole;
        const size_t hash = qHashMulti(0, entry.digest, unsigned(entry.kind), entry.size, quintptr(source));
        for (auto it = m_seen.constFind(hash); it != m_seen.cend() && it.key() == hash; ++it) {
            const ChecksumExpectation &e = list.at(it->second);
            if (it->first == source && e.kind == entry.kind && e.size == entry.size &&
                e.digest == entry.digest)
                return;
        }
        m_seen.insert(hash, {source, list.size()});
        list << ChecksumExpectation{entry.kind, entry.digest, entry.size, m_file};
    }
    void unreadable() { m_plan.unreadable << m_file; }

private:
    ChecksumPlan &m_plan;
    QString m_file;
    QMultiHash<size_t, std::pair<const QString *, qsizetype>> m_seen; // where each one is
};

// Whether name is a numbered part of a file named in wholeNames ("big.iso.003" of "big.iso").
bool isPartOf(const QString &name, const QSet<QString> &wholeNames)
{
    const std::optional<PartName> part = ParsePartName(name, {});
    return part && part->style == PartName::Style::Numbered && wholeNames.contains(part->stem.chopped(1));
}

// Whether a file named name lies in the folder of path.
bool existsBeside(const QString &path, const QString &name)
{
    struct stat st;
    const QString folder = platform::SplitPath(path).folder;
    return ::stat(platform::EncodePath(folder + name).constData(), &st) == 0;
}

// Adds what the checksum file at path (named name) says about the joined file and about the
// sources in folder (any folder: -1), by name.
void readChecksumFile(const QString &path, const QString &name, SourceIndex &index, qint32 folder,
                      const QSet<QString> &wholeNames, PlanBuilder &plan, std::stop_token stop)
{
    plan.startFile(path);
    QByteArray content;
    bool any = false;
    std::vector<ChecksumEntry> wholeEntries;
    bool partsLeftOut = false; // the file lists parts of the whole that are not joined
    if (platform::ReadWholeFile(path, content, kMaxChecksumFile))
        forEachEntry(name, content, stop, [&](ChecksumEntry &&entry) {
            any = true;
            bool joined = false;
            index.forEachNamed(folder, entry.name, [&](const QString &source) {
                plan.add(&source, entry);
                joined = true;
            });
            if (!joined && !partsLeftOut && isPartOf(entry.name, wholeNames))
                partsLeftOut = existsBeside(path, entry.name);
            if (wholeNames.contains(entry.name))
                wholeEntries.push_back(std::move(entry));
        });
    // A join of some of the parts (the others lie beside, not given) is checked part by part;
    // the whole's line is not its own. A part that is not there at all is named elsewhere.
    for (const ChecksumEntry &entry : wholeEntries)
        if (!partsLeftOut)
            plan.add(nullptr, entry);
    if (!any && !stop.stop_requested())
        plan.unreadable();
}

// Adds what the checksum files of a folder say about the joined file and about the sources
// there. Names are judged before anything is asked of a file, so a folder of thousands of
// parts costs one listing, and only the checksum files' names are kept from it.
void readFolderChecksums(SourceIndex &index, qint32 folder, const QSet<QString> &wholeNames,
                         PlanBuilder &plan, std::stop_token stop)
{
    const QString &path = index.folders().at(folder);
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    for (const QString &name : platform::FileNamesIn(path, IsChecksumFileName)) {
        if (stop.stop_requested())
            return;
        readChecksumFile(prefix + name, name, index, folder, wholeNames, plan, stop);
    }
}

} // namespace

ChecksumPlan FindChecksums(const QStringList &sources, const QString &destination, std::stop_token stop,
                           const QStringList &given)
{
    SourceIndex index(sources);
    const QSet<QString> wholeNames = wholeNamesOf(index, destination);
    if (!destination.isEmpty())
        index.folderOf(platform::SplitPath(destination).folder);
    const qint32 folders = qint32(index.folders().size());

    ChecksumPlan plan;
    PlanBuilder builder(plan);
    for (qint32 folder = 0; folder < folders; ++folder)
        readFolderChecksums(index, folder, wholeNames, builder, stop);

    // Named checksum files from other folders: their names may concern any source.
    QSet<QString> read;
    for (const QString &path : given) {
        const auto [folder, name] = platform::SplitPath(path);
        const qint32 at = index.folderOf(folder);
        const QString absolute = index.folders().at(at) + u'/' + name;
        if (stop.stop_requested() || at < folders || read.contains(absolute))
            continue;
        read.insert(absolute);
        readChecksumFile(path, name, index, -1, wholeNames, builder, stop);
    }
    return plan;
}

void SkipWholeShownByParts(ChecksumPlan &plan, const QStringList &sources)
{
    if (sources.isEmpty())
        return;
    const auto shownByParts = [&](const ChecksumExpectation &whole) {
        return std::all_of(sources.cbegin(), sources.cend(), [&](const QString &source) {
            const QList<ChecksumExpectation> own = plan.sources.value(source);
            return std::any_of(own.cbegin(), own.cend(), [&](const ChecksumExpectation &e) {
                return e.kind == whole.kind && !e.digest.isEmpty() && e.checksumFile == whole.checksumFile;
            });
        });
    };
    plan.whole.removeIf(shownByParts);
}

std::optional<ChecksumFailure> FirstFailure(const QList<ChecksumExpectation> &expectations,
                                            const Digests &digests, qint64 size, const QString &file)
{
    for (const ChecksumExpectation &e : expectations) {
        if (e.size >= 0 && e.size != size)
            return ChecksumFailure{file, e.checksumFile, QStringLiteral("size"), QString::number(e.size),
                                   QString::number(size)};
        const QByteArray computed = digests.of(e.kind);
        if (!computed.isEmpty() && computed != e.digest)
            return ChecksumFailure{file, e.checksumFile, HashName(e.kind), hex(e.digest), hex(computed)};
    }
    return std::nullopt;
}
