/*
 * Qt Test suite for TFileListView and TFileView that builds views, picks a view style, adds items
 * or columns, then sends hand-made drag, drop and context-menu events to the viewport of whichever
 * child view the style shows. It checks the item model, the calls made to the file-drop handler,
 * the selection and pixels grabbed from the screen. Helpers in anonymous namespaces build URL
 * drops, select rows and replay the view's own item drag. Each data-driven test pairs a _data slot
 * that lists one row per case with a test that fetches those columns.
 */
#include "FileListView.h"
#include "ShellInfo.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// Registering TViewStyle lets it serve as a QTest column type and a QFETCH target.
Q_DECLARE_METATYPE(TViewStyle)

class tst_FileListView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void viewStyles_data();
    void viewStyles();
    void dropDeliversLocalPathsInOrder_data();
    void dropDeliversLocalPathsInOrder();
    void dropRefusedWhenNotAccepting();
    void dropWithoutHandlerChangesNothing();
    void addFileAndAddDir();
    void fileViewShowsTheColumnsItsUserSets();
    void dragMovesItems_data();
    void dragMovesItems();
    void dragsAreNeverFileDrops();
    void moveSelectedKeepsTheSelection();
    void rightClickShowsThePopupMenu();
    void largeIconsTellNamesApart();
    void everyItemShowsItsName_data();
    void everyItemShowsItsName();
    void rightAlignedHeaderKeepsItsMargin_data();
    void rightAlignedHeaderKeepsItsMargin();
};

namespace {
// The URL list follows paths in order. Entries starting with "http" stay web URLs and the rest
// become local file URLs, so a test can mix in a non-local entry that the drop must skip. The
// caller owns the returned object.
QMimeData *urlDrop(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << (path.startsWith("http") ? QUrl(path) : QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// Sends a drag enter and a drop at pos to target; returns whether the enter was accepted.
bool dragAndDrop(QWidget *target, const QStringList &paths, QPoint pos)
{
    // The mime data must outlive both events, which only point to it.
    std::unique_ptr<QMimeData> mime(urlDrop(paths));
    QDragEnterEvent enter(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Qt events start out accepted, so the flag is cleared first and isAccepted() then reports
    // only what the receiver decided.
    enter.ignore();
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent even if the enter was refused; the return value reflects the enter alone.
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted();
}
} // namespace

// Mode and flow are stored as int so the QListView enums compare as plain ints. The report row's
// zeros are never read, because the test returns before fetching them.
void tst_FileListView::viewStyles_data()
{
    QTest::addColumn<TViewStyle>("style");
    QTest::addColumn<bool>("details");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("flow");
    QTest::addColumn<bool>("largeIcons");
    QTest::newRow("icon") << vsIcon << false << int(QListView::IconMode) << int(QListView::LeftToRight)
                          << true;
    QTest::newRow("small icon") << vsSmallIcon << false << int(QListView::ListMode)
                                << int(QListView::LeftToRight) << false;
    QTest::newRow("list") << vsList << false << int(QListView::ListMode) << int(QListView::TopToBottom)
                          << false;
    QTest::newRow("report") << vsReport << true << 0 << 0 << false;
}

void tst_FileListView::viewStyles()
{
    QFETCH(TViewStyle, style);
    QFETCH(bool, details);
    TFileListView view;
    view.Items()->Add()->SetCaption("one");
    // Switching to report first makes each row a real change of style, and the report row a switch
    // to the style already set.
    view.SetViewStyle(vsReport);
    view.SetViewStyle(style);
    QCOMPARE(view.ViewStyle(), style);
    // Both child views must share a single model, so items survive any change of style.
    QCOMPARE(view.DetailsView()->model(), view.IconsView()->model()); // one model for all styles
    if (details) {
        QCOMPARE(view.CurrentView(), static_cast<QWidget *>(view.DetailsView()));
        return;
    }
    QFETCH(int, mode);
    QFETCH(int, flow);
    QFETCH(bool, largeIcons);
    QListView *list = view.IconsView();
    QCOMPARE(view.CurrentView(), static_cast<QWidget *>(list));
    QCOMPARE(int(list->viewMode()), mode);
    QCOMPARE(int(list->flow()), flow);
    QVERIFY(list->isWrapping());
    QCOMPARE(list->movement(), QListView::Static);
    // Large icons are told apart from small ones only by an icon width above 16 pixels.
    QCOMPARE(list->iconSize().width() > 16, largeIcons);
}

void tst_FileListView::dropDeliversLocalPathsInOrder_data()
{
    QTest::addColumn<TViewStyle>("style");
    QTest::newRow("details") << vsReport;
    QTest::newRow("icons") << vsIcon;
    QTest::newRow("list") << vsList;
}

void tst_FileListView::dropDeliversLocalPathsInOrder()
{
    QFETCH(TViewStyle, style);
    TFileListView view;
    view.resize(300, 200);
    view.SetAcceptFiles(true);
    view.SetViewStyle(style);
    int calls = 0;
    QStringList got;
    QPoint at;
    view.SetOnFileDrop([&](const QStringList &files, int x, int y) {
        ++calls;
        got = files;
        at = QPoint(x, y);
    });
    const QStringList paths{"/tmp/c.bin", "/tmp/a b.txt", "/tmp/b.dat"};
    // Drops go to the viewport of the shown child: the details view for report, the icons view for
    // every other style.
    QWidget *viewport = style == vsReport ? view.DetailsView()->viewport() : view.IconsView()->viewport();
    QVERIFY(viewport->acceptDrops());
    // The web URL comes after the three local paths. The handler must be called once with exactly
    // those paths in their given order.
    QVERIFY(dragAndDrop(viewport, paths + QStringList{"http://www.corvane.example/x"}, QPoint(10, 20)));
    QCOMPARE(calls, 1);
    QCOMPARE(got, paths);
    // The handler gets coordinates in the outer view's frame, so viewport point (10, 20) is mapped
    // up to the view before comparing.
    QCOMPARE(at, viewport->mapTo(&view, QPoint(10, 20)));
    QCOMPARE(view.Items()->Count(), 0); // what a drop becomes is the handler's business
}

void tst_FileListView::dropRefusedWhenNotAccepting()
{
    TFileListView view;
    int calls = 0;
    view.SetOnFileDrop([&](const QStringList &, int, int) { ++calls; });
    // Enabling and then disabling checks that turning acceptance off undoes it, rather than merely
    // leaving the default.
    view.SetAcceptFiles(true);
    view.SetAcceptFiles(false);
    for (TViewStyle style : {vsIcon, vsSmallIcon, vsList, vsReport}) {
        view.SetViewStyle(style);
        QWidget *viewport = style == vsReport ? view.DetailsView()->viewport() : view.IconsView()->viewport();
        QVERIFY(!viewport->acceptDrops());
        QVERIFY(!dragAndDrop(viewport, {"/tmp/a.txt"}, QPoint(5, 5)));
    }
    QCOMPARE(calls, 0);
}

void tst_FileListView::dropWithoutHandlerChangesNothing()
{
    TFileListView view;
    view.SetAcceptFiles(true);
    // With drops accepted but no handler set, the enter is still accepted and the list stays
    // empty.
    QVERIFY(dragAndDrop(view.IconsView()->viewport(), {"/tmp/a.txt"}, QPoint(5, 5)));
    QCOMPARE(view.Items()->Count(), 0);
}

void tst_FileListView::addFileAndAddDir()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QFile f(path);
    // An empty file is created so the shell lookup finds a real file and gives a non-negative icon
    // index.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    TFileListView view;
    TListItem *file = view.AddFile(path);
    QCOMPARE(file->Caption(), QString("notes.txt"));
    QCOMPARE(file->ImageIndex(), platform::GetShellInfo(path, platform::ShellIconIndex).iconIndex);
    QVERIFY(file->ImageIndex() >= 0);

    QCOMPARE(file->FileName(), path);

    TListItem *folder = view.AddDir("/anything/at/all");
    QCOMPARE(folder->Caption(), QString("????"));
    // AddDir keeps the given path as FileName even though no such directory exists.
    QCOMPARE(folder->FileName(), QString("/anything/at/all"));
    QCOMPARE(folder->ImageIndex(), platform::DirectoryInfo().iconIndex);

    // Every style draws the one icon of the item's index.
    const QModelIndex index = view.Items()->index(1, 0);
    // Equal cache keys mean the decoration is the very icon the system image list holds for that
    // index, not a look-alike.
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    QCOMPARE(icon.cacheKey(), platform::SystemImageList::instance().icon(folder->ImageIndex()).cacheKey());

    // A path that does not exist still yields an item captioned with its file name and image index
    // -1, giving three rows in all.
    TListItem *missing = view.AddFile(dir.filePath("gone.txt"));
    QCOMPARE(missing->Caption(), QString("gone.txt"));
    QCOMPARE(missing->ImageIndex(), -1);
    QCOMPARE(view.Items()->rowCount(), 3);
}

void tst_FileListView::fileViewShowsTheColumnsItsUserSets()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));

    // TFileView adds no columns of its own in report style; the two columns added here become
    // header sections 0 and 1.
    TFileView view;
    view.SetViewStyle(vsReport);
    QCOMPARE(view.Columns()->Count(), 0); // none of its own
    view.Columns()->Add()->SetCaption("File");
    TListColumn *note = view.Columns()->Add();
    note->SetCaption("Note");
    note->SetAlignment(taRightJustify);
    TListItem *item = view.AddFile(path);
    // The sub-item fills column 1, and taRightJustify must reach the model as AlignRight in the
    // horizontal bits of the alignment role.
    item->AddSubItem("first draft");
    const QAbstractItemModel *model = view.Items();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("File"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Note"));
    QCOMPARE(model->index(0, 0).data().toString(), QString("notes.txt"));
    QCOMPARE(model->index(0, 1).data().toString(), QString("first draft"));
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
             int(Qt::AlignRight));

    // Its type-to-icon table starts empty and is its user's to fill.
    TTypeIconList &icons = view.TypeIcons();
    QCOMPARE(icons.count(), 0);
    QCOMPARE(icons.IconOf("txt"), -1);
    // The type is added as "TXT" and looked up as "txt", so the test expects this lookup to ignore
    // case.
    icons.AddType("TXT", item->ImageIndex());
    QCOMPARE(icons.IconOf("txt"), item->ImageIndex());
}

namespace {
// Captions are joined in row order; single-letter captions make an order readable as one string
// such as "ceabdf".
QString captions(const TFileListView &view)
{
    QString text;
    for (int i = 0; i < view.Items()->Count(); ++i)
        text += view.Items()->Item(i)->Caption();
    return text;
}

void select(TFileListView &view, const QList<int> &rows)
{
    // Selection goes through the details view's selection model whatever style is shown; the tests
    // read it back through SelectedRows.
    QItemSelectionModel *selection = view.DetailsView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(view.Items()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Drags the selected items as the view's own drag does, and drops them at pos of the viewport.
bool dragItemsTo(TFileListView &view, QWidget *viewport, QPoint pos)
{
    // The payload comes from the model's own mimeData for the selected rows, as a drag started
    // inside the view would carry.
    QModelIndexList dragged;
    for (int row : view.SelectedRows())
        dragged << view.Items()->index(row, 0);
    std::unique_ptr<QMimeData> mime(view.Items()->mimeData(dragged));
    QDragEnterEvent enter(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(viewport, &enter);
    // A move event goes between enter and drop because item views work out where a drop lands
    // while the drag moves.
    QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Success needs the enter and the drop accepted and the drop to end as a move, not a copy.
    return enter.isAccepted() && drop.isAccepted() && drop.dropAction() == Qt::MoveAction;
}
} // namespace

void tst_FileListView::dragMovesItems_data()
{
    QTest::addColumn<TViewStyle>("style");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("target"); // the item whose leading half takes the drop; -1: past the end
    QTest::addColumn<QString>("result");

    // Worked row: rows 2 and 4 are c and e; dropped before a they lead the list, giving "ceabdf".
    // In "list, down", a and b dropped before e (row 4) give "cdabef".
    QTest::newRow("details, to the top") << vsReport << QList<int>{2, 4} << 0 << "ceabdf";
    QTest::newRow("details, past the end") << vsReport << QList<int>{0} << -1 << "bcdefa";
    QTest::newRow("large icons, between two") << vsIcon << QList<int>{5} << 2 << "abfcde";
    QTest::newRow("small icons, to the top") << vsSmallIcon << QList<int>{3} << 0 << "dabcef";
    QTest::newRow("list, down") << vsList << QList<int>{0, 1} << 4 << "cdabef";
    QTest::newRow("list, past the end") << vsList << QList<int>{1} << -1 << "acdefb";
}

void tst_FileListView::dragMovesItems()
{
    QFETCH(TViewStyle, style);
    QFETCH(QList<int>, selected);
    QFETCH(int, target);
    QFETCH(QString, result);

    TFileListView view;
    view.resize(400, 300);
    view.SetMultiSelect(true);
    view.SetMovableItems(true);
    for (const char *caption : {"a", "b", "c", "d", "e", "f"})
        view.Items()->Add()->SetCaption(caption);
    view.SetViewStyle(style);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *shown = static_cast<QAbstractItemView *>(view.CurrentView());
    QVERIFY(shown->dragEnabled());
    QVERIFY(shown->viewport()->acceptDrops());
    select(view, selected);

    // The leading half of an item: its upper part where items run down, its left part where
    // they run across.
    QPoint pos;
    // Past the end means just beyond the last item (row 5): below it where items run down (list,
    // report), to its right where they run across.
    if (target < 0) {
        const QRect last = shown->visualRect(view.Items()->index(5, 0));
        pos = style == vsList || style == vsReport ? QPoint(last.center().x(), last.bottom() + 3)
                                                   : QPoint(last.right() + 3, last.center().y());
    } else {
        const QRect r = shown->visualRect(view.Items()->index(target, 0));
        // Two pixels inside the top or left edge lands in the target's leading half, so the drop
        // goes before that item.
        pos = style == vsList || style == vsReport ? QPoint(r.center().x(), r.top() + 2)
                                                   : QPoint(r.left() + 2, r.center().y());
    }
    // Exactly one ItemsReordered is expected per drop, even when several items move.
    QSignalSpy reordered(view.Items(), &TListItems::ItemsReordered);
    QVERIFY(dragItemsTo(view, shown->viewport(), pos));
    QCOMPARE(captions(view), result);
    QCOMPARE(reordered.count(), 1);
    // The dragged items stay selected at their new places.
    QCOMPARE(int(view.SelectedRows().size()), selected.size());
    // Each selected caption is mapped back through "abcdef" to its original row, which must be one
    // of the dragged rows.
    for (int row : view.SelectedRows())
        QVERIFY(selected.contains(QString("abcdef").indexOf(view.Items()->Item(row)->Caption())));
}

void tst_FileListView::dragsAreNeverFileDrops()
{
    TFileListView view;
    view.resize(300, 200);
    view.SetViewStyle(vsReport);
    view.SetAcceptFiles(true);
    int drops = 0;
    view.SetOnFileDrop([&](const QStringList &, int, int) { ++drops; });
    for (const char *caption : {"a", "b"})
        view.Items()->Add()->SetCaption(caption);
    select(view, {1});
    // Items may not be moved: a drag of them is refused, and it is no drop of files either.
    QVERIFY(!dragItemsTo(view, view.DetailsView()->viewport(), QPoint(5, 2)));
    QCOMPARE(captions(view), QString("ab"));
    QCOMPARE(drops, 0);

    // A drag from another list is no move of these items.
    TFileListView other;
    other.Items()->Add()->SetCaption("x");
    // Moving is switched on before the foreign drag, so its refusal comes from the payload's
    // source and not from the items being fixed.
    view.SetMovableItems(true);
    // The payload is built by another view's model, as a drag from that list would carry.
    std::unique_ptr<QMimeData> foreign(other.Items()->mimeData({other.Items()->index(0, 0)}));
    QDragEnterEvent enter(QPoint(5, 2), Qt::MoveAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.DetailsView()->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(drops, 0);
}

void tst_FileListView::moveSelectedKeepsTheSelection()
{
    TFileListView view;
    view.SetMultiSelect(true);
    for (const char *caption : {"a", "b", "c", "d"})
        view.Items()->Add()->SetCaption(caption);
    select(view, {2, 3});
    // Worked trace: with c and d selected, a b c d becomes a c d b and then c d a b. A later
    // MoveSelected(1) gives a c d b, shown as "acdb".
    view.MoveSelected(-1);
    view.MoveSelected(-1);
    QCOMPARE(captions(view), QString("cdab"));
    view.MoveSelected(-1); // at the top: nothing moves, nothing is announced
    QCOMPARE(captions(view), QString("cdab"));
    QCOMPARE(view.SelectedRows(), (std::vector<int>{0, 1}));
    view.MoveSelected(1);
    QCOMPARE(captions(view), QString("acdb"));
}

void tst_FileListView::rightClickShowsThePopupMenu()
{
    TFileListView view;
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QMenu menu;
    menu.addAction("Remove");
    view.SetPopupMenu(&menu);
    for (TViewStyle style : {vsReport, vsList}) {
        view.SetViewStyle(style);
        QWidget *viewport = static_cast<QAbstractItemView *>(view.CurrentView())->viewport();
        // The event carries the viewport point (10, 10) and its matching global position, as a
        // real right-click would.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(viewport, &click);
        // QTRY_VERIFY retries until timeout, since the menu may appear only after further event
        // processing.
        QTRY_VERIFY(menu.isVisible());
        // Hiding the menu makes the check for the next style start from an unseen menu.
        menu.hide();
    }
}

void tst_FileListView::largeIconsTellNamesApart()
{
    // Names too long for an icon's cell that differ only at their end.
    TFileListView view;
    view.resize(640, 400);
    view.SetViewStyle(vsIcon);
    for (int part = 1; part <= 6; ++part) {
        TListItem *item = view.Items()->Add();
        item->SetCaption(
            QString("Holiday video from our summer at the lake in the mountains Part %1.mp4").arg(part));
        // All items share one icon, so only their text can make the grabbed cells differ.
        item->SetImageIndex(platform::DirectoryInfo().iconIndex);
    }
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QListView *icons = view.IconsView();
    QList<QImage> pictures;
    for (int row = 0; row < 6; ++row) {
        const QRect cell = icons->visualRect(view.Items()->index(row, 0));
        // Each cell must lie wholly inside the viewport so the grab holds the full cell.
        QVERIFY(icons->viewport()->rect().contains(cell));
        pictures << icons->viewport()->grab(cell).toImage();
    }
    // Every pair of the six cells must differ, so the shortened captions must still show the
    // differing part number.
    for (int a = 0; a < pictures.size(); ++a)
        for (int b = a + 1; b < pictures.size(); ++b)
            QVERIFY2(pictures[a] != pictures[b],
                     qPrintable(QString("items %1 and %2 look alike").arg(a).arg(b)));
}

void tst_FileListView::everyItemShowsItsName_data()
{
    QTest::addColumn<TViewStyle>("style");
    QTest::newRow("large icons") << vsIcon;
    QTest::newRow("small icons") << vsSmallIcon;
    QTest::newRow("list") << vsList;
}

// Each item is sized for its own name: a short first name must not make every item as small
// as itself, which leaves a long name no room at all.
void tst_FileListView::everyItemShowsItsName()
{
    QFETCH(TViewStyle, style);
    TFileListView view;
    view.resize(640, 400);
    view.SetViewStyle(style);
    const QStringList names{"holiday_video_part_1.mkv", "holiday video part 2 from the lake.mkv", "a.mkv"};
    // Each added item gets the directory icon so cell sizes depend only on the name.
    const auto add = [&](const QString &name) {
        TListItem *item = view.Items()->Add();
        item->SetCaption(name);
        item->SetImageIndex(platform::DirectoryInfo().iconIndex);
    };
    // The long names are laid out first; the short one, added last, is the one Qt's uniform
    // sizes would give them all.
    for (const QString &name : names.mid(0, 2))
        add(name);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Pending events are processed so the two long names are laid out before the short one
    // arrives.
    QCoreApplication::processEvents();
    add(names[2]);
    // Processing events again lets the view lay out the short item before any cell is measured.
    QCoreApplication::processEvents();

    QListView *icons = view.IconsView();
    const QFontMetrics metrics(icons->font());
    // Without a valid grid size the grid counts as 0, and the icon-mode width bound then drops to
    // 0.
    const int grid = icons->gridSize().isValid() ? icons->gridSize().width() : 0;
    for (int row = 0; row < names.size(); ++row) {
        const QRect cell = icons->visualRect(view.Items()->index(row, 0));
        const int text = metrics.horizontalAdvance(names[row]);
        // Beside the icon in a row, the whole name; under it in the grid, as wide as the grid
        // lets it be, and with room for a second line where the name wraps.
        if (style == vsIcon) {
            // Worked bound: with a 100-pixel grid a cell must be at least 75 pixels wide, or as
            // wide as its text if that is narrower.
            QVERIFY2(cell.width() >= std::min(text, grid * 3 / 4), qPrintable(names[row]));
            QVERIFY2(cell.height() >= icons->iconSize().height() + metrics.height(), qPrintable(names[row]));
            // A name with a space may wrap, so its cell must hold the icon plus two lines of text.
            if (names[row].contains(u' '))
                QVERIFY2(cell.height() >= icons->iconSize().height() + 2 * metrics.height(),
                         qPrintable(names[row]));
        } else {
            // Small icons and list place the text beside the icon, so the cell must fit the icon
            // width plus the whole name.
            QVERIFY2(cell.width() >= icons->iconSize().width() + text, qPrintable(names[row]));
        }
    }
}

void tst_FileListView::rightAlignedHeaderKeepsItsMargin_data()
{
    // Each row pairs a right-aligned caption with the left-aligned caption that follows it, in
    // several languages.
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("left");
    QTest::newRow("English") << "Size"
                             << "Type";
    QTest::newRow("German") << "Größe"
                            << "Typ";
    QTest::newRow("French") << "Taille"
                            << "Type";
}

// A right-aligned header label keeps its margin clear of the line that ends its section, and
// ends at least about as far before that line as the next, left-aligned label starts after it.
void tst_FileListView::rightAlignedHeaderKeepsItsMargin()
{
    QFETCH(QString, right);
    QFETCH(QString, left);
    TFileView view;
    view.SetViewStyle(vsReport);
    // Two 90-pixel sections are made: the first right-justified, the second left-justified.
    for (const auto &[caption, alignment] :
         {std::pair{right, taRightJustify}, std::pair{left, taLeftJustify}}) {
        TListColumn *column = view.Columns()->Add();
        column->SetCaption(caption);
        column->SetAlignment(alignment);
        column->SetWidth(90);
    }
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHeaderView *header = view.DetailsView()->header();
    const QImage image = header->grab().toImage();
    // The divider between the sections sits one pixel before the second section's viewport
    // position.
    const int line = header->sectionViewportPosition(1) - 1; // the first section's last pixel
    // The columns that hold ink: text, not the light line or the gradient.
    auto ink = [&](int x) {
        // A pixel column counts as ink if any pixel in it is darker than gray 128.
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        return false;
    };
    // The scan runs left from the divider to the last ink of the right-aligned label, and right to
    // the first ink of the next label.
    int end = line - 1, start = line + 1;
    while (end > 0 && !ink(end))
        --end;
    while (start < image.width() - 1 && !ink(start))
        ++start;
    // Both labels must be found: one left of the divider, the other within the second section's 90
    // pixels.
    QVERIFY(end > 0 && start < line + 90);
    // The style's margin counts from the section's edge, whose last pixel is the line.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Worked case: with the divider at 89, ink ending at 80 and resuming at 94, before is 8 and
    // after is 4.
    const int before = line - end - 1, after = start - line - 1;
    const QString gaps = QStringLiteral("%1 px before the line, %2 after it").arg(before).arg(after);
    QVERIFY2(before > margin, qPrintable(gaps));
    // The gap before the divider may be at most one pixel narrower than the gap after it.
    QVERIFY2(before >= after - 1, qPrintable(gaps));
    // The section's size hint makes room for the wider margin.
    QVERIFY(header->sectionSizeHint(0) >= header->fontMetrics().horizontalAdvance(right) + before);
}

// QTEST_MAIN builds the application and runs each private slot. The moc include is needed because
// this Q_OBJECT class is declared in the .cpp.
QTEST_MAIN(tst_FileListView)
#include "tst_filelistview.moc"
