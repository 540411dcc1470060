/*
 * Drives TFileList, a file list widget with a details view and icon views over one item model,
 * through column setup, sorting, directory listing and refreshes. Each test builds a list and
 * fills it either from real files in a temporary folder of its own or from items added by hand. It
 * then checks captions, sub-item texts, header sections and the sort arrow. Column layout and sort
 * state live in TFileColumns, which a list owns or shares with another. Handlers set with
 * SetOnFileAdd and SetMessagePump run inside a scan, so several tests change the list or the disk
 * from there and check that the list ends consistent.
 */
#include "Filelist.h"
#include "Masksearch.h"
#include "ShellInfo.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TFileInfos)
Q_DECLARE_METATYPE(TFileTypes)

namespace {

// Creates or truncates the file; a positive size then extends it with resize.
void touch(const QString &path, qint64 size = 0)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    if (size > 0)
        QVERIFY(f.resize(size));
}

// Captions in model row order, which is the order every expected list below is written in.
QStringList captions(const TFileList &list)
{
    QStringList out;
    for (int i = 0; i < list.Items()->Count(); ++i)
        out << list.Items()->Item(i)->Caption();
    return out;
}

// Every item in its row, every row known to the views, every item with its size text.
void checkConsistent(const TFileList &list)
{
    TListItems *items = list.Items();
    // Updating must be off again once a scan or a change has ended, whether it finished, was
    // nested or threw.
    QVERIFY(!items->Updating());
    QCOMPARE(items->rowCount(), items->Count());
    for (int i = 0; i < items->Count(); ++i) {
        QCOMPARE(items->Item(i)->Owner(), items);
        QCOMPARE(items->Item(i)->Index(), i);
        // A row without sub-items would not read as a folder to IsDirectory; every scanned or
        // added item is expected to carry at least its size text.
        QVERIFY(!items->Item(i)->SubItems().isEmpty());
    }
}

TListItem *addItem(TFileList &list, const QString &caption, const QStringList &sub)
{
    // Items made this way skip the file system. Their caption and sub-item texts are exactly as
    // given, so sorting can be tested on chosen texts, such as sizes right-aligned to ten
    // characters.
    TListItem *item = list.Items()->Add();
    item->SetCaption(caption);
    item->SetSubItems(sub);
    return item;
}

} // namespace

class tst_FileList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void defaultColumns();
    void columnSets_data();
    void columnSets();
    void captionWaitsWidthApplies();
    void columnDraggedToNothingComesBack();
    void fittedColumnsGiveWayInTurn_data();
    void fittedColumnsGiveWayInTurn();
    void columnsAndSortBelongToTheirLists();
    void sortToggleKeepsDirectionAcrossColumns();
    void headerClickSorts();
    void namesSortNaturally();
    void sortArrowShowsTheOrderSeen_data();
    void sortArrowShowsTheOrderSeen();
    void compareFileItems_data();
    void compareFileItems();
    void sortIsStable();
    void sizesAndTimesSortByValue_data();
    void sizesAndTimesSortByValue();
    void sortArrowOnlyWhileRowsAreInItsOrder_data();
    void sortArrowOnlyWhileRowsAreInItsOrder();
    void sortColumnRules();
    void listing_data();
    void listing();
    void masksMatchNamesFoldedLikeThemselves_data();
    void masksMatchNamesFoldedLikeThemselves();
    void parentEntryIsAFolder();
    void onFileAddOncePerEntryInScanOrder();
    void onFileAddSeesAShownItem_data();
    void onFileAddSeesAShownItem();
    void twoDirectoriesSortedTogether();
    void setterRefreshRules();
    void addFileMainWindowColumns();
    void addFileEdgeCases();
    void largeSparseFileShowsFullSize();
    void dosExtWithoutDosName();
    void allColumnTexts();
    void isDirectory();
    void badDirectoriesAndNames();
    void entriesVanishingDuringScan();
    void refreshInsideRefresh();
    void clearInsideHandler();
    void stateDuringScan();
    void refreshKeepsTheOldPicture();
    void throwingHandlerRestoresState();

private:
    // One temporary root for the whole run; init makes a folder inside it for each case.
    QTemporaryDir m_tmp;
    QString m_dir; // with a trailing separator
};

void tst_FileList::init()
{
    QVERIFY(m_tmp.isValid());
    // Each test function and data row gets its own folder, with spaces in the row tag replaced by
    // underscores, so files made for one case never show up in another case's listing.
    m_dir = m_tmp.path() + "/" + QTest::currentTestFunction() + "-" +
            QString(QTest::currentDataTag()).replace(' ', '_') + "/";
    QVERIFY(QDir().mkpath(m_dir));
}

void tst_FileList::defaultColumns()
{
    TFileList list;
    QCOMPARE(list.Columns()->Count(), 0); // the constructor creates none
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    const QStringList caps{"Name", "Size", "Type", "Modified"};
    const QList<int> widths{150, 60, 130, 100};
    QCOMPARE(list.Columns()->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(list.Columns()->Items(i)->Caption(), caps[i]);
        QCOMPARE(list.Columns()->Items(i)->Width(), widths[i]);
        QCOMPARE(list.DetailsView()->header()->sectionSize(i), widths[i]);
        QCOMPARE(list.Columns()->Items(i)->Alignment(), i == 1 ? taRightJustify : taLeftJustify);
    }
    // InfoColumn maps a column position to its info kind, and ColumnInfos maps a kind back to its
    // position, which is -1 for a kind that is not shown, such as Created here.
    const TFileColumns &columns = list.FileColumns();
    QCOMPARE(columns.InfoColumn()[2], fiType);
    QCOMPARE(columns.InfoColumn()[3], fiModified);
    QCOMPARE(columns.ColumnInfos()[fiModified].ColIndex, 3);
    QCOMPARE(columns.ColumnInfos()[fiCreated].ColIndex, -1);
}

void tst_FileList::columnSets_data()
{
    QTest::addColumn<TFileInfos>("chosen");
    QTest::addColumn<QStringList>("caps");
    QTest::addColumn<QList<int>>("widths");
    // Name and Size are always built. A kind that is not chosen gets width 0 and a hidden section,
    // so "path only" yields Name and Size at 0 and Path at 200.
    QTest::newRow("path only") << TFileInfos{fiPath} << QStringList{"Name", "Size", "Path"}
                               << QList<int>{0, 0, 200};
    QTest::newRow("all") << TFileInfos{fiAll}
                         << QStringList{"Name",        "Size",       "Type",     "Modified", "Created",
                                        "Last Access", "Attributes", "Dos Name", "Dos Ext",  "Path"}
                         << QList<int>{150, 60, 130, 100, 100, 85, 60, 130, 60, 200};
    QTest::newRow("name and dos ext")
        << TFileInfos{fiName, fiDosExt} << QStringList{"Name", "Size", "Dos Ext"} << QList<int>{150, 0, 60};
}

void tst_FileList::columnSets()
{
    QFETCH(TFileInfos, chosen);
    QFETCH(QStringList, caps);
    QFETCH(QList<int>, widths);
    TFileList list;
    list.SetViewColumns(chosen); // not in report style: nothing rebuilt yet
    QCOMPARE(list.Columns()->Count(), 0);
    list.SetupFileColumns();
    QCOMPARE(list.Columns()->Count(), caps.size());
    const TFileColumns &columns = list.FileColumns();
    for (int i = 0; i < caps.size(); ++i) {
        QCOMPARE(list.Columns()->Items(i)->Caption(), caps[i]);
        QCOMPARE(list.Columns()->Items(i)->Width(), widths[i]);
        QCOMPARE(list.DetailsView()->header()->isSectionHidden(i), widths[i] == 0);
        // For every built column the two maps must invert each other: position i gives a kind
        // whose ColIndex is i again.
        QCOMPARE(columns.ColumnInfos()[columns.InfoColumn()[size_t(i)]].ColIndex, i);
    }
}

void tst_FileList::captionWaitsWidthApplies()
{
    TFileList list;
    list.SetupFileColumns();
    // SetColCaption only records the caption; the built column still reads Type until something
    // rebuilds the columns.
    list.SetColCaption(fiType, "Kind");
    QCOMPARE(list.Columns()->Items(2)->Caption(), QString("Type"));
    // SetColWidth takes effect at once, on the column and on its header section alike.
    list.SetColWidth(fiModified, 140);
    QCOMPARE(list.Columns()->Items(3)->Width(), 140);
    QCOMPARE(list.DetailsView()->header()->sectionSize(3), 140);
    QCOMPARE(list.Columns()->Items(2)->Caption(), QString("Kind")); // the rebuild picked it up
}

void tst_FileList::columnDraggedToNothingComesBack()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    list.resize(600, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QHeaderView *header = list.DetailsView()->header();
    QWidget *handles = header->viewport();
    // Mid-height of the header, so every press and move lands on the row of sections.
    const int y = header->height() / 2;

    // Drag the edge between Type and Modified all the way left: Type narrows to nothing.
    int edge = header->sectionViewportPosition(3);
    // Pressing one pixel left of the edge grabs the resize handle at the right end of Type. The
    // move 60 pixels left starts the drag before it runs past the left border.
    QTest::mousePress(handles, Qt::LeftButton, {}, QPoint(edge - 1, y));
    QTest::mouseMove(handles, QPoint(edge - 60, y));
    QTest::mouseMove(handles, QPoint(0, y));
    QTest::mouseRelease(handles, Qt::LeftButton, {}, QPoint(0, y));
    QCOMPARE(header->sectionSize(2), 0);
    QCOMPARE(list.Columns()->Items(2)->Width(), 0);
    // A width of 0 reached by dragging leaves the section shown, unlike a kind that was not
    // chosen, so its edge can still be grabbed.
    QVERIFY(!header->isSectionHidden(2));

    // Its edge is still there to grab: dragging it right brings the column back.
    edge = header->sectionViewportPosition(3);
    // Grabbing at edge + 1 and releasing at edge + 81 drags by 80 pixels, which is exactly the
    // width Type gets back from 0.
    QTest::mousePress(handles, Qt::LeftButton, {}, QPoint(edge + 1, y));
    QTest::mouseMove(handles, QPoint(edge + 30, y));
    QTest::mouseMove(handles, QPoint(edge + 81, y));
    QTest::mouseRelease(handles, Qt::LeftButton, {}, QPoint(edge + 81, y));
    QCOMPARE(header->sectionSize(2), 80);
    QCOMPARE(list.Columns()->Items(2)->Width(), 80);
    QCOMPARE(header->sectionSize(3), 100); // Modified kept its width

    // A column that is not chosen is hidden, as before.
    list.SetViewColumns({fiSize, fiType});
    // Name is not chosen here, so its section is hidden even though Name is always built.
    QVERIFY(header->isSectionHidden(0));
    QVERIFY(!header->isSectionHidden(1));
}

void tst_FileList::fittedColumnsGiveWayInTurn_data()
{
    QTest::addColumn<int>("width");    // of the view's items area
    QTest::addColumn<QString>("gave"); // which elastic columns are below their widths

    // The default widths add up to 150 + 60 + 130 + 100 = 440. At 700 everything fits with room
    // left over. At 400 the columns do not fit and Type gives way first. At 240 Name is expected
    // to give way as well.
    QTest::newRow("room to spare") << 700 << "";
    QTest::newRow("Type first") << 400 << "Type";
    QTest::newRow("then Name") << 240 << "Type Name";
}

void tst_FileList::fittedColumnsGiveWayInTurn()
{
    QFETCH(int, width);
    QFETCH(QString, gave);
    // The ten-digit size 4700000000 is the widest figure the Size column has to show whole.
    touch(m_dir + "big.iso", 4700000000LL);
    touch(m_dir + "small.txt", 3);
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    list.SetFitColumnsToView(true);
    list.AddFile(m_dir + "big.iso");
    list.AddFile(m_dir + "small.txt");
    QTreeView *view = list.DetailsView();
    // Adds the difference between the view's width and its viewport's, so the items area comes out
    // exactly width pixels wide, as checked below.
    list.resize(width + view->width() - view->viewport()->width(), 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.FitColumns();
    QHeaderView *header = view->header();
    QCOMPARE(view->viewport()->width(), width);

    // The figures always show whole, measured as the view draws them.
    const QFontMetrics metrics(view->font());
    // The cell padding assumed here is the focus frame margin plus one pixel, on each side.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QVERIFY(header->sectionSize(1) >= metrics.horizontalAdvance("4700000000") + margins);
    const QString time = list.Items()->Item(0)->SubItems().value(2);
    QVERIFY(header->sectionSize(3) >= metrics.horizontalAdvance(time) + margins);

    QCOMPARE(header->sectionSize(2) < 130, gave.contains("Type"));
    QCOMPARE(header->sectionSize(0) < 150, gave.contains("Name"));
    if (gave.isEmpty()) { // the room left goes to Name and Type
        QCOMPARE(header->length(), width);
        QVERIFY(header->sectionSize(0) > 150 && header->sectionSize(2) > 130);
    } else if (!gave.contains("Name")) {
        QCOMPARE(header->length(), width);
    }
    // Never below their captions.
    QVERIFY(header->sectionSize(2) >= header->sectionSizeHint(2));
    QVERIFY(header->sectionSize(0) >= header->sectionSizeHint(0));

    // A column the user sized keeps that size; Type takes up the difference.
    const int chosen = header->sectionSize(3) + 20;
    header->resizeSection(3, chosen);
    list.FitColumns();
    QCOMPARE(header->sectionSize(3), chosen);
    if (gave.isEmpty())
        QCOMPARE(header->length(), width);
}

void tst_FileList::columnsAndSortBelongToTheirLists()
{
    TFileList first;
    first.SetViewStyle(vsReport);
    first.SetupFileColumns();
    addItem(first, "a", {"         1", "T", ""});
    addItem(first, "b", {"         2", "T", ""});
    first.SetColWidth(fiName, 10);
    first.SetSortColumn(fiName); // reverses
    QCOMPARE(captions(first), (QStringList{"b", "a"}));

    // A list of its own starts from the defaults and leaves the first as it was.
    TFileList own;
    // A list built without shared columns gets fresh defaults: Name at width 150, ascending.
    QCOMPARE(own.FileColumns().ColumnInfos()[fiName].Width, 150);
    QVERIFY(!own.FileColumns().SortDescending());
    QCOMPARE(first.FileColumns().ColumnInfos()[fiName].Width, 10);
    QVERIFY(first.FileColumns().SortDescending());
    first.SortItems();
    QCOMPARE(captions(first), (QStringList{"b", "a"}));

    // A list sharing the first one's columns does not reset them either, and shares its
    // direction and its captions from then on.
    TFileList sharing(first.SharedFileColumns());
    QVERIFY(first.FileColumns().SortDescending());
    QCOMPARE(first.FileColumns().ColumnInfos()[fiName].Width, 10);
    sharing.SetColCaption(fiSize, "Bytes");
    sharing.SetViewStyle(vsReport);
    sharing.SetSortColumn(fiName); // back to ascending, for both
    QVERIFY(!first.FileColumns().SortDescending());
    first.SetupFileColumns();
    // The caption set through the sharing list shows in the first list's rebuilt header, while the
    // separate list still has the default Size.
    QCOMPARE(first.Columns()->Items(1)->Caption(), QString("Bytes"));
    QCOMPARE(own.FileColumns().ColumnInfos()[fiSize].Caption, QString("Size"));
}

void tst_FileList::sortToggleKeepsDirectionAcrossColumns()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    // Sizes are right-aligned to ten characters, as AddFile writes them; the folders have an empty
    // size.
    addItem(list, "b.txt", {"         1", "Text", "x"});
    addItem(list, "zdir", {"", "Folder", "x"});
    addItem(list, "A.txt", {"       300", "Text", "x"});
    addItem(list, "c.txt", {"        20", "Text", "x"});
    addItem(list, "adir", {"", "Folder", "x"});

    list.SetSortColumn(fiName); // same column: reverses
    QVERIFY(list.FileColumns().SortDescending());
    // Descending by name still puts the folders first, zdir before adir, followed by the files in
    // case-insensitive order c, b, A.
    QCOMPARE(captions(list), (QStringList{"zdir", "adir", "c.txt", "b.txt", "A.txt"}));
    list.SetSortColumn(fiSize); // another column keeps the direction
    QVERIFY(list.FileColumns().SortDescending());
    // Sorted by size descending, the folders stay on top and the files go 300, 20, 1.
    QCOMPARE(captions(list), (QStringList{"zdir", "adir", "A.txt", "c.txt", "b.txt"}));
    list.SetSortColumn(fiSize);
    // A second call on Size flips to ascending. The folders come first, tied on their empty size
    // and so ordered by caption, and then the files go 1, 20, 300.
    QCOMPARE(captions(list), (QStringList{"adir", "zdir", "b.txt", "c.txt", "A.txt"}));
}

void tst_FileList::headerClickSorts()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    addItem(list, "a", {"         2", "T", ""});
    addItem(list, "b", {"         1", "T", ""});
    // ColumnClick is the list's own signal; it carries the clicked section index.
    QSignalSpy clicks(&list, &TFileListView::ColumnClick);
    // Emitting the header's signal directly stands in for a mouse click. Section 1 is Size, which
    // is not the current column, so it sorts ascending: b (1) before a (2).
    Q_EMIT list.DetailsView()->header()->sectionClicked(1);
    QCOMPARE(list.SortColumn(), fiSize);
    QCOMPARE(captions(list), (QStringList{"b", "a"}));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toInt(), 1);
    Q_EMIT list.DetailsView()->header()->sectionClicked(1);
    QCOMPARE(captions(list), (QStringList{"a", "b"}));
}

// The join follows the view, so a sort by name must keep numbered parts in their order, both
// ways, and the arrow must stay on that order.
void tst_FileList::namesSortNaturally()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    for (const char *name : {"v.part10", "v.part2", "V.part11", "v.part1", "v.part02b", "w.part3"})
        addItem(list, name, {"         1", "T", ""});
    // Runs of digits compare by value and case is ignored: 1 < 2 < 10 < 11. The equal numbers 2
    // and 02 leave the shorter rest first, so part2 comes before part02b, and V.part11 sits among
    // the v names.
    const QStringList ascending{"v.part1", "v.part2", "v.part02b", "v.part10", "V.part11", "w.part3"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QHeaderView *header = list.DetailsView()->header();

    Q_EMIT header->sectionClicked(0); // Name is the current column: the first click reverses
    QVERIFY(list.FileColumns().SortDescending());
    QCOMPARE(captions(list), descending);
    QVERIFY(header->isSortIndicatorShown());
    Q_EMIT header->sectionClicked(0);
    QCOMPARE(captions(list), ascending);
    QVERIFY(header->isSortIndicatorShown());
    // The arrow reads ascending when the rows are in ascending order, however many clicks it took
    // to get there.
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

void tst_FileList::sortArrowShowsTheOrderSeen_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<Qt::SortOrder>("arrow");
    QTest::newRow("Name") << int(fiName) << false << Qt::AscendingOrder;
    QTest::newRow("Name reversed") << int(fiName) << true << Qt::DescendingOrder;
    QTest::newRow("Size reversed") << int(fiSize) << true << Qt::DescendingOrder;
    // The time columns show the newest first in the ascending direction.
    QTest::newRow("Modified") << int(fiModified) << false << Qt::DescendingOrder;
    QTest::newRow("Modified reversed") << int(fiModified) << true << Qt::AscendingOrder;
}

void tst_FileList::sortArrowShowsTheOrderSeen()
{
    QFETCH(int, kind);
    QFETCH(bool, descending);
    QFETCH(Qt::SortOrder, arrow);
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    addItem(list, "b.txt", {"        20", "Text", "2021-05-01  10:00"});
    addItem(list, "a.txt", {"         1", "Text", "2023-01-01  10:00"});
    addItem(list, "c.txt", {"       300", "Text", "2019-12-31  10:00"});
    // SetSortColumn may reverse the direction, as it does for Name, the current column. Setting
    // the direction directly afterwards fixes the case under test before SortItems applies it.
    list.SetSortColumn(TFileInfo(kind));
    list.FileColumns().SetSortDescending(descending);
    list.SortItems();

    const QHeaderView *header = list.DetailsView()->header();
    // The arrow must sit on the header section of the sorted kind, which is that kind's ColIndex.
    const int column = list.FileColumns().ColumnInfos()[kind].ColIndex;
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), arrow);
    // The arrow agrees with the column's texts from top to bottom.
    const QAbstractItemModel *model = list.Items();
    // EditRole texts are compared as plain strings, and the dates are written year first, so
    // string order is time order. For Modified ascending, the top row is 2023-01-01 and the bottom
    // row is 2019-12-31, so top < bottom is false and the arrow must be descending.
    const QString top = model->index(0, column).data(Qt::EditRole).toString();
    const QString bottom = model->index(2, column).data(Qt::EditRole).toString();
    QCOMPARE(top < bottom, arrow == Qt::AscendingOrder);
}

void tst_FileList::compareFileItems_data()
{
    // Items under the default columns: sub-items are size, type, modified.
    QTest::addColumn<QString>("caption1");
    QTest::addColumn<QStringList>("sub1");
    QTest::addColumn<QString>("caption2");
    QTest::addColumn<QStringList>("sub2");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("expected");
    // A folder is an item whose size text is empty.
    const QStringList dir{"", "Folder", "01.01.2020  10:00"};
    const QStringList file{"         5", "Text", "01.01.2020  10:00"};
    // Folders come first in either direction, so the descending row still expects -1.
    QTest::newRow("dir before file") << "z" << dir << "a" << file << 0 << false << -1;
    QTest::newRow("dir before file, descending") << "z" << dir << "a" << file << 0 << true << -1;
    // Column 2 is Type. Comparing the file against the folder, descending, still puts the file
    // after the folder.
    QTest::newRow("file after dir, descending") << "a" << file << "z" << dir << 2 << true << 1;
    QTest::newRow("captions ignore case") << "ABC" << file << "abd" << file << 0 << false << -1;
    QTest::newRow("equal") << "Same" << file << "same" << file << 0 << false << 0;
    // Both types read Text, so the captions decide, ignoring case: b comes after A, giving 1.
    QTest::newRow("type tie broken by caption")
        << "b" << file << "A" << QStringList{"       100", "Text", "x"} << 2 << false << 1;
    // Both texts are ten characters wide, and spaces come before digits, so "        90" sorts
    // before "      1000" just as 90 comes before 1000.
    QTest::newRow("size right-aligned sorts numerically")
        << "a" << QStringList{"        90", "T", ""} << "b" << QStringList{"      1000", "T", ""} << 1
        << false << -1;
    QTest::newRow("modified reversed: later first")
        << "a" << QStringList{"         1", "T", "2021-05-01"} << "b"
        << QStringList{"         1", "T", "2020-05-01"} << 3 << false << -1;
    // Time columns are reversed once by default and again when descending, so here the earlier
    // date comes first.
    QTest::newRow("modified reversed twice when descending")
        << "a" << QStringList{"         1", "T", "2021-05-01"} << "b"
        << QStringList{"         1", "T", "2020-05-01"} << 3 << true << 1;
    // The missing Type of the first item reads as empty, which sorts before Text.
    QTest::newRow("missing sub-item reads empty")
        << "a" << QStringList{"         1"} << "b" << QStringList{"         1", "Text"} << 2 << false << -1;
    // With no sub-items both types read as empty, so the captions decide: b after a gives 1.
    QTest::newRow("no sub-items at all") << "b" << QStringList{} << "a" << QStringList{} << 2 << false << 1;
    // Ignoring case, ä is a prefix of Äb, so it comes first.
    QTest::newRow("locale upper case")
        << QString::fromUtf8("ä") << file << QString::fromUtf8("Äb") << file << 0 << false << -1;
}

void tst_FileList::compareFileItems()
{
    QFETCH(QString, caption1);
    QFETCH(QStringList, sub1);
    QFETCH(QString, caption2);
    QFETCH(QStringList, sub2);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(int, expected);
    TFileList list;
    list.SetupFileColumns();
    list.FileColumns().SetSortDescending(descending);
    TListItem *a = addItem(list, caption1, sub1);
    TListItem *b = addItem(list, caption2, sub2);
    QCOMPARE(list.FileColumns().CompareFileItems(a, b, column), expected);
    // Swapping the arguments must negate the result, 0 included, so every row also checks that the
    // comparison is antisymmetric.
    QCOMPARE(list.FileColumns().CompareFileItems(b, a, column), -expected);
}

void tst_FileList::sortIsStable()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    // Equal by name and type; the third sub-item tells them apart.
    for (int i = 0; i < 20; ++i)
        addItem(list, i % 2 ? "Twin" : "twin", {"         1", "Text", QString::number(i)});
    list.SetSortColumn(fiType);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(list.Items()->Item(i)->SubItems().at(2), QString::number(i));
    list.SetSortColumn(fiType); // descending: still equal, still in order
    for (int i = 0; i < 20; ++i)
        QCOMPARE(list.Items()->Item(i)->SubItems().at(2), QString::number(i));
}

// Files of the sizes and modification times given, by name; sizes past ten digits are sparse.
void tst_FileList::sizesAndTimesSortByValue_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QStringList>("times"); // ISO dates, local time
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("order"); // names f0, f1, ... by their index

    // The times are all equal, so only Size decides.
    const QStringList sameTime{"2020-01-01T10:00", "2020-01-01T10:00", "2020-01-01T10:00"};
    // As texts, "12000000000" sorts between "       700" and "5000000000".
    QTest::newRow("Size past ten digits") << QList<qint64>{12000000000, 700, 5000000000} << sameTime
                                          << int(fiSize) << false << QStringList{"f1", "f2", "f0"};
    QTest::newRow("Size past ten digits, descending")
        << QList<qint64>{12000000000, 700, 5000000000} << sameTime << int(fiSize) << true
        << QStringList{"f0", "f2", "f1"};
    // Day first, as German dates are written: as texts, 31.12.22 would come after 05.01.23.
    const QStringList times{"2022-12-31T09:00", "2023-01-05T08:00", "2023-01-04T23:00"};
    // Newest first in the ascending direction: 5 January 08:00, then 4 January 23:00, then 31
    // December 2022.
    QTest::newRow("Modified: newest first")
        << QList<qint64>{1, 1, 1} << times << int(fiModified) << false << QStringList{"f1", "f2", "f0"};
    QTest::newRow("Modified, descending: oldest first")
        << QList<qint64>{1, 1, 1} << times << int(fiModified) << true << QStringList{"f0", "f2", "f1"};
}

void tst_FileList::sizesAndTimesSortByValue()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QStringList, times);
    QFETCH(int, kind);
    QFETCH(bool, descending);
    QFETCH(QStringList, order);
    const QLocale before;
    // German number and date formats are in force while the files are added and sorted; the guard
    // restores the previous default however the test ends.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    for (int i = 0; i < sizes.size(); ++i) {
        // The files are named f0, f1 and so on, so the expected orders can refer to them by index.
        const QString path = m_dir + u'f' + QString::number(i);
        touch(path, sizes[i]);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Each time is parsed as local time and written as the file's modification time, which
        // AddFile then shows in the German format.
        QVERIFY(file.setFileTime(QDateTime::fromString(times[i], Qt::ISODate),
                                 QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(list.AddFile(path));
    }
    list.FileColumns().SetSortDescending(descending);
    list.SetSortColumn(TFileInfo(kind));
    QCOMPARE(captions(list), order);
    QVERIFY(list.DetailsView()->header()->isSortIndicatorShown());
    // The texts are as they were.
    if (kind == fiSize)
        QCOMPARE(list.Items()->Item(descending ? 0 : 2)->SubItems().value(0), QString("12000000000"));
    else
        QVERIFY(list.Items()->Item(0)->SubItems().value(2).contains(u'.'));
    QFile::remove(m_dir + "f0");
}

// The arrow stays after a sort while the rows are in its order; whatever breaks that order
// removes it, until the next sort.
void tst_FileList::sortArrowOnlyWhileRowsAreInItsOrder_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("arrow");

    // After the sort by name the rows are a.txt, a.txt, b.txt ascending, or b.txt, a.txt, a.txt
    // descending. Each change below is parsed from its space-separated words.
    QTest::newRow("sorted") << false << "" << true;
    QTest::newRow("an item added in order") << false << "add c.txt" << true;
    // a0.txt is appended after b.txt, which breaks ascending order.
    QTest::newRow("an item added out of order") << false << "add a0.txt" << false;
    // 0.txt is appended after a.txt, and digits sort before letters, so descending order holds.
    QTest::newRow("descending, an item added in order") << true << "add 0.txt" << true;
    // After the clear, 001 and then 002 are ascending, which goes against the descending arrow.
    QTest::newRow("cleared, then added against a descending arrow") << true << "clear, add 001 002" << false;
    // A single row is in any order.
    QTest::newRow("cleared, then one added") << true << "clear, add 001" << true;
    // Moving row 1 down swaps a.txt with b.txt, giving a, b, a.
    QTest::newRow("a move out of order") << false << "move 1 down" << false;
    // Row 0 swaps with its equal twin, so the names stay a, a, b.
    QTest::newRow("a move of twins keeps the order") << false << "move 0 down" << true;
    // Dragging b.txt to the top gives b, a, a.
    QTest::newRow("a drag out of order") << false << "drag 2 to 0" << false;
    // Renaming row 0 to z.txt gives z, a, b.
    QTest::newRow("a caption changed out of order") << false << "rename 0 to z.txt" << false;
    // Removing a row leaves the rest in the order they were in.
    QTest::newRow("removed") << false << "remove 1" << true;
}

void tst_FileList::sortArrowOnlyWhileRowsAreInItsOrder()
{
    QFETCH(bool, descending);
    QFETCH(QString, change);
    QFETCH(bool, arrow);

    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    // a.txt is added twice, giving two items for one file, so the move cases have twins to work
    // with.
    for (const char *name : {"b.txt", "a.txt", "a.txt"}) {
        touch(m_dir + name);
        QVERIFY(list.AddFile(m_dir + name));
    }
    list.FileColumns().SetSortDescending(descending);
    list.SortItems(); // by Name
    QHeaderView *header = list.DetailsView()->header();
    QVERIFY(header->isSortIndicatorShown());

    const QStringList words = change.split(u' ');
    if (change.startsWith("clear")) {
        list.Items()->Clear();
        QVERIFY(header->isSortIndicatorShown()); // an empty list is in any order
    }
    if (change.contains("add")) {
        // Every word after add names a file to create and add.
        for (const QString &name : words.mid(words.indexOf("add") + 1)) {
            touch(m_dir + name);
            QVERIFY(list.AddFile(m_dir + name));
        }
    } else if (words.first() == "move") {
        QItemSelectionModel *selection = list.DetailsView()->selectionModel();
        // Selecting the whole row gives MoveSelected exactly one row to shift down by one place.
        selection->select(list.Items()->index(words.at(1).toInt(), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list.MoveSelected(1);
    } else if (words.first() == "drag") {
        // In "drag 2 to 0", words 1 and 3 are the source row and the target row.
        list.MoveItems({words.at(1).toInt()}, words.at(3).toInt());
    } else if (words.first() == "rename") {
        list.Items()->Item(words.at(1).toInt())->SetCaption(words.at(3));
    } else if (words.first() == "remove") {
        list.Items()->Delete({words.at(1).toInt()});
    }
    QCOMPARE(header->isSortIndicatorShown(), arrow);
    // Once gone, it comes back only with a sort.
    if (!arrow) {
        list.SortItems();
        QVERIFY(header->isSortIndicatorShown());
    }
}

void tst_FileList::sortColumnRules()
{
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    // Path is not among the default columns.
    list.SetSortColumn(fiPath); // not shown
    list.SetSortColumn(fiAll);
    // After these two calls the sort column is Name again.
    QCOMPARE(list.SortColumn(), fiName);
    QVERIFY(!list.FileColumns().SortDescending());

    // A sort column hidden later sorts by caption; with a time column hidden too (position -1
    // as well) the result is reversed.
    list.SetSortColumn(fiType);
    // In report style SetViewColumns refreshes, which empties the list (setterRefreshRules checks
    // this), so each step below starts with no items.
    list.SetViewColumns({fiName, fiSize, fiModified, fiCreated, fiLastAccess});
    QCOMPARE(list.FileColumns().ColumnInfos()[fiType].ColIndex, -1);
    addItem(list, "b", {"         1", "x"});
    addItem(list, "a", {"         1", "y"});
    // Type is hidden, so its position is -1 and the sort falls back to the captions.
    list.SortItems();
    QCOMPARE(captions(list), (QStringList{"a", "b"}));
    list.SetViewColumns({fiName, fiSize, fiModified, fiCreated});
    addItem(list, "b", {"         1"});
    addItem(list, "a", {"         1"});
    list.SortItems();
    QCOMPARE(captions(list), (QStringList{"b", "a"}));
}

void tst_FileList::listing_data()
{
    // The fixture holds the files a.txt, b.doc, c.TXT, README and .hid.txt and the folders sub and
    // .hdir. Expected captions list .. first, then folders, then files.
    QTest::addColumn<TFileTypes>("types");
    QTest::addColumn<bool>("showDirs");
    QTest::addColumn<bool>("showParent");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");
    const TFileTypes defaults{ftArchive, ftReadonly};
    // The default *.* mask needs a dot, so README is left out. The default types leave out .hdir
    // and .hid.txt, which the hidden kind brings in.
    QTest::newRow("defaults") << defaults << true << true << "*.*"
                              << QStringList{"..", "sub", "a.txt", "b.doc", "c.TXT"};
    QTest::newRow("all types") << TFileTypes{ftAll} << true << true << "*.*"
                               << QStringList{"..", ".hdir", "sub", ".hid.txt", "a.txt", "b.doc", "c.TXT"};
    QTest::newRow("hidden kind") << TFileTypes{ftArchive, ftHidden} << true << true << "*.*"
                                 << QStringList{"..", ".hdir", "sub", ".hid.txt", "a.txt", "b.doc", "c.TXT"};
    QTest::newRow("star mask") << defaults << true << true << "*"
                               << QStringList{"..", "sub", "a.txt", "b.doc", "c.TXT", "README"};
    QTest::newRow("txt mask ignores case")
        << defaults << true << true << "*.txt" << QStringList{"..", "sub", "a.txt", "c.TXT"};
    // Masks separated by a comma and a space both apply, and read* matches README regardless of
    // case.
    QTest::newRow("two masks") << defaults << true << true << "*.doc, read*"
                               << QStringList{"..", "sub", "b.doc", "README"};
    QTest::newRow("no parent") << defaults << true << false << "*.*"
                               << QStringList{"sub", "a.txt", "b.doc", "c.TXT"};
    // With folders off, .. goes as well, even though the parent entry is asked for.
    QTest::newRow("no directories") << defaults << false << true << "*.*"
                                    << QStringList{"a.txt", "b.doc", "c.TXT"};
}

void tst_FileList::listing()
{
    QFETCH(TFileTypes, types);
    QFETCH(bool, showDirs);
    QFETCH(bool, showParent);
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    for (const char *name : {"a.txt", "b.doc", "c.TXT", "README", ".hid.txt"})
        touch(m_dir + name);
    QVERIFY(QDir(m_dir).mkdir("sub"));
    QVERIFY(QDir(m_dir).mkdir(".hdir"));

    TFileList list;
    // The tester watches every model signal during the listing and fails the test on any
    // inconsistent one.
    QAbstractItemModelTester tester(list.Items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    list.SetFileTypes(types);
    list.SetDisplayDir(showDirs);
    list.SetDisplayParentDir(showParent);
    list.SetMask(mask);
    list.SetPath(m_dir);
    QCOMPARE(captions(list), expected);
    QCOMPARE(list.ViewStyle(), vsReport);
    checkConsistent(list);
}

void tst_FileList::masksMatchNamesFoldedLikeThemselves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("listed");
    // Folding keeps ß as itself: straße* matches Straße and ? stands for one ß, but strasse does
    // not match.
    QTest::newRow("sharp s, star") << u"Straße.txt"_s << u"straße*"_s << "de_DE" << true;
    QTest::newRow("sharp s, question mark") << u"Große.txt"_s << u"GRO?E.TXT"_s << "de_DE" << true;
    QTest::newRow("sharp s is not ss") << u"Straße.txt"_s << u"strasse*"_s << "de_DE" << false;
    // The fi ligature character matches itself.
    QTest::newRow("ligature, its own name") << u"ﬁle.txt"_s << u"ﬁle.txt"_s << "en_US" << true;
    QTest::newRow("Turkish, small i") << u"config.ini"_s << u"*.ini"_s << "tr_TR" << true;
    QTest::newRow("Turkish, capital I") << u"CONFIG.INI"_s << u"*.ini"_s << "tr_TR" << true;
    QTest::newRow("ASCII, upper-case name") << u"NOTES.TXT"_s << u"*.txt"_s << "en_US" << true;
    QTest::newRow("ASCII, upper-case mask") << u"notes.txt"_s << u"NOTES.*"_s << "en_US" << true;
    QTest::newRow("ASCII, no match") << u"notes.txt"_s << u"*.doc"_s << "en_US" << false;
}

void tst_FileList::masksMatchNamesFoldedLikeThemselves()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(QString, locale);
    QFETCH(bool, listed);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    touch(m_dir + name);

    TFileList list;
    // With folders off, the parent entry does not appear either, so the list holds only the file
    // or nothing.
    list.SetDisplayDir(false);
    list.SetMask(mask);
    list.SetPath(m_dir);
    QCOMPARE(captions(list), listed ? QStringList{name} : QStringList{});
}

void tst_FileList::parentEntryIsAFolder()
{
    TFileList list;
    list.SetPath(m_dir);
    // A listing of an empty folder has only the parent entry.
    QCOMPARE(captions(list), QStringList{".."});
    TListItem *parent = list.Items()->Item(0);
    // It takes the folder icon and type name from DirectoryInfo and has an empty size and three
    // sub-items, like any row under the default columns.
    QCOMPARE(parent->ImageIndex(), platform::DirectoryInfo().iconIndex);
    QCOMPARE(parent->SubItems().value(0), QString());
    QCOMPARE(parent->SubItems().value(1), platform::DirectoryInfo().typeName);
    QCOMPARE(parent->SubItems().size(), 3);
}

void tst_FileList::onFileAddOncePerEntryInScanOrder()
{
    touch(m_dir + "x.txt");
    touch(m_dir + "y.txt");
    touch(m_dir + "skip");
    QVERIFY(QDir(m_dir).mkdir("d"));
    QStringList expected; // the directory's own order, with the list's rules
    // DirSearch yields entries in directory order, including . and ... Neither . nor skip is
    // expected, since skip has no dot for the default *.* mask.
    for (platform::DirSearch s(m_dir + "*"); s.valid(); s.next())
        if (s.data().longName != "." && s.data().longName != "skip")
            expected << s.data().longName;

    TFileList list;
    QStringList seen, captionsSeen;
    list.SetOnFileAdd(
        [&](TFileList *sender, TListItem *item, const QString &path, const platform::FindData &data) {
            QCOMPARE(sender, &list);
            QCOMPARE(path, m_dir);
            seen << data.longName;
            captionsSeen << item->Caption();
            // Sub-items are already filled when the handler runs.
            QVERIFY(!item->SubItems().isEmpty());
        });
    list.SetPath(m_dir);
    QCOMPARE(seen, expected);
    for (int i = 0; i < seen.size(); ++i) // directories still carry the placeholder then
        QCOMPARE(captionsSeen[i], seen[i] == ".." || seen[i] == "d" ? QString("????") : seen[i]);
}

void tst_FileList::onFileAddSeesAShownItem_data()
{
    QTest::addColumn<bool>("refresh"); // else AddFile
    QTest::addColumn<int>("style");
    QTest::newRow("refresh, details") << true << int(vsReport);
    QTest::newRow("refresh, list") << true << int(vsList);
    QTest::newRow("AddFile, details") << false << int(vsReport);
    QTest::newRow("AddFile, large icons") << false << int(vsIcon);
}

void tst_FileList::onFileAddSeesAShownItem()
{
    QFETCH(bool, refresh);
    QFETCH(int, style);
    for (const char *name : {"c.txt", "pick.txt", "a.txt"})
        touch(m_dir + name);
    TFileList list;
    QAbstractItemModelTester tester(list.Items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.SetViewStyle(TViewStyle(style));
    list.SetupFileColumns();
    list.SetDisplayDir(false);
    int seen = 0;
    list.SetOnFileAdd([&](TFileList *sender, TListItem *item, const QString &, const platform::FindData &) {
        ++seen;
        // The item must already be a row of the model, showing its caption, when the handler sees
        // it, in each style tried.
        const QModelIndex index = sender->Items()->index(item->Index(), 0);
        QVERIFY(index.isValid());
        QCOMPARE(index.data().toString(), item->Caption());
        if (item->Caption() != "pick.txt")
            return;
        // Selecting and scrolling to the item from inside the handler must not disturb the scan.
        sender->DetailsView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        sender->DetailsView()->scrollTo(index);
        sender->IconsView()->scrollTo(index);
    });
    if (refresh) {
        list.SetPath(m_dir);
    } else {
        for (const char *name : {"c.txt", "pick.txt", "a.txt"})
            QVERIFY(list.AddFile(m_dir + name));
    }
    QCOMPARE(seen, 3);
    checkConsistent(list);
    // The selection made in the handler stays with its item, sorted or not.
    const QModelIndexList selected = list.DetailsView()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QString("pick.txt"));
}

void tst_FileList::twoDirectoriesSortedTogether()
{
    QVERIFY(QDir().mkpath(m_dir + "one/zdir"));
    QVERIFY(QDir().mkpath(m_dir + "two/adir"));
    touch(m_dir + "one/b.txt");
    touch(m_dir + "two/a.txt");
    TFileList list;
    list.SetDisplayParentDir(false);
    // Two folders joined by a semicolon are listed as one: the folders adir and zdir from the two
    // roots come first, then the files.
    list.SetPath(m_dir + "two;" + m_dir + "one");
    QCOMPARE(captions(list), (QStringList{"adir", "zdir", "a.txt", "b.txt"}));
    // GetPath gives the folders sorted, each with a trailing separator.
    QCOMPARE(list.GetPath(), m_dir + "one/;" + m_dir + "two/");
    list.AddPath(m_dir + "one/");
    QCOMPARE(list.GetPath(), m_dir + "one/;" + m_dir + "two/"); // the same folder again is dropped
    // Here a name that differs only in case is another folder, listed with the others.
    QVERIFY(QDir().mkpath(m_dir + "ONE"));
    touch(m_dir + "ONE/c.txt");
    list.AddPath(m_dir + "ONE");
    // ONE is kept as a folder of its own and sorts between one/ and two/.
    QCOMPARE(list.GetPath(), m_dir + "one/;" + m_dir + "ONE/;" + m_dir + "two/");
    QCOMPARE(captions(list), (QStringList{"adir", "zdir", "a.txt", "b.txt", "c.txt"}));
    // An empty path clears both the items and the stored path.
    list.SetPath("");
    QCOMPARE(list.Items()->Count(), 0);
    QCOMPARE(list.GetPath(), QString());
}

void tst_FileList::setterRefreshRules()
{
    touch(m_dir + "a.txt");
    touch(m_dir + "README");
    TFileList list;
    list.SetDisplayDir(false);
    list.SetPath(m_dir);
    QCOMPARE(captions(list), QStringList{"a.txt"});
    // A refresh empties the list first, so a marker item shows whether one ran.
    auto refreshed = [&](auto change) {
        list.Items()->Add()->SetCaption("marker");
        change();
        const bool gone = !captions(list).contains("marker");
        // Every check ends with a refresh, so the next check starts from a fresh listing.
        list.UpdateFileList();
        return gone;
    };
    // Setting the same types that are already set does not refresh; setting different ones does.
    QVERIFY(!refreshed([&] { list.SetFileTypes({ftArchive, ftReadonly}); }));
    QVERIFY(refreshed([&] { list.SetFileTypes({ftAll}); }));
    QVERIFY(!refreshed([&] { list.SetDisplayParentDir(false); })); // directories are off
    QVERIFY(refreshed([&] { list.SetMask(list.GetMask()); }));     // always refreshes
    // AddMask does not refresh by itself. The bare word is wrapped in stars, as GetMask shows, and
    // the refresh inside the helper then lists README.
    QVERIFY(!refreshed([&] { list.AddMask("readme"); }));
    QCOMPARE(list.GetMask(), QString("*.*;*readme*"));
    QCOMPARE(captions(list), (QStringList{"a.txt", "README"}));
    QVERIFY(!refreshed([&] { list.SetViewColumns({fiName, fiSize}); })); // not in report style
    list.SetViewStyle(vsReport);
    QVERIFY(refreshed([&] { list.SetViewColumns({fiName, fiSize, fiType}); }));
    QCOMPARE(list.Columns()->Count(), 3);
    QVERIFY(refreshed([&] { list.SetDisplayDir(true); }));
    // An empty mask reads back as *.
    list.SetMask("");
    QCOMPARE(list.GetMask(), QString("*"));
}

void tst_FileList::addFileMainWindowColumns()
{
    const QString path = m_dir + "notes.txt";
    touch(path, 1234);
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetFileTypes({ftArchive, ftReadonly, ftSystem, ftHidden, ftTemporary, ftAll});
    list.SetDisplayParentDir(false);
    list.SetupFileColumns();
    // AddFile inserts exactly one row and announces it with one rowsInserted.
    QSignalSpy inserted(list.Items(), &QAbstractItemModel::rowsInserted);
    TListItem *item = list.AddFile(path);
    QVERIFY(item);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(list.Items()->rowCount(), 1);
    platform::FindData data;
    QVERIFY(platform::FindFirstFile(path, data));
    QCOMPARE(item->Caption(), QString("notes.txt"));
    // Size is right-aligned to ten characters, the type comes from the shell, and the time is
    // formatted by GetTimeModified from the file's last write time.
    QCOMPARE(item->SubItems(),
             (QStringList{"      1234", platform::GetShellInfo(path, platform::ShellTypeName).typeName,
                          GetTimeModified(data.lastWriteTime)}));
    QVERIFY(!item->SubItems().at(1).isEmpty());
    list.Items()->Clear();
    QCOMPARE(list.Items()->rowCount(), 0);
}

void tst_FileList::addFileEdgeCases()
{
    touch(m_dir + "b.txt");
    touch(m_dir + "README"); // no dot: a refresh would not list it
    QVERIFY(QDir(m_dir).mkdir("folder"));
    TFileList list;
    list.SetupFileColumns();
    // A path that cannot be found adds nothing and returns null.
    QVERIFY(!list.AddFile(m_dir + "missing.txt"));
    QCOMPARE(list.Items()->Count(), 0);
    list.AddFile(m_dir + "b.txt");
    list.AddFile(m_dir + "README");
    TListItem *dir = list.AddFile(m_dir + "folder");
    QCOMPARE(captions(list), (QStringList{"b.txt", "README", "????"})); // no re-sort
    QVERIFY(TFileList::IsDirectory(dir));
    // The folder is recognized by its empty size and gets the folder type name.
    QCOMPARE(dir->SubItems().value(1), platform::DirectoryInfo().typeName);

    // A bare name is looked up in the current directory.
    const QString cwd = QDir::currentPath();
    // The working directory is changed only around the AddFile call, and it is restored before any
    // check can end the test.
    QVERIFY(QDir::setCurrent(m_dir));
    list.SetViewColumns({fiName, fiSize, fiPath});
    list.SetupFileColumns();
    TListItem *bare = list.AddFile("b.txt");
    QDir::setCurrent(cwd);
    QVERIFY(bare);
    // With Path chosen, sub-item 1 is the folder the file was found in, ending in a separator.
    QCOMPARE(QFileInfo(bare->SubItems().value(1)).canonicalFilePath(), QFileInfo(m_dir).canonicalFilePath());
    QVERIFY(bare->SubItems().value(1).endsWith('/'));
}

void tst_FileList::largeSparseFileShowsFullSize()
{
    const QString path = m_dir + "big.bin";
    // 5 << 30 is 5368709120, which is ten digits, so the text needs no padding.
    touch(path, 5LL << 30);
    TFileList list;
    list.SetupFileColumns();
    TListItem *item = list.AddFile(path);
    QVERIFY(item);
    QCOMPARE(item->SubItems().value(0), QString("5368709120"));
    QFile::remove(path);
}

void tst_FileList::dosExtWithoutDosName()
{
    touch(m_dir + "x.tar.gz", 7);
    touch(m_dir + "plain");
    TFileList list;
    list.SetViewColumns({fiName, fiDosExt, fiPath});
    list.SetupFileColumns();
    // Dos Ext is the last extension, .gz for x.tar.gz, and empty for a name without a dot; Size is
    // always there, padded to ten characters.
    QCOMPARE(list.AddFile(m_dir + "x.tar.gz")->SubItems(), (QStringList{"         7", ".gz", m_dir}));
    QCOMPARE(list.AddFile(m_dir + "plain")->SubItems(), (QStringList{"         0", "", m_dir}));
}

void tst_FileList::allColumnTexts()
{
    touch(m_dir + "f.txt", 3);
    platform::FindData data;
    QVERIFY(platform::FindFirstFile(m_dir + "f.txt", data));
    TFileList list;
    list.SetViewColumns({fiAll});
    list.SetupFileColumns();
    const QStringList sub = list.AddFile(m_dir + "f.txt")->SubItems();
    // fiAll builds ten columns, so there are nine texts: size, type, three times, attributes, dos
    // name, dos ext and path.
    QCOMPARE(sub.size(), list.Columns()->Count() - 1); // one text per column after Name
    QCOMPARE(sub.at(0), QString("         3"));
    QCOMPARE(sub.at(2), GetTimeModified(data.lastWriteTime));
    QCOMPARE(sub.at(3), GetTimeModified(data.creationTime));
    QCOMPARE(sub.at(4), GetTimeModified(data.lastAccessTime));
    QCOMPARE(sub.at(5), AttrStr(data.attributes));
    QCOMPARE(sub.at(6), QString("f.txt"));
    QCOMPARE(sub.at(7), QString(".txt"));
    QCOMPARE(sub.at(8), m_dir);
}

void tst_FileList::isDirectory()
{
    TFileList list;
    // An item counts as a folder when its first sub-item, the size, exists and is empty.
    QVERIFY(!TFileList::IsDirectory(nullptr));
    QVERIFY(!TFileList::IsDirectory(addItem(list, "none", {})));
    QVERIFY(!TFileList::IsDirectory(addItem(list, "file", {"         0"})));
    QVERIFY(TFileList::IsDirectory(addItem(list, "dir", {""})));
}

void tst_FileList::badDirectoriesAndNames()
{
    touch(m_dir + "plain.txt");
    // A name that is not valid UTF-8.
    const QByteArray raw = QFile::encodeName(m_dir) + "bad\xff\xfe.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // Qt cannot name it to delete it with the rest of the folder.
    const auto unlinkBad = qScopeGuard([&] { ::unlink(raw.constData()); });

    TFileList list;
    list.SetFileTypes({ftAll});
    list.SetMask("*");
    // A missing folder and a path that names a file are each given as a folder to list; neither
    // adds anything.
    list.SetPath(m_dir + "does-not-exist;" + m_dir + "plain.txt;" + m_dir);
    checkConsistent(list);
    QCOMPARE(list.Items()->Count(), 3); // "..", the two files, nothing from the bad patterns
    for (int i = 0; i < list.Items()->Count(); ++i)
        QVERIFY(!list.Items()->Item(i)->Caption().isEmpty());
}

void tst_FileList::entriesVanishingDuringScan()
{
    for (int i = 0; i < 50; ++i)
        touch(m_dir + QString("f%1.txt").arg(i));
    TFileList list;
    list.SetDisplayParentDir(false);
    bool removed = false;
    // On the first entry the handler deletes every file, so the scan has to cope with entries that
    // leave the disk before it reads them.
    list.SetOnFileAdd([&](TFileList *, TListItem *, const QString &, const platform::FindData &) {
        if (removed)
            return;
        removed = true;
        for (int i = 0; i < 50; ++i)
            QFile::remove(m_dir + QString("f%1.txt").arg(i));
    });
    list.SetPath(m_dir);
    QVERIFY(removed);
    // At least the entry being handled stays. How many more the scan saw depends on the directory
    // read, up to all 50.
    QVERIFY(list.Items()->Count() >= 1);
    QVERIFY(list.Items()->Count() <= 50);
    checkConsistent(list);
}

void tst_FileList::refreshInsideRefresh()
{
    for (const char *name : {"o1.txt", "o2.txt", "o3.txt"})
        touch(m_dir + name);
    QVERIFY(QDir(m_dir).mkdir("inner"));
    touch(m_dir + "inner/i1.txt");
    touch(m_dir + "inner/i2.txt");

    TFileList list;
    QAbstractItemModelTester tester(list.Items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.SetViewStyle(vsSmallIcon);
    list.SetDisplayDir(false);
    list.SetPath(m_dir);
    const int outerEntries = list.Items()->Count();
    QCOMPARE(outerEntries, 3);

    int pumps = 0;
    // The message pump runs during the scan.
    list.SetMessagePump([&] {
        if (++pumps == 2) // the user picks another folder while the first is listed
            list.SetPath(m_dir + "inner");
    });
    list.SetPath(m_dir);
    list.SetMessagePump(nullptr);

    checkConsistent(list);
    QCOMPARE(list.ViewStyle(), vsSmallIcon);
    QVERIFY(!QGuiApplication::overrideCursor());
    const QStringList got = captions(list);
    QVERIFY(got.contains("i1.txt") && got.contains("i2.txt"));
    // Both files of the inner listing are there, plus at least one outer entry, but no more
    // entries than the outer folder had.
    QVERIFY(got.size() >= 3 && got.size() <= 2 + outerEntries); // the outer refresh went on
    QStringList sorted = got;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(got, sorted); // one sort at the end covers both
    // The stored path is the one from the nested SetPath.
    QCOMPARE(list.GetPath(), m_dir + "inner/");
}

void tst_FileList::clearInsideHandler()
{
    touch(m_dir + "a.txt");
    QVERIFY(QDir(m_dir).mkdir("d"));
    TFileList list;
    // Every add empties the list again.
    list.SetOnFileAdd([&](TFileList *sender, TListItem *, const QString &, const platform::FindData &) {
        sender->Items()->Clear();
    });
    list.SetPath(m_dir); // the scan still sets captions of the items it made
    QCOMPARE(list.Items()->Count(), 0);
    QVERIFY(!list.AddFile(m_dir + "a.txt")); // the item is gone, so no item is returned
    checkConsistent(list);
}

void tst_FileList::stateDuringScan()
{
    touch(m_dir + "a.txt");
    TFileList list;
    list.SetViewStyle(vsList);
    int pumps = 0;
    list.SetMessagePump([&] {
        ++pumps;
        // During a scan the wait cursor is set, the view style reads vsIcon, and the model reports
        // Updating.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(list.ViewStyle(), vsIcon);
        QVERIFY(list.Items()->Updating());
    });
    list.SetPath(m_dir);
    QCOMPARE(pumps, 4); // ".", "..", "a.txt" and the directory
    // Once the scan ends, the style and the cursor are back as they were.
    QCOMPARE(list.ViewStyle(), vsList);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_FileList::refreshKeepsTheOldPicture()
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        touch(m_dir + name);
    QWidget window;
    window.resize(400, 300);
    auto *list = new TFileList(&window);
    list->setGeometry(0, 0, 400, 300);
    list->SetViewStyle(vsReport);
    list->SetupFileColumns();
    list->SetPath(m_dir);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    // Counts the paints each view gets.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } icons, details;
    list->IconsView()->viewport()->installEventFilter(&icons);
    list->DetailsView()->viewport()->installEventFilter(&details);
    int pumps = 0;
    list->SetMessagePump([&] {
        ++pumps;
        QCoreApplication::processEvents(); // paints whatever is due
    });
    list->UpdateFileList();
    QVERIFY(pumps > 0);
    QCOMPARE(icons.paints, 0);   // the empty large-icon pane of the fill never shows
    QCOMPARE(details.paints, 0); // nor an emptied details view
    // After the refresh the details view repaints with the new rows, once events are processed.
    QTRY_VERIFY(details.paints > 0);
    QCOMPARE(icons.paints, 0);
    // .. and the three files.
    QCOMPARE(list->Items()->rowCount(), 4);
}

void tst_FileList::throwingHandlerRestoresState()
{
    for (const char *name : {"b.txt", "a.txt", "c.txt"})
        touch(m_dir + name);
    TFileList list;
    list.SetViewStyle(vsReport);
    list.SetupFileColumns();
    list.SetDisplayDir(false);
    int calls = 0;
    list.SetOnFileAdd([&](TFileList *, TListItem *, const QString &, const platform::FindData &) {
        // The second call to the handler throws out of SetPath.
        if (++calls == 2)
            throw std::runtime_error("handler failed");
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, list.SetPath(m_dir));
    // The rows made before the throw stay, and the style, the cursor and the Updating state are
    // restored.
    QCOMPARE(list.Items()->Count(), 2);
    checkConsistent(list);
    QCOMPARE(list.ViewStyle(), vsReport);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The rows that stay are still sorted by name.
    QVERIFY(list.FileColumns().CompareFileItems(list.Items()->Item(0), list.Items()->Item(1), 0) < 0);
}

QTEST_MAIN(tst_FileList)
#include "tst_filelist.moc"
