#pragma once
// The join and the check of parts as the main window shows them: the presenter starts and stops
// them, keeps the join up to date with the list and the destination, and shows their progress on
// the bar with its line, their ends in boxes and on the desktop. It owns both jobs; every call
// returns at once, also during a join.

#include "CheckJob.h"
#include "FunctionJob.h"
#include "MergeJob.h"
#include "Verify.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class DesktopReport;
class QWidget;
class TFileList;
class TProgressBar;
class TStringGrid;
struct WindowTexts;
namespace platform {
class IDialogs;
}

// What the presenter shows on and asks through; the window's, which outlives the presenter.
struct JoinView
{
    QWidget *window = nullptr; // the parent of every box
    platform::IDialogs *dialogs = nullptr;
    TFileList *list = nullptr;         // the sources
    const TStringGrid *rows = nullptr; // the sources as the paths of their rows
    TProgressBar *bar = nullptr;
    const WindowTexts *texts = nullptr; // in the language in force
};

class JoinPresenter : public QObject
{
    Q_OBJECT

public:
    JoinPresenter(const JoinView &view, QObject *parent = nullptr);
    // The join ends first (one being put in place finishes), while everything it reports to is
    // there.
    ~JoinPresenter() override;

    // What a Merge needs the user to choose before it can start.
    enum class Wanting { Nothing, Sources, Destination };

    // Merge: asks before it replaces a running join, and about the numbered sets and archive
    // volumes it would join; says what is missing, after telling the user.
    Wanting Merge();
    // Stop: a check, a join, or a Merge still reading its parts' first bytes.
    void Stop();
    // The list was cleared: what ran on it is abandoned.
    void SourcesCleared();
    // Check parts: the sources against their checksum files, without joining them.
    void CheckParts();
    // Quitting: asks first while a join copies; true when the window may go. Quit then ends
    // every job.
    bool MayQuit();
    void Quit();
    // A new language: the line is told again in it.
    void Retell();
    // The file the next join writes.
    void SetDestination(const QString &fileName);
    // A line of the window's own on the bar, kept until a join or a check tells another; note
    // gives it in the language in force, again after a change of language.
    void ShowNote(std::function<QString()> note);

    MergeJob *Job() const { return m_job; }
    CheckJob *Check() const { return m_check; }
    // Also while a Merge waits for the first bytes of its parts to be read.
    bool Merging() const { return m_job->Running() || m_pendingMerge; }
    QString MergeErrorText(MergeError error, const QString &path) const;
    void SetMergeOptions(const MergeOptions &options);

Q_SIGNALS:
    // A join or a check started (busy) or ended.
    void BusyChanged(bool busy);

private:
    enum class Line { None, Progress, Stopped, Joined, Checking, CheckStopped, Checked, Note };
    void connectJob();
    void followSources();
    void sourcesChanged();
    void jobStateChanged();
    void showMergeProgress(const MergeProgress &progress);
    void showMergeResult(const MergeResult &result);
    QString failureText(const MergeResult &result) const;
    void showStopped();
    void showLine(Line line);
    void connectCheck();
    void showCheckProgress(const JobProgress &progress);
    void showCheckResult(const VerifyResult &result);
    // A join that a command would end while it copies: asks first, with Keep joining as the
    // default; true when the user lets it end. True at once when no join would be lost.
    bool mayEndTheJoin(const QString &question, const QString &endIt);
    // How many sources the list holds and their total size, for the line while no join runs.
    QString sourcesText() const;
    // Check parts found every part right and the parts joined wrong, in a list not in number
    // order: the order is the likely cause.
    bool orderIsTheLikelyCause(const VerifyResult &result) const;
    bool confirmPartSets();
    void confirmArchiveVolumesThenMerge(const QStringList &rows);
    void startMerge();
    void dropPendingMerge();
    void showVerification(const JoinVerification &verification);

    QWidget *const m_window;
    platform::IDialogs *const m_dialogs;
    TFileList *const m_list;
    const TStringGrid &m_rows;
    TProgressBar *const m_bar;
    const WindowTexts &m_texts;
    const CheckWords &m_checkWords; // m_texts.check, by the name the questions of a join use
    MergeJob *m_job = nullptr;
    CheckJob *m_check = nullptr;
    DesktopReport *m_desktopReport = nullptr; // the taskbar and notifications; the window's child
    QString m_destination;
    bool m_checkGaveWay = false;          // Merge stopped the running check
    QPointer<FunctionJob> m_pendingMerge; // a Merge waiting for its parts' first bytes to be read
    // What the bar's line tells, kept so that a new language can tell it again.
    Line m_line = Line::None;
    MergeProgress m_lineProgress;
    MergeResult m_lineResult;
    JobProgress m_lineCheckProgress;
    VerifyResult m_lineCheck;
    std::function<QString()> m_lineNote;
};
