#include "class_init.h"

#include "FileIO.h"
#include "NativePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace {

constexpr char CtrlZ = 0x1A;

// The file's bytes as text-mode reading sees them: every CR dropped, the end at the first
// Ctrl-Z, and the text kept up to the first NUL.
QByteArray FromTextMode(const QByteArray &raw)
{
    QByteArray text;
    text.reserve(raw.size());
    for (const char c : raw) {
        if (c == CtrlZ || c == '\0')
            break;
        if (c != '\r')
            text.append(c);
    }
    return text;
}

QByteArray ToTextMode(const QByteArray &text)
{
    QByteArray raw;
    raw.reserve(text.size() + text.count('\n'));
    for (const char c : text) {
        if (c == '\n')
            raw.append('\r');
        raw.append(c);
    }
    return raw;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's reading of a decimal number, clamped to qint32 instead of overflowing.
qint32 ToInt32(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    constexpr qint64 Limit = qint64(1) << 31; // one past the largest magnitude that matters
    qint64 magnitude = 0;
    for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; ++i)
        magnitude = std::min(Limit, magnitude * 10 + (text.at(i) - '0'));
    const qint64 value = negative ? -magnitude : magnitude;
    return qint32(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

bool SettingsPathUsable(const QString &path, bool warn)
{
    struct stat st;
    if (::stat(platform::EncodePath(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return true; // absent, or for the reader to find out
    if (warn)
        qWarning("%s is not a regular file: it is neither read nor written.", platform::EncodePath(path).constData());
    return false;
}

bool class_init::Load(const QString &path)
{
    // A pipe or a device put in the file's place is refused, never waited on.
    if (!SettingsPathUsable(path))
        return false;
    QByteArray raw;
    if (!platform::ReadWholeFile(path, raw, MaxFileSize) || raw.isEmpty())
        return false;
    m_body = FromTextMode(raw);
    m_hasText = true;
    m_cursor = NoPosition;
    return true;
}

// The join's destination handling, not QSaveFile: QSaveFile works out symbolic links from their
// text, so the system's rules for links (and the owner-only rule the installation record needs)
// would not apply; it would also replace a file of several names or of another owner by a new
// one of this user.
bool class_init::Save(const QString &path, platform::LinkRule links) const
{
    platform::OutputOptions options;
    options.links = links;
    platform::OutputFile file;
    if (!file.open(path, options))
        return false;
    const QByteArray raw = ToTextMode(m_body);
    return platform::WriteAll(file.handle(), raw.constData(), raw.size()) && file.commit().placed();
}

void class_init::Clear()
{
    m_body.clear();
    m_hasText = false;
    m_cursor = NoPosition;
}

void class_init::WriteString(const QByteArray &key, const QByteArray &value)
{
    const QByteArray k = key.left(MaxEntryLength);
    const QByteArray v = value.left(MaxEntryLength - k.size());
    AppendLine(k + "=\"" + v + "\"\r\n");
}

void class_init::WriteInt(const QByteArray &key, qint32 value)
{
    WriteString(key, QByteArray::number(value));
}

QByteArray class_init::ReadString(const QByteArray &key, qsizetype maxLength)
{
    return FindValue(m_hasText ? 0 : NoPosition, key, maxLength);
}

QByteArray class_init::ReadNextString(const QByteArray &key, qsizetype maxLength)
{
    if (m_cursor == NoPosition)
        return ReadString(key, maxLength);
    return FindValue(m_cursor, key, maxLength);
}

qint32 class_init::ReadInt(const QByteArray &key)
{
    return ToInt32(ReadString(key, MaxValueLength));
}

QByteArray class_init::FindValue(qsizetype start, const QByteArray &key, qsizetype maxLength)
{
    if (!m_hasText || start < 0)
        return {};
    const QByteArray pattern = key.left(MaxKeyLength) + "=\"";
    const qsizetype found = start <= m_body.size() ? m_body.indexOf(pattern, start) : -1;
    if (found < 0) {
        m_cursor = NoPosition;
        return {};
    }
    m_cursor = found + pattern.size();
    const qsizetype closing = m_body.indexOf('"', m_cursor);
    if (closing < 0)
        return {};
    return m_body.mid(m_cursor, std::min(closing - m_cursor, std::max<qsizetype>(maxLength, 0)));
}

void class_init::AppendLine(const QByteArray &line)
{
    const QByteArray indent(qsizetype(2) * (m_nIndent + 1), ' ');
    m_body += indent + line.left(MaxLineLength - indent.size());
    m_hasText = true;
}
