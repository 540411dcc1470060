/*
 * Runs the recovery of interrupted writes on a FunctionJob tied to the window. It then shows what
 * was recovered in one box, as information when every item finished and as a warning otherwise.
 */
#include "RecoveryReport.h"

#include "Dialogs.h"
#include "FunctionJob.h"
#include "NativePath.h"

#include <QVariant>
#include <QWidget>

namespace {

void report(QWidget *window, platform::IDialogs *dialogs, const platform::RecoveryWords &words,
            const QList<platform::Recovered> &recovered)
{
    if (recovered.isEmpty())
        return;
    const bool allFinished = std::all_of(recovered.cbegin(), recovered.cend(), [](const auto &r) {
        return r.kind == platform::Recovered::Kind::Finished;
    });
    const QString text = platform::RecoveryTexts(recovered, words).join(QStringLiteral("\n\n"));
    dialogs->MessageDlg(window, platform::DisplayPath(text),
                        allFinished ? platform::MsgDlgType::Information : platform::MsgDlgType::Warning);
}

} // namespace

void RecoverInBackground(QWidget *window, platform::IDialogs *dialogs, const platform::RecoveryWords *words)
{
    static const char *const started = "didezoRecoveryStarted";
    // The flag is a dynamic property on the window itself, so a second call for the same window
    // returns before a second job starts.
    if (window->property(started).toBool())
        return;
    window->setProperty(started, true);
    // The job goes with the window, and its report with it.
    FunctionJob::Start(
        window, platform::RecoverInterruptedWrites,
        [=](const QList<platform::Recovered> &recovered) { report(window, dialogs, *words, recovered); });
}
