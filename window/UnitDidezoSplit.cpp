#include "UnitDidezo.h"

#include "Accessibility.h"
#include "Filelist.h"
#include "Languages.h"
#include "SplitDialog.h"
#include "class_init.h"

#include <QAction>

void TFrmDidezo::connectSplit()
{
    m_split = std::make_unique<SplitPresenter>(
        SplitView{.window = this, .dialogs = m_dialogs, .bar = PrbStatus, .texts = &m_texts});
    connect(m_split.get(), &SplitPresenter::BusyChanged, this, &TFrmDidezo::busyChanged);
}

// A split and a join never share the bar: while one runs, the other is not offered.
void TFrmDidezo::busyChanged()
{
    const bool splitting = m_split && m_split->Running();
    ActStop->setEnabled(m_joinBusy || splitting);
    MenCheckParts->setEnabled(!m_joinBusy && !splitting);
    MenSplit->setEnabled(!m_joinBusy && !splitting);
    for (QAction *merge : {MenMerge, ActStart})
        merge->setEnabled(!splitting);
    BtnMerge->setEnabled(!splitting);
}

TFrmSplit *TFrmDidezo::FrmSplit()
{
    if (!m_splitDialog) {
        m_splitDialog = new TFrmSplit(this, m_dialogs, m_texts);
        // Without a store (the window has closed) the captions are the built-in ones.
        m_splitDialog->ApplyLanguage(m_texts, m_pInitFile.get(), SettingsEncodingOf(m_pInitFile.get()));
        MakeAccessible(this);
    }
    return m_splitDialog;
}

void TFrmDidezo::MenSplitClick()
{
    if (m_joinBusy || m_split->Running())
        return;
    TFrmSplit *dialog = FrmSplit();
    // A file not yet chosen is the source selected in the list, if any.
    if (SplitChoice choice = dialog->Choice(); choice.file.isEmpty()) {
        const std::vector<int> selected = FilView->SelectedRows();
        const QStringList paths = StgSources->Paths();
        if (!selected.empty() && selected.front() < paths.size()) {
            choice.file = paths.at(selected.front());
            dialog->SetChoice(choice);
        }
    }
    if (m_dialogs->ShowModal(dialog) == QDialog::Accepted)
        m_split->Split(dialog->Choice());
}
