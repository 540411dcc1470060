/*
 * Turns a join's progress into the short status texts. Sizes use the locale's data-size format,
 * and durations are seconds or clock time. ProgressText picks its wording by phase and adds speed
 * and time left only after a fair sample. The done texts fill the finished templates, and
 * ProgressPermille gives the fraction for a progress bar.
 */
#include "ProgressText.h"

namespace {

// Below this, a speed says more about the start-up than about the disks.
constexpr std::chrono::milliseconds kFairSample{1000};

} // namespace

QString SizeText(qint64 bytes, const QLocale &locale)
{
    // One decimal below 10 GiB (10 << 30 bytes), two from there on.
    return locale.formattedDataSize(bytes, bytes < (qint64(10) << 30) ? 1 : 2);
}

QString DurationText(std::chrono::milliseconds duration, const QLocale &locale)
{
    const qint64 ms = std::max<qint64>(0, duration.count());
    // Under ten seconds, tenths are shown: 4321 ms gives "4.3 s".
    if (ms < 10'000)
        return locale.toString(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
    // Rounds to whole seconds: 59600 ms gives 60, which prints as "1:00".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return locale.toString(seconds) + QStringLiteral(" s");
    const auto twoDigits = [&](qint64 v) {
        // Pads with the locale's own zero digit, so 7 becomes "07".
        return locale.toString(v).rightJustified(2, locale.zeroDigit().at(0));
    };
    if (seconds < 3600)
        return locale.toString(seconds / 60) + u':' + twoDigits(seconds % 60);
    return locale.toString(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' +
           twoDigits(seconds % 60);
}

QString ProgressText(const MergeProgress &progress, const ProgressWords &words, const QLocale &locale)
{
    switch (progress.phase) {
    case MergeProgress::Phase::Measuring:
        return words.measuring;
    case MergeProgress::Phase::Flushing:
    case MergeProgress::Phase::Finishing:
        return words.finishing;
    case MergeProgress::Phase::Copying:
        break;
    }
    // Uses the done-only template when the total is unknown or done has passed it.
    QString line = progress.total > 0 && progress.done <= progress.total
                       ? words.progress.arg(SizeText(progress.done, locale), SizeText(progress.total, locale))
                       : words.progressUnknown.arg(SizeText(progress.done, locale));
    if (progress.elapsed < kFairSample || progress.done <= 0)
        return line;
    // The average over the whole join so far: 512 MiB in 4000 ms gives 128 MiB/s.
    const double perSecond = progress.done * 1000.0 / double(progress.elapsed.count());
    line += StatusSeparator + words.speed.arg(SizeText(qint64(perSecond), locale));
    if (progress.total > progress.done) {
        // Time left is the bytes remaining at that average speed.
        const auto left =
            std::chrono::milliseconds(qint64((progress.total - progress.done) * 1000.0 / perSecond));
        line += StatusSeparator + words.timeLeft.arg(DurationText(left, locale));
    }
    return line;
}

QString DoneText(qint64 bytes, std::chrono::milliseconds elapsed, const ProgressWords &words,
                 const QLocale &locale)
{
    return words.done.arg(SizeText(bytes, locale), DurationText(elapsed, locale));
}

QString DoneIntoText(qint64 bytes, const QString &file, std::chrono::milliseconds elapsed,
                     const ProgressWords &words, const QLocale &locale)
{
    return words.doneInto.arg(SizeText(bytes, locale), file, DurationText(elapsed, locale));
}

int ProgressPermille(const MergeProgress &progress)
{
    if (progress.total <= 0)
        return 0;
    // The clamp keeps the result within 0 to 1000.
    const qint64 done = std::clamp<qint64>(progress.done, 0, progress.total);
    // In floating point: done * 1000 overflows for totals near the 64-bit limit.
    return int(double(done) / double(progress.total) * 1000.0);
}
