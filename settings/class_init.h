#pragma once
// The store behind every settings file: the whole text of one file in memory, entries of the form
//   key="value"
// found by plain substring search, written by appending lines, saved whole.
//
// The store works on bytes and never decodes them. On disk the text goes through the text-mode
// translation of the settings files: Save turns every LF into CR LF (so the lines it wrote end in
// CR CR LF), Load drops every CR and ends the text at the first Ctrl-Z or NUL byte. Files with LF,
// CR LF or CR CR LF line ends therefore all load to the same text.
//
// Limits: texts longer than the constants below are cut at them, never rejected. Nothing in the
// program writes or reads texts that long, and cutting keeps every call total.

#include "OutputFile.h"

#include <QByteArray>
#include <QString>

class class_init
{
public:
    // Key plus value of one entry written by WriteString.
    static constexpr qsizetype MaxEntryLength = 1018;
    // One line as AppendLine adds it, indentation included (the line end counts).
    static constexpr qsizetype MaxLineLength = 2047;
    // A key searched for; a longer key is searched for by its first MaxKeyLength bytes.
    static constexpr qsizetype MaxKeyLength = 2045;
    // A value read, unless the caller asks for less; also what ReadInt converts.
    static constexpr qsizetype MaxValueLength = 2047;
    // Files beyond this size are not settings files; Load refuses them like unreadable ones
    // rather than filling memory with them.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // Cursor value meaning "no cursor".
    static constexpr qsizetype NoPosition = -1;

    class_init() = default;

    // Reads the whole file into the store, replacing its text and dropping the cursor. Needs read
    // access only. False, with the store unchanged, when the file cannot be opened, is not a
    // regular file (checked on the open file: a pipe is never waited on), is empty (0 bytes) or
    // larger than MaxFileSize.
    bool Load(const QString &path);
    // Writes the text (an empty store gives an empty file), staged until everything is written,
    // as the join writes its destination (platform::OutputFile). False when the file cannot be
    // written as a plain write could not, or the replacement fails; the old file is then left
    // as it was. links says which symbolic links may lead to the file.
    bool Save(const QString &path, platform::LinkRule links = platform::LinkRule::Follow) const;
    // Drops the text and the cursor.
    void Clear();

    // Appends the entry line: two blanks, key, =", value, ", CR LF. Key and value are cut so that
    // together they take at most MaxEntryLength bytes, the key first.
    void WriteString(const QByteArray &key, const QByteArray &value);
    // WriteString with the value in decimal.
    void WriteInt(const QByteArray &key, qint32 value);

    // The value of the first entry of the key, or the empty text when there is none. The cursor
    // moves to the value found. O(length of the text).
    QByteArray ReadString(const QByteArray &key, qsizetype maxLength = MaxValueLength);
    // As ReadString, but searches from the cursor (the last value found), so repeated calls walk
    // through entries with the same key; after a failed search it starts at the top again.
    QByteArray ReadNextString(const QByteArray &key, qsizetype maxLength = MaxValueLength);
    // The value of the first entry of the key as a decimal number: leading white space skipped,
    // an optional sign, digits up to the first non-digit; 0 without digits; clamped to the range
    // of qint32.
    qint32 ReadInt(const QByteArray &key);

    // Searches key=" from start (an offset into the text, or NoPosition) and returns the value up
    // to the next double quote, cut at maxLength bytes. Cursor: unchanged without a start or
    // text; NoPosition when the key is not found; else the first byte of the value, also when
    // the closing quote is missing (the result is then empty).
    QByteArray FindValue(qsizetype start, const QByteArray &key, qsizetype maxLength = MaxValueLength);
    // Appends the indentation and the line to the text, cut at MaxLineLength bytes in all. The
    // cursor keeps its place, since nothing before the end of the text changes.
    void AppendLine(const QByteArray &line);

    // Whether the store holds a text (it may be an empty one, after loading a file of CRs).
    bool HasText() const { return m_hasText; }
    // The entry text as it is kept in memory, with bare LF line ends.
    const QByteArray &Text() const { return m_body; }
    // Offset of the first byte of the last value found, or NoPosition.
    qsizetype Cursor() const { return m_cursor; }

private:
    // Indentation depth; nothing changes it, so every line gets exactly two blanks.
    quint32 m_nIndent = 0;
    QByteArray m_body;
    bool m_hasText = false;
    qsizetype m_cursor = NoPosition;
};

// Whether a settings file at path can be read without waiting: it is absent, or a regular file
// (links followed). Anything else put in its place (a pipe, which would hold the reader until a
// writer comes, a device, a folder) gets false, and with warn a warning on stderr that names it.
bool SettingsPathUsable(const QString &path, bool warn = true);
