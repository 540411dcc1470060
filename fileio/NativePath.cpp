/*
 * Converts between the byte paths that system calls use and QString, so that any bytes survive the
 * round trip. DecodePath reads valid UTF-8 as text and turns every other byte of 0x80 and up into
 * a lone surrogate at kEscapeBase plus that byte; EncodePath reverses both. DisplayPath swaps
 * those surrogates for U+FFFD, so its result no longer encodes to the original bytes. The other
 * functions wrap system calls: they encode a path before each call and decode what the system
 * returns.
 */
#include "NativePath.h"

#include "UniqueFd.h"

#include <QDir>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only bytes 0x80 to 0xFF are escaped, so escapes fill U+DC80 to U+DCFF, and ASCII bytes always
// decode as themselves.
constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80 to 0xFF

bool isContinuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at data[i] and its code point, or 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values beyond U+10FFFF included).
int validSequence(const uchar *data, qsizetype size, qsizetype i, char32_t &codePoint)
{
    const uchar c = data[i];
    int length;
    char32_t min;
    // 0xC0 and 0xC1 only start overlong forms and 0xF5 and up exceed U+10FFFF, so they fall to the
    // invalid case. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        min = 0x80;
        codePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        min = 0x800;
        codePoint = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        min = 0x10000;
        codePoint = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid, so nothing past size is read.
    if (size - i < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(data[i + k]))
            return 0;
        codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
    }
    // E0 80 80 gives 0, below 0x800, so it is overlong. ED B2 80 gives 0xDC80, which would clash
    // with the escape of byte 0x80, so surrogates are refused.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isEscapedByte(char16_t c)
{
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

} // namespace

QByteArray EncodePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size());
    const char16_t *text = reinterpret_cast<const char16_t *>(path.utf16());
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1])) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (isEscapedByte(c)) {
            // Subtracting the base gives the byte back: U+DCE9 becomes 0xE9.
            out += char(c - kEscapeBase);
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, QChar::ReplacementCharacter); // no decoded path holds one
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

QString DecodePath(QByteArrayView native)
{
    const uchar *data = reinterpret_cast<const uchar *>(native.data());
    const qsizetype size = native.size();
    // When all bytes are below 0x80, Latin-1 and UTF-8 agree, so no sequence check is needed.
    if (std::all_of(data, data + size, [](uchar c) { return c < 0x80; }))
        return QString::fromLatin1(native); // the usual case, at full speed
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        if (data[i] < 0x80) {
            out += QChar(data[i++]);
            continue;
        }
        char32_t codePoint = 0;
        const int length = validSequence(data, size, i, codePoint);
        if (length == 0) {
            // Only this byte is escaped, and decoding resumes at the next one. For example, C3 41
            // gives U+DCC3 then 'A'.
            out += QChar(char16_t(kEscapeBase + data[i++]));
            continue;
        }
        // Code points above U+FFFF take two UTF-16 units, which EncodePath joins again.
        if (QChar::requiresSurrogates(codePoint)) {
            out += QChar(QChar::highSurrogate(codePoint));
            out += QChar(QChar::lowSurrogate(codePoint));
        } else {
            out += QChar(char16_t(codePoint));
        }
        i += length;
    }
    return out;
}

QString DisplayPath(const QString &path)
{
    QString out = path;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        // A valid pair is skipped whole so that its low half is not taken as lone; escaped bytes
        // fall to the next branch.
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString LocalPathOfUrl(const QUrl &url)
{
    // Without a host, the path is percent-decoded to raw bytes first, so "%FF" becomes U+DCFF
    // rather than U+FFFD.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    return DecodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString AbsolutePath(const QString &path)
{
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path); // text only: no disk, and every other character stays
    QByteArray current(4096, Qt::Uninitialized);
    // getcwd fails with ERANGE while the buffer is too small; the buffer doubles from 4096 until
    // it fits. Any other failure leaves the path relative, only cleaned.
    while (!::getcwd(current.data(), size_t(current.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(path);
        current.resize(current.size() * 2);
    }
    // Cut at the terminating nul so that the unused buffer tail is not decoded.
    current.truncate(qsizetype(qstrlen(current.constData())));
    return QDir::cleanPath(DecodePath(current) + u'/' + path);
}

bool IsRegularFile(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QStringList FileNamesIn(const QString &folder, bool (*keep)(const QString &name))
{
    UniqueFd fd(RetryOnInterrupt([&] {
        return ::open(EncodePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!fd)
        return {};
    const int dirFd = fd.get();
    // fdopendir takes over the descriptor only on success, so fd keeps ownership until dir exists
    // and closes it otherwise.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(dirFd), ::closedir);
    if (!dir)
        return {};
    fd.release();
    QStringList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        struct stat st;
        const unsigned char type = entry->d_type;
        // Folders and the "." and ".." entries are dropped before any decoding.
        if (type == DT_DIR ||
            (entry->d_name[0] == '.' &&
             (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))))
            continue;
        QString name = DecodePath(QByteArray(entry->d_name));
        // keep runs before fstatat, so rejected names cost no stat call.
        if (keep && !keep(name))
            continue;
        // When d_type is not DT_REG (a link, or DT_UNKNOWN where the file system leaves it unset),
        // fstatat follows links within the folder, so links to regular files count.
        if (type != DT_REG && (::fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
            continue;
        names << std::move(name);
    }
    return names;
}

} // namespace platform
