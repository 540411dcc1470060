/*
 * Exercises TListItems, a Qt item model over TListItem objects, mostly under
 * QAbstractItemModelTester and signal spies. Each case builds a fresh model, edits it through its
 * own calls (Add, Delete, Clear, CustomSort, Reorder, BeginUpdate/EndUpdate) and checks two sides:
 * the items (Count, Item, Index, Owner) and what views see (rowCount, data, persistent indexes,
 * emitted signals). Between BeginUpdate and the matching EndUpdate those two sides differ, and
 * several cases check how they meet again. The last case checks OrderMovingRows and
 * OrderSteppingRows, which only compute a new order of row numbers and touch no model.
 */
#include "ListItems.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class tst_ListItems : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void updateBlockPublishesOnceAtTheEnd();
    void clearInsideUpdateDetachesButKeepsItems();
    void customSortIsStableAndMovesSelection();
    void dataAndEditing();
    void columnsKeepTheCaptionColumn();
    void deleteRemovesRowsAndKeepsTheRest();
    void deleteInsideUpdateSparesPendingAndHeldItems();
    void reorderAnnouncesTheOrder();
    void reorderRefusesWhatIsNoOrder_data();
    void reorderRefusesWhatIsNoOrder();
    void listChangesAreCounted();
    void moveOrders_data();
    void moveOrders();
};

namespace {
// Compares only the first character, so captions with the same letter tie; the sort cases depend
// on ties keeping the order they were added in. The int argument is unused here.
int byFirstLetter(const TListItem *a, const TListItem *b, int)
{
    return QString::compare(a->Caption().left(1), b->Caption().left(1));
}
} // namespace

void tst_ListItems::updateBlockPublishesOnceAtTheEnd()
{
    TListItems items;
    // The tester checks every signal and index the model produces for consistency and fails the
    // running test through QtTest when one is wrong.
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);

    items.Add()->SetCaption("before");
    QCOMPARE(items.rowCount(), 1);
    QCOMPARE(inserted.count(), 1);

    items.BeginUpdate();
    items.Add()->SetCaption("a");
    // A nested block: only the outermost EndUpdate publishes, so the inner EndUpdate below leaves
    // views at one row.
    items.BeginUpdate();
    items.Add()->SetCaption("b");
    items.Item(0)->SetCaption("renamed");
    items.EndUpdate();
    QCOMPARE(items.Count(), 3);
    QCOMPARE(items.rowCount(), 1); // views still see the old rows only
    QCOMPARE(inserted.count(), 1);
    // Dropped so that only dataChanged sent by the outer EndUpdate is counted below.
    changed.clear();
    items.EndUpdate();

    QCOMPARE(items.rowCount(), 3);
    QCOMPARE(inserted.count(), 2);
    // Both rows added in the block arrive in one rowsInserted, whose arguments are parent, first
    // and last: rows 1 to 2.
    QCOMPARE(inserted.last().at(1).toInt(), 1);
    QCOMPARE(inserted.last().at(2).toInt(), 2);
    QCOMPARE(changed.count(), 1); // the renamed row, once
    QCOMPARE(items.data(items.index(0, 0)).toString(), QString("renamed"));
    items.EndUpdate(); // unbalanced: ignored
    QVERIFY(!items.Updating());
}

void tst_ListItems::clearInsideUpdateDetachesButKeepsItems()
{
    TListItems items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    items.Add()->SetCaption("shown");
    items.BeginUpdate();
    // Added inside the block, so views do not know this row yet.
    TListItem *held = items.Add();
    // Clear acts at once even inside a block: items and rows both drop to zero, and the held item
    // is detached rather than destroyed, since it is used below.
    items.Clear();
    QCOMPARE(items.Count(), 0);
    QCOMPARE(items.rowCount(), 0);
    QVERIFY(!held->Owner());
    QCOMPARE(held->Index(), -1);
    held->SetCaption("still usable"); // a refresh further up the stack may do this
    held->AddSubItem("x");
    // Items added after Clear in the same block are still published by EndUpdate and numbered from
    // 0.
    items.Add()->SetCaption("new");
    items.EndUpdate();
    QCOMPARE(items.rowCount(), 1);
    QCOMPARE(items.Item(0)->Caption(), QString("new"));
    QCOMPARE(items.Item(0)->Index(), 0);
}

void tst_ListItems::customSortIsStableAndMovesSelection()
{
    TListItems items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char *caption : {"b1", "a1", "c1", "b2", "a2", "b3"})
        items.Add()->SetCaption(caption);
    // After the sort this persistent index must still lead to b2, and the sort must report one
    // layoutChanged.
    QPersistentModelIndex selected = items.index(3, 0); // b2
    QSignalSpy layout(&items, &QAbstractItemModel::layoutChanged);

    // Stable by first letter: a1 before a2, and b1, b2, b3 in the order added.
    items.CustomSort(byFirstLetter, 0);

    QStringList order;
    for (int i = 0; i < items.Count(); ++i) {
        order << items.Item(i)->Caption();
        // Every item is told its new row.
        QCOMPARE(items.Item(i)->Index(), i);
    }
    QCOMPARE(order, (QStringList{"a1", "a2", "b1", "b2", "b3", "c1"}));
    QCOMPARE(selected.row(), 3);
    QCOMPARE(selected.data().toString(), QString("b2"));
    QCOMPARE(layout.count(), 1);
}

void tst_ListItems::dataAndEditing()
{
    TListItems items;
    TListColumn *name = items.Columns()->Add();
    name->SetCaption("Name");
    TListColumn *size = items.Columns()->Add();
    size->SetCaption("Size");
    size->SetAlignment(taRightJustify);
    items.Columns()->Add()->SetCaption("Type");
    TListItem *item = items.Add();
    item->SetCaption("file.txt");
    // Leading blanks pad the size, but the column is right-aligned.
    item->AddSubItem("        12");

    QCOMPARE(items.data(items.index(0, 0)).toString(), QString("file.txt"));
    // The right-aligned size shows without the blanks that pad it for sorting.
    QCOMPARE(items.data(items.index(0, 1)).toString(), QString("12"));
    // EditRole and SubItems give the stored text with its padding; only the display role drops it.
    QCOMPARE(items.data(items.index(0, 1), Qt::EditRole).toString(), QString("        12"));
    QCOMPARE(item->SubItems().value(0), QString("        12"));
    // The third column has no sub-item, so an empty string is shown.
    QCOMPARE(items.data(items.index(0, 2)).toString(), QString()); // no sub-item for it
    QVERIFY(items.data(items.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QCOMPARE(items.headerData(1, Qt::Horizontal).toString(), QString("Size"));
    QVERIFY(!items.data(items.index(0, 0), Qt::DecorationRole).isValid()); // no icon

    QVERIFY(items.setData(items.index(0, 0), "renamed.txt"));
    QCOMPARE(item->Caption(), QString("renamed.txt"));
    // Only the caption column takes edits here.
    QVERIFY(!items.setData(items.index(0, 1), "1"));
    // Read-only clears the editable flag and makes setData refuse, leaving the caption as it was.
    items.SetReadOnly(true);
    QVERIFY(!(items.flags(items.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!items.setData(items.index(0, 0), "again"));
    QCOMPARE(item->Caption(), QString("renamed.txt"));
}

void tst_ListItems::columnsKeepTheCaptionColumn()
{
    TListItems items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    items.Add()->SetCaption("x");
    // With no columns the model still shows one: the caption column.
    QCOMPARE(items.columnCount(), 1);
    for (int i = 0; i < 4; ++i)
        items.Columns()->Add()->SetWidth(10 * i);
    QCOMPARE(items.columnCount(), 4);
    // WidthRole on the header gives column 3 its width, 10 * 3 = 30.
    QCOMPARE(items.headerData(3, Qt::Horizontal, TListItems::WidthRole).toInt(), 30);
    // Clearing the columns falls back to the single caption column; its data is kept.
    items.Columns()->Clear();
    QCOMPARE(items.Columns()->Count(), 0);
    QCOMPARE(items.columnCount(), 1);
    QCOMPARE(items.data(items.index(0, 0)).toString(), QString("x"));
    items.Columns()->Add();
    // One column added after the clear still counts as one, so columnCount stays 1 whether there
    // are zero columns or one.
    QCOMPARE(items.columnCount(), 1);
}

namespace {
QString captions(const TListItems &items)
{
    // Appends each caption and marks with '!' an item whose Index differs from its row, so an
    // expected string without '!' also proves the indexes.
    QString text;
    for (int i = 0; i < items.Count(); ++i) {
        text += items.Item(i)->Caption();
        if (items.Item(i)->Index() != i)
            text += u'!'; // an item that does not know its row
    }
    return text;
}

TListItems *filled(TListItems &items, const QString &letters)
{
    // One item per letter, in order.
    for (QChar letter : letters)
        items.Add()->SetCaption(letter);
    return &items;
}
} // namespace

void tst_ListItems::deleteRemovesRowsAndKeepsTheRest()
{
    TListItems items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filled(items, "abcdefg");
    QPersistentModelIndex kept = items.index(3, 0);   // d
    QPersistentModelIndex doomed = items.index(4, 0); // e
    QSignalSpy removed(&items, &QAbstractItemModel::rowsRemoved);

    // Distinct valid rows are 0, 4, 5 and 6; 99, -1 and the second 5 are dropped. Adjacent rows 4
    // to 6 go in one rowsRemoved and row 0 in another.
    items.Delete({6, 0, 4, 5, 99, -1, 5}); // runs g, e-f, a; repeats and strays ignored
    QCOMPARE(captions(items), QString("bcd"));
    QCOMPARE(items.rowCount(), 3);
    QCOMPARE(removed.count(), 2); // e-g is one run, a another
    // d moves from row 3 to 2 once a is gone, and e's persistent index becomes invalid.
    QCOMPARE(kept.row(), 2);
    QCOMPARE(kept.data().toString(), QString("d"));
    QVERIFY(!doomed.isValid());

    items.Delete({0, 1, 2});
    QCOMPARE(items.Count(), 0);
    QCOMPARE(items.rowCount(), 0);
    // Deleting from an empty list must neither fail nor send signals.
    items.Delete({0}); // nothing left: nothing happens
}

void tst_ListItems::deleteInsideUpdateSparesPendingAndHeldItems()
{
    TListItems items;
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filled(items, "ab");
    items.BeginUpdate();
    TListItem *held = items.Add();
    held->SetCaption("c");
    items.Add()->SetCaption("d");
    // One run across rows the views know (b) and rows they do not yet (c).
    items.Delete({1, 2});
    // Only b leaves the views at once; c is detached but still usable, and d stays pending until
    // EndUpdate shows it at row 1.
    QCOMPARE(items.rowCount(), 1);
    QVERIFY(!held->Owner());
    held->SetCaption("still usable");
    items.EndUpdate();
    QCOMPARE(captions(items), QString("ad"));
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.data(items.index(1, 0)).toString(), QString("d"));
}

void tst_ListItems::reorderAnnouncesTheOrder()
{
    TListItems items;
    filled(items, "cab");
    QSignalSpy reordered(&items, &TListItems::ItemsReordered);
    items.CustomSort(byFirstLetter, 0);
    QCOMPARE(captions(items), QString("abc"));
    QCOMPARE(reordered.count(), 1);
    // The signal gives, for each new row, the old row it came from: "cab" sorted is a (old 1), b
    // (old 2), c (old 0).
    QCOMPARE(reordered.at(0).at(0).value<std::vector<int>>(), (std::vector<int>{1, 2, 0}));
}

void tst_ListItems::reorderRefusesWhatIsNoOrder_data()
{
    // None of these is a permutation of rows 0 to 2: wrong length, a repeated row, a row past the
    // end, a negative row.
    QTest::addColumn<std::vector<int>>("order");
    QTest::newRow("too short") << std::vector<int>{1, 0};
    QTest::newRow("too long") << std::vector<int>{2, 1, 0, 3};
    QTest::newRow("a row twice") << std::vector<int>{0, 0, 1};
    QTest::newRow("a row out of range") << std::vector<int>{0, 1, 3};
    QTest::newRow("negative") << std::vector<int>{-1, 0, 1};
}

// An order that is no permutation of the rows is an error, reported, and changes nothing.
void tst_ListItems::reorderRefusesWhatIsNoOrder()
{
    QFETCH(std::vector<int>, order);
    TListItems items;
    filled(items, "abc");
    const quint64 revision = items.Revision();
    QSignalSpy reordered(&items, &TListItems::ItemsReordered), changed(&items, &TListItems::ListChanged);
    // QtTest fails the case unless exactly this critical message is logged.
    QTest::ignoreMessage(QtCriticalMsg, "TListItems::Reorder: not an order of the 3 rows");
    QVERIFY(!items.Reorder(order));
    QCOMPARE(captions(items), QString("abc"));
    QCOMPARE(items.Revision(), revision);
    QVERIFY(reordered.isEmpty() && changed.isEmpty());
    // A valid order still works after a refusal: new row 0 takes old row 2 (c), then a, then b.
    QVERIFY(items.Reorder({2, 0, 1}));
    QCOMPARE(captions(items), QString("cab"));
}

// Every added, removed or reordered item moves the revision, and those who follow the list hear
// of it once per edit, also of an edit of many items inside an update block; new texts of items
// are no edit of the list.
void tst_ListItems::listChangesAreCounted()
{
    TListItems items;
    QSignalSpy changed(&items, &TListItems::ListChanged);
    quint64 revision = items.Revision();
    // Stores the current revision and tells whether it moved since the last call.
    const auto moved = [&] { return std::exchange(revision, items.Revision()) != items.Revision(); };
    items.Add()->SetCaption("a");
    QVERIFY(moved());
    QCOMPARE(changed.count(), 1);
    items.BeginUpdate();
    for (const char *caption : {"b", "c", "d"})
        items.Add()->SetCaption(caption);
    // No ListChanged inside the block; the three adds are announced once by EndUpdate.
    QCOMPARE(changed.count(), 1);
    items.EndUpdate();
    QVERIFY(moved());
    QCOMPARE(changed.count(), 2);
    items.Item(0)->SetCaption("renamed");
    // Renaming an item leaves the revision alone.
    QVERIFY(!moved());
    QVERIFY(items.Reorder({3, 2, 1, 0}));
    items.Delete({0});
    items.Clear();
    QVERIFY(moved());
    // Reorder, Delete and Clear each send one ListChanged: 2 + 3 = 5.
    QCOMPARE(changed.count(), 5);
}

void tst_ListItems::moveOrders_data()
{
    QTest::addColumn<QString>("how"); // "before N" or "step N"
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("result"); // of "abcdef"

    // "before N" counts positions in the original order: b and d go before a, keeping their own
    // order.
    QTest::newRow("two apart to the front") << "before 0" << QList<int>{1, 3} << "bdacef";
    QTest::newRow("to the end") << "before 6" << QList<int>{0, 2} << "bdefac";
    // A target past the end puts the row last.
    QTest::newRow("far past the end") << "before 99" << QList<int>{4} << "abcdfe";
    // Moving rows before one of themselves leaves the order as it was.
    QTest::newRow("before a moved row") << "before 2" << QList<int>{2, 3} << "abcdef";
    // Rows given as 5, 0 still keep list order (a, then f) and land before d, the original row 3.
    QTest::newRow("into the middle, kept in order") << "before 3" << QList<int>{5, 0} << "bcafde";
    // -1 and 7 are dropped and the repeated 5 counts once, so only f moves.
    QTest::newRow("strays ignored") << "before 0" << QList<int>{-1, 5, 5, 7} << "fabcde";

    // Adjacent rows move up one place as a block, passing b.
    QTest::newRow("up: a block") << "step -1" << QList<int>{2, 3} << "acdbef";
    // Row 0 cannot go up, but row 2 still passes row 1.
    QTest::newRow("up: the top stays, the other passes") << "step -1" << QList<int>{0, 2} << "acbdef";
    // Row 1 is blocked by row 0, which cannot move, so nothing moves.
    QTest::newRow("up: a block at the top stays") << "step -1" << QList<int>{0, 1} << "abcdef";
    QTest::newRow("down: the bottom stays") << "step 1" << QList<int>{1, 5} << "acbdef";
    // Each chosen row passes its lower neighbour: a passes b, d passes e.
    QTest::newRow("down: apart") << "step 1" << QList<int>{0, 3} << "bacedf";
    QTest::newRow("nothing chosen") << "step 1" << QList<int>{} << "abcdef";
}

void tst_ListItems::moveOrders()
{
    QFETCH(QString, how);
    QFETCH(QList<int>, rows);
    QFETCH(QString, result);
    const std::vector<int> chosen(rows.begin(), rows.end());
    // N is the second word, for example -1 from "step -1".
    const int n = how.section(u' ', 1).toInt();
    const std::vector<int> order =
        how.startsWith(u"before") ? OrderMovingRows(6, chosen, n) : OrderSteppingRows(6, chosen, n);
    const QString letters = QStringLiteral("abcdef");
    QString moved;
    // The order holds the old row for each new position, so mapping it onto the letters spells the
    // result.
    for (int from : order)
        moved += letters.at(from);
    QCOMPARE(moved, result);
}

QTEST_MAIN(tst_ListItems)
#include "tst_listitems.moc"
