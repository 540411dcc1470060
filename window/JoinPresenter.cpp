// The join as the window shows it: the commands that start and stop it, the job kept up to date
// with the list and the destination, and the bar with its line.

#include "JoinPresenter.h"

#include "Captions.h"
#include "Controls.h"
#include "DesktopReport.h"
#include "Dialogs.h"
#include "Filelist.h"
#include "ListItems.h"
#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"

JoinPresenter::JoinPresenter(const JoinView &view, QObject *parent)
    : QObject(parent), m_window(view.window), m_dialogs(view.dialogs), m_list(view.list), m_rows(*view.rows),
      m_bar(view.bar), m_texts(*view.texts), m_checkWords(view.texts->check),
      m_desktopReport(new DesktopReport(view.texts->progress, view.texts->check, view.window))
{
    connectJob();
}

JoinPresenter::~JoinPresenter()
{
    disconnect(m_list->Items(), nullptr, this, nullptr);
    delete m_job;
}

void JoinPresenter::connectJob()
{
    connectCheck();
    m_job = new MergeJob(this);
    connect(m_job, &MergeJob::Progressed, this, &JoinPresenter::showMergeProgress);
    connect(m_job, &MergeJob::Finished, this, &JoinPresenter::showMergeResult);
    connect(m_job, &MergeJob::Started, this, &JoinPresenter::jobStateChanged);
    connect(m_job, &MergeJob::Finished, this, &JoinPresenter::jobStateChanged);
    connect(m_list->Items(), &TListItems::ListChanged, this, &JoinPresenter::sourcesChanged);
    followSources();
}

void JoinPresenter::SetMergeOptions(const MergeOptions &options)
{
    MergeOptions checked = options;
    if (!checked.checksums)
        checked.checksums = FindChecksumsFor;
    m_job->SetOptions(checked);
}

// A running join hears of every edit at once; otherwise the next join takes the list as it is
// when it starts.
void JoinPresenter::sourcesChanged()
{
    if (m_job->Running())
        followSources();
    // While nothing else is told there, the line tells what the list holds.
    if (m_line == Line::None)
        showLine(Line::None);
}

QString JoinPresenter::sourcesText() const
{
    const TListItems *items = m_list->Items();
    const int count = items->Count();
    if (count == 0 || m_job->Running() || m_check->Running())
        return {};
    // The sizes the list already read; a file gone since it was added counts as nothing.
    qint64 total = 0;
    for (int i = 0; i < count; ++i)
        total += items->Item(i)->SortValues().value(0).value_or(0);
    const QString size = SizeText(total);
    return count == 1 ? m_texts.window.oneSource.arg(size)
                      : m_texts.window.sources.arg(QLocale().toString(count), size);
}

bool JoinPresenter::mayEndTheJoin(const QString &question, const QString &endIt)
{
    // A join being put in place is never lost: what comes next waits for it. One already
    // stopping is lost anyway.
    if (!m_job->Running() || m_job->PuttingInPlace() || m_job->Stopping())
        return true;
    const int percent = ProgressPermille(m_lineProgress) / 10;
    platform::Question ask;
    ask.text = question.arg(QLocale().toString(percent));
    ask.yes = endIt;
    ask.no = m_texts.window.keepJoining;
    ask.yesIsDefault = false;
    return m_dialogs->AskChoice(m_window, ask);
}

void JoinPresenter::followSources()
{
    m_job->SetSources(m_rows.Paths());
}

// Esc stops a join or a check only while one runs; a check waits for the join to end.
void JoinPresenter::jobStateChanged()
{
    Q_EMIT BusyChanged(m_job->Running() || m_check->Running());
}

JoinPresenter::Wanting JoinPresenter::Merge()
{
    // A second Merge would throw away what the running join has copied.
    if (!mayEndTheJoin(m_texts.window.joinRunning, m_texts.window.startAgain))
        return Wanting::Nothing;
    dropPendingMerge(); // this Merge replaces one still reading its parts' first bytes
    if (!m_job->Running()) {
        m_bar->setValue(0);
        showLine(Line::None);
    }
    if (m_rows.Paths().isEmpty()) {
        m_dialogs->MessageDlg(m_window, m_texts.message1, platform::MsgDlgType::Error);
        return Wanting::Sources;
    }
    if (m_destination.isEmpty()) {
        m_dialogs->MessageDlg(m_window, m_texts.message2, platform::MsgDlgType::Error);
        return Wanting::Destination;
    }
    if (!confirmPartSets())
        return Wanting::Nothing;
    // Parts that may be archive volumes by their names are told by their first bytes, read off
    // this thread; the join starts once they are read, unless the user declines it.
    const QStringList rows = m_rows.Paths();
    if (!ArchiveVolumeCandidates(rows).isEmpty()) {
        confirmArchiveVolumesThenMerge(rows);
        return Wanting::Nothing;
    }
    startMerge();
    return Wanting::Nothing;
}

void JoinPresenter::startMerge()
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

void JoinPresenter::Stop()
{
    dropPendingMerge(); // a Merge waiting for its parts' first bytes starts no join
    if (m_check->Stop())
        return; // its end says it stopped
    if (m_job->Stop()) {
        showStopped();
    } else if (!m_job->Running()) {
        m_bar->setValue(0);
        showLine(Line::None);
    }
    // A join being put in place ends by itself; its line goes on telling.
}

void JoinPresenter::SourcesCleared()
{
    dropPendingMerge(); // a Merge waiting for its parts' first bytes starts no join
    if (m_check->Stop())
        return; // the list it checks is gone; its end says it stopped
    // The join in progress is abandoned, whatever is added after the Clear; a finished one's
    // line goes with the list it joined.
    if (m_job->Stop())
        showStopped();
    else if (!m_job->Running())
        showLine(Line::None);
}

bool JoinPresenter::MayQuit()
{
    return mayEndTheJoin(m_texts.window.quitDuringJoin, m_texts.window.stopAndQuit);
}

// A join in progress is cancelled, and the window goes at once; a join being put in place
// finishes before the program ends. A Merge still reading its parts' first bytes starts none.
void JoinPresenter::Quit()
{
    dropPendingMerge();
    m_job->Stop();
}

void JoinPresenter::Retell()
{
    showLine(m_line);
}

void JoinPresenter::SetDestination(const QString &fileName)
{
    m_destination = fileName;
    m_job->SetDestination(fileName);
}

void JoinPresenter::ShowNote(std::function<QString()> note)
{
    m_lineNote = std::move(note);
    showLine(Line::Note);
}

void JoinPresenter::showStopped()
{
    m_bar->setValue(0);
    showLine(Line::Stopped);
}

void JoinPresenter::showMergeProgress(const MergeProgress &progress)
{
    m_desktopReport->Progress(progress);
    m_bar->setValue(ProgressPermille(progress));
    m_lineProgress = progress;
    showLine(Line::Progress);
}

// The failure a box tells of a join, with why on a line of its own; empty for a join that did
// not fail.
QString JoinPresenter::failureText(const MergeResult &result) const
{
    const bool failed = result.outcome == MergeOutcome::OpenFailed ||
                        result.outcome == MergeOutcome::WriteFailed ||
                        result.outcome == MergeOutcome::Exception;
    QString failure;
    if (failed && result.writtenInPart) {
        // Not "cannot write": the file is neither old nor new until the next start finishes it.
        MergeResult shown = result;
        shown.errorPath = platform::DisplayPath(result.errorPath);
        failure = WrittenInPartText(shown, ReasonText(result.reason, m_texts.reason), m_texts.writtenInPart);
    } else if (failed) {
        // The message of the failure, then why on a line of its own.
        failure = MergeErrorText(result.error, platform::DisplayPath(result.errorPath));
        if (const QString reason = ReasonText(result.reason, m_texts.reason); !reason.isEmpty())
            failure += u'\n' + reason;
        if (!result.exceptionText.isEmpty())
            failure += u'\n' + result.exceptionText;
    } else if (result.outcome == MergeOutcome::MissingParts) {
        QStringList parts;
        for (const QString &part : result.missingParts)
            parts << platform::DisplayPath(part);
        failure = MissingPartsText(parts, platform::DisplayPath(result.missingListedIn), m_checkWords);
    }
    return failure;
}

void JoinPresenter::showMergeResult(const MergeResult &result)
{
    const QString failure = failureText(result);
    // Before any box takes the focus from the window.
    m_desktopReport->Ended(result, m_window->isActiveWindow(), failure);
    // A join that a newer one replaced says nothing unless it went wrong.
    if (result.superseded && result.outcome == MergeOutcome::Stopped)
        return;
    if (!result.superseded) {
        // A source that fails in the middle leaves the bar where the join stopped.
        m_bar->setValue(result.outcome == MergeOutcome::OpenFailed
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
        m_dialogs->MessageDlg(m_window, failure, platform::MsgDlgType::Error);
        break;
    default:
        break;
    }
    showVerification(result.verification);
    // The destination may be listed as a source too; its rows show what the join wrote.
    if (result.outcome == MergeOutcome::Written)
        m_list->RefreshFile(result.destination);
    if (result.notDurableError != 0)
        m_dialogs->MessageDlg(m_window, NotDurableText(result, m_texts.notDurable),
                              platform::MsgDlgType::Error);
}

void JoinPresenter::showLine(Line line)
{
    m_line = line;
    QString text;
    switch (line) {
    case Line::None:
        text = sourcesText();
        break;
    case Line::Progress:
        text = ProgressText(m_lineProgress, m_texts.progress);
        break;
    case Line::Stopped:
        text = m_texts.progress.stopped;
        break;
    case Line::Checking:
        text = JobProgressText(m_lineCheckProgress, m_texts.progress);
        break;
    case Line::CheckStopped:
        text = m_texts.verify.stopped;
        break;
    case Line::Checked:
        text = VerifySummary(m_lineCheck, m_texts.verify);
        break;
    case Line::Note:
        text = m_lineNote();
        break;
    case Line::Joined:
        // The file is named when it is not the one the label shows (Browse while it was being
        // put in place).
        text = JoinedText(m_lineResult, m_texts.progress, m_checkWords, QLocale(),
                          m_lineResult.destination == m_destination
                              ? QString()
                              : platform::FileNameOf(m_lineResult.destination));
        break;
    }
    m_bar->SetLine(text);
}

QString JoinPresenter::MergeErrorText(MergeError error, const QString &path) const
{
    // Before the first language is applied, the texts are empty and read as English.
    return ::MergeErrorText(error, path,
                            {.noSources = m_texts.message1,
                             .noDestination = m_texts.message2,
                             .cannotOpen = m_texts.cannotOpen,
                             .cannotWrite = m_texts.cannotWrite,
                             .exception = m_texts.exception});
}

// A list whose numbered parts skip or repeat one is joined only when the user says so. Parts out
// of number order are a question too: in number order, as listed, or not at all.
bool JoinPresenter::confirmPartSets()
{
    const QStringList rows = m_rows.Paths();
    const PartSetFindings found = CheckPartSetsAndOrder(rows);
    if (!found.gaps.isEmpty() && !m_dialogs->Ask(m_window, PartGapsQuestion(found.gaps, m_checkWords)))
        return false;
    if (found.disorders.isEmpty())
        return true;
    switch (m_dialogs->AskYesNoCancel(m_window, PartOrderQuestion(found.disorders, m_checkWords))) {
    case platform::Answer::Yes:
        // An order made for these very rows, which the list always takes.
        static_cast<void>(m_list->Items()->Reorder(PartSetOrder(rows)));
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
void JoinPresenter::showVerification(const JoinVerification &verification)
{
    if (verification.failure)
        m_dialogs->MessageDlg(
            m_window, ChecksumFailureText(*verification.failure, verification.failedSource, m_checkWords),
            platform::MsgDlgType::Error);
    if (!verification.unreadable.isEmpty())
        m_dialogs->MessageDlg(m_window, UnreadableChecksumsText(verification, m_checkWords),
                              platform::MsgDlgType::Warning);
}

// Every part of an archiver's volume set but the first opens with an archive header: joined, they
// give no usable archive, which the user hears before anything is joined (No is the default).
// A newer Merge, Stop or Clear meanwhile drops this Merge.
void JoinPresenter::confirmArchiveVolumesThenMerge(const QStringList &rows)
{
    dropPendingMerge();
    m_pendingMerge = FunctionJob::Start(
        this, [rows] { return FindArchiveVolumes(rows); },
        [this](const QList<ArchiveVolumeSet> &volumes) {
            m_pendingMerge = nullptr;
            if (!volumes.isEmpty()) {
                const QStringList lines = ArchiveVolumesLines(volumes, m_checkWords)
                                          << m_checkWords.joinAnyway;
                if (!m_dialogs->Ask(m_window, lines.join(u'\n')))
                    return;
            }
            startMerge();
        });
}

void JoinPresenter::dropPendingMerge()
{
    if (m_pendingMerge)
        m_pendingMerge->Drop(); // its reading ends by itself
    m_pendingMerge = nullptr;
}
