#include "JobProgress.h"

#include "Paths.h"
#include "ProgressText.h"

QString JobProgressText(const JobProgress &progress, const ProgressWords &words, const QLocale &locale)
{
    // A job of unknown size (a split of standard input) tells what it has done so far.
    if (progress.total < 0)
        return platform::FileNameOf(progress.file) + StatusSeparator + SizeText(progress.done, locale);
    MergeProgress merge;
    merge.phase = MergeProgress::Phase::Copying;
    merge.done = progress.done;
    merge.total = progress.total;
    merge.elapsed = progress.elapsed;
    const QString line = ProgressText(merge, words, locale);
    if (progress.file.isEmpty())
        return line;
    return platform::FileNameOf(progress.file) + StatusSeparator + line;
}
