#pragma once
// What the desktop hears of a join in the window: its progress on the program's taskbar entry
// while it runs, and a notification when a long join ends while the user looks elsewhere. The
// window tells it each progress and the end; it decides what to send.

#include "CheckTexts.h"
#include "DesktopProgress.h"
#include "Merge.h"
#include "ProgressText.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DesktopReport : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A join that ends sooner is over before anyone turned away.
    static constexpr std::chrono::seconds NotifyAfter{10};

    // The words are the window's, in the language in force: a written join is told as
    // progressWords.doneInto does, a failed check as checkWords do. desktop null means the real
    // desktop; clock null the steady clock.
    DesktopReport(const ProgressWords &progressWords, const CheckWords &checkWords, QObject *parent = nullptr,
                  std::unique_ptr<platform::IDesktopProgress> desktop = nullptr, Clock clock = {});
    ~DesktopReport() override;

    // A join runs: the entry shows how far, by whole percents. The first progress after an end
    // starts the join's clock.
    void Progress(const MergeProgress &progress);
    // The join ended: the entry's bar goes. When the window was not active and the join took
    // NotifyAfter or longer, a notification tells its closing line: failure's first line when
    // given (the error the window shows), else a failed check's, else what was joined. A stopped
    // join, or a failure without a text, notifies nothing.
    void Ended(const MergeResult &result, bool windowActive, const QString &failure = {});

    // Tests let time pass at will.
    void SetClock(Clock clock);

private:
    QString closingLine(const MergeResult &result, const QString &failure,
                        std::chrono::milliseconds took) const;

    const ProgressWords &m_progressWords;
    const CheckWords &m_checkWords;
    std::unique_ptr<platform::IDesktopProgress> m_desktop;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_started;
    int m_shownPercent = -1; // what the entry shows; -1: no bar
};
