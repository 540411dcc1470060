#include "UnitDidezo.h"

#include "Application.h"
#include "Filelist.h"
#include "FirstPaint.h"
#include "InstallationRecord.h"
#include "Languages.h"
#include "RecoveryReport.h"
#include "SplitDialog.h"
#include "UnitAbout.h"
#include "UnitDidezoShared.h"
#include "class_init.h"

#include <QAction>
#include <QActionGroup>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

void TFrmDidezo::FormShow()
{
    ApplyLanguage(QString());
    const LanguageMenuPlan plan = ReadLanguageCatalogue(m_aAppDirectory);
    for (const LanguageMenuEntry &entry : plan.entries) {
        auto *item = new QAction(entry.name, this);
        item->setCheckable(true);
        item->setData(entry.file); // the item's only record of its file
        m_languageGroup->addAction(item);
        MenLanguage->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { MenEnglishClick(item); });
        if (entry.checkAndApply) {
            item->setChecked(true);
            ApplyLanguage(entry.file);
        }
        if (entry.hideEnglishAfter)
            MenEnglish->setVisible(false);
    }
    restoreLanguage();
    if (m_startWork == StartWork::None) {
        m_startWork = StartWork::Waiting;
        AfterFirstPaint(this, [this] { startWorkAfterPaint(); });
    }
    // Asked and reported once the window is on screen and speaks its language.
    if (!m_missingFiles.isEmpty() || !m_startFiles.isEmpty())
        QTimer::singleShot(0, this, &TFrmDidezo::startWithFiles);
}

// What the start does that the window need not wait for: the record is written with a sync to
// the disk, and the recovery takes a processor of its own.
void TFrmDidezo::startWorkAfterPaint()
{
    RecordInstallation();
    RecoverInBackground(this, m_dialogs, &m_texts.recovery);
    m_startWork = StartWork::Done;
}

// The language the user chose last time, if its item is still offered and its file is still
// there; otherwise the catalogue's default stays.
void TFrmDidezo::restoreLanguage()
{
    const auto settings = UserSettings();
    if (!settings || !settings->contains(kLanguageNameKey))
        return;
    const QString name = settings->value(kLanguageNameKey).toString();
    const QString file = settings->value(kLanguageFileKey).toString();
    if (!file.isEmpty() && !LanguageFileExists(m_aAppDirectory, file))
        return;
    for (QAction *item : MenLanguage->actions()) {
        if (item->isVisible() && item->text() == name && item->data().toString() == file) {
            // Usually the catalogue's default, applied a moment ago.
            if (!item->isChecked()) {
                item->setChecked(true);
                ApplyLanguage(file);
            }
            return;
        }
    }
}

void TFrmDidezo::FormClose()
{
    m_pInitFile.reset();
}

void TFrmDidezo::MenEnglishClick(QAction *sender)
{
    sender->setChecked(true);
    ApplyLanguage(sender->data().toString());
    if (const auto settings = UserSettings()) {
        settings->setValue(kLanguageNameKey, sender->text());
        settings->setValue(kLanguageFileKey, sender->data().toString());
    }
}

void TFrmDidezo::ApplyLanguage(const QString &name)
{
    // After FormClose the store is gone; a language chosen then changes nothing.
    if (!m_pInitFile)
        return;
    LoadLanguage(m_pInitFile.get(), m_aAppDirectory, name);
    const SettingsEncoding encoding = SettingsEncodingOf(m_pInitFile.get());
    for (const QString &key : ApplyCaptions(this, "FrmMain.", m_texts, m_pInitFile.get(), encoding))
        qWarning("The caption table's %s sets nothing the main window has", qPrintable(key));
    if (m_about)
        m_about->ApplyLanguage(m_pInitFile.get(), encoding);
    if (m_splitDialog)
        m_splitDialog->ApplyLanguage(m_texts, m_pInitFile.get(), encoding);
    platform::UseQtTranslation(::Translate(m_pInitFile.get(), LocaleKey, "", encoding));
    captionsChanged();
}

// What the new captions change beyond the captions themselves.
void TFrmDidezo::captionsChanged()
{
    // The headers take the new words; the widths the user gave the columns stay.
    for (TFileInfo kind : {fiName, fiSize, fiType, fiModified})
        FilView->SetColCaption(kind, m_texts.columns[kind]);
    FilView->RenameColumns();
    m_dialogs->SetWords(m_texts.dialog);
    // A language change must not hide where the next join goes; the destination's band is
    // arranged anew there.
    showDestination();
    // Buttons grow to their new captions, and what stands beside them moves.
    for (TPanel *band : {Panel1, Panel2})
        band->Realign();
    // The bar's line speaks the new language at once.
    m_join->Retell();
    m_split->Retell();
    // Controls that show no text of their own are named in the language too; the list by its
    // title.
    PrbStatus->setAccessibleName(m_texts.progressName);
    for (QWidget *view :
         {static_cast<QWidget *>(FilView->DetailsView()), static_cast<QWidget *>(FilView->IconsView())})
        view->setAccessibleName(PnlTop->Caption().trimmed());
}

QString TFrmDidezo::Translate(const char *key, const char *builtIn) const
{
    return ::Translate(m_pInitFile.get(), key, builtIn);
}

void TFrmDidezo::RecordInstallation()
{
    ::RecordInstallation(m_aAppDirectory);
}

void TFrmDidezo::restoreViewStyle()
{
    const auto settings = UserSettings();
    const QString name = settings ? settings->value(kViewStyleKey).toString() : QString();
    QAction *items[] = {MenLarge, MenSmall, MenList, MenReport};
    for (int style = vsIcon; style <= vsReport; ++style) {
        if (name == kViewStyleNames[style]) {
            FilView->SetViewStyle(TViewStyle(style));
            items[style]->setChecked(true);
        }
    }
}
