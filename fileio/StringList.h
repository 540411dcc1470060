#pragma once
// An ordered list of texts with an optional sorted mode and a duplicates policy, plus the
// locale-aware text helpers that go with it. Masks, directory patterns and name=value tables
// are kept in it.

#include <QString>
#include <QStringList>

namespace platform {

// Compares two texts ignoring case, by the user's locale. Negative, 0 or positive.
int AnsiCompareText(const QString &a, const QString &b);
// Upper case by the user's locale.
QString AnsiUpperCase(const QString &s);

class TStringList
{
public:
    enum class Duplicates { Accept, Ignore };

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QString &at(int i) const { return m_items.at(i); }
    const QStringList &items() const { return m_items; }

    // Appends, or inserts at its sorted place when sorted. With Duplicates::Ignore on a sorted
    // list, a text equal (ignoring case) to one present is dropped and -1 returned.
    int add(const QString &s);
    // Replaces the text at i; the list is not re-sorted.
    void put(int i, const QString &s);
    void clear() { m_items.clear(); }

    bool sorted() const { return m_sorted; }
    // Switching sorting on sorts at once (stable, so equal texts keep their order).
    void setSorted(bool on);
    Duplicates duplicates() const { return m_duplicates; }
    void setDuplicates(Duplicates d) { m_duplicates = d; }

    // First index of a text equal to s ignoring case, or -1.
    int indexOf(const QString &s) const;
    // First entry, in list order, whose name equals name ignoring case; -1 when none.
    int indexOfName(const QString &name) const;
    // The text after the first "=" of the first entry named name; empty when none.
    QString value(const QString &name) const;

private:
    QStringList m_items;
    bool m_sorted = false;
    Duplicates m_duplicates = Duplicates::Accept;
};

} // namespace platform
