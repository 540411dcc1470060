// After a join: its parts removed when the user asked for that, and the next set of a folder.

#include "AfterJoin.h"

#include "Captions.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Filelist.h"
#include "FunctionJob.h"
#include "JoinPresenter.h"
#include "ListItems.h"
#include "MergeJob.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

// How lines the bar tells one after the other are set apart.
const QString kLineBreak = QStringLiteral(" \u00b7 ");

// Whether a checksum file vouched for the join: the joined file, or its parts, matched one.
bool checked(const MergeResult &result)
{
    return !result.verification.whole.isEmpty() || result.verification.sources > 0;
}

// How many files the join read, each once.
qsizetype partCount(const MergeResult &result)
{
    QSet<QString> paths;
    for (const JoinedSource &source : result.joinedSources)
        paths.insert(source.path);
    return paths.size();
}

} // namespace

AfterJoin::AfterJoin(const AfterJoinView &view, MergeJob *job, QObject *parent)
    : QObject(parent), m_window(view.window), m_dialogs(view.dialogs), m_list(view.list), m_join(view.join),
      m_bar(view.bar), m_texts(*view.texts), m_offer(view.offer)
{
    // After the presenter has shown the join's end.
    connect(job, &MergeJob::Finished, this, &AfterJoin::joinEnded);
}

void AfterJoin::joinEnded(const MergeResult &result)
{
    // A join that failed, stopped or gave way to a newer one leaves everything as it is.
    if (result.superseded || result.outcome != MergeOutcome::Written)
        return;
    if (!m_removeParts || !mayRemove(result)) {
        offerNext(m_bar->Line());
        return;
    }
    // Without a checksum file, only the user can say the join is what was wanted.
    if (!checked(result) &&
        !m_dialogs->Ask(m_window, m_texts.window.removeParts.arg(QLocale().toString(partCount(result))))) {
        offerNext(m_bar->Line());
        return;
    }
    removeParts(result);
}

// A join not known to be on the disk, or that its checksum files did not confirm, keeps its
// parts; the window has said why already.
bool AfterJoin::mayRemove(const MergeResult &result) const
{
    return result.notDurableError == 0 && !result.verification.failure &&
           result.verification.unreadable.isEmpty() && !result.joinedSources.isEmpty();
}

void AfterJoin::removeParts(const MergeResult &result)
{
    m_removal = FunctionJob::Start(
        this, [result] { return RemoveJoinedParts(result); },
        [this](const PartRemoval &removal) {
            m_removal = nullptr;
            showRemoval(removal);
            Q_EMIT PartsRemoved(removal);
        });
}

// The removal's own line on the bar, every line of it in a box when a part stayed, and the
// files that went out of the list.
void AfterJoin::showRemoval(const PartRemoval &removal)
{
    const QStringList lines = PartRemovalLines(removal);
    if (lines.isEmpty())
        return;
    QSet<QString> went(removal.removed.cbegin(), removal.removed.cend());
    for (const QStringList *files : {&removal.removedChecksums, &removal.gone})
        for (const QString &file : *files)
            went.insert(file);
    TListItems *items = m_list->Items();
    std::vector<int> rows;
    for (int row = 0; row < items->Count(); ++row)
        if (went.contains(items->Item(row)->FileName()))
            rows.push_back(row);
    if (!rows.empty())
        items->Delete(rows);
    // The line of what was removed comes last but for the disk's error.
    const QString line = lines.value(lines.size() - (removal.syncError != 0 && lines.size() > 1 ? 2 : 1));
    m_join->ShowNote([line] { return line; });
    if (!removal.complete() || removal.syncError != 0)
        m_dialogs->MessageDlg(m_window, lines.join(u'\n'), platform::MsgDlgType::Error);
    offerNext(line);
}

void AfterJoin::OpenFolder(const QString &folder)
{
    Abandon();
    if (m_reading)
        m_reading->Drop(); // a newer folder replaces one still being read
    m_reading = FunctionJob::Start(
        this, [folder](std::stop_token stop) { return FindPartSetsIn(folder, stop); },
        [this, folder](const QList<FolderPartSet> &sets) {
            m_reading = nullptr;
            setsFound(folder, sets);
        });
}

void AfterJoin::Abandon()
{
    m_sets.clear();
    m_destinations.clear();
    m_next = 0;
}

// A set is offered when it is whole, its name is known, none of its parts is a link, and its
// name beside it is free: the join would replace a file there without a question.
void AfterJoin::setsFound(const QString &folder, const QList<FolderPartSet> &sets)
{
    const QString into = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList lacking, leftOut;
    for (const FolderPartSet &set : sets) {
        const QString destination = into + set.wholeName;
        const QFileInfo taken(destination);
        if (!set.missing.isEmpty())
            lacking << set.pattern + QStringLiteral(": ") + set.missing.join(QStringLiteral(", "));
        else if (set.wholeName.isEmpty() || !set.links.isEmpty() || taken.exists() || taken.isSymLink())
            leftOut << set.pattern;
        else {
            m_sets << set;
            m_destinations << destination;
        }
    }
    offerNext();
    reportLeftOut(folder, lacking, leftOut);
}

void AfterJoin::reportLeftOut(const QString &folder, const QStringList &lacking, const QStringList &leftOut)
{
    QStringList lines;
    if (m_sets.isEmpty())
        lines << m_texts.window.noFolderSets.arg(folder);
    if (!lacking.isEmpty())
        lines << m_texts.window.setsLacking << lacking;
    if (!leftOut.isEmpty())
        lines << m_texts.window.setsLeftOut << leftOut;
    if (!lines.isEmpty())
        m_dialogs->MessageDlg(m_window, lines.join(u'\n'), platform::MsgDlgType::Information);
}

void AfterJoin::offerNext(const QString &before)
{
    if (m_next >= m_sets.size()) {
        Abandon(); // the last set was joined
        return;
    }
    const qsizetype number = m_next + 1;
    const qsizetype count = m_sets.size();
    const QString name = m_sets[m_next].wholeName;
    m_offer(m_sets[m_next].members, m_destinations[m_next]);
    ++m_next;
    const WindowTexts &texts = m_texts;
    m_join->ShowNote([&texts, before, number, count, name] {
        const QString line =
            texts.window.folderSet.arg(QLocale().toString(number), QLocale().toString(count), name);
        return before.isEmpty() ? line : before + kLineBreak + line;
    });
}
