#pragma once
// The main window: the source list, the destination, the merge with its progress and Stop, the
// menus and the language of its captions. The join and the check of parts are a presenter's
// (JoinPresenter) that the window owns and wires to its commands: every command returns at once,
// also during a join. Its code is kept in files by concern: the commands (UnitDidezo.cpp), the
// layout (UnitDidezoLayout.cpp), menus and keys (UnitDidezoMenus.cpp) and languages
// (UnitDidezoLanguage.cpp).

#include "AfterJoin.h"
#include "Captions.h"
#include "Controls.h"
#include "Dialogs.h"
#include "JoinPresenter.h"
#include "SplitPresenter.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QActionGroup;
class QKeySequence;
class QLabel;
class QMenu;
class QProgressBar;
class TFileList;
class OneFileMount;
class TFrmAbout;
class TFrmSplit;
class TProgressBar;
class class_init;

// The chooser of the destination: its FileName is empty until the first confirmed Browse.
struct TSaveDialog
{
    QString FileName;
};

// The chooser of source files: Files holds the paths of the last confirmed choice.
struct TOpenDialog
{
    QStringList Files;
};

class TFrmDidezo : public QMainWindow
{
    Q_OBJECT

public:
    // dialogs shows every box and dialog; null means the real ones.
    explicit TFrmDidezo(QWidget *parent = nullptr, platform::IDialogs *dialogs = nullptr);
    ~TFrmDidezo() override;

    // The About window that Info shows, a child of this window: built hidden, in the language
    // in force, when first asked for.
    TFrmAbout *FrmAbout();
    // The Split dialog that File > Split... shows, a child of this window: built hidden, in the
    // language in force, when first asked for; it keeps the user's last choice.
    TFrmSplit *FrmSplit();
    // True once the work the start leaves until the window's first paint has run: the record of
    // the installation written, the recovery of interrupted writes started.
    bool StartWorkDone() const { return m_startWork == StartWork::Done; }

    // The source grid (the file list's items seen as rows), the destination and the files last
    // chosen with Add. The controls are reached by their object names (the caption table names
    // them so too).
    const TStringGrid &SourceGrid() const { return *StgSources; }
    const TSaveDialog &SaveDialog() const { return SvDFile; }
    const TOpenDialog &OpenDialog() const { return OpDFile; }

    // Commands.
    void BtnAddClick();
    void BtnClearClick();
    void MenRemoveClick();
    void MenMoveUpClick();
    void MenMoveDownClick();
    // Files dropped on the list from the desktop: the files among them are appended in
    // natural name order; folders and names that are no file are left out.
    // A drop with no file in it opens its first folder as Add folder does.
    void FilViewFileDrop(const QStringList &files);
    // Add folder: the folder's complete sets of parts, one at a time, each with the name it was
    // split from as the destination (AfterJoin::OpenFolder).
    void MenAddFolderClick();
    void OpenFolder(const QString &folder);
    // Remove parts after joining: turns the removal on or off, and remembers it.
    void MenRemovePartsClick();
    void BtnBrowseClick();
    void BtnMergeClick();
    void BtnStopClick();
    // Checks the sources against their checksum files without joining them, with the same bar
    // and Stop, and shows each file's verdict in a box, bad ones first.
    void MenCheckPartsClick();
    // Asks in the Split dialog what to split and splits it as "didezo split" does, with the same
    // bar and Stop; offered while no join, check or split runs.
    void MenSplitClick();
    // Mounts the sources as one read-only file (checked as "didezo mount" checks them) in a
    // folder of the user's runtime folder, and opens that folder in the file manager. The mount
    // stays while the list changes; it goes when the window closes, or when another list is
    // opened so.
    void MenOpenAsOneClick();
    void MenExitClick();
    void MenLargeClick();
    void MenSmallClick();
    void MenListClick();
    void MenReportClick();
    void MenHowToUseClick();
    void MenInfoClick();
    void ImgLogoDblClick();
    void MenEnglishClick(QAction *sender);

    // Window events.
    void FormShow();
    void FormClose();

    // Appends paths to the source list in the order given, an item each, also for a file that
    // is gone by now (the merge names it). Add, drops and the command line all come through here.
    void AppendSources(const QStringList &paths);
    // The files named on the command line, in their order. Names that are no file are not
    // added; they are reported in one box once the window is shown.
    void OpenFiles(const QStringList &paths);

    // Languages. ApplyLanguage sets every caption and text of the main window and of the About
    // window (once built) from the caption table, and Qt's own texts from the language
    // file's locale (LocaleKey).
    void ApplyLanguage(const QString &name);
    QString Translate(const char *key, const char *builtIn) const;
    void RecordInstallation();

    const QString &AppDirectory() const { return m_aAppDirectory; }
    const QString &Message1() const { return m_texts.message1; }
    const QString &Message2() const { return m_texts.message2; }
    const QString &HelpText() const { return m_texts.helpText; }
    const QString &MissingFilesText() const { return m_texts.missingFiles; }
    // The text of a failure no message names, for boxes outside the window's own commands.
    const QString &UnknownErrorText() const { return m_texts.unknownError; }
    // The join the window owns; Finished comes once the window has shown its end.
    MergeJob *Job() const { return m_join->Job(); }
    // The check of parts the window owns, likewise.
    CheckJob *Check() const { return m_join->Check(); }
    // The split the window owns, likewise.
    SplitFileJob *Splitting() const { return m_split->Job(); }
    // What follows a join: its parts removed, a folder's next set.
    AfterJoin *PartsAfterJoin() const { return m_afterJoin.get(); }
    // The mount of Open as one file.
    OneFileMount *OneFile() const { return m_oneFile; }
    // Also while a Merge waits for the first bytes of its parts to be read.
    bool Merging() const { return m_join->Merging(); }
    // The text of a merge's error in the language in force.
    QString MergeErrorText(MergeError error, const QString &path) const
    {
        return m_join->MergeErrorText(error, path);
    }
    // How joins copy and what they check (tests hold or slow the copy). Joins check against
    // checksum files unless the options bring checks of their own.
    void SetMergeOptions(const MergeOptions &options) { m_join->SetMergeOptions(options); }
    // The line on the progress bar, as it reads.
    QString StatusLine() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<TStringGrid> StgSources;
    TSaveDialog SvDFile;
    TOpenDialog OpDFile;
    QMenuBar *MenMain;
    QMenu *MenFile;
    QAction *MenOpen;
    QAction *MenClear;
    QAction *MenMergeAs;
    QAction *MenMerge;
    QAction *MenStop;
    QAction *MenCheckParts;
    QAction *MenSplit;
    QAction *MenOpenAsOne;
    QAction *MenAddFolder;
    QAction *MenRemoveParts;
    QAction *MenExit;
    QMenu *MenHelp;
    QAction *MenHowToUse;
    QAction *MenInfo;
    QMenu *MenView;
    QAction *MenLarge;
    QAction *MenSmall;
    QAction *MenList;
    QAction *MenReport;
    TPanel *Panel1;
    TImage *ImgTopLeft;
    TImage *ImgTop;
    TImage *ImgLogo;
    TImage *Image1;
    TPanel *Panel2;
    TImage *ImgBotLeft;
    TImage *ImgBot;
    TImage *ImgBotRight;
    TPanel *PnlRight;
    TImage *ImgRight;
    TImage *ImgTopRight;
    TPanel *PnlLeft;
    TImage *ImgLeft;
    TPanel *PnlBack;
    TPanel *PnlSpace;
    TImage *ImgBotSpare2;
    TPanel *PnlMain;
    TPanel *PnlTop;
    TFileList *FilView;
    TPanel *PnlBottom;
    TLabel *LblDestinationFile;
    TSpeedButton *BtnBrowse;
    TLabel *LblDestination;
    TSpeedButton *BtnMerge;
    TProgressBar *PrbStatus;
    TSpeedButton *BtnStop;
    TSpeedButton *BtnAdd;
    TSpeedButton *BtnClear;
    QMenu *MenLanguage;
    QAction *MenEnglish;
    QAction *ActOpen;
    QAction *ActMerge;
    QAction *ActExit;
    QAction *ActHelp;
    // Keys for the commands the buttons run: Ctrl+M merges, Ctrl+Shift+Del clears, Esc stops
    // (only while a merge runs).
    QAction *ActStart;
    QAction *ActClear;
    QAction *ActStop;
    // The source list's own menu and keys (while the list has the focus): Del, Ctrl+Up and
    // Ctrl+Down.
    QMenu *PopSources;
    QAction *MenRemove;
    QAction *MenMoveUp;
    QAction *MenMoveDown;
    QAction *ActRemove;
    QAction *ActMoveUp;
    QAction *ActMoveDown;

    // Building the window.
    using Command = void (TFrmDidezo::*)();
    enum class Ground { Frame, Band }; // what a button stands on
    void placeOnScreen();
    QMenu *addMenu(const char *name, const QString &caption);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, Command command = nullptr);
    QAction *addShortcut(QWidget *owner, const char *name, const QKeySequence &key, Command command,
                         Qt::ShortcutContext context);
    void createMenus();
    void createShortcuts();
    void createSourceMenu();
    TSpeedButton *speedButton(const char *name, const char *glyph, const QString &caption, Ground ground,
                              Command command);
    void createControls();
    TPanel *createTopBand();
    TPanel *createBottomBand();
    TPanel *createLeftStrip();
    TPanel *createRightStrip();
    TPanel *createCentre();
    TPanel *createDestinationBar();
    TFileList *createFileList();

    void setViewStyle(int style, QAction *item);
    void captionsChanged();
    void restoreViewStyle();
    void restoreLanguage();
    void reportMissingFiles();
    void startWithFiles();
    void startWorkAfterPaint();
    void showDestination();

    void connectJoin();
    void connectSplit();
    // Which commands a running join, check or split leaves open.
    void busyChanged();
    void connectOneFile();
    void connectAfterJoin();
    // Lists members alone, with destination as the join's file.
    void offerSet(const QStringList &members, const QString &destination);
    // Opens the first folder among files; false when there is none.
    bool dropFolder(const QStringList &files);
    // Where Browse starts: the chosen destination, else the first source's folder with the name
    // its numbered set was split from.
    void suggestDestination(QString &folder, QString &name) const;
    // Numbered sets of parts and checksum files.
    QStringList offerPartSets(const QStringList &chosen);
    QStringList offerWholeSets(const QStringList &chosen, const QStringList &whole);
    void reportGaps(const QStringList &added);

    platform::IDialogs *m_dialogs;
    std::unique_ptr<platform::IDialogs> m_ownDialogs;
    TFrmAbout *m_about = nullptr;
    QActionGroup *m_viewGroup = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    QString m_aAppDirectory;
    std::unique_ptr<class_init> m_pInitFile;
    // Every text the window keeps, in the language in force.
    WindowTexts m_texts;
    // The join and the check; after the texts it shows.
    std::unique_ptr<JoinPresenter> m_join;
    std::unique_ptr<SplitPresenter> m_split;
    bool m_joinBusy = false; // a join or a check runs
    TFrmSplit *m_splitDialog = nullptr;
    OneFileMount *m_oneFile = nullptr;
    // Follows the join's ends; goes before the join.
    std::unique_ptr<AfterJoin> m_afterJoin;
    // Names from the command line that are no file, until the window reports them.
    QStringList m_missingFiles;
    // Files from the command line that belong to a set given in part, until the window asks
    // whether to add the whole set.
    QStringList m_startFiles;
    QStringList m_startSets; // m_startFiles with their numbered sets completed
    enum class StartWork { None, Waiting, Done };
    StartWork m_startWork = StartWork::None;
};
