#include "UnitDidezo.h"

#include "Accessibility.h"
#include "Application.h"
#include "Filelist.h"
#include "Languages.h"
#include "NativePath.h"
#include "OneFileMount.h"
#include "OpenedFiles.h"
#include "PartSets.h"
#include "Paths.h"
#include "Program.h"
#include "RecoveryReport.h"
#include "UnitAbout.h"
#include "UnitDidezoShared.h"
#include "class_init.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>

namespace {

// A path as the list keeps it: absolute and clean, as a file dialog gives it.
QString fullPath(const QString &path)
{
    return QDir::toNativeSeparators(platform::AbsolutePath(path));
}

// The paths that name files, as the list keeps them; the others go to missing when it is given.
QStringList existingFiles(const QStringList &paths, QStringList *missing = nullptr)
{
    QStringList files;
    for (const QString &path : paths) {
        if (platform::IsRegularFile(path))
            files.append(fullPath(path));
        else if (missing)
            missing->append(path);
    }
    return files;
}

// The folder of a file, without its last "/" unless it is the root.
QString folderOf(const QString &path)
{
    const QString folder = platform::SplitPath(path).folder;
    return folder.size() > 1 ? folder.chopped(1) : folder;
}

// The file names in a folder, for finding the other parts of a numbered set.
QStringList namesInFolder(const QString &folder)
{
    return platform::FileNamesIn(folder);
}

} // namespace

TFrmDidezo::TFrmDidezo(QWidget *parent, platform::IDialogs *dialogs) : QMainWindow(parent), m_dialogs(dialogs)
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<platform::QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("FrmDidezo"));
    setWindowTitle(QStringLiteral("Corvane Didezo"));
    setWindowIcon(QIcon(QPixmap::fromImage(LoadPicture(QStringLiteral("Didezo.png")))));
    setFont(ArialFont(12, true));

    createMenus();
    createControls();
    createSourceMenu();
    placeOnScreen();

    // The grid's header and its empty row are the file list's items seen as rows.
    StgSources = std::make_unique<TStringGrid>(*FilView->Items());
    FilView->SetupFileColumns();
    m_aAppDirectory = platform::ExecutableDirectory();
    m_pInitFile = std::make_unique<class_init>();
    restoreViewStyle();
    connectJoin();
    connectOneFile();
    connectAfterJoin();
    MakeAccessible(this);
}

// The join ends first (one being put in place finishes), while everything it reports to is there.
TFrmDidezo::~TFrmDidezo()
{
    m_split.reset();
    m_afterJoin.reset();
    m_join.reset();
}

void TFrmDidezo::connectJoin()
{
    m_join = std::make_unique<JoinPresenter>(JoinView{.window = this,
                                                      .dialogs = m_dialogs,
                                                      .list = FilView,
                                                      .rows = StgSources.get(),
                                                      .bar = PrbStatus,
                                                      .texts = &m_texts});
    // Esc stops a join or a check only while one runs; a check waits for the join to end.
    connect(m_join.get(), &JoinPresenter::BusyChanged, this, [this](bool busy) {
        m_joinBusy = busy;
        if (busy && m_split)
            m_split->GiveUpLine();
        busyChanged();
    });
    connectSplit();
}

// Client area of 594 x 354 below the menu bar, centred on the screen.
void TFrmDidezo::placeOnScreen()
{
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    // The bands place their buttons for this width; narrower, Stop would cover the bar.
    setMinimumSize(size());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// ---------------------------------------------------------------------------------------------
// Source list and destination

void TFrmDidezo::BtnAddClick()
{
    QStringList files;
    if (!m_dialogs->ExecuteOpen(this, files))
        return;
    OpDFile.Files = files;
    AppendSources(offerPartSets(files));
}

void TFrmDidezo::AppendSources(const QStringList &paths)
{
    // One edit of the list, however many files.
    TListItems *items = FilView->Items();
    items->BeginUpdate();
    const auto end = qScopeGuard([items] { items->EndUpdate(); });
    for (const QString &path : paths) {
        // A file gone since it was chosen still shows, by its name: the user sees what the
        // merge will miss and can remove it.
        if (!FilView->AddFile(path))
            FilView->TFileListView::AddFile(path);
    }
}

void TFrmDidezo::FilViewFileDrop(const QStringList &files)
{
    QStringList usable = existingFiles(files);
    if (usable.isEmpty() && dropFolder(files))
        return;
    platform::SortNaturally(usable);
    AppendSources(offerPartSets(usable));
}

void TFrmDidezo::OpenFiles(const QStringList &paths)
{
    const QStringList usable = existingFiles(FilesToOpen(paths), &m_missingFiles);
    // A numbered set given in part is offered whole, or its gap named, once the window shows;
    // other files are listed at once.
    QStringList whole = CompletePartSets(usable, StgSources->Paths(), namesInFolder);
    const auto gapped = [&] {
        const QList<PartSetGap> gaps = CheckPartSets(usable);
        return std::any_of(gaps.cbegin(), gaps.cend(),
                           [](const PartSetGap &g) { return !g.missing.isEmpty(); });
    };
    if (whole == usable && !gapped()) {
        AppendSources(usable);
    } else {
        m_startFiles = usable;
        m_startSets = std::move(whole);
    }
}

void TFrmDidezo::startWithFiles()
{
    if (!m_startFiles.isEmpty())
        AppendSources(offerWholeSets(std::exchange(m_startFiles, {}), std::exchange(m_startSets, {})));
    reportMissingFiles();
}

void TFrmDidezo::reportMissingFiles()
{
    if (m_missingFiles.isEmpty())
        return;
    const QString text = m_texts.missingFiles + u'\n' + platform::DisplayPath(m_missingFiles.join(u'\n'));
    m_missingFiles.clear();
    m_dialogs->MessageDlg(this, text, platform::MsgDlgType::Error);
}

void TFrmDidezo::MenRemoveClick()
{
    const std::vector<int> rows = FilView->SelectedRows();
    if (rows.empty())
        return;
    FilView->Items()->Delete(rows);
    // The item that took the place of the first one removed is next, as in a file manager.
    const int count = FilView->Items()->Count();
    if (count > 0) {
        QAbstractItemView *view = FilView->DetailsView();
        const QModelIndex next = FilView->Items()->index(std::min(rows.front(), count - 1), 0);
        view->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }
}

void TFrmDidezo::MenMoveUpClick()
{
    FilView->MoveSelected(-1);
}

void TFrmDidezo::MenMoveDownClick()
{
    FilView->MoveSelected(1);
}

void TFrmDidezo::BtnClearClick()
{
    m_afterJoin->Abandon();
    FilView->Items()->Clear();
    m_join->SourcesCleared();
}

void TFrmDidezo::BtnBrowseClick()
{
    QString folder, fileName;
    suggestDestination(folder, fileName);
    if (!m_dialogs->ExecuteSave(this, folder, fileName))
        return;
    SvDFile.FileName = fileName;
    m_join->SetDestination(fileName);
    showDestination();
}

void TFrmDidezo::BtnMergeClick()
{
    switch (m_join->Merge()) {
    case JoinPresenter::Wanting::Sources:
        BtnAddClick();
        break;
    case JoinPresenter::Wanting::Destination:
        BtnBrowseClick();
        break;
    case JoinPresenter::Wanting::Nothing:
        break;
    }
}

void TFrmDidezo::BtnStopClick()
{
    if (m_split->Stop())
        return;
    m_join->Stop();
}

void TFrmDidezo::MenCheckPartsClick()
{
    m_join->CheckParts();
}

QString TFrmDidezo::StatusLine() const
{
    return PrbStatus->Line();
}

void TFrmDidezo::suggestDestination(QString &folder, QString &name) const
{
    if (!SvDFile.FileName.isEmpty()) {
        folder = folderOf(SvDFile.FileName);
        name = platform::FileNameOf(SvDFile.FileName);
        return;
    }
    const QStringList paths = StgSources->Paths();
    if (paths.isEmpty())
        return;
    // The set's own name, read among the names listed beside the first part; the split tool's
    // names (xaa...) keep none, and give the folder alone.
    folder = folderOf(paths.first());
    QSet<QString> siblings;
    for (const QString &path : paths)
        if (folderOf(path) == folder)
            siblings.insert(platform::FileNameOf(path));
    if (const auto part = ParsePartName(platform::FileNameOf(paths.first()), siblings))
        name = PartSetWholeName(*part);
}

// The label names the chosen destination, with the whole path as its tooltip however much of it
// fits; only without one does it keep the not-selected text of the language in force.
void TFrmDidezo::showDestination()
{
    const QString &chosen = SvDFile.FileName;
    if (!chosen.isEmpty())
        LblDestination->setText(chosen);
    LblDestination->setToolTip(chosen);
    PnlBottom->Realign();
}

// ---------------------------------------------------------------------------------------------
// Numbered sets of parts, as they are added

// One file of a numbered set brings the offer to add the rest of the set from its folder, in
// order; the question names every file that would be added.
QStringList TFrmDidezo::offerPartSets(const QStringList &chosen)
{
    return offerWholeSets(chosen, CompletePartSets(chosen, StgSources->Paths(), namesInFolder));
}

// Asked only when the list would lack parts of a set that lie in the folder, naming them first;
// Yes, the default, adds the whole set. Parts all given, as a shell's "big.bin.*" gives them,
// are added as given, each once.
QStringList TFrmDidezo::offerWholeSets(const QStringList &chosen, const QStringList &whole)
{
    // A set member named twice (by a checksum list among the files, say) is added once, as the
    // whole set holds it; other files as often as they were given.
    QHash<QString, int> left;
    for (const QString &path : whole)
        ++left[path];
    QStringList given;
    for (const QString &path : chosen)
        if (left[path]-- > 0)
            given << path;
    const QSet<QString> givenSet(given.cbegin(), given.cend());
    QStringList missing;
    for (const QString &path : whole)
        if (!givenSet.contains(path))
            missing << platform::FileNameOf(path);
    if (missing.isEmpty()) {
        reportGaps(given);
        return given;
    }
    constexpr qsizetype kNamesShown = 6;
    if (missing.size() > kNamesShown)
        missing = missing.mid(0, kNamesShown - 1) << QStringLiteral("...") << missing.last();
    platform::Question question;
    question.text = m_texts.window.partsMissing.arg(missing.join(QStringLiteral(", "))) + u'\n' +
                    AddPartSetsQuestion(whole, m_texts.check);
    question.yesIsDefault = true;
    return m_dialogs->AskChoice(this, question) ? whole : given;
}

// A part missing that is nowhere to be found is named as the parts are added, not only when the
// join starts; gaps the list had before are not told again.
void TFrmDidezo::reportGaps(const QStringList &added)
{
    if (added.isEmpty())
        return;
    const QStringList before = StgSources->Paths();
    QSet<QString> known;
    for (const PartSetGap &gap : CheckPartSets(before))
        known.insert(gap.set + u'\n' + gap.missing.join(u','));
    QList<PartSetGap> gaps;
    for (const PartSetGap &gap : CheckPartSets(before + added))
        if (!gap.missing.isEmpty() && !known.contains(gap.set + u'\n' + gap.missing.join(u',')))
            gaps << PartSetGap{gap.set, gap.missing, {}};
    if (!gaps.isEmpty())
        m_dialogs->MessageDlg(this, PartGapLines(gaps, m_texts.check).join(u'\n'),
                              platform::MsgDlgType::Warning);
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TFrmDidezo::MenExitClick()
{
    close();
}

void TFrmDidezo::setViewStyle(int style, QAction *item)
{
    FilView->SetViewStyle(TViewStyle(style));
    item->setChecked(true);
    if (const auto settings = UserSettings())
        settings->setValue(kViewStyleKey, kViewStyleNames[style]);
}

void TFrmDidezo::MenLargeClick()
{
    setViewStyle(vsIcon, MenLarge);
}
void TFrmDidezo::MenSmallClick()
{
    setViewStyle(vsSmallIcon, MenSmall);
}
void TFrmDidezo::MenListClick()
{
    setViewStyle(vsList, MenList);
}
void TFrmDidezo::MenReportClick()
{
    setViewStyle(vsReport, MenReport);
}

void TFrmDidezo::MenHowToUseClick()
{
    m_dialogs->MessageDlg(this, m_texts.helpText, platform::MsgDlgType::Confirmation);
}

void TFrmDidezo::MenInfoClick()
{
    m_dialogs->ShowModal(FrmAbout());
}

TFrmAbout *TFrmDidezo::FrmAbout()
{
    if (!m_about) {
        m_about = new TFrmAbout(this);
        if (m_pInitFile)
            m_about->ApplyLanguage(m_pInitFile.get(), SettingsEncodingOf(m_pInitFile.get()));
        MakeAccessible(this);
    }
    return m_about;
}

void TFrmDidezo::ImgLogoDblClick()
{
    platform::OpenUrl(QLatin1String(MakerWebAddress));
}

// ---------------------------------------------------------------------------------------------
// Window events

void TFrmDidezo::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmDidezo::closeEvent(QCloseEvent *event)
{
    if (!m_join->MayQuit()) {
        event->ignore();
        return;
    }
    FormClose();
    m_join->Quit();
    m_oneFile->Unmount();
    QMainWindow::closeEvent(event);
}
