#include "Masksearch.h"

#include "FileIO.h"
#include "ShellInfo.h"

#include <QLocale>
#include <QStringView>

using platform::TStringList;

namespace {

bool hasWildcard(QStringView s)
{
    for (QChar c : s)
        if (c == u'*' || c == u'?')
            return true;
    return false;
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// Strips characters with codes 0 to 32 from both ends; other white space stays.
QString trimControls(QStringView s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && isBlankOrControl(s[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

// Length in code units of the character at pos: a surrogate pair is one character to "?".
qsizetype charLength(QStringView s, qsizetype pos)
{
    if (s[pos].isHighSurrogate() && pos + 1 < s.size() && s[pos + 1].isLowSurrogate())
        return 2;
    return 1;
}

// Lower-cases an all-ASCII text into out, whose storage is reused. False, with out unspecified,
// when the text holds any other character.
bool foldAscii(const QString &text, QString &out)
{
    out.resize(text.size());
    const QChar *src = text.constData();
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c >= 0x80)
            return false;
        dst[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    return true;
}

// Removes every seconds field of a date-time format, with the separator that leads up to it,
// so "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP" becomes "h:mm AP".
QString withoutSeconds(const QString &format)
{
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') { // quoted text is copied as it stands
            qsizetype j = format.indexOf(u'\'', i + 1);
            j = j < 0 ? format.size() : j + 1;
            out += QStringView(format).sliced(i, j - i);
            i = j;
        } else if (c == u's') {
            while (i < format.size() && format[i] == u's')
                ++i;
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
                out.chop(1);
            // A fraction of seconds ("ss.zzz") goes with them.
            if (i + 1 < format.size() && format[i] == u'.' && format[i + 1] == u'z') {
                ++i;
                while (i < format.size() && format[i] == u'z')
                    ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString foldcase(const QString &text, bool caseSensitive)
{
    return caseSensitive ? text : text.toLower();
}

void setfilters(const QString &filter, TStringList &list, bool expand, bool caseSensitive)
{
    list.clear();
    list.setSorted(false);
    if (filter.isEmpty()) {
        list.add(QStringLiteral("*"));
        return;
    }

    QString text = filter;
    text.replace(u',', u';');
    if (!text.endsWith(u';'))
        text += u';';
    // The text ends with ";", so the last piece of the split is the empty rest after it.
    const QList<QStringView> pieces = QStringView(text).split(u';');
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        list.add(foldcase(trimControls(pieces[i]), caseSensitive));

    if (expand) {
        for (int i = 0; i < list.count(); ++i) {
            const QString &mask = list.at(i);
            const bool dot = mask.contains(u'.');
            if (!dot && !hasWildcard(mask))
                list.put(i, u'*' + mask + u'*');
            else if (!dot && !mask.endsWith(u'*'))
                list.put(i, mask + u'*');
        }
    }

    list.setSorted(true);
    list.setDuplicates(TStringList::Duplicates::Ignore);
}

bool matchmask(const QString &name, const QString &mask, bool exact)
{
    const QStringView n(name);
    const QStringView m(mask);

    if (m == u"*")
        return true;
    if (m == u"*.*" && n.contains(u'.'))
        return true;
    if (!hasWildcard(m)) {
        if (exact)
            return n == m;
        return !m.isEmpty() && n.contains(m);
    }

    // One pass over the mask's tokens. A literal after "*" is taken at its first occurrence
    // and never searched again, so the work stays linear and no recursion is needed.
    qsizetype pos = 0;
    bool star = false;
    qsizetype i = 0;
    while (i < m.size()) {
        const QChar c = m[i];
        if (c == u'?') {
            if (pos >= n.size())
                return false;
            pos += charLength(n, pos);
            ++i;
        } else if (c == u'*') {
            star = true;
            ++i;
        } else {
            qsizetype end = i + 1;
            while (end < m.size() && m[end] != u'*' && m[end] != u'?')
                ++end;
            const QStringView literal = m.sliced(i, end - i);
            if (star) {
                const qsizetype at = n.indexOf(literal, pos);
                if (at < 0)
                    return false;
                pos = at + literal.size();
                star = false;
            } else {
                if (n.size() - pos < literal.size() || n.sliced(pos, literal.size()) != literal)
                    return false;
                pos += literal.size();
            }
            i = end;
        }
    }
    return star || pos == n.size();
}

bool cmpmask(const QString &name, const TStringList *list, bool exact, bool caseSensitive)
{
    if (name.isEmpty())
        return true;
    if (!list || list->isEmpty())
        return false;
    const QString *folded = &name;
    // The file list folds every name of a directory; an ASCII name is folded into a reused
    // buffer, which spares an allocation per name. Any other name takes the full Unicode rule.
    thread_local QString buffer;
    QString other;
    if (!caseSensitive) {
        if (foldAscii(name, buffer)) {
            folded = &buffer;
        } else {
            other = foldcase(name, false);
            folded = &other;
        }
    }
    for (const QString &mask : list->items())
        if (matchmask(*folded, mask, exact))
            return true;
    return false;
}

bool cmpfile(const QString &path, const TStringList &list, bool caseSensitive)
{
    if (list.isEmpty())
        return true;
    if (list.at(0) == u"*")
        return true;

    // Only regular files have a whole content: a pipe would block and a device might never
    // end. A read-only open takes no lock, so others may go on reading and writing the file.
    QByteArray content;
    if (!platform::ReadWholeFile(path, content))
        return false;

    // Latin-1 maps every byte to one character, NUL and bytes above 127 included. cmpmask
    // folds the text.
    return cmpmask(QString::fromLatin1(content), &list, false, caseSensitive);
}

QString SizeStr(qint64 size, quint32 attributes)
{
    if (attributes & platform::FILE_ATTRIBUTE_DIRECTORY)
        return QString();
    return QString::number(size).rightJustified(10, u' ');
}

QString AttrStr(quint32 attributes)
{
    static constexpr struct
    {
        quint32 bit;
        char16_t letter;
    } letters[] = {
        {platform::FILE_ATTRIBUTE_DIRECTORY, u'D'}, {platform::FILE_ATTRIBUTE_ARCHIVE, u'A'},
        {platform::FILE_ATTRIBUTE_READONLY, u'R'},  {platform::FILE_ATTRIBUTE_SYSTEM, u'S'},
        {platform::FILE_ATTRIBUTE_HIDDEN, u'H'},    {platform::FILE_ATTRIBUTE_TEMPORARY, u'T'},
    };
    QString text;
    for (const auto &l : letters)
        if (attributes & l.bit)
            text += QChar(l.letter);
    return text;
}

QString GetTimeModified(const platform::FileTime &time)
{
    const QDateTime local = time.toDateTime().toLocalTime();
    if (!local.isValid())
        return QStringLiteral("  ");
    const QLocale locale;
    const QString date = locale.toString(local.date(), QLocale::ShortFormat);
    const QString clock =
        locale.toString(local.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
    return date + u"  " + clock;
}

void GetShellFileInfo(const QString &path, SHFILEINFO &info)
{
    const platform::ShellFileInfo shell = platform::GetShellInfo(
        path, platform::ShellIconIndex | platform::ShellDisplayName | platform::ShellTypeName);
    info.iIcon = shell.iconIndex;
    info.hIcon = platform::SystemImageList::instance().icon(shell.iconIndex);
    info.szDisplayName = shell.displayName;
    info.szTypeName = shell.typeName;
}
