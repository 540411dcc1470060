/*
 * Mounts the window's listed sources as one file: the mount object, made once in connectOneFile
 * before any menu click, reports success by opening the folder and failure in an error box.
 */
#include "UnitDidezo.h"

#include "Application.h"
#include "OneFileMount.h"

void TFrmDidezo::connectOneFile()
{
    m_oneFile = new OneFileMount(this);
    connect(m_oneFile, &OneFileMount::Mounted, this,
            [](const QString &folder) { platform::OpenFolder(folder); });
    connect(m_oneFile, &OneFileMount::Failed, this, [this](const QString &reason) {
        m_dialogs->MessageDlg(this, m_texts.window.cannotMount.arg(reason), platform::MsgDlgType::Error);
    });
}

void TFrmDidezo::MenOpenAsOneClick()
{
    const QStringList paths = StgSources->Paths();
    // With no sources listed, nothing is handed to the mount.
    if (paths.isEmpty()) {
        m_dialogs->MessageDlg(this, m_texts.message1, platform::MsgDlgType::Error);
        return;
    }
    m_oneFile->Open(paths);
}
