#include "UnitDidezo.h"

#include "Application.h"
#include "Filelist.h"
#include "InstallationRecord.h"
#include "Languages.h"
#include "RecoveryReport.h"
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
    RecoverInBackground(this, m_dialogs, &m_recoveryWords);
    // Asked and reported once the window is on screen and speaks its language.
    if (!m_missingFiles.isEmpty() || !m_startFiles.isEmpty())
        QTimer::singleShot(0, this, &TFrmDidezo::startWithFiles);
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
    for (const QString &key : ApplyCaptions(
             this, "FrmMain.", [this](Text text) { return keptText(text); }, m_pInitFile.get(), encoding))
        qWarning("The caption table's %s sets nothing the main window has", qPrintable(key));
    m_about->ApplyLanguage(m_pInitFile.get(), encoding);
    platform::UseQtTranslation(::Translate(m_pInitFile.get(), LocaleKey, "", encoding));
    captionsChanged();
}

// What the new captions change beyond the captions themselves.
void TFrmDidezo::captionsChanged()
{
    // The headers take the new words; the widths the user gave the columns stay.
    for (TFileInfo kind : {fiName, fiSize, fiType, fiModified})
        FilView->SetColCaption(kind, m_columnCaptions[kind]);
    FilView->RenameColumns();
    m_dialogs->SetWords(m_dialogWords);
    // A language change must not hide where the next join goes; the destination's band is
    // arranged anew there.
    showDestination();
    // Buttons grow to their new captions, and what stands beside them moves.
    for (TPanel *band : {Panel1, Panel2})
        band->Realign();
    // The bar's line speaks the new language at once.
    showLine(m_line);
    // Controls that show no text of their own are named in the language too; the list by its
    // title.
    PrbStatus->setAccessibleName(m_progressName);
    for (QWidget *view :
         {static_cast<QWidget *>(FilView->DetailsView()), static_cast<QWidget *>(FilView->IconsView())})
        view->setAccessibleName(PnlTop->Caption().trimmed());
}

// Where the main window keeps the texts it keeps. Every text is named here, so that one added
// to the caption tables is bound or refused on purpose.
QString *TFrmDidezo::keptText(Text text)
{
    switch (text) {
    case Text::m_aMMessage1:
        return &m_aMMessage1;
    case Text::m_aMMessage2:
        return &m_aMMessage2;
    case Text::m_aMHelpText:
        return &m_aMHelpText;
    case Text::m_aMMissingFiles:
        return &m_aMMissingFiles;
    case Text::m_aMUnknownError:
        return &m_aMUnknownError;
    case Text::m_aMCannotOpen:
        return &m_aMCannotOpen;
    case Text::m_aMCannotWrite:
        return &m_aMCannotWrite;
    case Text::m_aMException:
        return &m_aMException;
    case Text::m_aMNotDurable:
        return &m_aMNotDurable;
    case Text::m_aMWrittenInPart:
        return &m_aMWrittenInPart;
    case Text::ReasonNoSpace:
        return &m_reasonWords.noSpace;
    case Text::ReasonDiskFull:
        return &m_reasonWords.diskFull;
    case Text::ReasonNoFolder:
        return &m_reasonWords.noFolder;
    case Text::ReasonNoFile:
        return &m_reasonWords.noFile;
    case Text::ReasonNoPermission:
        return &m_reasonWords.noPermission;
    case Text::ReasonNotAFile:
        return &m_reasonWords.notAFile;
    case Text::ReasonTooLarge:
        return &m_reasonWords.tooLarge;
    case Text::ColumnName:
        return &m_columnCaptions[fiName];
    case Text::ColumnSize:
        return &m_columnCaptions[fiSize];
    case Text::ColumnType:
        return &m_columnCaptions[fiType];
    case Text::ColumnModified:
        return &m_columnCaptions[fiModified];
    case Text::DialogWarning:
        return &m_dialogWords.warning;
    case Text::DialogError:
        return &m_dialogWords.error;
    case Text::DialogInformation:
        return &m_dialogWords.information;
    case Text::DialogConfirmation:
        return &m_dialogWords.confirmation;
    case Text::DialogOk:
        return &m_dialogWords.ok;
    case Text::DialogYes:
        return &m_dialogWords.yes;
    case Text::DialogNo:
        return &m_dialogWords.no;
    case Text::DialogCancel:
        return &m_dialogWords.cancel;
    case Text::DialogAllFiles:
        return &m_dialogWords.allFiles;
    case Text::ProgressMeasuring:
        return &m_progressWords.measuring;
    case Text::ProgressProgress:
        return &m_progressWords.progress;
    case Text::ProgressSpeed:
        return &m_progressWords.speed;
    case Text::ProgressTimeLeft:
        return &m_progressWords.timeLeft;
    case Text::ProgressFinishing:
        return &m_progressWords.finishing;
    case Text::ProgressDone:
        return &m_progressWords.done;
    case Text::ProgressDoneInto:
        return &m_progressWords.doneInto;
    case Text::ProgressStopped:
        return &m_progressWords.stopped;
    case Text::ProgressAccessibleName:
        return &m_progressName;
    case Text::CheckAddPartSets:
        return &m_checkWords.addPartSets;
    case Text::CheckPartsSkip:
        return &m_checkWords.partsSkip;
    case Text::CheckPartsRepeat:
        return &m_checkWords.partsRepeat;
    case Text::CheckContinueAnyway:
        return &m_checkWords.continueAnyway;
    case Text::CheckNoExtraSpace:
        return &m_checkWords.noExtraSpace;
    case Text::CheckPartsOutOfOrder:
        return &m_checkWords.partsOutOfOrder;
    case Text::CheckJoinInNumberOrder:
        return &m_checkWords.joinInNumberOrder;
    case Text::CheckVerified:
        return &m_checkWords.verified;
    case Text::CheckPartsVerified:
        return &m_checkWords.partsVerified;
    case Text::CheckPartVerified:
        return &m_checkWords.partVerified;
    case Text::CheckJoinMismatch:
        return &m_checkWords.joinMismatch;
    case Text::CheckPartMismatch:
        return &m_checkWords.partMismatch;
    case Text::CheckNoChecksumRead:
        return &m_checkWords.noChecksumRead;
    case Text::CheckMissingParts:
        return &m_checkWords.missingParts;
    case Text::CheckArchiveVolumes:
        return &m_checkWords.archiveVolumes;
    case Text::CheckJoinAnyway:
        return &m_checkWords.joinAnyway;
    case Text::VerifyOk:
        return &m_verifyWords.ok;
    case Text::VerifyOkJoined:
        return &m_verifyWords.okJoined;
    case Text::VerifyBad:
        return &m_verifyWords.bad;
    case Text::VerifyNoChecksum:
        return &m_verifyWords.noChecksum;
    case Text::VerifyMissing:
        return &m_verifyWords.missing;
    case Text::VerifyMissingListed:
        return &m_verifyWords.missingListed;
    case Text::VerifyUnreadable:
        return &m_verifyWords.unreadable;
    case Text::VerifyJoined:
        return &m_verifyWords.joined;
    case Text::VerifySummary:
        return &m_verifyWords.summary;
    case Text::VerifyStopped:
        return &m_verifyWords.stopped;
    case Text::RecoveryFinished:
        return &m_recoveryWords.finished;
    case Text::RecoveryKept:
        return &m_recoveryWords.kept;
    case Text::RecoveryChanged:
        return &m_recoveryWords.changed;
    case Text::RecoveryAway:
        return &m_recoveryWords.away;
    case Text::RecoveryUntouched:
        return &m_recoveryWords.untouched;
    case Text::WindowJoinRunning:
        return &m_windowWords.joinRunning;
    case Text::WindowStartAgain:
        return &m_windowWords.startAgain;
    case Text::WindowKeepJoining:
        return &m_windowWords.keepJoining;
    case Text::WindowQuitDuringJoin:
        return &m_windowWords.quitDuringJoin;
    case Text::WindowStopAndQuit:
        return &m_windowWords.stopAndQuit;
    case Text::WindowPartsMissing:
        return &m_windowWords.partsMissing;
    case Text::WindowOrderLikely:
        return &m_windowWords.orderLikely;
    case Text::WindowOneSource:
        return &m_windowWords.oneSource;
    case Text::WindowSources:
        return &m_windowWords.sources;
    case Text::AboutVersionLine:
        return nullptr; // the About window's
    }
    return nullptr;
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
