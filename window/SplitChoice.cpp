/*
 * Turns the split form's choice into a SplitJob or an error text, and words the end of a split for
 * the window. SplitRequestOf checks the file and the chosen way of sizing parts. SplitDoneLine and
 * SplitFailureText read the SplitResult afterwards. A failure is told in the merge's error words,
 * with its reason and how far the split got.
 */
#include "SplitChoice.h"

#include "NativePath.h"
#include "Paths.h"
#include "ProgressText.h"

#include <algorithm>

SplitRequest SplitRequestOf(const SplitChoice &choice, const SplitTexts &texts)
{
    const QString file = choice.file.trimmed();
    if (file.isEmpty())
        return {std::nullopt, texts.noFile};
    SplitJob job;
    job.file = file;
    switch (choice.size) {
    case SplitChoice::Size::Preset:
        // An index out of range is clamped to the first or last preset instead of refused, so any
        // int picks some preset.
        job.partSize =
            SplitPresetSizes.at(size_t(std::clamp(choice.preset, 0, int(SplitPresetSizes.size()) - 1)));
        break;
    case SplitChoice::Size::Custom: {
        const int unit = std::clamp(choice.unit, 0, int(SplitUnits.size()) - 1);
        const QString amount = choice.amount.trimmed();
        // Only digits: ParsePartSize would take a unit typed into the number too.
        const bool digits = !amount.isEmpty() && std::all_of(amount.begin(), amount.end(),
                                                             [](QChar c) { return c >= u'0' && c <= u'9'; });
        const std::optional<qint64> size =
            digits ? ParsePartSize(QString(amount + QLatin1String(SplitUnits[size_t(unit)]))) : std::nullopt;
        if (!size)
            return {std::nullopt, texts.badSize};
        job.partSize = *size;
        break;
    }
    case SplitChoice::Size::Count:
        // A count of zero or less is refused with the same text as a bad size.
        if (choice.count < 1)
            return {std::nullopt, texts.badSize};
        job.partCount = choice.count;
        break;
    }
    job.suffix = choice.suffix;
    job.checksum = choice.checksum;
    job.folder = choice.folder.trimmed();
    return {job, {}};
}

QString SplitDoneLine(const SplitResult &result, const SplitTexts &texts, const QLocale &locale)
{
    if (result.parts.isEmpty())
        return {};
    const QString first = platform::FileNameOf(result.parts.first());
    const QString duration = DurationText(result.elapsed, locale);
    // One part names only that file; several give the count and the names of the first and last
    // parts.
    QString line = result.parts.size() == 1
                       ? texts.doneOne.arg(first, duration)
                       : texts.done.arg(locale.toString(result.partCount), first,
                                        platform::FileNameOf(result.parts.last()), duration);
    if (!result.checksumFile.isEmpty())
        line += StatusSeparator + texts.words.checksums.arg(platform::FileNameOf(result.checksumFile));
    return line;
}

QString SplitFailureText(const SplitResult &result, const SplitTexts &texts, const MergeWords &merge,
                         const ReasonWords &reasons, const QLocale &locale)
{
    QString text;
    const QString path = platform::DisplayPath(result.errorPath);
    const QString reason = ReasonText(
        FailureReason{.error = result.error, .destination = result.outcome == SplitOutcome::WriteFailed},
        reasons);
    switch (result.outcome) {
    case SplitOutcome::Written:
    case SplitOutcome::Stopped:
        // Written and Stopped yield an empty text, which means there is no failure to show.
        return {};
    case SplitOutcome::StaleFiles:
    case SplitOutcome::CountImpossible:
        return SplitResultText(result, texts.words, locale);
    case SplitOutcome::OpenFailed:
        text = MergeErrorText(MergeError::CannotOpen, path, merge);
        break;
    case SplitOutcome::WriteFailed:
        text = result.sameFile ? texts.words.sameFile.arg(path)
                               : MergeErrorText(MergeError::CannotWrite, path, merge);
        break;
    }
    // A sameFile failure already has its own full sentence, so the reason is not added to it.
    if (!result.sameFile && !reason.isEmpty())
        text += u'\n' + reason;
    if (result.parts.isEmpty())
        return text + u'\n' + texts.words.nothingWritten;
    // Tells how many of the planned parts were written, for example 3 of 5, with the first and
    // last names written.
    return text + u'\n' +
           texts.words.incomplete.arg(locale.toString(result.parts.size()), locale.toString(result.partCount),
                                      platform::FileNameOf(result.parts.first()),
                                      platform::FileNameOf(result.parts.last()));
}
