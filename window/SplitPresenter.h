#pragma once
// The split as the main window shows it: started from the Split dialog's choice, on the window's
// progress bar with its line (speed and time left as a join's), stopped by Stop, and ended by a
// line that names the parts and the checksum file, or by a box as a join's failure is. It owns
// the job; every call returns at once.

#include "SplitChoice.h"
#include "SplitFileJob.h"

#include <QObject>

class QWidget;
class TProgressBar;
struct WindowTexts;
namespace platform {
class IDialogs;
}

struct SplitView
{
    QWidget *window = nullptr; // the parent of every box
    platform::IDialogs *dialogs = nullptr;
    TProgressBar *bar = nullptr;
    const WindowTexts *texts = nullptr; // in the language in force
};

class SplitPresenter : public QObject
{
    Q_OBJECT

public:
    SplitPresenter(const SplitView &view, QObject *parent = nullptr);

    // Starts the split of choice; false, after a box that says what to put right, when the choice
    // makes none, and false while a split runs.
    bool Split(const SplitChoice &choice);
    // Ends the running split; its complete parts stay. False when none runs.
    bool Stop();
    bool Running() const { return m_job->Running(); }
    SplitFileJob *Job() const { return m_job; }
    // A new language: the line is told again in it, while it is the split's.
    void Retell();
    // A join or a check took the bar: the line is no longer the split's.
    void GiveUpLine();

Q_SIGNALS:
    // A split started (busy) or ended.
    void BusyChanged(bool busy);

private:
    enum class Line { None, Progress, Stopped, Done };
    void start(const SplitJob &job);
    void showProgress(const JobProgress &progress);
    void showResult(const SplitResult &result);
    void showLine(Line line);

    QWidget *const m_window;
    platform::IDialogs *const m_dialogs;
    TProgressBar *const m_bar;
    const WindowTexts &m_texts;
    SplitFileJob *m_job;
    SplitJob m_running; // asked again, with force, when earlier parts are in the way
    Line m_line = Line::None;
    JobProgress m_lineProgress;
    SplitResult m_lineResult;
};
