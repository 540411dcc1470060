// The main window's side of what follows a join: Remove parts after joining, and a folder's
// sets of parts offered one at a time.

#include "UnitDidezo.h"

#include "Filelist.h"
#include "UnitDidezoShared.h"

#include <QAction>
#include <QFileInfo>

namespace {

const QString kRemovePartsKey = QStringLiteral("Join/RemoveParts");

} // namespace

void TFrmDidezo::connectAfterJoin()
{
    m_afterJoin = std::make_unique<AfterJoin>(
        AfterJoinView{.window = this,
                      .dialogs = m_dialogs,
                      .list = FilView,
                      .join = m_join.get(),
                      .bar = PrbStatus,
                      .texts = &m_texts,
                      .offer = [this](const QStringList &members,
                                      const QString &destination) { offerSet(members, destination); }},
        m_join->Job());
    const auto settings = UserSettings();
    const bool remove = settings && settings->value(kRemovePartsKey, false).toBool();
    MenRemoveParts->setChecked(remove);
    m_afterJoin->SetRemoveParts(remove);
}

void TFrmDidezo::MenRemovePartsClick()
{
    const bool remove = MenRemoveParts->isChecked();
    m_afterJoin->SetRemoveParts(remove);
    if (const auto settings = UserSettings())
        settings->setValue(kRemovePartsKey, remove);
}

void TFrmDidezo::MenAddFolderClick()
{
    QString folder;
    if (m_dialogs->ExecuteFolder(this, folder))
        OpenFolder(folder);
}

void TFrmDidezo::OpenFolder(const QString &folder)
{
    m_afterJoin->OpenFolder(folder);
}

// What ran on the list before is abandoned, as by Clear.
void TFrmDidezo::offerSet(const QStringList &members, const QString &destination)
{
    FilView->Items()->Clear();
    m_join->SourcesCleared();
    AppendSources(members);
    SvDFile.FileName = destination;
    m_join->SetDestination(destination);
    showDestination();
}

// A folder dropped alone on the list brings its sets in place of the list.
bool TFrmDidezo::dropFolder(const QStringList &files)
{
    for (const QString &path : files) {
        if (QFileInfo(path).isDir()) {
            OpenFolder(path);
            return true;
        }
    }
    return false;
}
