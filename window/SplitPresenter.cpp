/*
 * Runs splits through the SplitFileJob it owns and reports them on the window's progress bar and
 * line. Split validates a choice and starts the job. The job's Progressed and Finished signals
 * then drive the bar and the line. m_line records which line is shown, so Retell can write it
 * again and GiveUpLine can hand the bar to other work. When parts of an earlier split are in the
 * way, the presenter asks the user and restarts the stored job with force set.
 */
#include "SplitPresenter.h"

#include "Captions.h"
#include "Controls.h"
#include "Dialogs.h"

#include <algorithm>

SplitPresenter::SplitPresenter(const SplitView &view, QObject *parent)
    : QObject(parent), m_window(view.window), m_dialogs(view.dialogs), m_bar(view.bar), m_texts(*view.texts),
      m_job(new SplitFileJob(this))
{
    // Busy is reported once the job signals Started, not when Start is called.
    connect(m_job, &SplitFileJob::Progressed, this, &SplitPresenter::showProgress);
    connect(m_job, &SplitFileJob::Finished, this, &SplitPresenter::showResult);
    connect(m_job, &SplitFileJob::Started, this, [this] { Q_EMIT BusyChanged(true); });
}

bool SplitPresenter::Split(const SplitChoice &choice)
{
    // A split already running is refused before the choice is checked.
    if (m_job->Running())
        return false;
    const SplitRequest request = SplitRequestOf(choice, m_texts.split);
    if (!request.job) {
        m_dialogs->MessageDlg(m_window, request.problem, platform::MsgDlgType::Error);
        return false;
    }
    start(*request.job);
    return true;
}

void SplitPresenter::start(const SplitJob &job)
{
    // The job is kept for a forced retry, and the saved progress and result are cleared so that
    // Retell cannot show an earlier split's line.
    m_running = job;
    m_lineProgress = {};
    m_lineResult = {};
    m_bar->setValue(0);
    m_job->Start(job);
}

// The line says so once the split has ended, and with it which parts are complete.
bool SplitPresenter::Stop()
{
    return m_job->Stop();
}

void SplitPresenter::Retell()
{
    if (m_line != Line::None)
        showLine(m_line);
}

void SplitPresenter::GiveUpLine()
{
    m_line = Line::None;
}

void SplitPresenter::showProgress(const JobProgress &progress)
{
    m_bar->setValue(
        progress.total > 0 ? int(std::clamp<qint64>(progress.done * 1000 / progress.total, 0, 1000)) : 0);
    m_lineProgress = progress;
    showLine(Line::Progress);
}

void SplitPresenter::showResult(const SplitResult &result)
{
    Q_EMIT BusyChanged(false);
    m_bar->setValue(0);
    m_lineResult = result;
    // Outcomes other than written or stopped clear the line. For StaleFiles, the line stays clear
    // if the user declines.
    showLine(result.outcome == SplitOutcome::Written   ? Line::Done
             : result.outcome == SplitOutcome::Stopped ? Line::Stopped
                                                       : Line::None);
    if (result.outcome == SplitOutcome::StaleFiles) {
        // Parts of an earlier split in the way: named, and removed only when the user says so.
        const QString question =
            SplitResultText(result, m_texts.split.words) + u'\n' + m_texts.split.removeStale;
        if (m_dialogs->Ask(m_window, question)) {
            SplitJob forced = m_running;
            forced.force = true;
            start(forced);
        }
        return;
    }
    const MergeWords merge{.noSources = m_texts.message1,
                           .noDestination = m_texts.message2,
                           .cannotOpen = m_texts.cannotOpen,
                           .cannotWrite = m_texts.cannotWrite,
                           .exception = m_texts.exception};
    // The failure box and the not-durable box can both appear, one after the other.
    if (const QString failure = SplitFailureText(result, m_texts.split, merge, m_texts.reason);
        !failure.isEmpty())
        m_dialogs->MessageDlg(m_window, failure, platform::MsgDlgType::Error);
    if (const QString notDurable = SplitNotDurableText(result, m_texts.split.words); !notDurable.isEmpty())
        m_dialogs->MessageDlg(m_window, notDurable, platform::MsgDlgType::Error);
}

void SplitPresenter::showLine(Line line)
{
    // The line is recorded before it is shown, so Retell repeats whichever line was set last.
    m_line = line;
    switch (line) {
    case Line::None:
        m_bar->SetLine({});
        break;
    case Line::Progress:
        m_bar->SetLine(JobProgressText(m_lineProgress, m_texts.progress));
        break;
    case Line::Stopped:
        // This fills %1 with the number of complete parts and %2 with partCount: "Stopped: 3 of 7
        // parts are complete."
        m_bar->SetLine(m_texts.split.stopped.arg(QLocale().toString(m_lineResult.parts.size()),
                                                 QLocale().toString(m_lineResult.partCount)));
        break;
    case Line::Done:
        m_bar->SetLine(SplitDoneLine(m_lineResult, m_texts.split));
        break;
    }
}
