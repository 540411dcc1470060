/*
 * Builds the user-facing lines and questions from CheckWords templates, filling each %n with
 * names, counts and hash names. Paths are shown by file name alone, and long lists are cut so a
 * box stays readable. JoinedText joins the done line, the shared-space note and VerifiedText with
 * StatusSeparator; the other functions stand alone and each returns one text or list of lines.
 */
#include "CheckTexts.h"

#include "Paths.h"

namespace {

// Names shown in full before a long list is shortened.
constexpr qsizetype kShownNames = 12;

} // namespace

QString AddPartSetsQuestion(const QStringList &files, const CheckWords &words)
{
    QStringList names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // More than twelve files show six from each end around "...": for 20 files, at i = 6 the
        // dots go in and i jumps to 14, giving names 0 to 5, "...", 14 to 19.
        if (files.size() > kShownNames && i == kShownNames / 2) {
            names << QStringLiteral("...");
            i = files.size() - kShownNames / 2;
        }
        names << platform::FileNameOf(files.at(i));
    }
    // The first arg fills %1 with the count, then the second fills %2 with the names, one per
    // line.
    return words.addPartSets.arg(files.size()).arg(names.join(u'\n'));
}

QStringList PartGapLines(const QList<PartSetGap> &gaps, const CheckWords &words)
{
    QStringList lines;
    for (const PartSetGap &gap : gaps) {
        // A set may give two lines, one for skipped numbers and one for repeated ones.
        if (!gap.missing.isEmpty())
            lines << words.partsSkip.arg(gap.set, gap.missing.join(QStringLiteral(", ")));
        if (!gap.repeated.isEmpty())
            lines << words.partsRepeat.arg(gap.set, gap.repeated.join(QStringLiteral(", ")));
    }
    return lines;
}

QString PartGapsQuestion(const QList<PartSetGap> &gaps, const CheckWords &words)
{
    QStringList lines = PartGapLines(gaps, words);
    lines << words.continueAnyway;
    return lines.join(u'\n');
}

QString PartOrderQuestion(const QList<PartSetDisorder> &disorders, const CheckWords &words)
{
    QStringList lines;
    for (const PartSetDisorder &disorder : disorders)
        lines << words.partsOutOfOrder.arg(disorder.set);
    lines << words.joinInNumberOrder;
    return lines.join(u'\n');
}

QString PartOrderReport(const QList<PartSetDisorder> &disorders, const CheckWords &words)
{
    QStringList lines;
    for (const PartSetDisorder &disorder : disorders)
        lines << words.firstOutOfPlace.arg(disorder.set, platform::FileNameOf(disorder.outOfPlace));
    return lines.join(u'\n');
}

QString VerifiedText(const JoinVerification &verification, const CheckWords &words)
{
    QStringList parts;
    // A failed check shows no verified text at all, even for what was verified before it.
    if (verification.failure)
        return {};
    // One source takes the singular text with only the hash names; more take the count as well.
    if (verification.sources > 0)
        parts << (verification.sources == 1
                      ? words.partVerified.arg(verification.sourceKinds.join(QStringLiteral(", ")))
                      : words.partsVerified.arg(verification.sources)
                            .arg(verification.sourceKinds.join(QStringLiteral(", "))));
    if (!verification.whole.isEmpty())
        parts << words.verified.arg(verification.whole.join(QStringLiteral(", ")));
    return parts.join(StatusSeparator);
}

QString JoinedText(const MergeResult &result, const ProgressWords &progressWords, const CheckWords &words,
                   const QLocale &locale, const QString &intoFile)
{
    QString line = intoFile.isEmpty()
                       ? DoneText(result.bytes, result.elapsed, progressWords, locale)
                       : DoneIntoText(result.bytes, intoFile, result.elapsed, progressWords, locale);
    // Said only when every byte shared its blocks; a join of zero bytes never says it, and an
    // empty translation falls back to the English words.
    if (result.bytes > 0 && result.shared == result.bytes)
        line += StatusSeparator +
                (words.noExtraSpace.isEmpty() ? QString::fromUtf8(NoExtraSpaceEnglish) : words.noExtraSpace);
    const QString verified = VerifiedText(result.verification, words);
    if (!verified.isEmpty())
        line += StatusSeparator + verified;
    return line;
}

QString ChecksumFailureText(const ChecksumFailure &failure, bool part, const CheckWords &words)
{
    const QString &text = part ? words.partMismatch : words.joinMismatch;
    // The five arguments fill %1 to %5 in order; the templates use %3, the hash name or "size", on
    // two lines.
    return text.arg(failure.file, failure.checksumFile, failure.what, failure.expected, failure.computed);
}

QString UnreadableChecksumsText(const JoinVerification &verification, const CheckWords &words)
{
    QStringList lines;
    for (const QString &file : verification.unreadable)
        lines << words.noChecksumRead.arg(file);
    return lines.join(u'\n');
}

QString MissingPartsText(const QStringList &parts, const QString &checksumFile, const CheckWords &words)
{
    return words.missingParts.arg(parts.join(QStringLiteral(", ")), checksumFile);
}

QStringList ArchiveVolumesLines(const QList<ArchiveVolumeSet> &sets, const CheckWords &words)
{
    QStringList lines;
    for (const ArchiveVolumeSet &set : sets) {
        QStringList names;
        for (const QString &file : set.files)
            names << platform::FileNameOf(file);
        if (names.size() > 4)
            names = {names.first(), names.at(1), QStringLiteral("..."), names.last()};
        lines << words.archiveVolumes.arg(names.join(QStringLiteral(", ")), ArchiveFormatName(set.format));
    }
    return lines;
}
