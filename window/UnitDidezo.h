#pragma once
// The main window: the source list, the destination, the merge with its progress and Stop, the
// menus and the language of its captions. The window owns the join as a job (MergeJob) and only
// shows it: every command returns at once, also during a join. Its code is kept in files by
// concern: the commands (UnitDidezo.cpp), the layout (UnitDidezoLayout.cpp), menus and keys
// (UnitDidezoMenus.cpp), the join's wiring (UnitDidezoJob.cpp) and languages
// (UnitDidezoLanguage.cpp).

#include "Captions.h"
#include "CheckJob.h"
#include "CheckTexts.h"
#include "Controls.h"
#include "DesktopReport.h"
#include "Dialogs.h"
#include "FunctionJob.h"
#include "Merge.h"
#include "MergeJob.h"
#include "ProgressText.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QKeySequence;
class QLabel;
class QMenu;
class QProgressBar;
class TFileList;
class TFrmAbout;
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
    // dialogs shows every box and dialog; null means the real ones. The About window is built
    // hidden with the main window, as a child of it.
    explicit TFrmDidezo(QWidget *parent = nullptr, platform::IDialogs *dialogs = nullptr);
    ~TFrmDidezo() override;

    // The About window that Info shows.
    TFrmAbout *FrmAbout() const { return m_about; }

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
    void FilViewFileDrop(const QStringList &files);
    void BtnBrowseClick();
    void BtnMergeClick();
    void BtnStopClick();
    // Checks the sources against their checksum files without joining them, with the same bar
    // and Stop, and shows each file's verdict in a box, bad ones first.
    void MenCheckPartsClick();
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
    // window (a child of it) from the caption table, and Qt's own texts from the language
    // file's locale (LocaleKey).
    void ApplyLanguage(const QString &name);
    QString Translate(const char *key, const char *builtIn) const;
    void RecordInstallation();

    const QString &AppDirectory() const { return m_aAppDirectory; }
    const QString &Message1() const { return m_aMMessage1; }
    const QString &Message2() const { return m_aMMessage2; }
    const QString &HelpText() const { return m_aMHelpText; }
    const QString &MissingFilesText() const { return m_aMMissingFiles; }
    // The text of a failure no message names, for boxes outside the window's own commands.
    const QString &UnknownErrorText() const { return m_aMUnknownError; }
    // The join the window owns; Finished comes once the window has shown its end.
    MergeJob *Job() const { return m_job; }
    // The check of parts the window owns, likewise.
    CheckJob *Check() const { return m_check; }
    // Also while a Merge waits for the first bytes of its parts to be read.
    bool Merging() const { return m_job->Running() || m_pendingMerge; }
    // The text of a merge's error in the language in force.
    QString MergeErrorText(MergeError error, const QString &path) const;
    // How joins copy and what they check (tests hold or slow the copy). Joins check against
    // checksum files unless the options bring checks of their own.
    void SetMergeOptions(const MergeOptions &options);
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
    QString *keptText(Text text);
    void restoreViewStyle();
    void restoreLanguage();
    void reportMissingFiles();
    void startWithFiles();
    void showDestination();

    // The join: the job follows the list and the destination; the bar and its line follow the
    // job.
    enum class Line { None, Progress, Stopped, Joined, Checking, CheckStopped, Checked };
    void connectJob();
    void followSources();
    void sourcesChanged();
    void jobStateChanged();
    void showMergeProgress(const MergeProgress &progress);
    void showMergeResult(const MergeResult &result);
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
    // Where Browse starts: the chosen destination, else the first source's folder with the name
    // its numbered set was split from.
    void suggestDestination(QString &folder, QString &name) const;
    // Check parts found every part right and the parts joined wrong, in a list not in number
    // order: the order is the likely cause.
    bool orderIsTheLikelyCause(const VerifyResult &result) const;
    // Numbered sets of parts and checksum files.
    QStringList offerPartSets(const QStringList &chosen);
    QStringList offerWholeSets(const QStringList &chosen, const QStringList &whole);
    void reportGaps(const QStringList &added);
    bool confirmPartSets();
    void confirmArchiveVolumesThenMerge(const QStringList &rows);
    void startMerge();
    void dropPendingMerge();
    void showVerification(const JoinVerification &verification);

    platform::IDialogs *m_dialogs;
    std::unique_ptr<platform::IDialogs> m_ownDialogs;
    TFrmAbout *m_about = nullptr;
    QActionGroup *m_viewGroup = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    MergeJob *m_job = nullptr;
    CheckJob *m_check = nullptr;
    bool m_checkGaveWay = false;          // Merge stopped the running check
    QPointer<FunctionJob> m_pendingMerge; // a Merge waiting for its parts' first bytes to be read
    // What the bar's line tells, kept so that a new language can tell it again.
    Line m_line = Line::None;
    MergeProgress m_lineProgress;
    MergeResult m_lineResult;
    JobProgress m_lineCheckProgress;
    VerifyResult m_lineCheck;

    QString m_aAppDirectory;
    QString m_aMMessage1;
    QString m_aMMessage2;
    QString m_aMHelpText;
    std::unique_ptr<class_init> m_pInitFile;
    // The other texts of the language in force.
    QString m_aMMissingFiles;
    QString m_aMCannotOpen;
    QString m_aMCannotWrite;
    QString m_aMException;
    QString m_aMUnknownError;
    QString m_aMNotDurable;
    QString m_aMWrittenInPart;
    ReasonWords m_reasonWords; // why a file could not be read or written
    ProgressWords m_progressWords;
    CheckWords m_checkWords;
    VerifyWords m_verifyWords;
    platform::RecoveryWords m_recoveryWords;
    QString m_progressName; // what assistive technology calls the progress bar
    // The taskbar and notifications; after the words it uses.
    DesktopReport *m_desktopReport = new DesktopReport(m_progressWords, m_checkWords, this);
    platform::DialogWords m_dialogWords;
    // The window's own questions, their buttons and the line of the sources; English until a
    // language is applied.
    struct WindowWords
    {
        QString joinRunning = BuiltInCaption("FrmMain.JoinRunning"); // percent
        QString startAgain = BuiltInCaption("FrmMain.BtnStartAgain");
        QString keepJoining = BuiltInCaption("FrmMain.BtnKeepJoining");
        QString quitDuringJoin = BuiltInCaption("FrmMain.QuitDuringJoin"); // percent
        QString stopAndQuit = BuiltInCaption("FrmMain.BtnStopAndQuit");
        QString partsMissing = BuiltInCaption("FrmMain.PartsMissing"); // names
        QString orderLikely = BuiltInCaption("FrmMain.OrderLikely");
        QString oneSource = BuiltInCaption("FrmMain.PrbStatus.OneSource"); // size
        QString sources = BuiltInCaption("FrmMain.PrbStatus.Sources");     // count, size
    } m_windowWords;
    std::array<QString, 4> m_columnCaptions; // the headers of fiName, fiSize, fiType, fiModified
    // Names from the command line that are no file, until the window reports them.
    QStringList m_missingFiles;
    // Files from the command line that belong to a set given in part, until the window asks
    // whether to add the whole set.
    QStringList m_startFiles;
    QStringList m_startSets; // m_startFiles with their numbered sets completed
};
