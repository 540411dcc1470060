// Check parts: the sources checked against their checksum files without joining, as a job the
// presenter owns beside the join, shown on the same bar with the same Stop.

#include "JoinPresenter.h"

#include "Captions.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Filelist.h"
#include "PartSets.h"

namespace {

// More lines than a box shows well: the bad ones lead, the rest is cut.
constexpr qsizetype kMostFilesInTheBox = 40;

int CheckPermille(const JobProgress &progress)
{
    if (progress.total <= 0)
        return 0;
    return int(std::clamp<qint64>(progress.done * 1000 / progress.total, 0, 1000));
}

} // namespace

void JoinPresenter::connectCheck()
{
    m_check = new CheckJob(this);
    connect(m_check, &CheckJob::Progressed, this, &JoinPresenter::showCheckProgress);
    connect(m_check, &CheckJob::Finished, this, &JoinPresenter::showCheckResult);
    connect(m_check, &CheckJob::Started, this, &JoinPresenter::jobStateChanged);
    connect(m_check, &CheckJob::Finished, this, &JoinPresenter::jobStateChanged);
}

void JoinPresenter::CheckParts()
{
    // One job on the bar at a time: a join keeps it until it ends.
    if (m_job->Running() || m_check->Running())
        return;
    const QStringList files = m_rows.Paths();
    if (files.isEmpty()) {
        m_dialogs->MessageDlg(m_window, m_texts.message1, platform::MsgDlgType::Error);
        return;
    }
    m_bar->setValue(0);
    m_lineCheckProgress = {};
    m_checkGaveWay = false;
    showLine(Line::Checking);
    m_check->Start(files);
}

void JoinPresenter::showCheckProgress(const JobProgress &progress)
{
    if (m_checkGaveWay)
        return; // a join took the bar
    m_bar->setValue(CheckPermille(progress));
    m_lineCheckProgress = progress;
    showLine(Line::Checking);
}

void JoinPresenter::showCheckResult(const VerifyResult &result)
{
    // A check that Merge stopped leaves the bar to the join, which may have ended before it.
    if (std::exchange(m_checkGaveWay, false))
        return;
    m_bar->setValue(0);
    m_lineCheck = result;
    showLine(result.stopped ? Line::CheckStopped : Line::Checked);
    if (result.stopped)
        return;
    const QString report = VerifyReport(result, m_texts.verify, m_checkWords, true, kMostFilesInTheBox);
    if (orderIsTheLikelyCause(result)) {
        platform::Question question;
        question.text = report + u"\n\n" + m_texts.window.orderLikely;
        question.yesIsDefault = true;
        if (m_dialogs->AskChoice(m_window, question)) {
            // An order made for these very rows, which the list always takes.
            static_cast<void>(m_list->Items()->Reorder(PartSetOrder(m_rows.Paths())));
        }
        return;
    }
    m_dialogs->MessageDlg(m_window, report,
                          result.allMatched() ? platform::MsgDlgType::Information
                                              : platform::MsgDlgType::Error);
}

bool JoinPresenter::orderIsTheLikelyCause(const VerifyResult &result) const
{
    if (!result.gaps.isEmpty())
        return false;
    bool wholeBad = false;
    int parts = 0;
    for (const FileCheck &check : result.files) {
        if (check.joined) {
            wholeBad = wholeBad || check.verdict == Verdict::Bad;
        } else if (check.verdict == Verdict::Ok) {
            ++parts;
        } else {
            return false; // a part of its own is wrong or gone
        }
    }
    const std::vector<int> order = PartSetOrder(m_rows.Paths());
    return wholeBad && parts > 1 && !std::is_sorted(order.begin(), order.end());
}
