#pragma once
// The short line a join shows beside its progress: bytes joined of the total in readable units,
// the speed and the time left once it can be told, and what a finished join did.

#include "Merge.h"

#include <QLocale>
#include <QString>

// The English texts, translatable; each %1, %2 is filled in.
inline constexpr char MeasuringEnglish[] = "Measuring the sources...";
inline constexpr char ProgressEnglish[] = "%1 of %2"; // bytes done, total
inline constexpr char SpeedEnglish[] = "%1/s";        // bytes per second
inline constexpr char TimeLeftEnglish[] = "%1 left";  // a duration
inline constexpr char FinishingEnglish[] = "Writing to disk...";
inline constexpr char DoneEnglish[] = "Joined %1 in %2";             // bytes, duration
inline constexpr char DoneIntoEnglish[] = "Joined %1 into %2 in %3"; // bytes, file name, duration
inline constexpr char StoppedEnglish[] = "Stopped: destination unchanged";

// The wording in force; the defaults are the English texts.
struct ProgressWords
{
    QString measuring = QString::fromUtf8(MeasuringEnglish);
    QString progress = QString::fromUtf8(ProgressEnglish);
    QString progressUnknown = QStringLiteral("%1"); // bytes done, when the total is unknown
    QString speed = QString::fromUtf8(SpeedEnglish);
    QString timeLeft = QString::fromUtf8(TimeLeftEnglish);
    QString finishing = QString::fromUtf8(FinishingEnglish);
    QString done = QString::fromUtf8(DoneEnglish);
    QString doneInto = QString::fromUtf8(DoneIntoEnglish);
    QString stopped = QString::fromUtf8(StoppedEnglish);
};

// Separates the parts of a status line.
inline constexpr QStringView StatusSeparator = u" \u00b7 ";

// A size such as "512 KiB" or "1.5 GiB", by the locale's digits.
QString SizeText(qint64 bytes, const QLocale &locale = QLocale());
// A duration such as "0.4 s", "42 s", "3:07" or "1:02:03".
QString DurationText(std::chrono::milliseconds duration, const QLocale &locale = QLocale());

// The line for a running join: "256 MiB of 1 GiB · 85 MiB/s · 9 s left". Speed and time left
// appear once a second of copying gives a fair figure.
QString ProgressText(const MergeProgress &progress, const ProgressWords &words,
                     const QLocale &locale = QLocale());
// The line after a join that was written: "Joined 1 GiB in 12 s".
QString DoneText(qint64 bytes, std::chrono::milliseconds elapsed, const ProgressWords &words,
                 const QLocale &locale = QLocale());

// The same, naming the file joined into: "Joined 1 GiB into film.mkv in 12 s".
QString DoneIntoText(qint64 bytes, const QString &file, std::chrono::milliseconds elapsed,
                     const ProgressWords &words, const QLocale &locale = QLocale());

// How far the join is, in thousandths of the total (0 when the total is unknown).
int ProgressPermille(const MergeProgress &progress);
