// The join as the window shows it: the commands that start and stop it, the job kept up to date
// with the list and the destination, and the bar with its line.

#include "UnitDidezo.h"

#include "Filelist.h"
#include "ListItems.h"
#include "NativePath.h"
#include "Paths.h"

void TFrmDidezo::connectJob()
{
    connectCheck();
    m_job = new MergeJob(this);
    connect(m_job, &MergeJob::Progressed, this, &TFrmDidezo::showMergeProgress);
    connect(m_job, &MergeJob::Finished, this, &TFrmDidezo::showMergeResult);
    connect(m_job, &MergeJob::Started, this, &TFrmDidezo::jobStateChanged);
    connect(m_job, &MergeJob::Finished, this, &TFrmDidezo::jobStateChanged);
    connect(FilView->Items(), &TListItems::ListChanged, this, &TFrmDidezo::sourcesChanged);
    followSources();
}

void TFrmDidezo::SetMergeOptions(const MergeOptions &options)
{
    MergeOptions checked = options;
    if (!checked.checksums)
        checked.checksums = FindChecksumsFor;
    m_job->SetOptions(checked);
}

// A running join hears of every edit at once; otherwise the next join takes the list as it is
// when it starts.
void TFrmDidezo::sourcesChanged()
{
    if (m_job->Running())
        followSources();
    // While nothing else is told there, the line tells what the list holds.
    if (m_line == Line::None)
        showLine(Line::None);
}

QString TFrmDidezo::sourcesText() const
{
    const TListItems *items = FilView->Items();
    const int count = items->Count();
    if (count == 0 || m_job->Running() || m_check->Running())
        return {};
    // The sizes the list already read; a file gone since it was added counts as nothing.
    qint64 total = 0;
    for (int i = 0; i < count; ++i)
        total += items->Item(i)->SortValues().value(0).value_or(0);
    const QString size = SizeText(total);
    return count == 1 ? m_windowWords.oneSource.arg(size)
                      : m_windowWords.sources.arg(QLocale().toString(count), size);
}

bool TFrmDidezo::mayEndTheJoin(const QString &question, const QString &endIt)
{
    // A join being put in place is never lost: what comes next waits for it. One already
    // stopping is lost anyway.
    if (!m_job->Running() || m_job->PuttingInPlace() || m_job->Stopping())
        return true;
    const int percent = ProgressPermille(m_lineProgress) / 10;
    platform::Question ask;
    ask.text = question.arg(QLocale().toString(percent));
    ask.yes = endIt;
    ask.no = m_windowWords.keepJoining;
    ask.yesIsDefault = false;
    return m_dialogs->AskChoice(this, ask);
}

void TFrmDidezo::followSources()
{
    m_job->SetSources(StgSources->Paths());
}

// Esc stops a join or a check only while one runs; a check waits for the join to end.
void TFrmDidezo::jobStateChanged()
{
    ActStop->setEnabled(m_job->Running() || m_check->Running());
    MenCheckParts->setEnabled(!m_job->Running() && !m_check->Running());
}

void TFrmDidezo::BtnMergeClick()
{
    // A second Merge would throw away what the running join has copied.
    if (!mayEndTheJoin(m_windowWords.joinRunning, m_windowWords.startAgain))
        return;
    dropPendingMerge(); // this Merge replaces one still reading its parts' first bytes
    if (!m_job->Running()) {
        PrbStatus->setValue(0);
        showLine(Line::None);
    }
    if (StgSources->Paths().isEmpty()) {
        m_dialogs->MessageDlg(this, m_aMMessage1, platform::MsgDlgType::Error);
        BtnAddClick();
        return;
    }
    if (SvDFile.FileName.isEmpty()) {
        m_dialogs->MessageDlg(this, m_aMMessage2, platform::MsgDlgType::Error);
        BtnBrowseClick();
        return;
    }
    if (!confirmPartSets())
        return;
    // Parts that may be archive volumes by their names are told by their first bytes, read off
    // this thread; the join starts once they are read, unless the user declines it.
    const QStringList rows = StgSources->Paths();
    if (!ArchiveVolumeCandidates(rows).isEmpty()) {
        confirmArchiveVolumesThenMerge(rows);
        return;
    }
    startMerge();
}

void TFrmDidezo::startMerge()
{
    // A check gives way to the join; so does a join already running, and the new one takes the
    // list as it is then.
    if (m_check->Running()) {
        m_check->Stop();
        m_checkGaveWay = true; // its end, which may come after the join's, says nothing
    }
    followSources();
    m_lineProgress = {};
    m_job->Start();
}

void TFrmDidezo::BtnStopClick()
{
    dropPendingMerge(); // a Merge waiting for its parts' first bytes starts no join
    if (m_check->Stop())
        return; // its end says it stopped
    if (m_job->Stop()) {
        showStopped();
    } else if (!m_job->Running()) {
        PrbStatus->setValue(0);
        showLine(Line::None);
    }
    // A join being put in place ends by itself; its line goes on telling.
}

void TFrmDidezo::showStopped()
{
    PrbStatus->setValue(0);
    showLine(Line::Stopped);
}

void TFrmDidezo::showMergeProgress(const MergeProgress &progress)
{
    m_desktopReport->Progress(progress);
    PrbStatus->setValue(ProgressPermille(progress));
    m_lineProgress = progress;
    showLine(Line::Progress);
}

void TFrmDidezo::showMergeResult(const MergeResult &result)
{
    const bool failed = result.outcome == MergeOutcome::OpenFailed ||
                        result.outcome == MergeOutcome::WriteFailed ||
                        result.outcome == MergeOutcome::Exception;
    QString failure;
    if (failed && result.writtenInPart) {
        // Not "cannot write": the file is neither old nor new until the next start finishes it.
        MergeResult shown = result;
        shown.errorPath = platform::DisplayPath(result.errorPath);
        failure = WrittenInPartText(shown, ReasonText(result.reason, m_reasonWords), m_aMWrittenInPart);
    } else if (failed) {
        // The message of the failure, then why on a line of its own.
        failure = MergeErrorText(result.error, platform::DisplayPath(result.errorPath));
        if (const QString reason = ReasonText(result.reason, m_reasonWords); !reason.isEmpty())
            failure += u'\n' + reason;
        if (!result.exceptionText.isEmpty())
            failure += u'\n' + result.exceptionText;
    } else if (result.outcome == MergeOutcome::MissingParts) {
        QStringList parts;
        for (const QString &part : result.missingParts)
            parts << platform::DisplayPath(part);
        failure = MissingPartsText(parts, platform::DisplayPath(result.missingListedIn), m_checkWords);
    }
    // Before any box takes the focus from the window.
    m_desktopReport->Ended(result, isActiveWindow(), failure);
    // A join that a newer one replaced says nothing unless it went wrong.
    if (result.superseded && result.outcome == MergeOutcome::Stopped)
        return;
    if (!result.superseded) {
        // A source that fails in the middle leaves the bar where the join stopped.
        PrbStatus->setValue(
            result.outcome == MergeOutcome::OpenFailed
                ? ProgressPermille({MergeProgress::Phase::Copying, result.bytes, result.total})
                : 0);
        m_lineResult = result;
        showLine(result.outcome == MergeOutcome::Written   ? Line::Joined
                 : result.outcome == MergeOutcome::Stopped ? Line::Stopped
                                                           : Line::None);
    }
    switch (result.outcome) {
    case MergeOutcome::OpenFailed:
    case MergeOutcome::WriteFailed:
    case MergeOutcome::Exception:
    case MergeOutcome::MissingParts:
        m_dialogs->MessageDlg(this, failure, platform::MsgDlgType::Error);
        break;
    default:
        break;
    }
    showVerification(result.verification);
    // The destination may be listed as a source too; its rows show what the join wrote.
    if (result.outcome == MergeOutcome::Written)
        FilView->RefreshFile(result.destination);
    if (result.notDurableError != 0)
        m_dialogs->MessageDlg(this, NotDurableText(result, m_aMNotDurable), platform::MsgDlgType::Error);
}

void TFrmDidezo::showLine(Line line)
{
    m_line = line;
    QString text;
    switch (line) {
    case Line::None:
        text = sourcesText();
        break;
    case Line::Progress:
        text = ProgressText(m_lineProgress, m_progressWords);
        break;
    case Line::Stopped:
        text = m_progressWords.stopped;
        break;
    case Line::Checking:
        text = JobProgressText(m_lineCheckProgress, m_progressWords);
        break;
    case Line::CheckStopped:
        text = m_verifyWords.stopped;
        break;
    case Line::Checked:
        text = VerifySummary(m_lineCheck, m_verifyWords);
        break;
    case Line::Joined:
        // The file is named when it is not the one the label shows (Browse while it was being
        // put in place).
        text = JoinedText(m_lineResult, m_progressWords, m_checkWords, QLocale(),
                          m_lineResult.destination == SvDFile.FileName
                              ? QString()
                              : platform::FileNameOf(m_lineResult.destination));
        break;
    }
    PrbStatus->SetLine(text);
}

QString TFrmDidezo::StatusLine() const
{
    return PrbStatus->Line();
}

QString TFrmDidezo::MergeErrorText(MergeError error, const QString &path) const
{
    // Before the first language is applied, the texts are empty and read as English.
    return ::MergeErrorText(error, path,
                            {.noSources = m_aMMessage1,
                             .noDestination = m_aMMessage2,
                             .cannotOpen = m_aMCannotOpen,
                             .cannotWrite = m_aMCannotWrite,
                             .exception = m_aMException});
}

// A list whose numbered parts skip or repeat one is joined only when the user says so. Parts out
// of number order are a question too: in number order, as listed, or not at all.
bool TFrmDidezo::confirmPartSets()
{
    const QStringList rows = StgSources->Paths();
    const PartSetFindings found = CheckPartSetsAndOrder(rows);
    if (!found.gaps.isEmpty() && !m_dialogs->Ask(this, PartGapsQuestion(found.gaps, m_checkWords)))
        return false;
    if (found.disorders.isEmpty())
        return true;
    switch (m_dialogs->AskYesNoCancel(this, PartOrderQuestion(found.disorders, m_checkWords))) {
    case platform::Answer::Yes:
        // An order made for these very rows, which the list always takes.
        static_cast<void>(FilView->Items()->Reorder(PartSetOrder(rows)));
        return true;
    case platform::Answer::No:
        return true;
    case platform::Answer::Cancel:
        break;
    }
    return false;
}

// A digest that did not match is shown with both values; a joined file that fails stays where
// it was put, for the user to judge.
void TFrmDidezo::showVerification(const JoinVerification &verification)
{
    if (verification.failure)
        m_dialogs->MessageDlg(
            this, ChecksumFailureText(*verification.failure, verification.failedSource, m_checkWords),
            platform::MsgDlgType::Error);
    if (!verification.unreadable.isEmpty())
        m_dialogs->MessageDlg(this, UnreadableChecksumsText(verification, m_checkWords),
                              platform::MsgDlgType::Warning);
}

// Every part of an archiver's volume set but the first opens with an archive header: joined, they
// give no usable archive, which the user hears before anything is joined (No is the default).
// A newer Merge, Stop or Clear meanwhile drops this Merge.
void TFrmDidezo::confirmArchiveVolumesThenMerge(const QStringList &rows)
{
    dropPendingMerge();
    m_pendingMerge = FunctionJob::Start(
        this, [rows] { return FindArchiveVolumes(rows); },
        [this](const QList<ArchiveVolumeSet> &volumes) {
            m_pendingMerge = nullptr;
            if (!volumes.isEmpty()) {
                const QStringList lines = ArchiveVolumesLines(volumes, m_checkWords)
                                          << m_checkWords.joinAnyway;
                if (!m_dialogs->Ask(this, lines.join(u'\n')))
                    return;
            }
            startMerge();
        });
}

void TFrmDidezo::dropPendingMerge()
{
    if (m_pendingMerge)
        m_pendingMerge->Drop(); // its reading ends by itself
    m_pendingMerge = nullptr;
}
