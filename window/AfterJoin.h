#pragma once
// What the main window does once a join has ended: it removes the parts when the user asked for
// that, and offers the next of a folder's sets of parts. Files are read and removed off the
// window's thread; every call returns at once.

#include "FolderSets.h"
#include "Merge.h"
#include "PartRemoval.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class FunctionJob;
class JoinPresenter;
class MergeJob;
class QWidget;
class TFileList;
class TProgressBar;
struct WindowTexts;
namespace platform {
class IDialogs;
}

// What the window lends: its boxes, its list, its bar's line, and a way to offer a set.
struct AfterJoinView
{
    QWidget *window = nullptr; // the parent of every box
    platform::IDialogs *dialogs = nullptr;
    TFileList *list = nullptr;
    JoinPresenter *join = nullptr; // tells the bar's line
    const TProgressBar *bar = nullptr;
    const WindowTexts *texts = nullptr; // in the language in force
    // Lists members in place of the sources and makes destination the next join's file.
    std::function<void(const QStringList &members, const QString &destination)> offer;
};

class AfterJoin : public QObject
{
    Q_OBJECT

public:
    // Follows the ends of job's joins.
    AfterJoin(const AfterJoinView &view, MergeJob *job, QObject *parent = nullptr);

    // Whether a join that is on the disk, and matches any checksum file of its parts, has its
    // parts removed. Without a checksum file for them the user is asked first.
    void SetRemoveParts(bool remove) { m_removeParts = remove; }
    bool RemoveParts() const { return m_removeParts; }

    // Reads the sets of parts in folder, then offers its complete sets one at a time: the
    // first at once, the next after each join that was written. The others are named once.
    void OpenFolder(const QString &folder);
    // The folder's sets left are offered no more.
    void Abandon();
    // Parts being removed, or a folder being read.
    bool Busy() const { return m_removal || m_reading; }

Q_SIGNALS:
    // The parts of a join were removed, or kept, and the window has said so.
    void PartsRemoved(const PartRemoval &removal);

private:
    void joinEnded(const MergeResult &result);
    bool mayRemove(const MergeResult &result) const;
    void removeParts(const MergeResult &result);
    void showRemoval(const PartRemoval &removal);
    void setsFound(const QString &folder, const QList<FolderPartSet> &sets);
    void reportLeftOut(const QString &folder, const QStringList &lacking, const QStringList &leftOut);
    // Offers the next set, if any, with its line after before (what the bar told last).
    void offerNext(const QString &before = QString());

    QWidget *const m_window;
    platform::IDialogs *const m_dialogs;
    TFileList *const m_list;
    JoinPresenter *const m_join;
    const TProgressBar *const m_bar;
    const WindowTexts &m_texts;
    const std::function<void(const QStringList &, const QString &)> m_offer;
    bool m_removeParts = false;
    // The complete sets of the folder last opened, and their destinations beside them.
    QList<FolderPartSet> m_sets;
    QStringList m_destinations;
    qsizetype m_next = 0; // the set offered after the next written join
    QPointer<FunctionJob> m_removal;
    QPointer<FunctionJob> m_reading;
};
