// The main window driven through its handlers, with scripted dialogs; a gate holds its join at a
// known step while a command runs.

#include "Controls.h"
#include "Filelist.h"
#include "InstallationRecord.h"
#include "UnitAbout.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <stdexcept>

Q_DECLARE_METATYPE(platform::Answer)

using namespace Qt::StringLiterals;

namespace {

// Turns the grid into "number=path" strings, one per source row, so that a whole grid can be
// compared in one QCOMPARE; a grid holding /t/a.bin in row 1 gives "1=/t/a.bin".
QStringList gridPaths(const TFrmDidezo &w)
{
    QStringList paths;
    // Row 0 holds the headers "No." and "Filename", so the walk starts at row 1; column 0 is the
    // row's number and column 1 the full path.
    for (int row = 1; row < w.SourceGrid().RowCount(); ++row)
        paths << w.SourceGrid().Cell(0, row) + u'=' + w.SourceGrid().Cell(1, row);
    return paths;
}

// A language file in the store's format: two blanks, key="value", one entry per line.
QByteArray entries(const QList<std::pair<QByteArray, QByteArray>> &pairs)
{
    QByteArray text;
    // Each pair becomes one line ending in CR LF: {"FrmMain.BtnAdd", "Grab"} gives two blanks,
    // FrmMain.BtnAdd="Grab" and the line end. Pairs keep their order and a key may repeat, which
    // the catalogue files below rely on for their LanguageName and LanguageFile entries.
    for (const auto &[key, value] : pairs)
        text += "  " + key + "=\"" + value + "\"\r\n";
    return text;
}

} // namespace

// Qt Test treats each private slot below as a test function; setUpWindow and tearDownWindow come
// from WindowFixture and run around every one of them through init and cleanup.
class tst_UnitDidezo : public QObject, private WindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function, and before each row of a data-driven one, so
    // every test starts from a window that setUpWindow has just built.
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void startsEmptyWithItsLayout();
    void showAppliesBuiltInTexts();
    void addClearAndBrowseKeepTheRowRules();
    void cancelledDialogsChangeNothing();
    void shortcutsRunTheirCommands();
    void mergeClearAndStopFromTheKeyboard();
    void tabReachesTheListAndTheButtons();
    void mergeThroughTheWindow();
    void mergeChecksOpenTheDialogs();
    // A slot ending in _data fills a table with QTest::addColumn and newRow; Qt Test then runs the
    // slot of the same name once per row, and QFETCH reads that row's values.
    void commandsDuringAJoin_data();
    void commandsDuringAJoin();
    void theLineSaysWhatIsTrue();
    void closeDuringMergeCancelsIt();
    void languageAfterCloseTouchesNothing();
    void languageMenuFromCatalogue();
    void viewStylesTickOneItem();
    void helpInfoAndLogo();
    void startWorkWaitsForTheFirstPaint();
    void rememberedLanguageAndViewStyle();
    void resortingChangesMergeOrder();
    void languageChangeKeepsTheChosenDestination();
    void labelsShowTextAsItReads();
    void destinationLabelsFitAfterResizes();
    void menusKeepTheDesktopFontAndOnlyTheLogoShowsAHand();
    void listItemsCannotBeRenamed();
    void joinRefreshesTheRowsOfItsDestination();
    void addOffersTheWholeSet_data();
    void addOffersTheWholeSet();
    void wholeSetAskedOnlyForPartsMissing_data();
    void wholeSetAskedOnlyForPartsMissing();
    void nameSortIsNaturalAndTheJoinFollows();
    void browseSuggestsTheSetsName_data();
    void browseSuggestsTheSetsName();
    void barTakesTheFreeWidth();
    void iconViewsShowEveryName_data();
    void iconViewsShowEveryName();
    void columnWidthsSurviveALanguageChange();
    void lineTellsTheSources_data();
    void lineTellsTheSources();
    void mergeAsksAboutAGap();
    void mergeAsksAboutPartOrder_data();
    void mergeAsksAboutPartOrder();
    void checksumsThroughTheWindow_data();
    void checksumsThroughTheWindow();
    void mergeAsksAboutArchiveVolumes();
    void missingPartsAndExceptionsAreSaid();
};

// Checks the window as it comes up: a grid with its header row and one empty row numbered 1, an
// empty list, no destination chosen, and the application directory equal to the test folder with a
// slash appended.
void tst_UnitDidezo::startsEmptyWithItsLayout()
{
    TFrmDidezo &w = window();
    auto *panel2 = child<TPanel>(w, "Panel2");
    auto *pnlTop = child<TPanel>(w, "PnlTop");
    auto *btnStop = child<TSpeedButton>(w, "BtnStop");
    auto *imgLogo = child<TImage>(w, "ImgLogo");
    auto *list = child<TFileList>(w, "FilView");
    auto *menReport = child<QAction>(w, "MenReport");
    auto *menEnglish = child<QAction>(w, "MenEnglish");
    QCOMPARE(w.windowTitle(), QStringLiteral("Corvane Didezo"));
    // The central widget is 594 by 354 pixels; the geometries below assume that size, and
    // barTakesTheFreeWidth counts the window's growth from the same 594.
    QCOMPARE(w.centralWidget()->size(), QSize(594, 354));
    QCOMPARE(w.SourceGrid().RowCount(), 2);
    QCOMPARE(w.SourceGrid().Cell(0, 0), QStringLiteral("No."));
    QCOMPARE(w.SourceGrid().Cell(1, 0), QStringLiteral("Filename"));
    QCOMPARE(w.SourceGrid().Cell(0, 1), QStringLiteral("1"));
    QCOMPARE(w.SourceGrid().Cell(1, 1), QString());
    QCOMPARE(list->Items()->Count(), 0);
    QVERIFY(w.SaveDialog().FileName.isEmpty());
    QCOMPARE(w.AppDirectory(), m_dir->path() + u'/');

    // Bands and strips keep their sizes; the list fills what is left.
    QCOMPARE(child<TPanel>(w, "Panel1")->height(), 43);
    QCOMPARE(panel2->height(), 46);
    QCOMPARE(child<TPanel>(w, "PnlLeft")->width(), 21);
    QCOMPARE(child<TPanel>(w, "PnlRight")->width(), 79);
    QCOMPARE(child<TPanel>(w, "PnlSpace")->width(), 23);
    QCOMPARE(pnlTop->height(), 20);
    QCOMPARE(child<TPanel>(w, "PnlBottom")->height(), 50);
    // Button and bar rectangles are in their parents' coordinates; the bar spans x 165 to 472,
    // which leaves 30 pixels before Stop at x 503.
    QCOMPARE(child<TSpeedButton>(w, "BtnMerge")->geometry(), QRect(24, 15, 126, 25));
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->geometry(), QRect(165, 16, 308, 23));
    QCOMPARE(btnStop->geometry(), QRect(503, 13, 73, 27));
    QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->geometry(), QRect(23, 3, 98, 27));
    QCOMPARE(child<TSpeedButton>(w, "BtnClear")->geometry(), QRect(123, 3, 102, 27));
    QCOMPARE(child<TSpeedButton>(w, "BtnBrowse")->geometry(), QRect(3, 21, 126, 25));
    QCOMPARE(pnlTop->palette().color(QPalette::Window), QColor(154, 158, 175));
    QCOMPARE(child<TLabel>(w, "LblDestination")->pos(), QPoint(145, 26));
    QVERIFY(!child<TImage>(w, "ImgTop")->Picture().isNull()); // the JPEG tiles decode
    QCOMPARE(imgLogo->Picture().size(), QSize(80, 47));
    QCOMPARE(imgLogo->toolTip(), QStringLiteral("www.corvane.example"));

    // Stop stays tied to the right edge when the window grows.
    w.resize(w.width() + 100, w.height() + 50);
    // Worked through: the window grew by 100 pixels, so Stop moves from x 503 to 603 and keeps its
    // width of 73, while the band stays 46 high although the window is 50 pixels taller.
    QCOMPARE(btnStop->geometry(), QRect(603, 13, 73, 27));
    QCOMPARE(panel2->height(), 46);

    // Two exclusive action groups, one for the view style and one for the language, start with
    // Report and English ticked; because the groups are separate, ticking a language never unticks
    // a style.
    QVERIFY(menReport->isChecked());
    QVERIFY(menEnglish->isChecked());
    QVERIFY(menReport->actionGroup()->isExclusive());
    QVERIFY(menEnglish->actionGroup()->isExclusive());
    QVERIFY(menReport->actionGroup() != menEnglish->actionGroup());
    QCOMPARE(list->ViewStyle(), vsReport);
    // Files dropped from the desktop are taken; items can be picked several at once and moved.
    QVERIFY(list->AcceptFiles());
    QVERIFY(list->MultiSelect());
    QVERIFY(list->MovableItems());
}

// Built but not shown, the window still carries its design-time texts: "Details" for Report, "Not
// selected" without a period, and no messages. Showing it applies the built-in language, which
// sets every text compared after show.
void tst_UnitDidezo::showAppliesBuiltInTexts()
{
    TFrmDidezo &w = window(false);
    auto *menReport = child<QAction>(w, "MenReport");
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    QCOMPARE(menReport->text(), QStringLiteral("Details"));
    QCOMPARE(lblDestination->text(), QStringLiteral("Not selected"));
    QVERIFY(w.Message1().isEmpty());
    w.show();
    QCOMPARE(menReport->text(), QStringLiteral("Report"));
    // Menu items carry their key after a tab in their text, which shows the key in the menu
    // without the item owning it; shortcutsRunTheirCommands checks that MenOpen has no shortcut of
    // its own.
    QCOMPARE(child<QAction>(w, "MenOpen")->text(), QStringLiteral("Open\tCtrl+O"));
    QCOMPARE(child<TPanel>(w, "PnlTop")->Caption(), QStringLiteral("Source files"));
    QCOMPARE(lblDestination->text(), QStringLiteral("Not selected."));
    // Message1 and Message2 are the prompts that BtnMergeClick shows when sources or a destination
    // are lacking; mergeChecksOpenTheDialogs compares its boxes with them.
    QCOMPARE(w.Message1(), QStringLiteral("Please select source-files. Then press 'Browse'"));
    QCOMPARE(w.Message2(), QStringLiteral("Please select a destination-file. Then press 'Merge'"));
    QVERIFY(w.HelpText().startsWith("Corvane Didezo is designed to combine files.\r\n\r\n"));
    QCOMPARE(child<QMenu>(w, "MenHelp")->title(), QStringLiteral("?"));
    QCOMPARE(child<QAction>(w, "MenInfo")->text(), QStringLiteral("Info"));
    QCOMPARE(child<QAction>(w, "MenMerge")->text(), QStringLiteral("Merge\tCtrl+M"));
    QCOMPARE(child<QAction>(w, "MenStop")->text(), QStringLiteral("Stop\tEsc"));
    QCOMPARE(child<QAction>(w, "MenRemove")->text(), QStringLiteral("Remove\tDel"));
    QCOMPARE(w.MissingFilesText(), QStringLiteral("Not added, no such file:"));
    // Only the built-in language without a catalogue.
    QCOMPARE(child<QMenu>(w, "MenLanguage")->actions().size(), 1);
}

// Add appends rows after the last filled one and numbers them from 1; Clear brings the grid back
// to one empty row but keeps the destination, and the same file may be listed twice.
void tst_UnitDidezo::addClearAndBrowseKeepTheRowRules()
{
    TFrmDidezo &w = window();
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    auto *list = child<TFileList>(w, "FilView");
    const QStringList files = sources({"a", "b", "c"});
    // Three answers are queued, one per Add and taken in order: a and b, then c, then a twice; the
    // third waits for the Add after Clear.
    m_dialogs->openAnswers << files.mid(0, 2) << files.mid(2, 1) << QStringList{files[0], files[0]};
    w.BtnAddClick();
    w.BtnAddClick();
    QCOMPARE(gridPaths(w), (QStringList{"1=" + files[0], "2=" + files[1], "3=" + files[2]}));
    // The row count includes the header: three sources give 4 rows, and the empty row of the empty
    // grid is not kept once a file has filled row 1.
    QCOMPARE(w.SourceGrid().RowCount(), 4);
    QCOMPARE(list->Items()->Count(), 3);

    m_dialogs->saveAnswers << path("out.bin");
    w.BtnBrowseClick();
    QCOMPARE(lblDestination->text(), path("out.bin"));

    w.BtnClearClick();
    QCOMPARE(w.SourceGrid().RowCount(), 2);
    QCOMPARE(w.SourceGrid().Cell(0, 1), QStringLiteral("1"));
    QCOMPARE(w.SourceGrid().Cell(1, 1), QString());
    QCOMPARE(list->Items()->Count(), 0);
    QCOMPARE(w.SaveDialog().FileName, path("out.bin")); // Clear keeps the destination
    QCOMPARE(lblDestination->text(), path("out.bin"));

    // After Clear the first file takes row 1 again; the same file may stand twice.
    w.BtnAddClick();
    QCOMPARE(gridPaths(w), (QStringList{"1=" + files[0], "2=" + files[0]}));
    QCOMPARE(list->Items()->Count(), 2);

    // A file deleted before it reaches the list still takes its row, and shows by its name
    // alone, so that the user can see it and remove it.
    QFile::remove(files[1]);
    // One more row: the header, the two copies of a and the deleted b make 4 rows and 3 items.
    // Item 2, the third, takes the bare file name as its caption and has no sub-items such as its
    // size.
    m_dialogs->openAnswers << QStringList{files[1]};
    w.BtnAddClick();
    QCOMPARE(w.SourceGrid().RowCount(), 4);
    QCOMPARE(list->Items()->Count(), 3);
    QCOMPARE(list->Items()->Item(2)->Caption(), QFileInfo(files[1]).fileName());
    QVERIFY(list->Items()->Item(2)->SubItems().isEmpty());
}

// With no answer queued, a dialog counts as cancelled, as the comments on the two clicks say; the
// counts of 2 include the open and save calls that choose made.
void tst_UnitDidezo::cancelledDialogsChangeNothing()
{
    TFrmDidezo &w = window();
    const QStringList files = sources({"a"});
    // choose lists a and picks out.bin as the destination through the scripted dialogs, before the
    // cancelled ones run.
    choose(w, files, path("out.bin"));
    w.BtnAddClick();    // cancelled
    w.BtnBrowseClick(); // cancelled
    QCOMPARE(gridPaths(w), QStringList{"1=" + files[0]});
    QCOMPARE(w.SaveDialog().FileName, path("out.bin"));
    QCOMPARE(m_dialogs->openCalls, 2);
    QCOMPARE(m_dialogs->saveCalls, 2);

    // A language change keeps the destination, which the merge still uses, and its label.
    w.ApplyLanguage(QString());
    QCOMPARE(child<TLabel>(w, "LblDestination")->text(), path("out.bin"));
    // The join takes the single source into the destination still held, so out.bin holds exactly
    // "a".
    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("a"));
}

// The Act actions own the keys: Ctrl+S on ActMerge runs Browse despite the action's name, and F1
// shows the help in a box of type Confirmation.
void tst_UnitDidezo::shortcutsRunTheirCommands()
{
    TFrmDidezo &w = window();
    auto *actOpen = child<QAction>(w, "ActOpen");
    auto *actMerge = child<QAction>(w, "ActMerge");
    auto *actExit = child<QAction>(w, "ActExit");
    auto *actHelp = child<QAction>(w, "ActHelp");
    QCOMPARE(actOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(actMerge->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(actExit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(actHelp->shortcut(), QKeySequence(QStringLiteral("F1")));
    // The menu items show the keys but carry none themselves.
    QVERIFY(child<QAction>(w, "MenOpen")->shortcut().isEmpty());

    const QStringList files = sources({"x"});
    m_dialogs->openAnswers << files;
    // trigger runs the action just as its key would, but without needing an active window, so the
    // answers queued for open and save are taken at once.
    actOpen->trigger();
    QCOMPARE(w.SourceGrid().Cell(1, 1), files[0]);
    // Ctrl+S chooses the destination and never merges.
    m_dialogs->saveAnswers << path("out.bin");
    actMerge->trigger();
    QCOMPARE(w.SaveDialog().FileName, path("out.bin"));
    // Only the destination was chosen; no file is written until a Merge.
    QVERIFY(!QFile::exists(path("out.bin")));
    actHelp->trigger();
    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Confirmation);
    // Exit hides the window; the assertion checks visibility, not whether the window object still
    // exists.
    actExit->trigger();
    QVERIFY(!w.isVisible());
}

// Ctrl+M starts a join, Esc stops it and Ctrl+Shift+Del clears the list; these go through real key
// events, so the window has to be active first.
void tst_UnitDidezo::mergeClearAndStopFromTheKeyboard()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    auto *menMerge = child<QAction>(w, "MenMerge");
    auto *menClear = child<QAction>(w, "MenClear");
    auto *actStop = child<QAction>(w, "ActStop");
    QCOMPARE(child<QAction>(w, "ActStart")->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    QCOMPARE(child<QAction>(w, "ActClear")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Del")));
    QCOMPARE(actStop->shortcut(), QKeySequence(QStringLiteral("Esc")));
    // Ctrl+S stays Browse.
    QCOMPARE(child<QAction>(w, "ActMerge")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // Two sources of 900 bytes make a join of 1800 bytes; the expected content is the a bytes
    // followed by the b bytes, in list order.
    const QStringList files = sources({QByteArray(900, 'a'), QByteArray(900, 'b')});
    choose(w, files, path("out.bin"));
    // QTest::keyClick on the window reaches window-wide shortcuts only while the window is active,
    // so the test waits for activation before the first key.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Esc stops a merge, and does nothing while none runs.
    QVERIFY(!actStop->isEnabled());
    CopyGate gate;
    MergeOptions held;
    // The gate's copy function takes the place of the normal copy, so the join pauses inside it
    // until release; waitHeld returns true once the join has got there.
    held.copy = gate.copy(1);
    w.SetMergeOptions(held);
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(gate.waitHeld());
    QVERIFY(actStop->isEnabled());
    // Esc arrives while the join is held; after release the join sees the stop, leaves no out.bin,
    // and ActStop is disabled again.
    QTest::keyClick(&w, Qt::Key_Escape);
    gate.release();
    waitIdle(w);
    QVERIFY(!QFile::exists(path("out.bin")));
    QVERIFY(!actStop->isEnabled());

    // Empty options bring back the normal copy, so this Ctrl+M runs to the end and writes all 1800
    // bytes.
    w.SetMergeOptions({});
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    waitIdle(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray(900, 'a') + QByteArray(900, 'b'));
    // The key holds Ctrl and Shift together with Del; afterwards the grid is back to the header
    // plus one empty row, and the list has no items.
    QTest::keyClick(&w, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.SourceGrid().RowCount(), 2);
    QCOMPARE(list->Items()->Count(), 0);

    // The File menu offers all three.
    for (QAction *item : {menMerge, menClear, child<QAction>(w, "MenStop")})
        QVERIFY(child<QMenu>(w, "MenFile")->actions().contains(item));
    // After Clear one source is added again; the destination chosen earlier still stands, so
    // MenMerge writes only the 900 a bytes.
    m_dialogs->openAnswers << files.mid(0, 1);
    w.BtnAddClick();
    menMerge->trigger();
    waitIdle(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray(900, 'a'));
    menClear->trigger();
    QCOMPARE(list->Items()->Count(), 0);
}

// Tab moves the focus round Add, Clear, the details view, Browse, Merge, Stop and back to Add;
// each press starts from whichever widget holds the focus at that moment.
void tst_UnitDidezo::tabReachesTheListAndTheButtons()
{
    TFrmDidezo &w = window();
    auto *btnAdd = child<TSpeedButton>(w, "BtnAdd");
    auto *btnClear = child<TSpeedButton>(w, "BtnClear");
    auto *list = child<TFileList>(w, "FilView");
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The expected focus after each Tab, starting from Add: the list comes between Clear and
    // Browse, and the round closes on Add.
    const QList<QWidget *> order{btnClear,
                                 list->DetailsView(),
                                 child<TSpeedButton>(w, "BtnBrowse"),
                                 child<TSpeedButton>(w, "BtnMerge"),
                                 child<TSpeedButton>(w, "BtnStop"),
                                 btnAdd};
    btnAdd->setFocus();
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // In another style the list is still in the round; a focused button is pressed by Space.
    child<QAction>(w, "MenList")->trigger();
    btnClear->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list->IconsView()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(btnClear));
    const QStringList files = sources({"x"});
    m_dialogs->openAnswers << files;
    w.BtnAddClick();
    // Space on the focused Clear button presses it, which empties the list of the one file just
    // added.
    QTest::keyClick(btnClear, Qt::Key_Space);
    QCOMPARE(list->Items()->Count(), 0);
}

// A join started from the button does not block: Merging is still true right after click returns,
// and waitIdle waits for the join to end.
void tst_UnitDidezo::mergeThroughTheWindow()
{
    TFrmDidezo &w = window();
    auto *bar = child<QProgressBar>(w, "PrbStatus");
    // The empty second source adds nothing: 3 + 0 + 5 = 8 bytes, which the status line reports as
    // "Joined 8 bytes in " followed by the time taken.
    const QStringList files = sources({"abc", "", "12345"});
    choose(w, files, path("out.bin"));
    child<TSpeedButton>(w, "BtnMerge")->click();
    QVERIFY(w.Merging()); // the click returned at once
    waitIdle(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("abc12345"));
    // The bar returns to 0 after a finished join; the result is told by the status line instead.
    QCOMPARE(bar->value(), 0);
    QVERIFY(m_dialogs->boxes.isEmpty());
    // Success shows on the bar: what was joined, and how long it took.
    QVERIFY2(w.StatusLine().startsWith("Joined 8 bytes in "), qPrintable(w.StatusLine()));

    // A source gone since it was added is named in an error box; the destination stays.
    QFile::remove(files[1]);
    // The join stops at the missing source with one error box, and out.bin keeps the first join's
    // 8 bytes; the line then counts 3 files, the deleted one included, and 8 bytes.
    merge(w);
    QCOMPARE(m_dialogs->texts(),
             QStringList{"Cannot open file: " + files[1] + ".\nThe file does not exist."});
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
    QCOMPARE(readAll(path("out.bin")), QByteArray("abc12345"));
    // No result to tell: the line tells what the list holds.
    QCOMPARE(w.StatusLine(), QString::fromUtf8("3 files \u00b7 8 bytes"));
}

// Merge checks its inputs first: with no sources it shows Message1 and runs Add, with sources but
// no destination it shows Message2 and runs Browse, and neither click starts a join.
void tst_UnitDidezo::mergeChecksOpenTheDialogs()
{
    TFrmDidezo &w = window();
    const QStringList files = sources({"abc"});
    m_dialogs->openAnswers << files;
    w.BtnMergeClick();
    QCOMPARE(m_dialogs->texts(), QStringList{w.Message1()});
    QCOMPARE(m_dialogs->openCalls, 1);
    QCOMPARE(w.SourceGrid().Cell(1, 1), files[0]); // Add ran, the merge did not go on

    m_dialogs->saveAnswers << path("out.bin");
    w.BtnMergeClick();
    // texts() collects the text of every box in order; the last one is Message2 because the first
    // click already showed Message1.
    QCOMPARE(m_dialogs->texts().last(), w.Message2());
    QCOMPARE(m_dialogs->saveCalls, 1);
    QVERIFY(!QFile::exists(path("out.bin")));
    // Sources and destination are now both set, so the join writes "abc" into out.bin.
    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("abc"));
}

// Each row names one command given while a join is held, either in its copy or while its result is
// put in place, and what the files and the status line hold afterwards.
void tst_UnitDidezo::commandsDuringAJoin_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("copying");     // held while copying, else while being put in place
    QTest::addColumn<QByteArray>("out");   // out.bin afterwards
    QTest::addColumn<QByteArray>("other"); // other.bin afterwards; "<missing>" when none
    QTest::addColumn<QString>("line");     // how the bar's line begins afterwards

    // Worked numbers: both is 1800 bytes, shown as 1.8 KiB since 1800 / 1024 is about 1.76; old
    // marks a destination left as it was.
    const QByteArray both = QByteArray(900, 'a') + QByteArray(900, 'b'), old = "old", none = "<missing>";
    const QString stopped = "Stopped: destination unchanged", joined = "Joined 1.8 KiB in ";
    QTest::newRow("Stop, copying") << "stop" << true << old << none << stopped;
    QTest::newRow("Stop, put in place") << "stop" << false << both << none << joined;
    QTest::newRow("Clear, copying") << "clear" << true << old << none << stopped;
    QTest::newRow("Clear, put in place") << "clear" << false << both << none << joined;
    QTest::newRow("Clear and Add, copying") << "clear add" << true << old << none << stopped;
    // Browse while copying redirects the running join: other.bin gets both sources and out.bin
    // keeps "old".
    QTest::newRow("Browse, copying: the join goes there") << "browse" << true << old << both << joined;
    // Once the result is being put in place, Browse only affects the next join, so out.bin still
    // gets this one and the line names out.bin because it is no longer the chosen destination.
    QTest::newRow("Browse, put in place: the next one goes there")
        << "browse" << false << both << none << "Joined 1.8 KiB into out.bin in ";
    QTest::newRow("second Merge, copying: start again") << "merge" << true << both << none << joined;
    QTest::newRow("second Merge, copying: keep joining") << "merge keep" << true << both << none << joined;
    QTest::newRow("second Merge, put in place") << "merge" << false << both << none << joined;
    QTest::newRow("Ctrl+Q, copying: stop and quit") << "quit" << true << old << none << stopped;
    QTest::newRow("Ctrl+Q, copying: keep joining") << "quit keep" << true << both << none << joined;
    QTest::newRow("closing, copying: keep joining") << "close keep" << true << both << none << joined;
    QTest::newRow("Ctrl+Q, put in place: no question") << "quit" << false << both << none << joined;
    QTest::newRow("language change, copying") << "language" << true << both << none << joined;
    // Add while copying reaches the running join: out.bin ends with the late source's four bytes
    // after both.
    QTest::newRow("Add, copying: joined too")
        << "add" << true << both + "late" << none << "Joined 1.8 KiB in ";
    QTest::newRow("Add, put in place: too late") << "add" << false << both << none << joined;
    QTest::newRow("help box open, copying") << "help" << true << both << none << joined;
    QTest::newRow("help box open, put in place") << "help" << false << both << none << joined;
}

// What each command does during a join, at a known step of it: the window never waits for the
// join, and the join never waits for a box.
void tst_UnitDidezo::commandsDuringAJoin()
{
    QFETCH(QString, command);
    QFETCH(bool, copying);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, other);
    QFETCH(QString, line);

    TFrmDidezo &w = window();
    // The third source, "late", is queued for Add and other.bin for Browse; only the commands that
    // open those dialogs take them.
    const QStringList files = sources({QByteArray(900, 'a'), QByteArray(900, 'b'), "late"});
    choose(w, files.mid(0, 2), path("out.bin"));
    // out.bin starts as "old", so each row can tell a destination left alone from one replaced.
    write(path("out.bin"), "old");
    m_dialogs->openAnswers << files.mid(2);
    m_dialogs->saveAnswers << path("other.bin");
    CopyGate gate;
    MergeOptions options;
    // Copying rows hold the join inside its copy; the others hold it at the step where the joined
    // file is put in place.
    if (copying)
        options.copy = gate.copy(2, 600);
    else
        options.puttingInPlace = gate.hold();
    w.SetMergeOptions(options);

    // The spy counts joins begun on the job, so the merge rows can tell a restart, 2 signals, from
    // a join left running, 1.
    QSignalSpy started(w.Job(), &MergeJob::Started);
    child<TSpeedButton>(w, "BtnMerge")->click();
    QVERIFY(gate.waitHeld());
    // Worked: "merge keep" gives keep true and quit false, "close keep" gives both true, and
    // "stop" gives both false.
    const bool keep = command.endsWith(" keep"),
               quit = command.startsWith("quit") || command.startsWith("close");
    if (command.startsWith("merge") || quit) {
        // Asked only while the copy would be lost; the answer ends the join or lets it run.
        m_dialogs->askAnswers << !keep;
        if (command.startsWith("merge"))
            child<TSpeedButton>(w, "BtnMerge")->click();
        else if (command.startsWith("quit"))
            child<QAction>(w, "ActExit")->trigger();
        else
            w.close();
        // The question appears only while copying, with No, Keep joining, as its default; once the
        // result is being put in place nothing is asked and the command goes ahead.
        if (copying) {
            QCOMPARE(m_dialogs->choices.size(), 1);
            const platform::Question &question = m_dialogs->choices[0];
            QVERIFY(!question.yesIsDefault);
            QCOMPARE(question.no, u"Keep joining"_s);
            QCOMPARE(question.yes, quit ? u"Stop and quit"_s : u"Start again"_s);
            // The percentage depends on how far the copy got, so the text is matched by a pattern
            // that takes any digits inside the brackets.
            const QRegularExpression text(quit ? u"^A join is running \\(\\d+ %\\)\\. Stop it and quit\\?$"_s
                                               : u"^A join is running \\(\\d+ %\\)\\. Start again\\?$"_s);
            QVERIFY2(text.match(question.text).hasMatch(), qPrintable(question.text));
        } else {
            QVERIFY(m_dialogs->choices.isEmpty());
        }
        // A quit answered with Stop and quit hides the window at once, and one told to keep
        // joining leaves it shown; a second Merge never hides it.
        QCOMPARE(w.isVisible(), quit ? keep : true);
    }
    if (command == "stop") {
        child<TSpeedButton>(w, "BtnStop")->click();
    } else if (command == "clear") {
        child<TSpeedButton>(w, "BtnClear")->click();
    } else if (command == "clear add") {
        child<TSpeedButton>(w, "BtnClear")->click();
        child<TSpeedButton>(w, "BtnAdd")->click();
    } else if (command == "browse") {
        child<TSpeedButton>(w, "BtnBrowse")->click();
    } else if (command == "language") {
        child<QAction>(w, "MenEnglish")->trigger();
    } else if (command == "add") {
        child<TSpeedButton>(w, "BtnAdd")->click();
    } else if (command == "help") {
        // The join ends while the box is open, as it would behind a real one.
        m_dialogs->onBox = [&] {
            gate.release();
            waitIdle(w);
        };
        child<QAction>(w, "ActHelp")->trigger();
        // Merging is false once trigger returns, which shows that the join ended while the box was
        // up; the help box is then dropped so the check for no boxes below sees only error boxes.
        QVERIFY(!w.Merging());
        m_dialogs->boxes.clear();
    }
    // Lets the held join go on for every other command; waitIdle then waits until nothing runs.
    gate.release();
    waitIdle(w);
    // Start again starts a second join; Keep joining lets the first one end.
    if (command.startsWith("merge"))
        QCOMPARE(started.size(), keep ? 1 : 2);
    // Whatever the command, both files end as the row says, the bar is back at 0, and no error box
    // has been shown.
    QCOMPARE(readAll(path("out.bin")), out);
    QCOMPARE(readAll(path("other.bin")), other);
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->value(), 0);
    QVERIFY2(w.StatusLine().startsWith(line), qPrintable(w.StatusLine()));
    QVERIFY(m_dialogs->boxes.isEmpty());
    // No row may leave anything that stagedLeftovers finds in the test folder, whether the join
    // ended, stopped or was started again.
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

// The line follows the join and the window: it tells the truth about the join running, is
// cleared where the join it told of no longer matters, and speaks the language in force.
void tst_UnitDidezo::theLineSaysWhatIsTrue()
{
    // The German Done text fills %1 with the joined size and %2 with the time, and carries its own
    // "(100 %)", which must survive the filling as plain text.
    write(path("de.txt"), entries({{"FrmMain.PrbStatus.Done",
                                    "%1 in %2 zu einer einzigen Datei verbunden, alles gut (100 %)"},
                                   {"FrmMain.PrbStatus.Stopped", "Angehalten: Ziel unver\xc3\xa4ndert"}}));
    TFrmDidezo &w = window();
    // The bar is taken as a TProgressBar, not a QProgressBar, to reach ShownLine, the text
    // actually drawn on it.
    auto *bar = child<TProgressBar>(w, "PrbStatus");
    const QStringList files = sources({QByteArray(900, 'a'), QByteArray(900, 'b')});
    choose(w, files, path("out.bin"));
    merge(w);
    QVERIFY2(w.StatusLine().startsWith("Joined 1.8 KiB in "), qPrintable(w.StatusLine()));
    QVERIFY(bar->toolTip().isEmpty()); // it fits
    // out.bin is set to "old" so that the stopped joins below can be seen leaving it alone.
    write(path("out.bin"), "old");

    // Told again in the new language, with its "%" as it reads; too long for the bar, it is
    // shortened there and whole in the tooltip.
    w.ApplyLanguage("de.txt");
    // Worked: %1 becomes "1.8 KiB" and %2 the time, so the line starts with "1.8 KiB in ",
    // continues with the time and the rest of the German text, and ends in "(100 %)".
    QVERIFY2(w.StatusLine().startsWith("1.8 KiB in ") && w.StatusLine().endsWith("(100 %)"),
             qPrintable(w.StatusLine()));
    QVERIFY(bar->ShownLine().endsWith(QChar(0x2026)));
    QCOMPARE(bar->toolTip(), w.StatusLine());

    // Clear takes a finished join's line away.
    child<TSpeedButton>(w, "BtnClear")->click();
    QCOMPARE(w.StatusLine(), QString());

    // Stop and an edit of what was joined end a join with a word, and the bar stays at 0.
    CopyGate stopGate;
    MergeOptions options;
    // A fresh gate holds this join; QTRY_VERIFY then waits until the bar shows progress, so the
    // drop to 0 on Stop can be seen.
    options.copy = stopGate.copy(2, 300);
    w.SetMergeOptions(options);
    m_dialogs->openAnswers << files;
    w.BtnAddClick();
    w.BtnMergeClick();
    QVERIFY(stopGate.waitHeld());
    QTRY_VERIFY(bar->value() > 0);
    child<TSpeedButton>(w, "BtnStop")->click();
    // The bar falls to 0 and the stopped text shows as soon as Stop is clicked, while the join is
    // still held; both stay the same after it ends.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.StatusLine(), QStringLiteral("Angehalten: Ziel unverändert"));
    stopGate.release();
    waitIdle(w);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(w.StatusLine(), QStringLiteral("Angehalten: Ziel unverändert"));
    QCOMPARE(readAll(path("out.bin")), QByteArray("old"));

    // Another gate holds a second join; removing a source while it copies ends it the same way
    // Stop does.
    CopyGate editGate;
    options.copy = editGate.copy(2, 300);
    w.SetMergeOptions(options);
    w.BtnMergeClick();
    QVERIFY(editGate.waitHeld());
    auto *list = child<TFileList>(w, "FilView");
    // Selecting row 0 in the details view makes it the row that MenRemoveClick removes, leaving
    // one of the two sources.
    list->DetailsView()->selectionModel()->select(
        list->Items()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.MenRemoveClick();
    QCOMPARE(list->Items()->Count(), 1);
    editGate.release();
    waitIdle(w);
    QCOMPARE(w.StatusLine(), QStringLiteral("Angehalten: Ziel unverändert"));
    QCOMPARE(readAll(path("out.bin")), QByteArray("old"));

    // A Merge declined at a question takes the line away too, back to what the list holds.
    write(path("a.001"), "1");
    write(path("a.003"), "3");
    m_dialogs->openAnswers << QStringList{path("a.001"), path("a.003")};
    w.BtnAddClick();
    m_dialogs->askAnswers << false;
    w.BtnMergeClick();
    QVERIFY(!w.Merging());
    QCOMPARE(w.StatusLine(), QString::fromUtf8("3 files \u00b7 902 bytes"));
}

// Quitting during a copy asks once; Stop and quit hides the window at once, and the held join,
// released later, leaves "precious" in out.bin and shows no box.
void tst_UnitDidezo::closeDuringMergeCancelsIt()
{
    TFrmDidezo &w = window();
    const QStringList files = sources({QByteArray(900, 'a'), QByteArray(900, 'b')});
    choose(w, files, path("out.bin"));
    write(path("out.bin"), "precious");
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(1);
    w.SetMergeOptions(options);
    w.BtnMergeClick();
    QVERIFY(gate.waitHeld());
    m_dialogs->askAnswers << true; // Stop and quit
    child<QAction>(w, "MenExit")->trigger();
    QCOMPARE(m_dialogs->choices.size(), 1);
    QVERIFY(!w.isVisible());                    // the window goes at once
    child<QAction>(w, "MenEnglish")->trigger(); // the store is gone: nothing happens
    gate.release();
    waitIdle(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("precious"));
    QVERIFY(m_dialogs->boxes.isEmpty());
}

// After FormClose a language change leaves the widgets as they are: the button keeps its text from
// Pirate.txt even though the built-in language is asked for.
void tst_UnitDidezo::languageAfterCloseTouchesNothing()
{
    write(path("Pirate.txt"), entries({{"FrmMain.BtnAdd", "Grab"}}));
    TFrmDidezo &w = window();
    auto *btnAdd = child<TSpeedButton>(w, "BtnAdd");
    w.ApplyLanguage("Pirate.txt");
    QCOMPARE(btnAdd->text(), QStringLiteral("Grab"));
    w.FormClose();
    w.ApplyLanguage(QString());
    QCOMPARE(btnAdd->text(), QStringLiteral("Grab"));
}

// The catalogue names a default and then lists language names and files in pairs; the menu holds
// the built-in English first and then one item per pair, 3 items here.
void tst_UnitDidezo::languageMenuFromCatalogue()
{
    write(path("Languages.ini"), entries({{"DefautltLanguage", "Deutsch"},
                                          {"LanguageName", "Deutsch"},
                                          {"LanguageFile", "de.txt"},
                                          {"LanguageName", "English"},
                                          {"LanguageFile", "en.txt"}}));
    // de.txt sets three keys: the help text's value holds a real line break, which HelpText keeps,
    // and the Remove text carries its own key hint after the tab.
    write(path("de.txt"), entries({{"FrmMain.BtnAdd", "Hinzuf\xc3\xbcgen"},
                                   {"FrmMain.m_aMHelpText", "Zeile 1\nZeile 2"},
                                   {"FrmMain.MenRemove", "Entfernen\tEntf"}}));
    TFrmDidezo &w = window();
    auto *menEnglish = child<QAction>(w, "MenEnglish");
    auto *btnAdd = child<TSpeedButton>(w, "BtnAdd");
    auto *menRemove = child<QAction>(w, "MenRemove");
    const QList<QAction *> items = child<QMenu>(w, "MenLanguage")->actions();
    QCOMPARE(items.size(), 3);
    // Item 1 is Deutsch, ticked because the catalogue names it as the default, so the built-in
    // English is not ticked.
    QCOMPARE(items[1]->text(), QStringLiteral("Deutsch"));
    QVERIFY(items[1]->isChecked());
    QVERIFY(!menEnglish->isChecked());
    QVERIFY(!menEnglish->isVisible()); // an English entry after the first hides the built-in one
    QCOMPARE(btnAdd->text(), QStringLiteral("Hinzufügen"));
    QCOMPARE(w.HelpText(), QStringLiteral("Zeile 1\nZeile 2"));
    QCOMPARE(child<TSpeedButton>(w, "BtnClear")->text(), QStringLiteral("Clear")); // missing keys fall back
    QCOMPARE(menRemove->text(), QStringLiteral("Entfernen\tEntf"));
    // MoveUp has no entry in de.txt, so it keeps its built-in text together with its key hint.
    QCOMPARE(child<QAction>(w, "MenMoveUp")->text(), QStringLiteral("Move up\tCtrl+Up"));

    items[2]->trigger(); // en.txt does not exist: built-in texts
    // Choosing an item ticks it even when its file is missing, and every text goes back to the
    // built-in one.
    QVERIFY(items[2]->isChecked());
    QCOMPARE(btnAdd->text(), QStringLiteral("Add"));
    QCOMPARE(menRemove->text(), QStringLiteral("Remove\tDel"));
}

// For each of the four style items, triggering it sets the list's style and leaves it the only
// ticked item of the four.
void tst_UnitDidezo::viewStylesTickOneItem()
{
    TFrmDidezo &w = window();
    auto *menLarge = child<QAction>(w, "MenLarge");
    auto *menSmall = child<QAction>(w, "MenSmall");
    auto *menList = child<QAction>(w, "MenList");
    auto *menReport = child<QAction>(w, "MenReport");
    // Each menu item is paired with the style it must set; the loop walks the pairs in order and
    // ends on Report, the starting style.
    const struct
    {
        QAction *item;
        TViewStyle style;
    } cases[] = {{menLarge, vsIcon}, {menSmall, vsSmallIcon}, {menList, vsList}, {menReport, vsReport}};
    for (const auto &c : cases) {
        c.item->trigger();
        QCOMPARE(child<TFileList>(w, "FilView")->ViewStyle(), c.style);
        for (QAction *other : {menLarge, menSmall, menList, menReport})
            QCOMPARE(other->isChecked(), other == c.item);
    }
}

// The record of the installation is written, and the recovery started, once the window has
// painted: never while it is built, nor before its first paint.
void tst_UnitDidezo::startWorkWaitsForTheFirstPaint()
{
    // The record is removed first, so finding it afterwards proves that the window wrote it.
    const QString record = InstallationFolder() + QLatin1String(InstallationRecordName);
    QVERIFY(!InstallationFolder().isEmpty());
    QFile::remove(record);
    // Built but not shown, and with pending events processed, the window has done none of its
    // start work and written no record.
    TFrmDidezo &w = window(false);
    QCoreApplication::processEvents();
    QVERIFY(!w.StartWorkDone());
    QVERIFY(!QFile::exists(record));

    // An event filter notes, at the window's first Paint event, whether the start work had already
    // run; returning false lets the paint go on as usual.
    struct FirstPaint : QObject
    {
        const TFrmDidezo *window = nullptr;
        int paints = 0;
        bool workDoneBefore = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // paints++ == 0 is true only for the first Paint, so later paints cannot overwrite the
            // note.
            if (watched == window && event->type() == QEvent::Paint && paints++ == 0)
                workDoneBefore = window->StartWorkDone();
            return false;
        }
    } watch;
    watch.window = &w;
    w.installEventFilter(&watch);
    w.show();
    QTRY_VERIFY(watch.paints > 0);
    // The work had not run when the first paint arrived; QTRY_VERIFY then waits for it to run
    // after that.
    QVERIFY(!watch.workDoneBefore);
    QTRY_VERIFY(w.StartWorkDone());
    QVERIFY(QFile::exists(record));
    QVERIFY(w.property("didezoRecoveryStarted").toBool()); // the recovery has begun
}

// How to use shows the help text in a Confirmation box, Info runs the About window modally, and a
// double click on the logo, not a single one, opens its address.
void tst_UnitDidezo::helpInfoAndLogo()
{
    TFrmDidezo &w = window();
    auto *imgLogo = child<TImage>(w, "ImgLogo");
    child<QAction>(w, "MenHowToUse")->trigger();
    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes[0].text, w.HelpText());
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Confirmation);

    // The About window exists before Info is chosen and stays hidden until then; modals records
    // each dialog run modally.
    QVERIFY(w.FrmAbout() && !w.FrmAbout()->isVisible());
    child<QAction>(w, "MenInfo")->trigger();
    QCOMPARE(m_dialogs->modals, QList<QDialog *>{w.FrmAbout()});

    QStringList opened;
    // For the rest of the test the address opener is a lambda that records each address instead of
    // opening it.
    platform::SetUrlOpener([&](const QString &url) { opened << url; });
    QTest::mouseClick(imgLogo, Qt::LeftButton);
    QVERIFY(opened.isEmpty());
    QTest::mouseDClick(imgLogo, Qt::LeftButton);
    // Exactly one address is opened, by the double click; the single click before it opened none.
    QCOMPARE(opened, QStringList{"www.corvane.example"});
}

// Each block builds a window and leaves its choices in the settings; the next block's window
// starts from what was stored, both the language chosen from the menu and the view style.
void tst_UnitDidezo::rememberedLanguageAndViewStyle()
{
    // The Pirate file is named with a backslash and created as lang/pirate.txt; the second window
    // showing "Grab" proves that the path is found.
    write(path("Languages.ini"), entries({{"DefautltLanguage", "Deutsch"},
                                          {"LanguageName", "Deutsch"},
                                          {"LanguageFile", "de.txt"},
                                          {"LanguageName", "Pirate"},
                                          {"LanguageFile", "lang\\pirate.txt"}}));
    write(path("de.txt"), entries({{"FrmMain.BtnAdd", "Hinzuf\xc3\xbcgen"}}));
    QVERIFY(QDir().mkdir(path("lang")));
    write(path("lang/pirate.txt"), entries({{"FrmMain.BtnAdd", "Grab"}}));

    {
        TFrmDidezo &w = window();
        QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(),
                 QStringLiteral("Hinzufügen")); // the catalogue's default
        QCOMPARE(child<TFileList>(w, "FilView")->ViewStyle(), vsReport);
        // Item 2 of the language menu is Pirate: item 0 is the built-in English, and the
        // catalogue's entries follow it in order.
        child<QMenu>(w, "MenLanguage")->actions().at(2)->trigger();
        child<QAction>(w, "MenSmall")->trigger();
    }
    {
        TFrmDidezo &w = window();
        QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(), QStringLiteral("Grab"));
        QVERIFY(child<QMenu>(w, "MenLanguage")->actions().at(2)->isChecked());
        QCOMPARE(child<TFileList>(w, "FilView")->ViewStyle(), vsSmallIcon);
        QVERIFY(child<QAction>(w, "MenSmall")->isChecked());
        QVERIFY(!child<QAction>(w, "MenReport")->isChecked());
        child<QAction>(w, "MenEnglish")->trigger(); // the built-in language is remembered too
    }
    {
        TFrmDidezo &w = window();
        QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(), QStringLiteral("Add"));
        QVERIFY(child<QAction>(w, "MenEnglish")->isChecked());
        // Pirate is chosen again, so that the remembered language is the one whose file is removed
        // next.
        child<QMenu>(w, "MenLanguage")->actions().at(2)->trigger();
    }
    // The remembered language's file is gone: the catalogue's default holds.
    QVERIFY(QFile::remove(path("lang/pirate.txt")));
    {
        TFrmDidezo &w = window();
        QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(), QStringLiteral("Hinzufügen"));
        QVERIFY(child<QMenu>(w, "MenLanguage")->actions().at(1)->isChecked());
    }
    // Kept where the test said, not in the user's own settings.
    QVERIFY(QFile::exists(settingsFile()));
}

// The three files hold their own names; SortItems orders the list by name and the grid rows
// follow, so the join runs a, b, c instead of b, c, a, the order they were added in.
void tst_UnitDidezo::resortingChangesMergeOrder()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    QStringList files;
    for (const char *name : {"b.txt", "c.txt", "a.txt"}) {
        files << path(name);
        write(files.last(), name);
    }
    choose(w, files, path("out.bin"));
    // Any sort of the list, not only a click, takes the grid with it.
    list->SortItems();
    QCOMPARE(list->Items()->Item(0)->Caption(), QStringLiteral("a.txt"));
    QCOMPARE(gridPaths(w), (QStringList{"1=" + files[2], "2=" + files[0], "3=" + files[1]}));
    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("a.txtb.txtc.txt"));
}

// Before a destination is chosen the label shows the translated placeholder with no tooltip; once
// one is chosen, a language change keeps the path in text and tooltip, for French and for the
// built-in texts alike.
void tst_UnitDidezo::languageChangeKeepsTheChosenDestination()
{
    write(path("fr.txt"), entries({{"FrmMain.LblDestination", "Non s\xc3\xa9lectionn\xc3\xa9."}}));
    TFrmDidezo &w = window();
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    w.ApplyLanguage("fr.txt");
    QCOMPARE(lblDestination->text(), QStringLiteral("Non sélectionné."));
    QVERIFY(lblDestination->toolTip().isEmpty());

    m_dialogs->saveAnswers << path("out.bin");
    w.BtnBrowseClick();
    for (const QString &language : {QStringLiteral("fr.txt"), QString()}) {
        w.ApplyLanguage(language);
        QCOMPARE(lblDestination->text(), path("out.bin"));
        QCOMPARE(lblDestination->toolTip(), path("out.bin"));
    }
}

// The translated caption holds escaped and raw markup, and the chosen destination holds a tag in
// its file name; both labels must show these characters literally.
void tst_UnitDidezo::labelsShowTextAsItReads()
{
    write(path("odd.txt"), entries({{"FrmMain.LblDestinationFile", "&lt;i&gt; <i>Ziel</i>"}}));
    TFrmDidezo &w = window();
    w.ApplyLanguage("odd.txt");
    m_dialogs->saveAnswers << QStringLiteral("/tmp/<b>x</b>.bin");
    w.BtnBrowseClick();
    for (QLabel *label : {static_cast<QLabel *>(child<TLabel>(w, "LblDestinationFile")),
                          static_cast<QLabel *>(child<TLabel>(w, "LblDestination"))}) {
        // Drawn exactly as a plain-text label draws the same characters: markup is neither
        // formatting nor swallowed.
        QLabel plain;
        // A plain-text QLabel with the same text, font, palette, alignment and size is the
        // reference: if the two renderings match, the label has neither formatted nor dropped any
        // markup.
        plain.setTextFormat(Qt::PlainText);
        plain.setText(label->text());
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.setAlignment(label->alignment());
        plain.resize(label->size());
        // Renders into a transparent image with DrawChildren alone, leaving out the window
        // background, so the two images can differ only in their text.
        const auto picture = [](QWidget *widget) {
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget->render(&image, {}, {}, QWidget::DrawChildren); // the text, without a background
            return image;
        };
        QVERIFY2(picture(label) == picture(&plain), qPrintable(label->objectName()));
    }
    // The About window, a child window, has its own tests.
    for (const QLabel *label : w.findChildren<QLabel *>())
        if (label->window() == &w)
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
}

// The French caption must show whole at the normal size, when larger and once back; a long
// destination must be cut in its middle to fit the bottom panel and shown whole when there is
// room.
void tst_UnitDidezo::destinationLabelsFitAfterResizes()
{
    write(path("fr.txt"), entries({{"FrmMain.LblDestinationFile", "Fichier de destination"}}));
    TFrmDidezo &w = window();
    auto *lblDestinationFile = child<TLabel>(w, "LblDestinationFile");
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    w.ApplyLanguage("fr.txt");
    // Worked: the path adds two folders of 60 characters each before out.bin, far too long for the
    // label at the normal width.
    const QString longPath = path(QString(60, u'd') + u'/' + QString(60, u'e') + QStringLiteral("/out.bin"));
    const QSize normal = w.size();
    const auto wholeCaptionShows = [&] {
        QCOMPARE(lblDestinationFile->ShownText(), QStringLiteral("Fichier de destination"));
        QVERIFY(lblDestinationFile->width() >= lblDestinationFile->sizeHint().width());
    };
    wholeCaptionShows();
    w.resize(normal + QSize(300, 100));
    wholeCaptionShows();
    w.resize(normal);
    wholeCaptionShows();

    // A long path is cut in its middle at the panel's edge; the tooltip holds it whole.
    m_dialogs->saveAnswers << longPath;
    w.BtnBrowseClick();
    const auto cutAtTheEdge = [&] {
        // Exactly one ellipsis; the part before it starts the path and is longer than four
        // characters, the part after it ends the path and includes /out.bin, and the label ends
        // inside PnlBottom.
        const QString shown = lblDestination->ShownText();
        QCOMPARE(shown.count(u'…'), 1);
        const QString start = shown.section(u'…', 0, 0), end = shown.section(u'…', 1);
        QVERIFY2(start.size() > 4 && longPath.startsWith(start), qPrintable(shown));
        QVERIFY2(end.endsWith(QStringLiteral("/out.bin")) && longPath.endsWith(end), qPrintable(shown));
        QVERIFY(lblDestination->geometry().right() < child<TPanel>(w, "PnlBottom")->width());
        QCOMPARE(lblDestination->toolTip(), longPath);
    };
    cutAtTheEdge();
    // Widening the window by the label's preferred width gives room for the whole path, which then
    // shows without an ellipsis; back at the normal size it is cut again.
    w.resize(normal + QSize(lblDestination->sizeHint().width(), 0));
    QCOMPARE(lblDestination->ShownText(), longPath);
    w.resize(normal);
    cutAtTheEdge();
    wholeCaptionShows();
}

// The window's font differs from the application's menu-bar font, yet the menu bar and all four
// menus keep the application fonts for their classes.
void tst_UnitDidezo::menusKeepTheDesktopFontAndOnlyTheLogoShowsAHand()
{
    TFrmDidezo &w = window();
    auto *menMain = child<QMenuBar>(w, "MenMain");
    QVERIFY(w.font() != QApplication::font(menMain)); // the window's own Arial bold
    QCOMPARE(menMain->font(), QApplication::font(menMain));
    for (QMenu *menu : {child<QMenu>(w, "MenFile"), child<QMenu>(w, "MenView"),
                        child<QMenu>(w, "MenLanguage"), child<QMenu>(w, "MenHelp")})
        QCOMPARE(menu->font(), QApplication::font(menu));

    // Collects main-window widgets that have a cursor set on them (WA_SetCursor) whose shape is
    // the pointing hand; the logo must be the only one.
    QList<const QWidget *> hands;
    for (const QWidget *widget : w.findChildren<QWidget *>())
        if (widget->window() == &w && widget->testAttribute(Qt::WA_SetCursor) &&
            widget->cursor().shape() == Qt::PointingHandCursor)
            hands << widget;
    QCOMPARE(hands, QList<const QWidget *>{child<TImage>(w, "ImgLogo")});
}

// In report and large-icon style, F2 on the current item opens no editor; the model marks no item
// as editable and refuses setData, so the caption stays src0.bin.
void tst_UnitDidezo::listItemsCannotBeRenamed()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    m_dialogs->openAnswers << sources({"a"});
    w.BtnAddClick();
    TListItems *items = list->Items();
    const QModelIndex index = items->index(0, 0);
    for (TViewStyle style : {vsReport, vsIcon}) {
        list->SetViewStyle(style);
        // CurrentView is the widget that shows the current style; it must be an item view for the
        // F2 check to reach it.
        auto *view = qobject_cast<QAbstractItemView *>(list->CurrentView());
        QVERIFY(view);
        view->setCurrentIndex(index);
        QTest::keyClick(view, Qt::Key_F2);
        QVERIFY(view->viewport()->findChildren<QLineEdit *>().isEmpty());
    }
    QVERIFY(!(items->flags(index) & Qt::ItemIsEditable));
    QVERIFY(!items->setData(index, QStringLiteral("renamed")));
    QCOMPARE(items->Item(0)->Caption(), QStringLiteral("src0.bin"));
}

// The destination is also listed as a source, once by its name and once through sub/..; after the
// join both of its rows show the new size, while the list keeps its order and the grid stays the
// same.
void tst_UnitDidezo::joinRefreshesTheRowsOfItsDestination()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    const QStringList files = sources({"abc", "x"});
    write(path("out.bin"), "old");
    // The destination is listed twice, under two spellings, between other sources.
    choose(w, QStringList{files[0], path("out.bin"), files[1], path("sub/../out.bin")}, path("out.bin"));
    list->SetSortColumn(fiSize); // the join follows this order; the refresh must keep it
    auto rows = [&] {
        QStringList texts;
        // Each row reads as caption|size, the size being the first sub-item with its padding
        // trimmed.
        for (int i = 0; i < list->Items()->Count(); ++i)
            texts << list->Items()->Item(i)->Caption() + u'|' +
                         list->Items()->Item(i)->SubItems().value(0).trimmed();
        return texts;
    };
    // Sizes before the join: src1 is 1 byte, and both out.bin rows and src0 are 3 bytes; the join
    // reads x, old, old and abc, in that order, into 10 bytes.
    QCOMPARE(rows(), (QStringList{"src1.bin|1", "out.bin|3", "out.bin|3", "src0.bin|3"}));
    const QStringList grid = gridPaths(w);

    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("xoldoldabc"));
    // After the join both out.bin rows show 10 yet stay ahead of src0 at 3, so the refresh did not
    // sort the list again.
    QCOMPARE(rows(), (QStringList{"src1.bin|1", "out.bin|10", "out.bin|10", "src0.bin|3"}));
    QCOMPARE(gridPaths(w), grid);
}

// Three ways of adding, each answered Yes and No, make six rows.
void tst_UnitDidezo::addOffersTheWholeSet_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("yes");
    for (const char *via : {"Add", "drop", "command line"}) {
        QTest::addRow("%s, yes: the set in order", via) << via << true;
        QTest::addRow("%s, no: the chosen file alone", via) << via << false;
    }
}

void tst_UnitDidezo::addOffersTheWholeSet()
{
    QFETCH(QString, via);
    QFETCH(bool, yes);
    for (const char *name : {"v.003", "v.001", "v.002", "v.txt"})
        write(path(name), name);
    // The answer is queued before the window is built, because on the command-line path the
    // question comes while the window first shows.
    m_dialogs->askAnswers << yes;
    // Only the command-line row builds the window hidden, so that the files can be handed over
    // before it shows.
    TFrmDidezo &w = window(via != "command line");
    if (via == "Add") {
        m_dialogs->openAnswers << QStringList{path("v.002")};
        w.BtnAddClick();
        // The open dialog keeps only the file chosen, not the set offered afterwards.
        QCOMPARE(w.OpenDialog().Files, QStringList{path("v.002")});
    } else if (via == "drop") {
        w.FilViewFileDrop({path("v.002")});
    } else {
        // Asked once the window shows.
        w.OpenFiles({path("v.002")});
        QVERIFY(m_dialogs->questions.isEmpty());
        w.show();
        QTRY_COMPARE(m_dialogs->questions.size(), 1);
    }

    // One question, naming first what the list lacks, then every file it would add, in order;
    // Yes is the default.
    QCOMPARE(m_dialogs->questions.size(), 1);
    QCOMPARE(m_dialogs->choices.size(), 1);
    QVERIFY(m_dialogs->choices[0].yesIsDefault);
    // Worked: with v.002 chosen, v.001 and v.003 are missing; the question names them, speaks of
    // these 3 files, and ends with all three names in number order.
    QVERIFY2(m_dialogs->questions[0].startsWith("Missing from the list: v.001, v.003\n"),
             qPrintable(m_dialogs->questions[0]));
    QVERIFY2(m_dialogs->questions[0].contains("these 3 files") &&
                 m_dialogs->questions[0].endsWith("\n\nv.001\nv.002\nv.003"),
             qPrintable(m_dialogs->questions[0]));
    // Yes lists the whole set in number order, v.001 first; No keeps v.002 alone in row 1.
    const QStringList expected =
        yes ? QStringList{"1=" + path("v.001"), "2=" + path("v.002"), "3=" + path("v.003")}
            : QStringList{"1=" + path("v.002")};
    QCOMPARE(gridPaths(w), expected);
    QCOMPARE(child<TFileList>(w, "FilView")->Items()->Count(), expected.size());

    // Nothing left to complete: no question.
    m_dialogs->openAnswers << QStringList{path("v.txt")};
    w.BtnAddClick();
    QCOMPARE(m_dialogs->questions.size(), 1);
}

// Four cases: every part given, a part in the folder left out, a part absent from the folder, and
// the same without a checksum list.
void tst_UnitDidezo::wholeSetAskedOnlyForPartsMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("question"); // how it begins; empty: none
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("box"); // a warning at once; %1 the folder
    QTest::newRow("every part given, with their checksum list")
        << "all" << QString() << QStringList{"a.7z.001", "a.7z.002", "a.7z.003", "a.7z.004"} << QString();
    QTest::newRow("a gap that lies in the folder")
        << "gap"
        << "Missing from the list: a.7z.003\nThe chosen files"
        << QStringList{"a.7z.001", "a.7z.002", "a.7z.004"} << QString();
    QTest::newRow("a gap nowhere to be found")
        << "lost" << QString() << QStringList{"a.7z.001", "a.7z.002", "a.7z.004"}
        << "The parts %1/a.7z.### skip 003.";
    QTest::newRow("a gap nowhere to be found, without a checksum list")
        << "lost bare" << QString() << QStringList{"a.7z.001", "a.7z.002", "a.7z.004"}
        << "The parts %1/a.7z.### skip 003.";
}

// The whole set is offered only when the list would lack parts that lie in the folder, and a
// part missing is named as the parts are added, not only at the join.
void tst_UnitDidezo::wholeSetAskedOnlyForPartsMissing()
{
    QFETCH(QString, kind);
    QFETCH(QString, question);
    QFETCH(QStringList, listed);
    QFETCH(QString, box);
    QStringList given, sums;
    // For the lost kinds a.7z.003 is never written; for gap it is written but neither given nor
    // listed in the checksum text.
    for (const char *name : {"a.7z.001", "a.7z.002", "a.7z.003", "a.7z.004"}) {
        const bool third = qstrcmp(name, "a.7z.003") == 0;
        if (kind.startsWith("lost") && third)
            continue;
        write(path(name), name);
        if (kind != "gap" || !third) {
            given << path(name);
            // Each checksum line holds the digest, two blanks and the file name.
            sums << sha256(name) + "  " + name;
        }
    }
    // As a shell gives "a.7z.*": the checksum list among the parts names them again.
    write(path("a.7z.sha256"), (sums.join(u'\n') + "\n").toUtf8());
    TFrmDidezo &w = window(false);
    // The checksum file goes in with the parts, except in the bare case.
    w.OpenFiles(kind == "lost bare" ? given : given + QStringList{path("a.7z.sha256")});
    w.show();
    // The files are added once the window shows, so the test waits until the grid holds paths.
    QTRY_VERIFY(!w.SourceGrid().Paths().isEmpty());

    if (question.isEmpty()) {
        // No answer is queued; in the gap row the list stays as given, without a.7z.003.
        QVERIFY2(m_dialogs->questions.isEmpty(), qPrintable(m_dialogs->questions.join(u'|')));
    } else {
        QCOMPARE(m_dialogs->questions.size(), 1);
        QVERIFY2(m_dialogs->questions[0].startsWith(question), qPrintable(m_dialogs->questions[0]));
    }
    QStringList names;
    for (const QString &file : w.SourceGrid().Paths())
        names << QFileInfo(file).fileName();
    QCOMPARE(names, listed);
    // A part that lies nowhere is named at once in a single box, with the folder filled in at %1;
    // in the other rows no box shows.
    QCOMPARE(m_dialogs->texts(), box.isEmpty() ? QStringList() : QStringList{box.arg(m_dir->path())});
}

// The join follows the view: a sort by Name keeps numbered parts in their order, both ways.
void tst_UnitDidezo::nameSortIsNaturalAndTheJoinFollows()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    QStringList files;
    for (const char *name : {"v10.bin", "v2.bin", "v11.bin", "v1.bin"}) {
        files << path(name);
        // Each file holds its number and a comma, "v10.bin" giving "10,", so the joined bytes show
        // the join's order directly.
        write(files.last(), QByteArray(name).mid(1).chopped(4) + ",");
    }
    choose(w, files, path("out.bin"));
    QHeaderView *header = list->DetailsView()->header();
    const auto names = [&] {
        QStringList n;
        for (const QString &file : w.SourceGrid().Paths())
            n << QFileInfo(file).fileName();
        return n;
    };
    // Emitting sectionClicked stands in for a click on the Name header; the first one gives the
    // descending order 11, 10, 2, 1.
    Q_EMIT header->sectionClicked(0); // the first click on Name runs from the end
    QCOMPARE(names(), (QStringList{"v11.bin", "v10.bin", "v2.bin", "v1.bin"}));
    Q_EMIT header->sectionClicked(0);
    // The ascending order compares the digits as numbers, 2 before 10, where plain text order
    // would give v1, v10, v11, v2.
    QCOMPARE(names(), (QStringList{"v1.bin", "v2.bin", "v10.bin", "v11.bin"}));
    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("1,2,10,11,"));
}

void tst_UnitDidezo::browseSuggestsTheSetsName_data()
{
    QTest::addColumn<QStringList>("sources"); // in the folder "in"
    QTest::addColumn<QString>("name");        // suggested
    QTest::newRow("name.ext.001") << QStringList{"movie.mkv.001", "movie.mkv.002"} << "movie.mkv";
    QTest::newRow("name.partN.rar") << QStringList{"archive.part1.rar", "archive.part2.rar"} << "archive";
    QTest::newRow("split tool's names: the folder alone") << QStringList{"xaa", "xab"} << QString();
    QTest::newRow("no set") << QStringList{"notes.txt", "movie.mkv.001"} << QString();
    QTest::newRow("no sources") << QStringList() << QString();
}

// Browse opens in the first source's folder with the name its set was split from; once a
// destination is chosen, with that one.
void tst_UnitDidezo::browseSuggestsTheSetsName()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir("in"));
    QStringList files;
    // Each source goes into the folder "in" with one byte; the row without sources adds nothing,
    // and Browse then has no folder to suggest.
    for (const QString &source : sources) {
        files << path("in/" + source);
        write(files.last(), "x");
    }
    TFrmDidezo &w = window();
    if (!files.isEmpty()) {
        m_dialogs->openAnswers << files;
        w.BtnAddClick();
    }
    m_dialogs->saveAnswers << path("joined.bin");
    w.BtnBrowseClick();
    // The first Browse opens in the sources' folder with the name the set suggests, or with an
    // empty folder and name when nothing is listed.
    QCOMPARE(m_dialogs->saveFolders, QStringList{files.isEmpty() ? QString() : path("in")});
    QCOMPARE(m_dialogs->saveNames, QStringList{name});

    w.BtnBrowseClick(); // cancelled
    // The second Browse, cancelled, starts from the destination just chosen, both its folder and
    // its name, and leaves it chosen.
    QCOMPARE(m_dialogs->saveFolders.value(1), m_dir->path());
    QCOMPARE(m_dialogs->saveNames.value(1), u"joined.bin"_s);
    QCOMPARE(w.SaveDialog().FileName, path("joined.bin"));
}

// The bar takes the band's free width as the window grows; a line too long for it is shortened
// only while it does not fit, with the whole line as its tooltip then.
void tst_UnitDidezo::barTakesTheFreeWidth()
{
    // The long text for a single source carries its size at %1 and a tail wider than the bar at
    // the normal width.
    write(path("long.txt"),
          entries({{"FrmMain.PrbStatus.OneSource",
                    "1 file \xc2\xb7 %1 \xc2\xb7 with a tail of words wider than the bar"}}));
    TFrmDidezo &w = window();
    w.ApplyLanguage("long.txt");
    auto *bar = child<TProgressBar>(w, "PrbStatus");
    auto *btnStop = child<TSpeedButton>(w, "BtnStop");
    m_dialogs->openAnswers << sources({"abc"});
    w.BtnAddClick();
    // At the normal width the bar keeps its rectangle from x 165 to 472, the drawn line ends in an
    // ellipsis, and the tooltip holds the line whole.
    QCOMPARE(bar->geometry(), QRect(165, 16, 308, 23));
    QVERIFY2(bar->ShownLine().endsWith(QChar(0x2026)), qPrintable(bar->ShownLine()));
    QCOMPARE(bar->toolTip(), w.StatusLine());

    w.resize(900, w.height());
    // Worked: 900 − 594 = 306 more pixels, so the bar grows from 308 to 614 pixels wide; Stop
    // moves by the same amount and the gap before it stays 503 − 473 = 30.
    const int grown = 900 - 594;
    QCOMPARE(bar->geometry(), QRect(165, 16, 308 + grown, 23));
    QCOMPARE(btnStop->x() - bar->geometry().right() - 1, 503 - 473); // the same gap before Stop
    // Now wide enough: the drawn line is whole and the tooltip is cleared.
    QCOMPARE(bar->ShownLine(), w.StatusLine());
    QVERIFY(bar->toolTip().isEmpty());

    // Back at 594 the bar is 308 wide again and the tooltip returns.
    w.resize(594, w.height());
    QCOMPARE(bar->width(), 308);
    QCOMPARE(bar->toolTip(), w.StatusLine());
}

void tst_UnitDidezo::iconViewsShowEveryName_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("large icons") << "MenLarge";
    QTest::newRow("small icons") << "MenSmall";
    QTest::newRow("list") << "MenList";
}

// Each item of the icon views is sized for its own name, not like the first one.
void tst_UnitDidezo::iconViewsShowEveryName()
{
    // The long name is added before the short one, and pending events are processed after each
    // Add.
    QFETCH(QString, item);
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    child<QAction>(w, qPrintable(item))->trigger();
    // The short name last: Qt's uniform sizes would give every item the size of the last added.
    const QStringList names{"holiday_video_part_1.mkv", "a.mkv"};
    for (const QString &name : names) {
        write(path(name), "x");
        m_dialogs->openAnswers << QStringList{path(name)};
        w.BtnAddClick();
        QCoreApplication::processEvents();
    }
    QListView *view = list->IconsView();
    // Waits until the second item has a laid-out rectangle before anything is measured.
    QTRY_VERIFY(view->visualRect(list->Items()->index(1, 0)).isValid());
    QCoreApplication::processEvents();
    const QFontMetrics metrics(view->font());
    for (int row = 0; row < names.size(); ++row) {
        const QRect cell = view->visualRect(list->Items()->index(row, 0));
        const int text = metrics.horizontalAdvance(list->Items()->Item(row)->Caption());
        // Large-icon cells need only reach the text width or three quarters of the grid width,
        // whichever is less; the other styles must fit the icon and the whole text side by side.
        if (item == "MenLarge")
            QVERIFY2(cell.width() >= std::min(text, view->gridSize().width() * 3 / 4),
                     qPrintable(names[row]));
        else
            QVERIFY2(cell.width() >= view->iconSize().width() + text, qPrintable(names[row]));
    }
}

// Widths the user gave the columns stay when the language changes; the headers change.
void tst_UnitDidezo::columnWidthsSurviveALanguageChange()
{
    // Only the Name and Type headers are translated; the other headers keep their built-in texts.
    write(path("de.txt"), entries({{"FrmMain.FilView.Name", "Dateiname"}, {"FrmMain.FilView.Type", "Typ"}}));
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    m_dialogs->openAnswers << sources({"abc"});
    w.BtnAddClick();
    QHeaderView *header = list->DetailsView()->header();
    header->resizeSection(0, 97); // as a drag of the separator does
    header->resizeSection(2, 141);
    QCoreApplication::processEvents();

    w.ApplyLanguage("de.txt");
    QCoreApplication::processEvents();
    QCOMPARE(list->Items()->headerData(0, Qt::Horizontal).toString(), u"Dateiname"_s);
    // Sections 0 and 2 keep 97 and 141 pixels through both changes, while header 0 reads Dateiname
    // and then Name again.
    QCOMPARE(header->sectionSize(0), 97);
    QCOMPARE(header->sectionSize(2), 141);
    w.ApplyLanguage(QString());
    QCoreApplication::processEvents();
    QCOMPARE(list->Items()->headerData(0, Qt::Horizontal).toString(), u"Name"_s);
    QCOMPARE(header->sectionSize(0), 97);
}

// The built-in texts use an empty language name; the other rows copy a language file from
// DIDEZO_LANGUAGES_DIR into the test folder.
void tst_UnitDidezo::lineTellsTheSources_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("one");  // the line of one file, less its size
    QTest::addColumn<QString>("five"); // of five
    QTest::newRow("English") << QString() << u"1 file \u00b7 "_s << u"5 files \u00b7 "_s;
    QTest::newRow("Deutsch") << u"Deutsch.txt"_s << u"1 Datei \u00b7 "_s << u"5 Dateien \u00b7 "_s;
    QTest::newRow("Francais") << u"Francais.txt"_s << u"1 fichier \u00b7 "_s << u"5 fichiers \u00b7 "_s;
}

// While no join runs and no result shows, the line tells how many sources there are and their
// total, following every edit.
void tst_UnitDidezo::lineTellsTheSources()
{
    QFETCH(QString, language);
    QFETCH(QString, one);
    QFETCH(QString, five);
    if (!language.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(DIDEZO_LANGUAGES_DIR) + language, path(language)));
    TFrmDidezo &w = window();
    w.ApplyLanguage(language);
    QCOMPARE(w.StatusLine(), QString());
    // Worked: sizes of 12, 1, 1, 1 and 1048576 bytes; the first Add takes one file of 12 bytes,
    // the second the other four, 1048591 bytes in all, shown as 1.0 MiB.
    const QStringList files = sources({"twelve bytes", "a", "b", "c", QByteArray(1 << 20, 'd')});
    m_dialogs->openAnswers << files.mid(0, 1) << files.mid(1);
    w.BtnAddClick();
    QCOMPARE(w.StatusLine(), one + SizeText(12));
    if (language.isEmpty())
        QCOMPARE(w.StatusLine(), QString::fromUtf8("1 file \u00b7 12 bytes"));
    w.BtnAddClick();
    QCOMPARE(w.StatusLine(), five + SizeText(12 + 3 + (1 << 20)));
    if (language.isEmpty())
        QCOMPARE(w.StatusLine(), QString::fromUtf8("5 files \u00b7 1.0 MiB"));

    auto *list = child<TFileList>(w, "FilView");
    // Removing row 4, the 1 MiB file, leaves 12 + 3 = 15 bytes.
    list->DetailsView()->selectionModel()->select(
        list->Items()->index(4, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.MenRemoveClick();
    QVERIFY2(w.StatusLine().endsWith(SizeText(15)), qPrintable(w.StatusLine()));

    // A join's line takes its place, and stays after the join; Clear leaves nothing to tell.
    choose(w, {}, path("out.bin"));
    merge(w);
    // After the join the line tells of the join, no longer of 15 bytes; Clear then leaves an empty
    // line.
    QVERIFY(!w.StatusLine().endsWith(SizeText(15)));
    w.BtnClearClick();
    QCOMPARE(w.StatusLine(), QString());
}

// A gap in numbered parts brings a warning as they are added and a question at Merge.
void tst_UnitDidezo::mergeAsksAboutAGap()
{
    TFrmDidezo &w = window();
    QStringList parts;
    for (const char *name : {"a.001", "a.002", "a.004"}) {
        parts << path(name);
        write(parts.last(), name);
    }
    choose(w, parts, path("out.bin"));
    // The gap is named as the parts are added.
    QCOMPARE(m_dialogs->texts(), QStringList{"The parts " + path("a.###") + " skip 003."});
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Warning);
    // The boxes are cleared so that the later isEmpty check sees only what Merge shows.
    m_dialogs->boxes.clear();

    // No: nothing is written.
    m_dialogs->askAnswers << false;
    w.BtnMergeClick();
    QCOMPARE(m_dialogs->questions,
             QStringList{"The parts " + path("a.###") + " skip 003.\nContinue anyway?"});
    QVERIFY(!QFile::exists(path("out.bin")));
    QVERIFY(m_dialogs->boxes.isEmpty());

    // Yes: joined as listed.
    m_dialogs->askAnswers << true;
    merge(w);
    // The question comes again at the second Merge; Yes joins the parts in list order, with the
    // gap left as it is.
    QCOMPARE(m_dialogs->questions.size(), 2);
    QCOMPARE(readAll(path("out.bin")), QByteArray("a.001a.002a.004"));
}

// Parts listed out of number order, here by a sort by Size: Yes puts them in number order and
// joins, No joins them as listed, Cancel joins nothing.
void tst_UnitDidezo::mergeAsksAboutPartOrder_data()
{
    QTest::addColumn<platform::Answer>("answer");
    QTest::addColumn<QStringList>("order"); // of the list, and of the join
    QTest::newRow("Yes") << platform::Answer::Yes
                         << QStringList{"m.part1.rar", "m.part2.rar", "notes.txt", "m.part3.rar"};
    QTest::newRow("No") << platform::Answer::No
                        << QStringList{"m.part2.rar", "m.part3.rar", "notes.txt", "m.part1.rar"};
    QTest::newRow("Cancel") << platform::Answer::Cancel << QStringList();
}

void tst_UnitDidezo::mergeAsksAboutPartOrder()
{
    QFETCH(platform::Answer, answer);
    QFETCH(QStringList, order);
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    // Sizes: part2 < part3 < notes < part1.
    QStringList files;
    // Worked sizes: part1 7 bytes, part2 1, part3 4, notes 5; a sort by size gives part2, part3,
    // notes, part1.
    for (const auto &[name, content] : {std::pair{"m.part1.rar", "1111111"}, std::pair{"m.part2.rar", "2"},
                                        std::pair{"m.part3.rar", "1010"}, std::pair{"notes.txt", "notes"}}) {
        files << path(name);
        write(files.last(), content);
    }
    choose(w, files, path("out.bin"));
    list->SetSortColumn(fiSize);
    const QStringList sorted{"m.part2.rar", "m.part3.rar", "notes.txt", "m.part1.rar"};
    // The grid gives the names in row order, and each list caption must match the name at the same
    // place.
    auto listed = [&] {
        QStringList names;
        for (int row = 1; row < w.SourceGrid().RowCount(); ++row)
            names << QFileInfo(w.SourceGrid().Cell(1, row)).fileName();
        for (int i = 0; i < list->Items()->Count(); ++i)
            [&] { QCOMPARE(list->Items()->Item(i)->Caption(), names.value(i)); }();
        return names;
    };
    QCOMPARE(listed(), sorted);

    // choiceAnswers holds the three-way answer to the order question.
    m_dialogs->choiceAnswers << answer;
    merge(w);
    QCOMPARE(m_dialogs->questions, QStringList{"The parts of " + path("m.part#.rar") +
                                               " are not in number order.\n"
                                               "Join them in number order?"});
    if (order.isEmpty()) {
        QCOMPARE(listed(), sorted);
        QVERIFY(!QFile::exists(path("out.bin")));
        return;
    }
    // Worked for Yes: the parts take the grid rows that parts held, 1, 2 and 4, in number order,
    // while notes.txt stays in row 3; No keeps the sorted order.
    QCOMPARE(listed(), order);
    QByteArray joined;
    for (const QString &name : order)
        joined += readAll(path(name));
    QCOMPARE(readAll(path("out.bin")), joined);
    // In number order, nothing is asked again.
    if (answer == platform::Answer::Yes) {
        // Now that the parts are in number order, nothing is asked, and the count of questions
        // stays at 1.
        merge(w);
        QCOMPARE(m_dialogs->questions.size(), 1);
    }
}

void tst_UnitDidezo::checksumsThroughTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("bar"); // what the bar shows after "Joined ... in ..."
    QTest::addColumn<QString>("box"); // the start of the error box; empty: none
    QTest::addColumn<bool>("written");

    const QByteArray sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; // "abc"
    const QByteArray zeros(64, '0');
    // Each row gives a checksum file and its text; an empty bar expects a joined line with no
    // verified note, and a null one expects nothing joined.
    QTest::newRow("verified") << "out.bin.sha256" << sha + "  out.bin\n"
                              << " \u00b7 verified (SHA-256)"
                              << "" << true;
    QTest::newRow("parts verified") << "src.sfv" << QByteArray("src0.bin e8b7be43\nsrc1.bin c2a92b38\n")
                                    << " \u00b7 2 parts verified (CRC32)"
                                    << "" << true;
    QTest::newRow("one part verified") << "src.sfv" << QByteArray("src0.bin e8b7be43\n")
                                       << " \u00b7 1 part verified (CRC32)"
                                       << "" << true;
    // The joined file differs from its listed digest: the box shows both digests, and the joined
    // file stays written.
    QTest::newRow("join differs: box, file stays")
        << "out.bin.sha256" << zeros + "  out.bin\n"
        << ""
        << QString("The joined file does not match its checksum file.\nFile: %1/out.bin\nChecksum file: "
                   "%1/out.bin.sha256\nSHA-256 expected: " +
                   zeros + "\nSHA-256 computed: " + sha)
        << true;
    // A part differs before the join: the box names the part, and out.bin keeps "old".
    QTest::newRow("part differs: box, nothing written")
        << "src.sfv" << QByteArray("src1.bin 00000000\n") << QString()
        << QString(
               "A part does not match its checksum file; nothing was written.\nPart: %1/src1.bin\nChecksum "
               "file: %1/src.sfv\nCRC32 expected: 00000000\nCRC32 computed: c2a92b38")
        << false;
}

void tst_UnitDidezo::checksumsThroughTheWindow()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, bar);
    QFETCH(QString, box);
    QFETCH(bool, written);

    TFrmDidezo &w = window();
    // The sources a and bc join to "abc", 3 bytes; out.bin is set to "old" first, so that a
    // skipped write can be seen.
    choose(w, sources({"a", "bc"}), path("out.bin"));
    write(path(name), text);
    write(path("out.bin"), "old");
    merge(w);

    QCOMPARE(readAll(path("out.bin")), written ? QByteArray("abc") : QByteArray("old"));
    QCOMPARE(m_dialogs->texts(), box.isEmpty() ? QStringList() : QStringList{box.arg(m_dir->path())});
    if (!box.isEmpty())
        QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
    // QString() in the data is null, while "" is empty but not null, so this test separates rows
    // with nothing joined from rows joined without a verified note.
    if (bar.isNull()) {
        // Nothing joined: the line tells the sources again.
        QCOMPARE(w.StatusLine(), QString::fromUtf8("2 files \u00b7 3 bytes"));
    } else {
        QVERIFY2(w.StatusLine().startsWith("Joined 3 bytes in ") && w.StatusLine().endsWith(bar) &&
                     (bar.isEmpty() == !w.StatusLine().contains("verified")),
                 qPrintable(w.StatusLine()));
    }
}

// Parts that each open with an archive header are volumes an archiver reads: the question's
// default, No, joins nothing.
void tst_UnitDidezo::mergeAsksAboutArchiveVolumes()
{
    TFrmDidezo &w = window();
    // Both parts open with the same eight-byte header, written before each part's own name.
    const QByteArray header("Rar!\x1a\x07\x01\x00", 8);
    QStringList parts;
    for (const char *name : {"v.part1.rar", "v.part2.rar"}) {
        parts << path(name);
        write(parts.last(), header + name);
    }
    choose(w, parts, path("out.bin"));

    merge(w); // no answer scripted: No
    QCOMPARE(m_dialogs->questions,
             QStringList{"v.part1.rar, v.part2.rar look like RAR archive volumes, which an archiver reads as they "
                         "are: joining them gives no usable archive.\nJoin them anyway?"});
    QVERIFY(!QFile::exists(path("out.bin")));
    QVERIFY(m_dialogs->boxes.isEmpty());

    m_dialogs->askAnswers << true;
    merge(w);
    QCOMPARE(m_dialogs->questions.size(), 2);
    // Yes joins the parts as they are: the header and name of each in turn.
    QCOMPARE(readAll(path("out.bin")), header + "v.part1.rar" + header + "v.part2.rar");

    // Clear before the first bytes are read: no question, no join.
    w.BtnMergeClick();
    w.BtnClearClick();
    waitIdle(w);
    QTest::qWait(50);
    QCOMPARE(m_dialogs->questions.size(), 2);
}

// A part the checksum file lists that is gone is named before anything is written; an exception's
// own words follow the box's text.
void tst_UnitDidezo::missingPartsAndExceptionsAreSaid()
{
    // Two of the three numbered parts exist; the checksum file lists all three and the joined name
    // v.iso, each with a digest of 64 a characters.
    TFrmDidezo &w = window();
    QStringList parts;
    for (const char *name : {"v.iso.001", "v.iso.002"}) {
        parts << path(name);
        write(parts.last(), name);
    }
    QByteArray sums;
    for (const char *name : {"v.iso.001", "v.iso.002", "v.iso.003", "v.iso"})
        sums += QByteArray(64, 'a') + "  " + name + "\n";
    write(path("v.iso.sha256"), sums);
    choose(w, parts, path("out.bin"));
    merge(w);
    // Only v.iso.003 is named as missing; v.iso, the name of the whole, is not counted as a part.
    QCOMPARE(m_dialogs->texts(), QStringList{"Not every part is there; nothing was written.\nMissing: " +
                                             path("v.iso.003") + "\nListed in: " + path("v.iso.sha256")});
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
    QVERIFY(!QFile::exists(path("out.bin")));

    // Without the checksum file the join reaches the copy, which here throws; the box gives its
    // fixed text and then the exception's message on the next line.
    QVERIFY(QFile::remove(path("v.iso.sha256")));
    m_dialogs->boxes.clear();
    MergeOptions options;
    // The copy function has the signature that MergeOptions::copy takes; its arguments go unused
    // because it throws at once.
    options.copy = [](int, qint64, int, qint64, qint64) -> platform::CopyResult {
        throw std::runtime_error("disk exploded");
    };
    w.SetMergeOptions(options);
    merge(w);
    // The normal options are restored right after this join.
    w.SetMergeOptions({});
    QCOMPARE(m_dialogs->texts(), QStringList{"EXCEPTION: Cannot handle files.\ndisk exploded"});
    QVERIFY(!QFile::exists(path("out.bin")));
}

// QTEST_MAIN builds the application object and runs every private slot of the class as a test, in
// the order they are declared.
QTEST_MAIN(tst_UnitDidezo)
#include "tst_unitdidezo.moc"
