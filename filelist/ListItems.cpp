/*
 * Implements the table model behind the file list views. TListItems owns the items and, through
 * TListColumns, the columns; items and columns report their own edits back through their owner
 * pointer as dataChanged or headerDataChanged. m_shown counts the rows the views have been told
 * of. Outside an update block, Add announces each row at once; inside one, rows are appended
 * silently and changed texts are gathered into one dirty range, and both are published when the
 * outermost EndUpdate runs. Reorder applies a permutation and moves persistent indexes with their
 * items; Sort, CustomSort and the two Order helpers only build such permutations.
 */
#include "ListItems.h"

#include "ShellInfo.h"

#include <QCoreApplication>
#include <QMimeData>

#include <algorithm>
#include <numeric>

namespace {
// Every result is vertically centred; taLeftJustify and any value outside the three cases end up
// left-aligned.
Qt::Alignment toQt(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}
// Which of count rows are among rows.
std::vector<bool> chosenRows(int count, const std::vector<int> &rows)
{
    // A negative count gives an empty vector, and the range check below then marks nothing.
    std::vector<bool> chosen(size_t(std::max(count, 0)), false);
    for (int row : rows)
        if (row >= 0 && row < count)
            chosen[size_t(row)] = true;
    return chosen;
}
} // namespace

// Still rows above before come first, then the moved rows in their old order, then the remaining
// still rows. For count 5, rows {3, 1} and before 2 this gives moved {1, 3}, order {0} and after
// {2, 4}, so the result is {0, 1, 3, 2, 4}.
std::vector<int> OrderMovingRows(int count, const std::vector<int> &rows, int before)
{
    const std::vector<bool> moving = chosenRows(count, rows);
    std::vector<int> order, moved, after;
    order.reserve(moving.size());
    for (int row = 0; row < count; ++row) {
        if (moving[size_t(row)])
            moved.push_back(row);
        else if (row < before)
            order.push_back(row);
        else
            after.push_back(row);
    }
    order.insert(order.end(), moved.begin(), moved.end());
    order.insert(order.end(), after.begin(), after.end());
    return order;
}

// The moving flags are swapped along with the entries, so they follow the rows as they travel. For
// count 4, rows {1, 2} and step -1, row 1 passes row 0 to give {1, 0, 2, 3}, then row 2 passes the
// still row now at position 1 to give {1, 2, 0, 3}. With rows {0, 1}, row 1 finds row 0 also
// moving, so nothing changes. A step of 0 returns the identity.
std::vector<int> OrderSteppingRows(int count, const std::vector<int> &rows, int step)
{
    std::vector<bool> moving = chosenRows(count, rows);
    std::vector<int> order(moving.size());
    std::iota(order.begin(), order.end(), 0);
    // Each moving row trades places with the still row ahead of it; a row that reached the end,
    // or that a row ahead of it could not pass, stays.
    auto trade = [&](size_t row, size_t ahead) {
        if (moving[row] && !moving[ahead]) {
            std::swap(order[row], order[ahead]);
            moving[row] = false;
            moving[ahead] = true;
        }
    };
    if (step < 0) {
        for (size_t row = 1; row < moving.size(); ++row)
            trade(row, row - 1);
    } else if (step > 0) {
        // Walks from the end backwards so that a row moving down can pass the still row behind it
        // before that slot is examined again.
        for (size_t row = moving.size(); row-- > 1;)
            trade(row - 1, row);
    }
    return order;
}

void TListItem::SetCaption(const QString &caption)
{
    m_caption = caption;
    changed();
}

void TListItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    changed();
}

void TListItem::AddSubItem(const QString &text)
{
    m_subItems.append(text);
    changed();
}

void TListItem::SetSubItems(const QStringList &texts)
{
    m_subItems = texts;
    changed();
}

// An item with no owner (cleared or deleted) only stores its new value; nothing is reported.
void TListItem::changed()
{
    if (m_owner)
        m_owner->itemChanged(this);
}

void TListColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    changed();
}

void TListColumn::SetWidth(int width)
{
    // A negative width is stored as 0.
    m_width = std::max(0, width);
    changed();
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    changed();
}

// Reports only the header section at this column's index.
void TListColumn::changed()
{
    if (m_owner)
        m_owner->columnChanged(m_index);
}

// The model always has column 0, the caption, so that the list styles show items even with
// no columns set up; the first column added only gives it a header.
TListColumn *TListColumns::Add()
{
    const int n = Count();
    auto column = std::make_unique<TListColumn>();
    column->m_owner = m_owner;
    column->m_index = n;
    if (n == 0) {
        m_columns.push_back(std::move(column));
        m_owner->columnChanged(0);
    } else {
        // Each later column is announced as one inserted model column at section n.
        m_owner->beginInsertColumns({}, n, n);
        m_columns.push_back(std::move(column));
        m_owner->endInsertColumns();
    }
    return m_columns.back().get();
}

// Model column 0 always remains, so only sections 1..n-1 are announced as removed; with n 3 that
// is 1..2, and with n 1 nothing is removed and only header 0 changes.
void TListColumns::Clear()
{
    const int n = Count();
    if (n > 1) {
        m_owner->beginRemoveColumns({}, 1, n - 1);
        m_columns.clear();
        m_owner->endRemoveColumns();
    }
    // Still needed when n is 1, because the branch above did not run then.
    m_columns.clear();
    if (n > 0)
        m_owner->columnChanged(0);
}

TListItems::TListItems(QObject *parent) : QAbstractTableModel(parent) {}

TListItems::~TListItems() = default;

TListItem *TListItems::Add()
{
    auto item = std::make_unique<TListItem>();
    item->m_owner = this;
    // The row number is taken before the push, so it equals the new item's position.
    item->m_index = Count();
    TListItem *raw = item.get();
    // Stored past m_shown, the row stays invisible to rowCount until ShowAdded or the block's end
    // announces it.
    if (m_updateCount > 0) {
        m_items.push_back(std::move(item));
        listChanged();
        return raw;
    }
    beginInsertRows({}, Count(), Count());
    m_items.push_back(std::move(item));
    m_shown = Count();
    endInsertRows();
    listChanged();
    return raw;
}

void TListItems::Clear()
{
    if (m_items.empty())
        return;
    beginResetModel();
    for (auto &item : m_items) {
        // Nulling the owner stops later setter calls on a surviving item from reaching this model.
        item->m_owner = nullptr;
        item->m_index = -1;
    }
    // Inside an update block somebody up the stack may still hold one of these.
    if (m_updateCount > 0)
        std::move(m_items.begin(), m_items.end(), std::back_inserter(m_detached));
    m_items.clear();
    // The dirty range is emptied, since no row it could name remains.
    m_shown = 0;
    m_dirtyFirst = 0;
    m_dirtyLast = -1;
    endResetModel();
    listChanged();
}

void TListItems::Delete(const std::vector<int> &rows)
{
    std::vector<int> doomed;
    doomed.reserve(rows.size());
    for (int row : rows)
        if (row >= 0 && row < Count())
            doomed.push_back(row);
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());

    // Runs of adjacent rows from the bottom up, so the rows above keep their numbers.
    for (auto last = doomed.rbegin(); last != doomed.rend();) {
        auto first = last;
        while (std::next(first) != doomed.rend() && *std::next(first) == *first - 1)
            ++first;
        const int top = *first, bottom = *last;
        last = std::next(first);

        const auto begin = m_items.begin() + top, end = m_items.begin() + bottom + 1;
        for (auto it = begin; it != end; ++it) {
            (*it)->m_owner = nullptr;
            (*it)->m_index = -1;
        }
        // Rows past m_shown were never announced to the views.
        const int shownBottom = std::min(bottom, m_shown - 1);
        if (top <= shownBottom)
            beginRemoveRows({}, top, shownBottom);
        if (m_updateCount > 0)
            std::move(begin, end, std::back_inserter(m_detached));
        m_items.erase(begin, end);
        if (top <= shownBottom) {
            // m_shown shrinks by exactly the rows announced as removed, so it keeps matching what
            // the views were told.
            m_shown -= shownBottom - top + 1;
            endRemoveRows();
        }
    }
    if (doomed.empty())
        return;
    // Rows above the first removed one kept their numbers; everything from there on is renumbered.
    for (int i = doomed.front(); i < Count(); ++i)
        m_items[size_t(i)]->m_index = i;
    // Changed rows have moved up: all the rows from the first removed on may hold one.
    if (m_dirtyFirst <= m_dirtyLast)
        markDirty(std::min(m_dirtyFirst, doomed.front()), m_shown - 1);
    listChanged();
}

void TListItems::listChanged()
{
    // The revision moves on every call, even when the signal is held back for the block's end.
    ++m_revision;
    // Inside an update block, once at its end.
    if (m_updateCount > 0)
        m_listChanged = true;
    else
        Q_EMIT ListChanged();
}

// For three rows, {2, 0, 1} passes, {0, 0, 2} fails on the repeat and {0, 1, 3} fails on the
// range.
bool TListItems::IsOrder(const std::vector<int> &order) const
{
    if (order.size() != m_items.size())
        return false;
    std::vector<bool> seen(order.size(), false);
    for (int from : order) {
        if (from < 0 || size_t(from) >= order.size() || seen[size_t(from)])
            return false;
        seen[size_t(from)] = true;
    }
    return true;
}

void TListItems::BeginUpdate()
{
    ++m_updateCount;
}

void TListItems::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, and inner ends only decrement the
    // count.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    publishPending();
    // Items detached during the block are freed only after the views have been brought up to date.
    m_detached.clear();
    if (std::exchange(m_listChanged, false))
        Q_EMIT ListChanged();
}

void TListItems::ShowAdded()
{
    if (Count() > m_shown) {
        // For m_shown 10 and 13 items, rows 10..12 are announced as one insertion.
        beginInsertRows({}, m_shown, Count() - 1);
        m_shown = Count();
        endInsertRows();
    }
}

void TListItems::publishPending()
{
    // Rows added in the block are news as a whole; of the others, the changed ones.
    const int first = m_dirtyFirst, last = std::min(m_dirtyLast, m_shown - 1);
    m_dirtyFirst = 0;
    m_dirtyLast = -1;
    ShowAdded();
    if (first <= last && columnCount() > 0)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void TListItems::markDirty(int first, int last)
{
    if (first > last)
        return;
    // The range only grows to cover both: 3..3 followed by 7..7 becomes 3..7, which also includes
    // the unchanged rows between them.
    if (m_dirtyFirst > m_dirtyLast) {
        m_dirtyFirst = first;
        m_dirtyLast = last;
    } else {
        m_dirtyFirst = std::min(m_dirtyFirst, first);
        m_dirtyLast = std::max(m_dirtyLast, last);
    }
}

void TListItems::Sort(const std::function<bool(int row1, int row2)> &less)
{
    std::vector<int> order(m_items.size());
    std::iota(order.begin(), order.end(), 0);
    // Because order holds the original row numbers, less always compares rows as they were before
    // the sort.
    std::stable_sort(order.begin(), order.end(), less);
    // order is built from iota, so it is always a permutation and the result carries no
    // information.
    [[maybe_unused]] const bool sorted = Reorder(order);
}

void TListItems::CustomSort(const TLVCompare &compare, int data)
{
    Sort([&](int a, int b) { return compare(m_items[size_t(a)].get(), m_items[size_t(b)].get(), data) < 0; });
}

bool TListItems::Reorder(const std::vector<int> &order)
{
    if (!IsOrder(order)) {
        qCritical("TListItems::Reorder: not an order of the %d rows", Count());
        return false;
    }
    // The views are told before m_items changes, as the layout-change protocol requires.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::unique_ptr<TListItem>> sorted;
    sorted.reserve(m_items.size());
    std::vector<int> newRow(m_items.size());
    // For order {2, 0, 1}, the new list is items 2, 0, 1, and newRow maps old row 2 to 0, 0 to 1
    // and 1 to 2.
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(m_items[size_t(order[i])]));
        sorted.back()->m_index = int(i);
        newRow[size_t(order[i])] = int(i);
    }
    m_items.swap(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from) {
        const int row = newRow[size_t(old.row())];
        // A shown item moved to a row the views do not know of yet loses its persistent index.
        to.append(row < m_shown ? index(row, old.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    // Changed rows may be anywhere now.
    if (m_dirtyFirst <= m_dirtyLast)
        markDirty(0, m_shown - 1);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT ItemsReordered(order);
    listChanged();
    return true;
}

void TListItems::itemChanged(const TListItem *item)
{
    if (m_updateCount > 0) {
        // Unannounced rows are skipped because they will be published as inserted rows later
        // anyway.
        if (item->m_index >= 0 && item->m_index < m_shown)
            markDirty(item->m_index, item->m_index);
        return;
    }
    if (item->m_index >= 0 && item->m_index < m_shown && columnCount() > 0)
        Q_EMIT dataChanged(index(item->m_index, 0), index(item->m_index, columnCount() - 1));
}

void TListItems::columnChanged(int column)
{
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int TListItems::rowCount(const QModelIndex &parent) const
{
    // Uses m_shown rather than Count, so rows added in a block stay hidden until announced.
    return parent.isValid() ? 0 : m_shown;
}

int TListItems::columnCount(const QModelIndex &parent) const
{
    // The list styles show the caption even before any column has been set up.
    return parent.isValid() ? 0 : std::max(1, m_columns.Count());
}

QVariant TListItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TListItem &item = *m_items[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        if (column == 0)
            return item.m_caption;
        // A right-aligned column is padded with blanks so its texts sort by length; the view
        // aligns by itself, and the blanks would only push the figures out of a narrow column.
        if (role != Qt::EditRole && column < m_columns.Count() &&
            m_columns.Items(column)->Alignment() == taRightJustify)
            return item.m_subItems.value(column - 1).trimmed();
        // value gives an empty string when the item has fewer sub-items than this column needs.
        return item.m_subItems.value(column - 1);
    case Qt::DecorationRole:
        if (column == 0 && item.m_imageIndex >= 0)
            return platform::SystemImageList::instance().icon(item.m_imageIndex);
        return {};
    case Qt::TextAlignmentRole:
        // Column 0 gets no alignment until a column has been set up.
        if (column < m_columns.Count())
            return int(toQt(m_columns.Items(column)->Alignment()));
        return {};
    default:
        return {};
    }
}

bool TListItems::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only captions are editable.
    if (m_readOnly || role != Qt::EditRole || !index.isValid() || index.column() != 0 ||
        index.row() >= Count())
        return false;
    // Goes through SetCaption, so the edit is reported like any other change, or deferred inside a
    // block.
    m_items[size_t(index.row())]->SetCaption(value.toString());
    return true;
}

QVariant TListItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections without a set-up column, including column 0 before any Add, have no header data.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.Count())
        return {};
    const TListColumn &column = *m_columns.Items(section);
    switch (role) {
    case Qt::DisplayRole:
        return column.Caption();
    case Qt::TextAlignmentRole:
        return int(toQt(column.Alignment()));
    case WidthRole:
        return column.Width();
    default:
        return {};
    }
}

namespace {
const QString kDragFormat = QStringLiteral("application/x-didezo-list-items");
} // namespace

QByteArray TListItems::dragMark() const
{
    // The process id plus the model's address in hex means a mark matches only this model in this
    // process.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(this), 16);
}

QStringList TListItems::mimeTypes() const
{
    return {kDragFormat};
}

QMimeData *TListItems::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // The payload is only the mark; the dragged rows are not encoded, and the caller takes
    // ownership of the object.
    auto *mime = new QMimeData;
    mime->setData(kDragFormat, dragMark());
    return mime;
}

Qt::DropActions TListItems::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool TListItems::IsOwnDrag(const QMimeData *mime) const
{
    // A null mime returns false.
    return mime && mime->hasFormat(kDragFormat) && mime->data(kDragFormat) == dragMark();
}

Qt::ItemFlags TListItems::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    // No drop flag is set, so items themselves never act as drop targets.
    if (!m_readOnly && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}
