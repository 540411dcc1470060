#include "UnitDidezo.h"

#include "Application.h"
#include "Filelist.h"
#include "InstallationRecord.h"
#include "Languages.h"
#include "NativePath.h"
#include "Program.h"
#include "RecoveryReport.h"
#include "UnitAbout.h"
#include "class_init.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>

namespace {

const QColor kBandColor(154, 158, 175); // 11509402
constexpr QSize kClientSize(594, 354);

// A picture of the program's resources; file is the control's name with ".jpg" unless given.
TImage *picture(const char *name, const char *file = nullptr, bool stretch = true)
{
    auto *image = new TImage;
    image->setObjectName(QLatin1String(name));
    image->SetPicture(LoadPicture(file ? QString::fromLatin1(file) : QString::fromLatin1(name) + u".jpg"));
    image->SetStretch(stretch);
    return image;
}

// A panel, in the bands' colour when one is given.
TPanel *panel(const char *name, const QColor &color = {})
{
    auto *p = new TPanel;
    p->setObjectName(QLatin1String(name));
    if (color.isValid())
        p->SetColor(color);
    return p;
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// A caption that shows its text exactly as it reads.
TLabel *label(const char *name, const QString &caption, const QFont &font, const QColor &color)
{
    auto *l = new TLabel(caption);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    setTextColor(l, color);
    return l;
}

// Flat buttons: white captions on the frame's pictures, black ones on a band; a soft highlight
// on hover, and a dotted frame on the button that has the keyboard focus.
const char *const kFrameButtonStyle =
    "QToolButton { color: white; border: 1px solid transparent; border-radius: 3px;"
    " padding: 1px 4px; background: transparent; }"
    "QToolButton:hover { background: rgba(255,255,255,40);"
    " border-color: rgba(255,255,255,70); }"
    "QToolButton:pressed { background: rgba(0,0,0,50); }"
    "QToolButton:focus { border: 1px dotted white; }";
const char *const kBandButtonStyle =
    "QToolButton { color: black; border: 1px solid transparent; border-radius: 3px;"
    " padding: 1px 4px; background: transparent; }"
    "QToolButton:hover { background: rgba(255,255,255,70);"
    " border-color: rgba(255,255,255,110); }"
    "QToolButton:pressed { background: rgba(0,0,0,30); }"
    "QToolButton:focus { border: 1px dotted black; }";

// Items that are checked one at a time.
QActionGroup *radioGroup(QObject *owner, std::initializer_list<QAction *> items)
{
    auto *group = new QActionGroup(owner);
    for (QAction *item : items) {
        item->setCheckable(true);
        group->addAction(item);
    }
    return group;
}

// What the program remembers of its user between starts, in the desktop's configuration
// folder (the installation record is another matter).
std::unique_ptr<QSettings> UserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Corvane"), QStringLiteral("Didezo"));
}
const QString kViewStyleKey = QStringLiteral("View/Style");
const QString kLanguageNameKey = QStringLiteral("Language/Name");
const QString kLanguageFileKey = QStringLiteral("Language/File");
// The view styles by the names they are remembered under, in TViewStyle order.
const QString kViewStyleNames[] = {QStringLiteral("LargeIcons"), QStringLiteral("SmallIcons"),
                                   QStringLiteral("List"), QStringLiteral("Details")};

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

// The file names in a folder, for finding the other parts of a numbered set.
QStringList namesInFolder(const QString &folder)
{
    return platform::FileNamesIn(folder);
}

} // namespace

// One merge's view of the window: the grid's rows, the chosen destination, and a stop request
// of its own, so Stop, Clear, closing or a newer merge end exactly the merges running.
class WindowMergeHost : public IMergeHost
{
public:
    explicit WindowMergeHost(TFrmDidezo &w) : m_w(w) {}

    int SourceCount() override
    {
        return m_w.StgSources.Cell(1, 1).isEmpty() ? 0 : m_w.StgSources.RowCount() - 1;
    }
    QString Source(int index) override { return m_w.StgSources.Cell(1, index + 1); }
    quint64 SourcesRevision() override { return m_w.StgSources.Revision(); }
    QString Destination() override { return m_w.SvDFile.FileName; }
    bool StopRequested() override { return m_stop; }
    void ProcessMessages() override { m_w.ProcessMessages(); }
    void ShowProgress(const MergeProgress &progress) override
    {
        if (!m_superseded)
            m_w.showMergeProgress(progress);
    }
    void ShowError(MergeError error, const QString &path) override
    {
        m_w.m_dialogs->MessageDlg(&m_w, m_w.MergeErrorText(error, platform::DisplayPath(path)),
                                  platform::MsgDlgType::Error);
    }
    void AddSources() override { m_w.BtnAddClick(); }
    void ChooseDestination() override { m_w.BtnBrowseClick(); }

    void RequestStop() { m_stop = true; }
    // A newer merge took over the window: this one stops and leaves the display alone.
    void Supersede()
    {
        m_stop = true;
        m_superseded = true;
    }
    bool Superseded() const { return m_superseded; }

private:
    TFrmDidezo &m_w;
    bool m_stop = false;
    bool m_superseded = false;
};

TFrmDidezo::TFrmDidezo(QWidget *parent, platform::IDialogs *dialogs)
    : QMainWindow(parent), m_dialogs(dialogs), m_pump(&platform::ProcessMessages)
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

    StgSources.SetCell(0, 0, QStringLiteral("No."));
    StgSources.SetCell(1, 0, QStringLiteral("Filename"));
    StgSources.SetCell(0, 1, QStringLiteral("1"));
    FilView->SetupFileColumns();
    m_aAppDirectory = platform::ExecutableDirectory();
    RecordInstallation();
    m_pInitFile = std::make_unique<class_init>();
    restoreViewStyle();
    bindTexts();
    m_about = new TFrmAbout(this);
}

TFrmDidezo::~TFrmDidezo() = default;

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

// The texts kept for later use, by the names the caption table gives them.
void TFrmDidezo::bindTexts()
{
    static_assert(fiName == 0 && fiSize == 1 && fiType == 2 && fiModified == 3);
    m_textTargets = {
        {"m_aMMessage1", &m_aMMessage1},
        {"m_aMMessage2", &m_aMMessage2},
        {"m_aMHelpText", &m_aMHelpText},
        {"m_aMMissingFiles", &m_aMMissingFiles},
        {"m_aMCannotOpen", &m_aMCannotOpen},
        {"m_aMCannotWrite", &m_aMCannotWrite},
        {"m_aMException", &m_aMException},
        {"m_aMUnknownError", &m_aMUnknownError},
        {"m_aMNotDurable", &m_aMNotDurable},
        {"FilView.Name", &m_columnCaptions[fiName]},
        {"FilView.Size", &m_columnCaptions[fiSize]},
        {"FilView.Type", &m_columnCaptions[fiType]},
        {"FilView.Modified", &m_columnCaptions[fiModified]},
        {"m_dialogWords.warning", &m_dialogWords.warning},
        {"m_dialogWords.error", &m_dialogWords.error},
        {"m_dialogWords.information", &m_dialogWords.information},
        {"m_dialogWords.confirmation", &m_dialogWords.confirmation},
        {"m_dialogWords.ok", &m_dialogWords.ok},
        {"m_dialogWords.allFiles", &m_dialogWords.allFiles},
        {"m_progressWords.measuring", &m_progressWords.measuring},
        {"m_progressWords.progress", &m_progressWords.progress},
        {"m_progressWords.speed", &m_progressWords.speed},
        {"m_progressWords.timeLeft", &m_progressWords.timeLeft},
        {"m_progressWords.finishing", &m_progressWords.finishing},
        {"m_progressWords.done", &m_progressWords.done},
        {"m_checkWords.addPartSets", &m_checkWords.addPartSets},
        {"m_checkWords.partsSkip", &m_checkWords.partsSkip},
        {"m_checkWords.partsRepeat", &m_checkWords.partsRepeat},
        {"m_checkWords.continueAnyway", &m_checkWords.continueAnyway},
        {"m_checkWords.verified", &m_checkWords.verified},
        {"m_checkWords.partsVerified", &m_checkWords.partsVerified},
        {"m_checkWords.joinMismatch", &m_checkWords.joinMismatch},
        {"m_checkWords.partMismatch", &m_checkWords.partMismatch},
        {"m_checkWords.noChecksumRead", &m_checkWords.noChecksumRead},
        {"m_recoveryWords.finished", &m_recoveryWords.finished},
        {"m_recoveryWords.kept", &m_recoveryWords.kept},
        {"m_recoveryWords.changed", &m_recoveryWords.changed},
    };
}

// ---------------------------------------------------------------------------------------------
// Menus and keys

QMenu *TFrmDidezo::addMenu(const char *name, const QString &caption)
{
    QMenu *menu = MenMain->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QAction *TFrmDidezo::addItem(QMenu *menu, const char *name, const QString &caption, Command command)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    if (command)
        connect(item, &QAction::triggered, this, command);
    return item;
}

QAction *TFrmDidezo::addShortcut(QWidget *owner, const char *name, const QKeySequence &key, Command command,
                                 Qt::ShortcutContext context)
{
    auto *action = new QAction(owner);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(context);
    owner->addAction(action);
    connect(action, &QAction::triggered, this, command);
    return action;
}

void TFrmDidezo::createMenus()
{
    MenMain = menuBar();
    MenMain->setObjectName(QStringLiteral("MenMain"));
    MenMain->setNativeMenuBar(false);
    // The menus keep the desktop's menu font, not the window's Arial bold: every property set,
    // so that none is inherited.
    QFont menuFont = QApplication::font(MenMain);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    MenMain->setFont(menuFont);

    MenFile = addMenu("MenFile", QStringLiteral("File"));
    MenOpen = addItem(MenFile, "MenOpen", QStringLiteral("Open"), &TFrmDidezo::BtnAddClick);
    MenClear = addItem(MenFile, "MenClear", QStringLiteral("Clear"), &TFrmDidezo::BtnClearClick);
    MenMergeAs = addItem(MenFile, "MenMergeAs", QStringLiteral("Merge as"), &TFrmDidezo::BtnBrowseClick);
    MenMerge = addItem(MenFile, "MenMerge", QStringLiteral("Merge"), &TFrmDidezo::BtnMergeClick);
    MenStop = addItem(MenFile, "MenStop", QStringLiteral("Stop"), &TFrmDidezo::BtnStopClick);
    MenFile->addSeparator();
    MenExit = addItem(MenFile, "MenExit", QStringLiteral("Exit"), &TFrmDidezo::MenExitClick);

    MenView = addMenu("MenView", QStringLiteral("View"));
    MenLarge = addItem(MenView, "MenLarge", QStringLiteral("Large icons"), &TFrmDidezo::MenLargeClick);
    MenSmall = addItem(MenView, "MenSmall", QStringLiteral("Small icons"), &TFrmDidezo::MenSmallClick);
    MenList = addItem(MenView, "MenList", QStringLiteral("List"), &TFrmDidezo::MenListClick);
    MenReport = addItem(MenView, "MenReport", QStringLiteral("Details"), &TFrmDidezo::MenReportClick);
    m_viewGroup = radioGroup(this, {MenLarge, MenSmall, MenList, MenReport});
    MenReport->setChecked(true);

    // The languages of the catalogue join English when the window is first shown.
    MenLanguage = addMenu("MenLanguage", QStringLiteral("Language"));
    MenEnglish = addItem(MenLanguage, "MenEnglish", QStringLiteral("English"));
    connect(MenEnglish, &QAction::triggered, this, [this] { MenEnglishClick(MenEnglish); });
    m_languageGroup = radioGroup(this, {MenEnglish});
    MenEnglish->setChecked(true);

    MenHelp = addMenu("MenHelp", QStringLiteral("?"));
    MenHowToUse =
        addItem(MenHelp, "MenHowToUse", QStringLiteral("How to use?"), &TFrmDidezo::MenHowToUseClick);
    MenInfo = addItem(MenHelp, "MenInfo", QStringLiteral("Info"), &TFrmDidezo::MenInfoClick);

    createShortcuts();
}

// The keys live in actions of their own; the menu items only show them.
void TFrmDidezo::createShortcuts()
{
    const auto key = [this](const char *name, const QKeySequence &sequence, Command command) {
        return addShortcut(this, name, sequence, command, Qt::WindowShortcut);
    };
    ActOpen = key("ActOpen", QKeySequence(Qt::CTRL | Qt::Key_O), &TFrmDidezo::BtnAddClick);
    ActMerge = key("ActMerge", QKeySequence(Qt::CTRL | Qt::Key_S), &TFrmDidezo::BtnBrowseClick);
    ActExit = key("ActExit", QKeySequence(Qt::CTRL | Qt::Key_Q), &TFrmDidezo::MenExitClick);
    ActHelp = key("ActHelp", QKeySequence(Qt::Key_F1), &TFrmDidezo::MenHowToUseClick);
    ActStart = key("ActStart", QKeySequence(Qt::CTRL | Qt::Key_M), &TFrmDidezo::BtnMergeClick);
    ActClear =
        key("ActClear", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), &TFrmDidezo::BtnClearClick);
    // Esc belongs to the merge only while one runs.
    ActStop = key("ActStop", QKeySequence(Qt::Key_Escape), &TFrmDidezo::BtnStopClick);
    ActStop->setEnabled(false);
}

// The source list's own menu, and its keys, which act while the list has the focus (so Del on
// a button removes nothing).
void TFrmDidezo::createSourceMenu()
{
    PopSources = new QMenu(this);
    PopSources->setObjectName(QStringLiteral("PopSources"));
    MenRemove = addItem(PopSources, "MenRemove", QStringLiteral("Remove"), &TFrmDidezo::MenRemoveClick);
    MenMoveUp = addItem(PopSources, "MenMoveUp", QStringLiteral("Move up"), &TFrmDidezo::MenMoveUpClick);
    MenMoveDown =
        addItem(PopSources, "MenMoveDown", QStringLiteral("Move down"), &TFrmDidezo::MenMoveDownClick);
    connect(PopSources, &QMenu::aboutToShow, this, [this] {
        const bool any = !FilView->SelectedRows().empty();
        for (QAction *item : {MenRemove, MenMoveUp, MenMoveDown})
            item->setEnabled(any);
    });
    FilView->SetPopupMenu(PopSources);

    const auto key = [this](const char *name, const QKeySequence &sequence, Command command) {
        return addShortcut(FilView, name, sequence, command, Qt::WidgetWithChildrenShortcut);
    };
    ActRemove = key("ActRemove", QKeySequence(Qt::Key_Delete), &TFrmDidezo::MenRemoveClick);
    ActMoveUp = key("ActMoveUp", QKeySequence(Qt::CTRL | Qt::Key_Up), &TFrmDidezo::MenMoveUpClick);
    ActMoveDown = key("ActMoveDown", QKeySequence(Qt::CTRL | Qt::Key_Down), &TFrmDidezo::MenMoveDownClick);

    // The grid follows every new order of the items: a sort by a column, a move, a drag.
    connect(FilView->Items(), &TListItems::ItemsReordered, this,
            [this](const std::vector<int> &order) { StgSources.Reorder(order); });
}

// ---------------------------------------------------------------------------------------------
// Controls

TSpeedButton *TFrmDidezo::speedButton(const char *name, const char *glyph, const QString &caption,
                                      Ground ground, Command command)
{
    auto *button = new TSpeedButton(QLatin1String(glyph));
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setFont(ArialFont(12, true));
    button->setStyleSheet(QLatin1String(ground == Ground::Frame ? kFrameButtonStyle : kBandButtonStyle));
    connect(button, &QToolButton::clicked, this, command);
    return button;
}

// The window as it stands: a band at the top and at the bottom, a strip of the frame at either
// side, and the list with its title and destination in the centre.
void TFrmDidezo::createControls()
{
    auto *client = panel("ClientArea");
    setCentralWidget(client);
    client->Place(createTopBand(), TAlign::alTop, 43);
    client->Place(createBottomBand(), TAlign::alBottom, 46);
    client->Place(createLeftStrip(), TAlign::alLeft, 21);
    client->Place(createRightStrip(), TAlign::alRight, 79);
    client->Place(createCentre(), TAlign::alClient);

    // Tab goes through the window as the eye does: Add, Clear, the list, Browse, Merge, Stop.
    QWidget *const order[] = {BtnAdd,   BtnClear, FilView->DetailsView(), FilView->IconsView(), BtnBrowse,
                              BtnMerge, BtnStop};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Add, Clear and the logo on the frame's pictures.
TPanel *TFrmDidezo::createTopBand()
{
    Panel1 = panel("Panel1");
    ImgTopLeft = picture("ImgTopLeft");
    ImgTop = picture("ImgTop");
    Image1 = picture("Image1");
    ImgLogo = picture("ImgLogo", "Logo.png", false);
    ImgLogo->setToolTip(QLatin1String(MakerWebAddress));
    ImgLogo->setCursor(Qt::PointingHandCursor);
    ImgLogo->OnDblClick = [this] { ImgLogoDblClick(); };
    Panel1->Place(ImgTopLeft, TAlign::alLeft, 20);
    Panel1->Place(ImgLogo, TAlign::alRight, ImgLogo->Picture().isNull() ? 80 : ImgLogo->Picture().width());
    Panel1->Place(Image1, TAlign::alRight, 24);
    Panel1->Place(ImgTop, TAlign::alClient);

    // Add and Clear may grow to twice their widths for longer captions; both still end well
    // before the band's pictures on the right.
    BtnAdd =
        speedButton("BtnAdd", "GlyphAdd.png", QStringLiteral("Add"), Ground::Frame, &TFrmDidezo::BtnAddClick);
    Panel1->PlaceGrowing(BtnAdd, QRect(23, 3, 98, 27), 2 * 98);
    BtnClear = speedButton("BtnClear", "GlyphClear.png", QStringLiteral("Clear"), Ground::Frame,
                           &TFrmDidezo::BtnClearClick);
    Panel1->PlaceGrowing(BtnClear, QRect(123, 3, 102, 27), 2 * 102);
    Panel1->Follow(BtnClear, BtnAdd);
    return Panel1;
}

// Merge, the progress bar and Stop on the frame's pictures. Merge and Stop may grow towards the
// bar between them, up to a few pixels from it; Stop keeps to the right edge.
TPanel *TFrmDidezo::createBottomBand()
{
    Panel2 = panel("Panel2");
    ImgBotLeft = picture("ImgBotLeft");
    ImgBot = picture("ImgBot");
    ImgBotRight = picture("ImgBotRight");
    Panel2->Place(ImgBotLeft, TAlign::alLeft, 20);
    Panel2->Place(ImgBotRight, TAlign::alRight, 77);
    Panel2->Place(ImgBot, TAlign::alClient);

    const QSize band(kClientSize.width(), 46);
    const QRect mergeRect(24, 15, 126, 25), barRect(165, 16, 308, 23), stopRect(503, 13, 73, 27);
    constexpr int kBarGap = 4;
    BtnMerge = speedButton("BtnMerge", "GlyphMerge.png", QStringLiteral("Merge"), Ground::Frame,
                           &TFrmDidezo::BtnMergeClick);
    Panel2->PlaceGrowing(BtnMerge, mergeRect, barRect.left() - kBarGap - mergeRect.left());
    BtnStop = speedButton("BtnStop", "GlyphStop.png", QStringLiteral("Stop"), Ground::Frame,
                          &TFrmDidezo::BtnStopClick);
    Panel2->PlaceGrowing(BtnStop, stopRect, stopRect.right() - barRect.right() - kBarGap, akRight | akBottom,
                         band);
    PrbStatus = new QProgressBar;
    PrbStatus->setObjectName(QStringLiteral("PrbStatus"));
    // Thousandths of the join's bytes.
    PrbStatus->setRange(0, 1000);
    PrbStatus->setValue(0);
    PrbStatus->setTextVisible(false);
    Panel2->PlaceAt(PrbStatus, barRect);
    return Panel2;
}

TPanel *TFrmDidezo::createLeftStrip()
{
    PnlLeft = panel("PnlLeft");
    ImgLeft = picture("ImgLeft");
    PnlLeft->Place(ImgLeft, TAlign::alClient);
    return PnlLeft;
}

TPanel *TFrmDidezo::createRightStrip()
{
    PnlRight = panel("PnlRight");
    ImgTopRight = picture("ImgTopRight");
    ImgRight = picture("ImgRight");
    PnlRight->Place(ImgTopRight, TAlign::alTop, 24);
    PnlRight->Place(ImgRight, TAlign::alClient);
    return PnlRight;
}

// The list with its title above and the destination below, and a coloured margin on the right.
TPanel *TFrmDidezo::createCentre()
{
    PnlBack = panel("PnlBack");
    PnlSpace = panel("PnlSpace", kBandColor);
    ImgBotSpare2 = picture("ImgBotSpare2");
    PnlSpace->PlaceAt(ImgBotSpare2, QRect(1, 0, 27, 23));
    PnlBack->Place(PnlSpace, TAlign::alRight, 23);

    PnlMain = panel("PnlMain");
    PnlTop = panel("PnlTop", kBandColor);
    PnlTop->setFont(ArialFont(12, true));
    setTextColor(PnlTop, Qt::white);
    PnlTop->SetCaption(QStringLiteral("  Source files"));
    PnlMain->Place(PnlTop, TAlign::alTop, 20);
    PnlMain->Place(createDestinationBar(), TAlign::alBottom, 50);
    PnlMain->Place(createFileList(), TAlign::alClient);
    PnlBack->Place(PnlMain, TAlign::alClient);
    return PnlBack;
}

// Its title, Browse and the chosen path. The labels take the width of their text, up to the
// panel's edge, at every arrangement.
TPanel *TFrmDidezo::createDestinationBar()
{
    PnlBottom = panel("PnlBottom", kBandColor);
    LblDestinationFile =
        label("LblDestinationFile", QStringLiteral("Destination File:"), ArialFont(13, true), Qt::white);
    LblDestinationFile->SetElideMode(Qt::ElideRight);
    PnlBottom->PlaceSized(LblDestinationFile, QPoint(1, 3));
    // Browse may grow to twice its width for a longer caption, pushing the path beside it.
    BtnBrowse = speedButton("BtnBrowse", "GlyphBrowse.png", QStringLiteral("Browse"), Ground::Band,
                            &TFrmDidezo::BtnBrowseClick);
    PnlBottom->PlaceGrowing(BtnBrowse, QRect(3, 21, 126, 25), 2 * 126);
    LblDestination =
        label("LblDestination", QStringLiteral("Not selected"), ArialFont(12, false), Qt::yellow);
    // A long path keeps its start and its file name.
    LblDestination->SetElideMode(Qt::ElideMiddle);
    PnlBottom->PlaceSized(LblDestination, QPoint(145, 26));
    PnlBottom->Follow(LblDestination, BtnBrowse);
    return PnlBottom;
}

// The sources in the details view, each picked alone or several at once, and moved.
TFileList *TFrmDidezo::createFileList()
{
    FilView = new TFileList;
    FilView->setObjectName(QStringLiteral("FilView"));
    FilView->setFont(ArialFont(12, false));
    FilView->SetViewStyle(vsReport);
    FilView->SetViewColumns({fiName, fiSize, fiType, fiModified});
    FilView->SetMask(QStringLiteral("*.*"));
    FilView->SetFileTypes({ftArchive, ftReadonly, ftSystem, ftHidden, ftTemporary, ftAll});
    FilView->SetDisplayParentDir(false);
    // Files dropped from the desktop are added like those of Add.
    FilView->SetAcceptFiles(true);
    FilView->SetOnFileDrop([this](const QStringList &files, int, int) { FilViewFileDrop(files); });
    // Renaming an item in place would show a name that is neither the file nor what is joined.
    FilView->SetReadOnly(true);
    FilView->SetMultiSelect(true);
    FilView->SetMovableItems(true);
    FilView->SetFitColumnsToView(true);
    return FilView;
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
    for (const QString &path : paths) {
        StgSources.AppendRow(path);
        // A file gone since it was chosen still shows, by its name: the user sees what the
        // merge will miss and can remove it.
        if (!FilView->AddFile(path))
            FilView->TFileListView::AddFile(path);
    }
}

void TFrmDidezo::FilViewFileDrop(const QStringList &files)
{
    QStringList usable = existingFiles(files);
    platform::SortNaturally(usable);
    AppendSources(offerPartSets(usable));
}

void TFrmDidezo::OpenFiles(const QStringList &paths)
{
    const QStringList usable = existingFiles(paths, &m_missingFiles);
    // A numbered set given in part is offered whole once the window shows; other files are
    // listed at once.
    QStringList whole = CompletePartSets(usable, sourcePaths(), namesInFolder);
    if (whole == usable) {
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
    const QString text = m_aMMissingFiles + u'\n' + platform::DisplayPath(m_missingFiles.join(u'\n'));
    m_missingFiles.clear();
    m_dialogs->MessageDlg(this, text, platform::MsgDlgType::Error);
}

void TFrmDidezo::MenRemoveClick()
{
    const std::vector<int> rows = FilView->SelectedRows();
    if (rows.empty())
        return;
    std::vector<int> gridRows;
    gridRows.reserve(rows.size());
    for (int row : rows)
        gridRows.push_back(row + 1);
    StgSources.RemoveRows(gridRows);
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
    StgSources.SetCell(1, 1, QString());
    StgSources.SetRowCount(2);
    FilView->Items()->Clear();
    // The join in progress is abandoned, whatever is added after the Clear.
    stopMerges();
}

void TFrmDidezo::BtnBrowseClick()
{
    QString fileName = SvDFile.FileName;
    if (!m_dialogs->ExecuteSave(this, fileName))
        return;
    SvDFile.FileName = fileName;
    showDestination();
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
// Merge

void TFrmDidezo::BtnMergeClick()
{
    if (!confirmPartSets())
        return;
    MergeOptions options = m_mergeOptions;
    if (!options.checksums)
        options.checksums = FindChecksums;
    // A merge started inside another's pump stops the other one.
    for (WindowMergeHost *running : m_merges)
        running->Supersede();
    WindowMergeHost host(*this);
    m_merges.push_back(&host);
    mergesChanged();
    PrbStatus->setValue(0);
    PrbStatus->repaint();
    const MergeResult result = MergeFiles(host, options);
    std::erase(m_merges, &host);
    mergesChanged();
    if (!host.Superseded())
        showMergeResult(result);
}

void TFrmDidezo::mergesChanged()
{
    ActStop->setEnabled(Merging());
}

void TFrmDidezo::BtnStopClick()
{
    PrbStatus->setValue(0);
    setStatusText({});
    stopMerges();
}

void TFrmDidezo::stopMerges()
{
    for (WindowMergeHost *running : m_merges)
        running->RequestStop();
}

void TFrmDidezo::showMergeProgress(const MergeProgress &progress)
{
    // The pump that follows paints what changed.
    PrbStatus->setValue(ProgressPermille(progress));
    setStatusText(ProgressText(progress, m_progressWords));
}

void TFrmDidezo::showMergeResult(const MergeResult &result)
{
    // A source that fails in the middle leaves the bar where the join stopped.
    if (result.outcome != MergeOutcome::OpenFailed)
        PrbStatus->setValue(0);
    setStatusText(result.outcome == MergeOutcome::Written ? JoinedText(result, m_progressWords, m_checkWords)
                                                          : QString());
    showVerification(result.verification);
    // The destination may be listed as a source too; its rows show what the join wrote.
    if (result.outcome == MergeOutcome::Written)
        FilView->RefreshFile(result.destination);
    if (result.notDurableError != 0)
        m_dialogs->MessageDlg(this, NotDurableText(result, m_aMNotDurable), platform::MsgDlgType::Error);
}

// The line shows on the bar itself; "%" is the bar's own placeholder sign.
void TFrmDidezo::setStatusText(const QString &text)
{
    PrbStatus->setFormat(QString(text).replace(u'%', QStringLiteral("%%")));
    PrbStatus->setTextVisible(!text.isEmpty());
}

QString TFrmDidezo::MergeErrorText(MergeError error, const QString &path) const
{
    // Before the first language is applied, the texts are empty and read as English.
    return ::MergeErrorText(error, path,
                            {.noSources = m_aMMessage1,
                             .noDestination = m_aMMessage2,
                             .cannotOpen = m_aMCannotOpen,
                             .cannotWrite = m_aMCannotWrite,
                             .exception = m_aMException});
}

// ---------------------------------------------------------------------------------------------
// Numbered sets of parts and checksum files

QStringList TFrmDidezo::sourcePaths() const
{
    QStringList paths;
    for (int row = 1; row < StgSources.RowCount(); ++row)
        if (!StgSources.Cell(1, row).isEmpty())
            paths << StgSources.Cell(1, row);
    return paths;
}

// One file of a numbered set brings the offer to add the rest of the set from its folder, in
// order; the question names every file that would be added.
QStringList TFrmDidezo::offerPartSets(const QStringList &chosen)
{
    return offerWholeSets(chosen, CompletePartSets(chosen, sourcePaths(), namesInFolder));
}

QStringList TFrmDidezo::offerWholeSets(const QStringList &chosen, const QStringList &whole)
{
    if (whole == chosen || !m_dialogs->Ask(this, AddPartSetsQuestion(whole, m_checkWords)))
        return chosen;
    return whole;
}

// A list whose numbered parts skip or repeat one is joined only when the user says so. Without
// a destination the merge stops at its own message anyway.
bool TFrmDidezo::confirmPartSets()
{
    if (SvDFile.FileName.isEmpty())
        return true;
    const QList<PartSetGap> gaps = CheckPartSets(sourcePaths());
    return gaps.isEmpty() || m_dialogs->Ask(this, PartGapsQuestion(gaps, m_checkWords));
}

// A digest that did not match is shown with both values; a joined file that fails stays where
// it was put, for the user to judge.
void TFrmDidezo::showVerification(const JoinVerification &verification)
{
    if (verification.failure)
        m_dialogs->MessageDlg(
            this, ChecksumFailureText(*verification.failure, verification.failedSource, m_checkWords),
            platform::MsgDlgType::Error);
    if (!verification.unreadable.isEmpty())
        m_dialogs->MessageDlg(this, UnreadableChecksumsText(verification, m_checkWords),
                              platform::MsgDlgType::Warning);
}

void TFrmDidezo::ProcessMessages()
{
    if (m_pump)
        m_pump();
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
    UserSettings()->setValue(kViewStyleKey, kViewStyleNames[style]);
}

void TFrmDidezo::restoreViewStyle()
{
    const QString name = UserSettings()->value(kViewStyleKey).toString();
    QAction *items[] = {MenLarge, MenSmall, MenList, MenReport};
    for (int style = vsIcon; style <= vsReport; ++style) {
        if (name == kViewStyleNames[style]) {
            FilView->SetViewStyle(TViewStyle(style));
            items[style]->setChecked(true);
        }
    }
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
    m_dialogs->MessageDlg(this, m_aMHelpText, platform::MsgDlgType::Confirmation);
}

void TFrmDidezo::MenInfoClick()
{
    m_dialogs->ShowModal(m_about);
}

void TFrmDidezo::ImgLogoDblClick()
{
    platform::OpenUrl(QLatin1String(MakerWebAddress));
}

// ---------------------------------------------------------------------------------------------
// Window events and languages

void TFrmDidezo::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmDidezo::closeEvent(QCloseEvent *event)
{
    FormClose();
    // A join in progress is cancelled, and the window goes at once; the merge unwinds at its
    // next pump.
    stopMerges();
    QMainWindow::closeEvent(event);
}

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
    if (!settings->contains(kLanguageNameKey))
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
    const auto settings = UserSettings();
    settings->setValue(kLanguageNameKey, sender->text());
    settings->setValue(kLanguageFileKey, sender->data().toString());
}

void TFrmDidezo::ApplyLanguage(const QString &name)
{
    // After FormClose the store is gone; a language chosen then changes nothing.
    if (!m_pInitFile)
        return;
    LoadLanguage(m_pInitFile.get(), m_aAppDirectory, name);
    const SettingsEncoding encoding = SettingsEncodingOf(m_pInitFile.get());
    for (const QString &target : ApplyCaptions(this, "FrmMain.", m_textTargets, m_pInitFile.get(), encoding))
        qWarning("The caption table names %s, which the main window lacks", qPrintable(target));
    m_about->ApplyLanguage(m_pInitFile.get(), encoding);
    platform::UseQtTranslation(::Translate(m_pInitFile.get(), LocaleKey, "", encoding));
    captionsChanged();
}

// What the new captions change beyond the captions themselves.
void TFrmDidezo::captionsChanged()
{
    for (TFileInfo kind : {fiName, fiSize, fiType, fiModified})
        FilView->SetColCaption(kind, m_columnCaptions[kind]);
    FilView->SetupFileColumns();
    m_dialogs->SetWords(m_dialogWords);
    // A language change must not hide where the next join goes; the destination's band is
    // arranged anew there.
    showDestination();
    // Buttons grow to their new captions, and what stands beside them moves.
    for (TPanel *band : {Panel1, Panel2})
        band->Realign();
}

QString TFrmDidezo::Translate(const char *key, const char *builtIn) const
{
    return ::Translate(m_pInitFile.get(), key, builtIn);
}

void TFrmDidezo::RecordInstallation()
{
    ::RecordInstallation(m_aAppDirectory);
}
