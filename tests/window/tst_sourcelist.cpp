// The source list through the real window: sorting, removing and moving sources (by keys, menu
// and drags) keep the hidden grid and the visible list paired row for row, and the join follows
// what the list shows; files dropped from the desktop and named on the command line.

#include "Filelist.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TViewStyle)

namespace {

// The grid's rows as the list should show them: each row numbered by its place and paired with
// the item at the same place, which shows the row's file. Fails the test when they differ.
QStringList rowsInStep(const TFrmDidezo &w)
{
    QStringList names;
    const TStringGrid &grid = w.SourceGrid();
    const TListItems *items = child<TFileList>(w, "FilView")->Items();
    if (grid.Cell(1, 1).isEmpty()) {
        [&] {
            QCOMPARE(grid.RowCount(), 2);
            QCOMPARE(grid.Cell(0, 1), QStringLiteral("1"));
            QCOMPARE(items->Count(), 0);
        }();
        return names;
    }
    [&] { QCOMPARE(items->Count(), grid.RowCount() - 1); }();
    for (int row = 1; row < grid.RowCount() && row - 1 < items->Count(); ++row) {
        const QString name = QFileInfo(grid.Cell(1, row)).fileName();
        [&] {
            QCOMPARE(grid.Cell(0, row), QString::number(row));
            QCOMPARE(items->Item(row - 1)->Caption(), name);
        }();
        names << name;
    }
    return names;
}

QMimeData *urlDrop(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}

// Sends a drag enter, a move and a drop of mime at pos of target; whether the drop was taken.
bool dragAndDrop(QWidget *target, QMimeData *mime, QPoint pos, Qt::DropAction action)
{
    QDragEnterEvent enter(pos, action, mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, action, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), action, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace

class tst_SourceList : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // Files of these names holding their names, added in this order; a destination chosen.
    QStringList addFiles(TFrmDidezo &w, const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            paths << path(name);
            write(paths.last(), name.toUtf8());
        }
        choose(w, paths, path("out.bin"));
        return paths;
    }
    void select(TFrmDidezo &w, const QList<int> &rows)
    {
        const TFileList *list = child<TFileList>(w, "FilView");
        QItemSelectionModel *selection = list->DetailsView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(list->Items()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            selection->setCurrentIndex(list->Items()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    }
    void clickHeader(TFrmDidezo &w, int section)
    {
        QHeaderView *header = child<TFileList>(w, "FilView")->DetailsView()->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        // Apart in time, so that two clicks are no double click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at, 500);
    }
    // Drops the selected items before the item at row (-1: past the last) in the current style.
    bool dragSelectedTo(TFrmDidezo &w, int row)
    {
        TFileList *list = child<TFileList>(w, "FilView");
        auto *view = static_cast<QAbstractItemView *>(list->CurrentView());
        const bool across = list->ViewStyle() == vsIcon || list->ViewStyle() == vsSmallIcon;
        const int count = list->Items()->Count();
        const QRect r = view->visualRect(list->Items()->index(row < 0 ? count - 1 : row, 0));
        QPoint pos;
        if (row < 0)
            pos = across ? QPoint(r.right() + 3, r.center().y()) : QPoint(r.center().x(), r.bottom() + 3);
        else
            pos = across ? QPoint(r.left() + 2, r.center().y()) : QPoint(r.center().x(), r.top() + 2);
        QModelIndexList dragged;
        for (int selected : list->SelectedRows())
            dragged << list->Items()->index(selected, 0);
        std::unique_ptr<QMimeData> mime(list->Items()->mimeData(dragged));
        return dragAndDrop(view->viewport(), mime.get(), pos, Qt::MoveAction);
    }
    // Runs an edit as the user gives it: "Del", "Ctrl+Up", "Ctrl+Down" as keys on the list;
    // "Remove", "Move up", "Move down" from the list's menu; "drag N" to the place before row N.
    void edit(TFrmDidezo &w, const QString &command)
    {
        auto *view = static_cast<QAbstractItemView *>(child<TFileList>(w, "FilView")->CurrentView());
        if (command == "Del" || command.startsWith("Ctrl+")) {
            view->setFocus();
            QTest::keySequence(view, QKeySequence(command));
        } else if (command.startsWith("drag ")) {
            [&] { QVERIFY(dragSelectedTo(w, command.mid(5).toInt())); }();
        } else {
            QMenu *menu = child<QMenu>(w, "PopSources");
            Q_EMIT menu->aboutToShow();
            for (QAction *item : menu->actions())
                if (item->text().section(u'\t', 0, 0) == command) {
                    QVERIFY(item->isEnabled());
                    item->trigger();
                }
        }
    }

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void sortingReordersTheJoin_data();
    void sortingReordersTheJoin();
    void editsKeepGridAndListInStep_data();
    void editsKeepGridAndListInStep();
    void editsDuringAJoin_data();
    void editsDuringAJoin();
    void filesDroppedFromTheDesktop();
    void filesFromTheCommandLine();
    void figuresShowInFull();
    void sortArrowAfterAddMoveAndDrop_data();
    void sortArrowAfterAddMoveAndDrop();
    void sizesPastTenDigitsSortAsNumbers();
};

void tst_SourceList::sortingReordersTheJoin_data()
{
    QTest::addColumn<QList<int>>("clicks"); // header sections, in turn
    QTest::addColumn<QStringList>("order");

    QTest::newRow("none") << QList<int>{} << QStringList{"b", "c", "a"};
    // Name is the sort column from the start, so a click on it turns the direction.
    QTest::newRow("Name") << QList<int>{0} << QStringList{"c", "b", "a"};
    QTest::newRow("Name again") << QList<int>{0, 0} << QStringList{"a", "b", "c"};
    QTest::newRow("Size") << QList<int>{1} << QStringList{"b", "a", "c"};
    QTest::newRow("Modified: newest first") << QList<int>{3} << QStringList{"c", "a", "b"};
}

void tst_SourceList::sortingReordersTheJoin()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, order);

    TFrmDidezo &w = activeWindow();
    // Sizes b < a < c; times b oldest, c newest.
    const QMap<QString, QByteArray> contents{{"a", "aa"}, {"b", "b"}, {"c", "ccc"}};
    const QMap<QString, int> daysOld{{"a", 2}, {"b", 3}, {"c", 1}};
    QStringList paths;
    for (const QString name : {"b", "c", "a"}) {
        paths << path(name);
        write(paths.last(), contents[name]);
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld[name]),
                                 QFileDevice::FileModificationTime));
    }
    choose(w, paths, path("out.bin"));

    for (int section : clicks)
        clickHeader(w, section);
    QCOMPARE(rowsInStep(w), order);
    merge(w);
    QByteArray expected;
    for (const QString &name : order)
        expected += contents[name];
    QCOMPARE(readAll(path("out.bin")), expected);
}

void tst_SourceList::editsKeepGridAndListInStep_data()
{
    QTest::addColumn<TViewStyle>("style");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("order");

    // The list is a b a c d: the same file twice, so only the places tell the two a apart.
    QTest::newRow("Del removes one") << vsReport << QList<int>{1} << "Del" << QStringList{"a", "a", "c", "d"};
    QTest::newRow("Del removes several") << vsReport << QList<int>{0, 2, 4} << "Del" << QStringList{"b", "c"};
    QTest::newRow("Remove in icons") << vsIcon << QList<int>{3} << "Remove"
                                     << QStringList{"a", "b", "a", "d"};
    QTest::newRow("Remove every one") << vsReport << QList<int>{0, 1, 2, 3, 4} << "Remove" << QStringList{};
    QTest::newRow("Ctrl+Up moves a block")
        << vsReport << QList<int>{2, 3} << "Ctrl+Up" << QStringList{"a", "a", "c", "b", "d"};
    QTest::newRow("Ctrl+Up: the top one stays")
        << vsList << QList<int>{0, 2} << "Ctrl+Up" << QStringList{"a", "a", "b", "c", "d"};
    QTest::newRow("Ctrl+Down: the last one stays")
        << vsReport << QList<int>{0, 4} << "Ctrl+Down" << QStringList{"b", "a", "a", "c", "d"};
    QTest::newRow("Move up") << vsSmallIcon << QList<int>{4} << "Move up"
                             << QStringList{"a", "b", "a", "d", "c"};
    QTest::newRow("Move down") << vsReport << QList<int>{1} << "Move down"
                               << QStringList{"a", "a", "b", "c", "d"};
    QTest::newRow("drag in details to the top")
        << vsReport << QList<int>{3, 4} << "drag 0" << QStringList{"c", "d", "a", "b", "a"};
    QTest::newRow("drag in large icons past the end")
        << vsIcon << QList<int>{0} << "drag -1" << QStringList{"b", "a", "c", "d", "a"};
    QTest::newRow("drag in the list style between two")
        << vsList << QList<int>{4} << "drag 1" << QStringList{"a", "d", "b", "a", "c"};
}

void tst_SourceList::editsKeepGridAndListInStep()
{
    QFETCH(TViewStyle, style);
    QFETCH(QList<int>, selected);
    QFETCH(QString, command);
    QFETCH(QStringList, order);

    TFrmDidezo &w = activeWindow();
    QVERIFY(child<TFileList>(w, "FilView")->MultiSelect());
    const QStringList paths = addFiles(w, {"a", "b"});
    m_dialogs->openAnswers << QStringList{paths[0], path("c"), path("d")};
    write(path("c"), "c");
    write(path("d"), "d");
    w.BtnAddClick();
    QCOMPARE(rowsInStep(w), (QStringList{"a", "b", "a", "c", "d"}));

    child<TFileList>(w, "FilView")->SetViewStyle(style);
    select(w, selected);
    const TListItems *items = child<TFileList>(w, "FilView")->Items();
    const quint64 revision = items->Revision();
    edit(w, command);
    QCOMPARE(rowsInStep(w), order);
    QVERIFY(items->Revision() != revision); // a running merge sees the change

    merge(w);
    if (order.isEmpty()) {
        QCOMPARE(m_dialogs->texts(), QStringList{w.Message1()});
    } else {
        QVERIFY(m_dialogs->boxes.isEmpty());
        QCOMPARE(readAll(path("out.bin")), order.join(QString()).toUtf8());
    }
}

void tst_SourceList::editsDuringAJoin_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("command"); // as edit() takes it, or "sort" for a click on Name
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a(900, 'a'), b(900, 'b');
    QTest::newRow("remove one not joined yet") << QList<int>{2} << "Remove" << a + b;
    QTest::newRow("move one not joined yet up") << QList<int>{2} << "Move up" << a + "late" + b;
    QTest::newRow("remove the one being joined") << QList<int>{0} << "Del" << QByteArray("old");
    QTest::newRow("drag a later one to the top") << QList<int>{2} << "drag 0" << QByteArray("old");
    QTest::newRow("sort a later one to the top") << QList<int>{} << "sort" << QByteArray("old");
    QTest::newRow("move what is not joined yet") << QList<int>{1} << "Ctrl+Down" << a + "late" + b;
}

void tst_SourceList::editsDuringAJoin()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);

    TFrmDidezo &w = activeWindow();
    QStringList paths;
    const QList<QByteArray> contents{QByteArray(900, 'a'), QByteArray(900, 'b'), "late"};
    for (int i = 0; i < 3; ++i) {
        paths << path(QString("src%1").arg(i));
        write(paths.last(), contents[i]);
    }
    choose(w, paths, path("out.bin"));
    write(path("out.bin"), "old");

    // Held inside the first source.
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(2, 600);
    w.SetMergeOptions(options);
    w.BtnMergeClick();
    QVERIFY(gate.waitHeld());
    select(w, selected);
    if (command == "sort")
        clickHeader(w, 0); // Name, the other way
    else
        edit(w, command);
    gate.release();
    waitIdle(w);
    QCOMPARE(readAll(path("out.bin")), expected);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QVERIFY(!w.Merging());
    QCOMPARE(rowsInStep(w).size(), command == "Remove" || command == "Del" ? 2 : 3);
}

void tst_SourceList::filesDroppedFromTheDesktop()
{
    TFrmDidezo &w = activeWindow();
    auto *list = child<TFileList>(w, "FilView");
    addFiles(w, {"first"});
    for (const char *name : {"part10", "part2"})
        write(path(name), name);
    QVERIFY(QDir().mkdir(path("folder")));
    QWidget *target = list->DetailsView()->viewport();

    // Files in the drop are appended in natural order; the folder and a name that is gone are
    // left out.
    std::unique_ptr<QMimeData> mime(urlDrop({path("part10"), path("folder"), path("part2"), path("gone")}));
    QVERIFY(dragAndDrop(target, mime.get(), QPoint(10, 10), Qt::CopyAction));
    QCOMPARE(rowsInStep(w), (QStringList{"first", "part2", "part10"}));
    QCOMPARE(w.SourceGrid().Cell(1, 3), path("part10"));

    // Nothing usable: nothing changes, and a running merge would see no change either.
    const quint64 revision = list->Items()->Revision();
    mime.reset(urlDrop({path("folder"), path("gone")}));
    dragAndDrop(target, mime.get(), QPoint(10, 10), Qt::CopyAction);
    QCOMPARE(list->Items()->Revision(), revision);
    QCOMPARE(rowsInStep(w).size(), 3);

    // The other styles take drops alike.
    w.MenLargeClick();
    mime.reset(urlDrop({path("part2")}));
    QVERIFY(dragAndDrop(list->IconsView()->viewport(), mime.get(), QPoint(5, 5), Qt::CopyAction));
    QCOMPARE(rowsInStep(w).last(), QStringLiteral("part2"));

    merge(w);
    QCOMPARE(readAll(path("out.bin")), QByteArray("firstpart2part10part2"));
}

void tst_SourceList::filesFromTheCommandLine()
{
    for (const char *name : {"b", "a"})
        write(path(name), name);
    QVERIFY(QDir().mkdir(path("folder")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

    TFrmDidezo &w = window(false);
    w.OpenFiles({path("b"), "missing.bin", "a", "folder"});
    // In the order given, with the relative name made whole.
    QCOMPARE(rowsInStep(w), (QStringList{"b", "a"}));
    QCOMPARE(w.SourceGrid().Cell(1, 2), QDir::toNativeSeparators(path("a")));
    QVERIFY(m_dialogs->boxes.isEmpty()); // not before the window shows

    bool visibleWhenReported = false;
    m_dialogs->onBox = [&] { visibleWhenReported = w.isVisible(); };
    w.show();
    QTRY_COMPARE(m_dialogs->boxes.size(), 1);
    QVERIFY(visibleWhenReported);
    QCOMPARE(m_dialogs->boxes[0].text, QStringLiteral("Not added, no such file:\nmissing.bin\nfolder"));
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
    QTest::qWait(20);
    QCOMPARE(m_dialogs->boxes.size(), 1); // once
}

void tst_SourceList::figuresShowInFull()
{
    TFrmDidezo &w = activeWindow();
    auto *list = child<TFileList>(w, "FilView");
    // A 4.7 GB file (sparse, no disk space) and one whose name is longer than its column.
    const QString big = path("disc-image.iso");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(4700000000)));
    }
    const QString longName = path("a rather long name for a part of the join.bin");
    write(longName, "x");
    m_dialogs->openAnswers << QStringList{big, longName};
    w.BtnAddClick();
    QTreeView *view = list->DetailsView();
    QHeaderView *header = view->header();
    QTRY_VERIFY(header->sectionSize(1) > 60);

    // A text shows in full when the column holds it with the view's margins on both sides.
    const QFontMetrics metrics(view->font());
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    auto fits = [&](int column, const QString &text) {
        return header->sectionSize(column) >= metrics.horizontalAdvance(text.trimmed()) + margins;
    };
    const TListItem *item = list->Items()->Item(0);
    QCOMPARE(item->SubItems().value(0).trimmed(), QStringLiteral("4700000000"));
    QVERIFY(fits(1, item->SubItems().value(0)));
    QVERIFY2(fits(3, item->SubItems().value(2)), qPrintable(item->SubItems().value(2)));
    // Nothing runs out of the view at the designed size.
    QVERIFY(header->length() <= view->viewport()->width());

    // A wider window gives the room to Name and Type; the figures keep theirs.
    const int size = header->sectionSize(1), modified = header->sectionSize(3);
    w.resize(w.width() + 300, w.height());
    QTRY_VERIFY(header->sectionSize(0) > 200);
    QTRY_COMPARE(header->length(), view->viewport()->width());
    QVERIFY(header->sectionSize(2) > 180);
    QCOMPARE(header->sectionSize(1), size);
    QCOMPARE(header->sectionSize(3), modified);
}

// The header's arrow shows a sort only while the rows are in its order. Steps: "add NAMES"
// (Add; a numbered set's question is answered No), "drop NAMES" (from the desktop), "click N"
// (a header), "clear", "select N", and the edits of edit(). Files hold their names.
void tst_SourceList::sortArrowAfterAddMoveAndDrop_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("arrow");

    QTest::newRow("Add in name order") << QStringList{"add a b"} << true;
    QTest::newRow("Add out of name order") << QStringList{"add xac xaa xab"} << false;
    QTest::newRow("descending, Clear, Add in ascending order")
        << QStringList{"add a b", "click 0", "clear", "add 001 002 003 004"} << false;
    QTest::newRow("by Size, Add of a larger one") << QStringList{"add ccc a", "click 1", "add dddd"} << true;
    QTest::newRow("by Size, Add of a smaller one") << QStringList{"add ccc bb", "click 1", "add a"} << false;
    QTest::newRow("a move out of order") << QStringList{"add a b c", "select 0", "Ctrl+Down"} << false;
    QTest::newRow("a drag out of order") << QStringList{"add a b c", "select 2", "drag 0"} << false;
    QTest::newRow("a drop that fits") << QStringList{"add a b", "drop c d"} << true;
    QTest::newRow("a drop that does not") << QStringList{"add c d", "drop a"} << false;
}

void tst_SourceList::sortArrowAfterAddMoveAndDrop()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, arrow);

    TFrmDidezo &w = activeWindow();
    auto *list = child<TFileList>(w, "FilView");
    const QHeaderView *header = list->DetailsView()->header();
    for (const QString &step : steps) {
        const QString command = step.section(u' ', 0, 0);
        QStringList files;
        for (const QString &name : step.section(u' ', 1).split(u' ', Qt::SkipEmptyParts)) {
            files << path(name);
            if (!QFile::exists(files.last()))
                write(files.last(), name.toUtf8());
        }
        if (command == "add") {
            m_dialogs->openAnswers << files;
            w.BtnAddClick();
        } else if (command == "drop") {
            std::unique_ptr<QMimeData> mime(urlDrop(files));
            QVERIFY(dragAndDrop(list->DetailsView()->viewport(), mime.get(), QPoint(10, 10), Qt::CopyAction));
        } else if (command == "click") {
            clickHeader(w, step.section(u' ', 1).toInt());
            QVERIFY(header->isSortIndicatorShown());
        } else if (command == "clear") {
            w.BtnClearClick();
        } else if (command == "select") {
            select(w, {step.section(u' ', 1).toInt()});
        } else {
            edit(w, step);
        }
    }
    rowsInStep(w);
    QCOMPARE(header->isSortIndicatorShown(), arrow);
}

// Sizes of more than ten digits sort as numbers, and the join follows (sparse files).
void tst_SourceList::sizesPastTenDigitsSortAsNumbers()
{
    TFrmDidezo &w = activeWindow();
    QStringList paths;
    for (const auto &[name, size] :
         {std::pair{"twelve", qint64(12000000000)}, std::pair{"small", qint64(700)},
          std::pair{"five", qint64(5000000000)}}) {
        paths << path(name);
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    choose(w, paths, path("out.bin"));
    clickHeader(w, 1);
    QCOMPARE(rowsInStep(w), (QStringList{"small", "five", "twelve"}));
    clickHeader(w, 1);
    QCOMPARE(rowsInStep(w), (QStringList{"twelve", "five", "small"}));
    for (const QString &file : paths)
        QFile::remove(file);
}

QTEST_MAIN(tst_SourceList)
#include "tst_sourcelist.moc"
