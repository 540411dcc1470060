/*
 * Builds the main window's menu bar, its window-wide keys and the source list's own menu, all
 * wired to the window's click handlers through three small helpers that name each menu, item and
 * action. createMenus makes the File, View, Language and help menus and ends by calling
 * createShortcuts. createSourceMenu is separate and needs FilView to exist already, since it hangs
 * the popup and its keys on the list. A menu item and its key call the same handler, so a command
 * acts alike from either.
 */
#include "UnitDidezo.h"

#include "Filelist.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// Items that are checked one at a time.
QActionGroup *radioGroup(QObject *owner, std::initializer_list<QAction *> items)
{
    // The group belongs to the owner, so it lives as long as the window; a QActionGroup is
    // exclusive by default, so checking one item unchecks the rest.
    auto *group = new QActionGroup(owner);
    for (QAction *item : items) {
        item->setCheckable(true);
        group->addAction(item);
    }
    return group;
}

} // namespace

QMenu *TFrmDidezo::addMenu(const char *name, const QString &caption)
{
    QMenu *menu = MenMain->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    // The bar's entry carries the same name as the menu, so a lookup by object name finds either
    // one.
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QAction *TFrmDidezo::addItem(QMenu *menu, const char *name, const QString &caption, Command command)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    // A null command leaves the item unconnected, for callers that connect it themselves, as the
    // English item is.
    if (command)
        connect(item, &QAction::triggered, this, command);
    return item;
}

QAction *TFrmDidezo::addShortcut(QWidget *owner, const char *name, const QKeySequence &key, Command command,
                                 Qt::ShortcutContext context)
{
    // The action is owned by and added to the given widget, so its context decides where the key
    // works: anywhere in the window, or only while that widget or one inside it has the focus.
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
    // Keeps the bar inside the window instead of the platform's global menu bar.
    MenMain->setNativeMenuBar(false);
    // The menus keep the desktop's menu font, not the window's Arial bold: every property set,
    // so that none is inherited.
    QFont menuFont = QApplication::font(MenMain);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    MenMain->setFont(menuFont);

    MenFile = addMenu("MenFile", QStringLiteral("File"));
    MenOpen = addItem(MenFile, "MenOpen", QStringLiteral("Open"), &TFrmDidezo::BtnAddClick);
    MenAddFolder =
        addItem(MenFile, "MenAddFolder", QStringLiteral("Add folder..."), &TFrmDidezo::MenAddFolderClick);
    MenClear = addItem(MenFile, "MenClear", QStringLiteral("Clear"), &TFrmDidezo::BtnClearClick);
    MenMergeAs = addItem(MenFile, "MenMergeAs", QStringLiteral("Merge as"), &TFrmDidezo::BtnBrowseClick);
    MenMerge = addItem(MenFile, "MenMerge", QStringLiteral("Merge"), &TFrmDidezo::BtnMergeClick);
    MenCheckParts =
        addItem(MenFile, "MenCheckParts", QStringLiteral("Check parts"), &TFrmDidezo::MenCheckPartsClick);
    MenSplit = addItem(MenFile, "MenSplit", QStringLiteral("Split..."), &TFrmDidezo::MenSplitClick);
    MenOpenAsOne = addItem(MenFile, "MenOpenAsOne", QStringLiteral("Open as one file..."),
                           &TFrmDidezo::MenOpenAsOneClick);
    MenStop = addItem(MenFile, "MenStop", QStringLiteral("Stop"), &TFrmDidezo::BtnStopClick);
    MenFile->addSeparator();
    MenRemoveParts = addItem(MenFile, "MenRemoveParts", QStringLiteral("Remove parts after joining"),
                             &TFrmDidezo::MenRemovePartsClick);
    // Checkable on its own, outside any group, so each click toggles it.
    MenRemoveParts->setCheckable(true);
    MenFile->addSeparator();
    MenExit = addItem(MenFile, "MenExit", QStringLiteral("Exit"), &TFrmDidezo::MenExitClick);

    MenView = addMenu("MenView", QStringLiteral("View"));
    MenLarge = addItem(MenView, "MenLarge", QStringLiteral("Large icons"), &TFrmDidezo::MenLargeClick);
    MenSmall = addItem(MenView, "MenSmall", QStringLiteral("Small icons"), &TFrmDidezo::MenSmallClick);
    MenList = addItem(MenView, "MenList", QStringLiteral("List"), &TFrmDidezo::MenListClick);
    MenReport = addItem(MenView, "MenReport", QStringLiteral("Details"), &TFrmDidezo::MenReportClick);
    m_viewGroup = radioGroup(this, {MenLarge, MenSmall, MenList, MenReport});
    // Details matches the view style createFileList gives the list; restoreViewStyle may check
    // another item later.
    MenReport->setChecked(true);

    // The languages of the catalogue join English when the window is first shown.
    MenLanguage = addMenu("MenLanguage", QStringLiteral("Language"));
    MenEnglish = addItem(MenLanguage, "MenEnglish", QStringLiteral("English"));
    // Connected by hand rather than through addItem, because MenEnglishClick needs the item itself
    // to read its text and its data as the language file.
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
    // Ctrl+S chooses where the join goes (Browse), not the merge itself; Ctrl+M starts the merge.
    ActMerge = key("ActMerge", QKeySequence(Qt::CTRL | Qt::Key_S), &TFrmDidezo::BtnBrowseClick);
    ActExit = key("ActExit", QKeySequence(Qt::CTRL | Qt::Key_Q), &TFrmDidezo::MenExitClick);
    ActHelp = key("ActHelp", QKeySequence(Qt::Key_F1), &TFrmDidezo::MenHowToUseClick);
    ActStart = key("ActStart", QKeySequence(Qt::CTRL | Qt::Key_M), &TFrmDidezo::BtnMergeClick);
    ActClear =
        key("ActClear", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), &TFrmDidezo::BtnClearClick);
    // Esc belongs to the merge only while one runs.
    ActStop = key("ActStop", QKeySequence(Qt::Key_Escape), &TFrmDidezo::BtnStopClick);
    // Starts disabled; jobStateChanged turns it on only while a join or a check runs.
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
        // Worked out again each time the menu opens: with no row selected, Remove and both moves
        // are disabled.
        const bool any = !FilView->SelectedRows().empty();
        for (QAction *item : {MenRemove, MenMoveUp, MenMoveDown})
            item->setEnabled(any);
    });
    FilView->SetPopupMenu(PopSources);

    const auto key = [this](const char *name, const QKeySequence &sequence, Command command) {
        // These keys live on the list, not the window, so they act only while the list or a widget
        // inside it has the focus.
        return addShortcut(FilView, name, sequence, command, Qt::WidgetWithChildrenShortcut);
    };
    ActRemove = key("ActRemove", QKeySequence(Qt::Key_Delete), &TFrmDidezo::MenRemoveClick);
    ActMoveUp = key("ActMoveUp", QKeySequence(Qt::CTRL | Qt::Key_Up), &TFrmDidezo::MenMoveUpClick);
    ActMoveDown = key("ActMoveDown", QKeySequence(Qt::CTRL | Qt::Key_Down), &TFrmDidezo::MenMoveDownClick);
}
