/*
 * Turns a join's progress and end into taskbar-entry updates and a possible notification through
 * an IDesktopProgress, the real one unless another is passed in. Progress starts the clock at the
 * first report after an end and sends only changed whole percents. Ended stops the clock, builds
 * one closing line and removes the bar; m_shownPercent of -1 means no bar is shown.
 */
#include "DesktopReport.h"

#include "Paths.h"
#include "Program.h"
#include "ProgressText.h"

using namespace std::chrono;

namespace {

std::unique_ptr<platform::IDesktopProgress> realDesktop()
{
    platform::DesktopProgress::Options options;
    options.appName = QString::fromUtf8(ProgramName);
    return std::make_unique<platform::DesktopProgress>(options);
}

} // namespace

DesktopReport::DesktopReport(const ProgressWords &progressWords, const CheckWords &checkWords,
                             QObject *parent, std::unique_ptr<platform::IDesktopProgress> desktop,
                             Clock clock)
    : QObject(parent), m_progressWords(progressWords), m_checkWords(checkWords),
      m_desktop(desktop ? std::move(desktop) : realDesktop())
{
    setObjectName(QStringLiteral("DesktopReport"));
    SetClock(std::move(clock));
}

DesktopReport::~DesktopReport() = default;

void DesktopReport::SetClock(Clock clock)
{
    // A null clock falls back to steady_clock::now.
    m_clock = clock ? std::move(clock) : Clock(&steady_clock::now);
}

void DesktopReport::Progress(const MergeProgress &progress)
{
    if (!m_started)
        m_started = m_clock();
    // Whole percents: a join reports every few milliseconds, the dock needs a hundred steps.
    const int percent =
        progress.phase == MergeProgress::Phase::Flushing || progress.phase == MergeProgress::Phase::Finishing
            ? 100
            : ProgressPermille(progress) / 10;
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_desktop->ShowProgress(percent / 100.0);
}

void DesktopReport::Ended(const MergeResult &result, bool windowActive, const QString &failure)
{
    const std::optional<steady_clock::time_point> started = std::exchange(m_started, std::nullopt);
    // An Ended with no Progress before it counts as taking 0 ms, so it never notifies.
    const auto took = started ? duration_cast<milliseconds>(m_clock() - *started) : milliseconds(0);
    const QString line = closingLine(result, failure, took);
    if (!windowActive && started && took >= NotifyAfter && !line.isEmpty())
        m_desktop->Notify(QString::fromUtf8(ProgramName), line);
    // After the notification: whoever sees the bar go has been told of the end.
    if (m_shownPercent >= 0)
        m_desktop->HideProgress();
    m_shownPercent = -1;
}

QString DesktopReport::closingLine(const MergeResult &result, const QString &failure, milliseconds took) const
{
    const JoinVerification &verification = result.verification;
    QString text = failure;
    if (text.isEmpty() && verification.failure)
        text = ChecksumFailureText(*verification.failure, verification.failedSource, m_checkWords);
    if (!text.isEmpty())
        return text.section(u'\n', 0, 0);
    // Without a failure, an outcome other than Written gives an empty line, so nothing is
    // notified.
    if (result.outcome != MergeOutcome::Written)
        return {};
    QString line =
        DoneIntoText(result.bytes, platform::FileNameOf(result.destination), took, m_progressWords);
    const QString verified = VerifiedText(verification, m_checkWords);
    if (!verified.isEmpty())
        line += StatusSeparator + verified;
    return line;
}
