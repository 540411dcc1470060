#pragma once
// The items and columns of a file list view: one table model that every view style shows.
// Column 0 is an item's caption and icon; column k is its sub-item k - 1.

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TListItems;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// One row: a caption, an icon index into the process-wide icon table and the texts of the
// further columns.
class TListItem
{
public:
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    const QStringList &SubItems() const { return m_subItems; }
    void AddSubItem(const QString &text);
    void SetSubItems(const QStringList &texts);
    // The path of the file or folder the item shows; empty for an item made without one. Not
    // shown itself.
    const QString &FileName() const { return m_fileName; }
    void SetFileName(const QString &path) { m_fileName = path; }
    // Numbers that order sub-items whose texts do not sort as they read (a size of eleven
    // digits, a time in the locale's words), by sub-item; a sub-item without one sorts by its
    // text. Not shown; set them before the texts they order.
    const QList<std::optional<qint64>> &SortValues() const { return m_sortValues; }
    void SetSortValues(const QList<std::optional<qint64>> &values) { m_sortValues = values; }

    // The list holding the item; null once the list has been cleared.
    TListItems *Owner() const { return m_owner; }
    // The row of the item; -1 once the list has been cleared.
    int Index() const { return m_index; }

private:
    friend class TListItems;
    void changed();

    TListItems *m_owner = nullptr;
    int m_index = -1;
    int m_imageIndex = -1;
    QString m_caption;
    QStringList m_subItems;
    QString m_fileName;
    QList<std::optional<qint64>> m_sortValues;
};

// One header column.
class TListColumn
{
public:
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    int Index() const { return m_index; }

private:
    friend class TListItems;
    friend class TListColumns;
    void changed();

    TListItems *m_owner = nullptr;
    int m_index = 0;
    QString m_caption;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
};

class TListColumns
{
public:
    TListColumn *Add();
    void Clear();
    int Count() const { return int(m_columns.size()); }
    TListColumn *Items(int index) const { return m_columns.at(size_t(index)).get(); }

private:
    friend class TListItems;
    explicit TListColumns(TListItems *owner) : m_owner(owner) {}
    TListItems *m_owner;
    std::vector<std::unique_ptr<TListColumn>> m_columns;
};

// Negative when item1 goes first, 0 for equals, positive otherwise; data is the caller's number.
using TLVCompare = std::function<int(const TListItem *item1, const TListItem *item2, int data)>;

// Orders for TListItems::Reorder that move some rows of a list of count rows. Rows out of range
// and repeated rows are ignored; the moved rows keep their order among themselves.
//
// Takes the rows out and puts them before the row that was at before (count or more: at the
// end). O(count).
std::vector<int> OrderMovingRows(int count, const std::vector<int> &rows, int before);
// Moves each of the rows one place up (step < 0) or down (step > 0), past the next row that does
// not move; rows already at that end stay, and so do rows held up by them. O(count).
std::vector<int> OrderSteppingRows(int count, const std::vector<int> &rows, int step);

// The item collection and the model the views read. Items keep their address while they are
// in the list; after Clear inside an update block they stay allocated, detached, until the
// outermost update ends, so code holding one across a re-entrant refresh never dangles.
class TListItems : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TListItems(QObject *parent = nullptr);
    ~TListItems() override;

    // Appends an empty item. Inside an update block the views learn of it at the end. O(1).
    TListItem *Add();
    // Removes every item.
    void Clear();
    // Removes the items at the given rows (rows out of range are ignored). Inside an update
    // block the removed items stay allocated, detached, like those of Clear. O(n) per run of
    // adjacent rows.
    void Delete(const std::vector<int> &rows);
    int Count() const { return int(m_items.size()); }
    TListItem *Item(int index) const { return m_items.at(size_t(index)).get(); }

    // Update blocks nest; the views see the added items and changed texts when the outermost
    // block ends.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }
    // Lets the views know of the items added so far, also inside an update block, so that code
    // may select or scroll to them; changed texts of earlier items still wait for the block's end.
    void ShowAdded();

    // Reorders the items stably by less, which orders two rows as they are before the sort.
    // O(n log n) calls of less, then one Reorder.
    void Sort(const std::function<bool(int row1, int row2)> &less);
    // Sort by compare (negative: item1 first) with data passed through. The program sorts
    // through TFileList::SortItems; this is the component's interface for other orders.
    void CustomSort(const TLVCompare &compare, int data);
    // Puts the item at row order[i] into row i; order must be a permutation of the rows.
    // Selections and current items follow their items. Raises ItemsReordered. Anything but a
    // permutation is an error: it changes nothing, is reported, and returns false.
    [[nodiscard]] bool Reorder(const std::vector<int> &order);
    // Whether order is a permutation of the rows.
    bool IsOrder(const std::vector<int> &order) const;

    // Changes with every item added or removed and every new order of the items (not with
    // their texts), so that whoever follows the list knows when to look again.
    quint64 Revision() const { return m_revision; }

    TListColumns *Columns() { return &m_columns; }
    const TListColumns *Columns() const { return &m_columns; }

    // Whether users may edit captions in place.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Dragging items carries only a mark of the list they come from, so a drag can be told
    // from files dropped from the desktop. The model offers no removal of rows, so a drag that
    // ends as a move never removes anything by itself: the view reorders the items.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // Whether mime comes from a drag of this list's items.
    bool IsOwnDrag(const QMimeData *mime) const;

    // The header role that carries a column's width in pixels.
    static constexpr int WidthRole = Qt::UserRole + 1;

Q_SIGNALS:
    // The items were put in a new order: the item now at row i was at row order[i].
    void ItemsReordered(const std::vector<int> &order);
    // Items were added or removed, or put in a new order; Revision() has moved. Inside an update
    // block it comes once, at the block's end.
    void ListChanged();

private:
    friend class TListItem;
    friend class TListColumn;
    friend class TListColumns;
    void itemChanged(const TListItem *item);
    void columnChanged(int index);
    void publishPending();
    void listChanged();
    void markDirty(int first, int last);
    QByteArray dragMark() const;

    std::vector<std::unique_ptr<TListItem>> m_items;
    std::vector<std::unique_ptr<TListItem>> m_detached;
    TListColumns m_columns{this};
    int m_shown = 0; // rows the views know of
    int m_updateCount = 0;
    // Rows the views know of whose texts changed inside the update block; empty when first > last.
    int m_dirtyFirst = 0;
    int m_dirtyLast = -1;
    bool m_readOnly = false;
    quint64 m_revision = 0;
    bool m_listChanged = false; // a ListChanged due at the end of the update block
};
