/*
 * Provides locale-aware, case-insensitive comparison and upper-casing, and the string list built
 * on them. The sorted insert, the duplicate check and every lookup all use the same per-thread
 * collator, so order and equality agree. Lookups scan in list order, even on a sorted list.
 */
#include "StringList.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace platform {

namespace {
const QCollator &caseInsensitiveCollator()
{
    // Built once per thread on first use, with the locale current at that moment; a later change
    // of the default locale does not reach it.
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}
} // namespace

int AnsiCompareText(const QString &a, const QString &b)
{
    const int r = caseInsensitiveCollator().compare(a, b);
    // The collator may return any magnitude, so the result is clamped to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString AnsiUpperCase(const QString &s)
{
    return QLocale().toUpper(s);
}

int TStringList::add(const QString &s)
{
    if (!m_sorted) {
        m_items.append(s);
        return int(m_items.size()) - 1;
    }
    auto less = [](const QString &x, const QString &y) { return AnsiCompareText(x, y) < 0; };
    auto it = std::lower_bound(m_items.begin(), m_items.end(), s, less);
    // Example: with ["a","B"], adding "b" finds "B" at index 1. Ignore returns -1; Accept inserts
    // at 2, after "B".
    if (m_duplicates == Duplicates::Ignore && it != m_items.end() && AnsiCompareText(*it, s) == 0)
        return -1;
    // Equal texts go after the ones already present.
    it = std::upper_bound(m_items.begin(), m_items.end(), s, less);
    const int index = int(it - m_items.begin());
    m_items.insert(index, s);
    return index;
}

void TStringList::put(int i, const QString &s)
{
    m_items[i] = s;
}

void TStringList::setSorted(bool on)
{
    if (on && !m_sorted)
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const QString &x, const QString &y) { return AnsiCompareText(x, y) < 0; });
    m_sorted = on;
}

int TStringList::indexOf(const QString &s) const
{
    for (int i = 0; i < count(); ++i)
        if (AnsiCompareText(m_items.at(i), s) == 0)
            return i;
    return -1;
}

int TStringList::indexOfName(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        const QString &s = m_items.at(i);
        // The split is at the first "=", so "a=b=c" is named "a". An entry without "=" never
        // matches.
        const qsizetype eq = s.indexOf(u'=');
        if (eq >= 0 && AnsiCompareText(s.left(eq), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::value(const QString &name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : m_items.at(i).mid(m_items.at(i).indexOf(u'=') + 1);
}

} // namespace platform
