#pragma once
// What a split or a check tells about itself while it runs, and the line that shows it. The
// engines call the callback from the thread that runs them.

#include <QLocale>
#include <QString>

#include <chrono>
#include <functional>

struct ProgressWords;

struct JobProgress
{
    qint64 done = 0;                      // bytes written or read so far
    qint64 total = 0;                     // bytes the whole job reads or writes; -1 unknown
    QString file;                         // the file being written or read now
    std::chrono::milliseconds elapsed{0}; // since the job began
};

using JobProgressFn = std::function<void(const JobProgress &)>;

// "big.iso.003 · 256 MiB of 1 GiB · 85 MiB/s · 9 s left": the file's name without its folder,
// then the join's progress line.
QString JobProgressText(const JobProgress &progress, const ProgressWords &words,
                        const QLocale &locale = QLocale());
