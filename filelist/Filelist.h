#pragma once
// The file list: a TFileListView that lists directories through masks and attribute filters,
// with information columns sorted by a clicked header, directories first.

#include "FileListView.h"
#include "FindFile.h"
#include "ListItems.h"
#include "PatternList.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// A set of enumeration values held in the bits of Bits, bit n standing for value n.
template <typename E, typename Bits> class TSet
{
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values)
    {
        for (E value : values)
            m_bits |= bit(value);
    }
    constexpr bool contains(E value) const { return (m_bits & bit(value)) != 0; }
    constexpr TSet &insert(E value)
    {
        m_bits |= bit(value);
        return *this;
    }
    constexpr TSet &remove(E value)
    {
        m_bits &= Bits(~bit(value));
        return *this;
    }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr Bits bits() const { return m_bits; }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    static constexpr Bits bit(E value) { return Bits(Bits(1) << int(value)); }
    Bits m_bits = 0;
};

// The information a column can show; fiAll in a set stands for every kind.
enum TFileInfo {
    fiName,
    fiSize,
    fiType,
    fiModified,
    fiCreated,
    fiLastAccess,
    fiAttributes,
    fiDosName,
    fiDosExt,
    fiPath,
    fiAll
};
using TFileInfos = TSet<TFileInfo, quint16>;

// Attribute kinds an entry must be matched by to be listed; ftAll lets every entry pass.
enum TFileType { ftArchive, ftReadonly, ftSystem, ftHidden, ftTemporary, ftAll };
using TFileTypes = TSet<TFileType, quint8>;

// One information column's settings; ColIndex is its position, -1 when not shown.
struct TColumnInfo
{
    QString Caption;
    int Width = 0;
    TAlignment Alignment = taLeftJustify;
    int ColIndex = -1;
};
using TColumnInfos = std::array<TColumnInfo, fiAll + 1>;
using TInfoColumn = std::array<TFileInfo, fiAll>;

// The column table, the kind shown at each column position and the sort direction of file
// lists. Lists given the same object share all three: the last SetupFileColumns of any of them
// decides the positions, and one direction serves them all. A list made without one owns its
// own, so a new list never resets another's columns or sort.
class TFileColumns
{
public:
    // The default table, ascending, with Name and Size at the positions 0 and 1 that every
    // SetupFileColumns gives them and no other kind placed, so that a list sorts by name
    // before its columns are set up.
    TFileColumns();

    // Writes the default captions, widths and alignments (ColIndex untouched).
    void SetupFileColumnInfos();

    const TColumnInfos &ColumnInfos() const { return m_columnInfos; }
    // The kind shown at each column position, as the last SetupFileColumns left it.
    const TInfoColumn &InfoColumn() const { return m_infoColumn; }
    bool SortDescending() const { return m_sortDescending; }
    void SetSortDescending(bool descending) { m_sortDescending = descending; }

    // Orders two items by what they show at column position column: directories (empty size
    // text) first in either direction, then by the items' sort values where they have them
    // (sizes and times as numbers), else by the texts in the locale's upper case compared code
    // point by code point; names (the Name column, and ties elsewhere) in natural order, part2
    // before part10. Reversed when SortDescending, and once more for a time column. Items
    // without sub-items compare as files with empty texts. Prepares both items' keys on every
    // call: a sort of many items is TFileList::SortItems.
    int CompareFileItems(const TListItem *item1, const TListItem *item2, int column) const;
    // Whether the column at position shows a time; a hidden time column has position -1.
    bool IsTimeColumn(int position) const;
    // Whether items run from the largest key down at column position: when SortDescending,
    // and the other way round for a time column, which runs newest first when ascending.
    bool Reversed(int position) const { return m_sortDescending != IsTimeColumn(position); }

private:
    friend class TFileList;
    TColumnInfos m_columnInfos;
    TInfoColumn m_infoColumn{};
    bool m_sortDescending = false;
};

class TFileList;
using TFlInsertEvent = std::function<void(TFileList *Sender, TListItem *Item, const QString &Path,
                                          const platform::FindData &FindData)>;

class TFileList : public TFileListView
{
    Q_OBJECT
public:
    // A list with columns of its own.
    explicit TFileList(QWidget *parent = nullptr);
    // A list that shares columns with every list given the same object, which it leaves as
    // it finds it.
    explicit TFileList(std::shared_ptr<TFileColumns> columns, QWidget *parent = nullptr);
    ~TFileList() override;

    TFileColumns &FileColumns() { return *m_columns; }
    const TFileColumns &FileColumns() const { return *m_columns; }
    // For another list that is to share these columns.
    const std::shared_ptr<TFileColumns> &SharedFileColumns() const { return m_columns; }

    void Loaded() override;

    // Rebuilds the columns from the column table and ViewColumns: Name at 0 and Size at 1 always
    // (width 0 when not chosen), then every chosen kind in table order.
    void SetupFileColumns();
    // Stores a caption; the header shows it at the next SetupFileColumns or RenameColumns.
    void SetColCaption(TFileInfo kind, const QString &caption);
    // Shows the stored captions on the columns as they stand: unlike SetupFileColumns, it keeps
    // their widths, the ones the user gave them included.
    void RenameColumns();
    // Stores a width and rebuilds the columns at once. The program never calls it.
    void SetColWidth(TFileInfo kind, int width);
    // Fits the details columns to the view (TFileListView::SetElasticColumns): the figures
    // show in full, the Type column gives way first, then the Name column, and both grow with
    // the view. Off by default: the columns keep their widths.
    bool FitColumnsToView() const { return m_fitColumns; }
    void SetFitColumnsToView(bool fit);

    TFileInfos ViewColumns() const { return m_viewColumns; }
    // In report style, rebuilds columns and items.
    void SetViewColumns(TFileInfos columns);
    TFileInfo SortColumn() const { return m_sortColumn; }
    // The current kind again reverses the direction; another shown kind keeps it.
    void SetSortColumn(TFileInfo kind);

    // Directory listing. The program never sets Directory, so its list holds only what AddFile
    // added; listing is the component's interface for other users.
    //
    // The listed directories, each with a trailing separator, joined by ";".
    QString GetPath() const;
    void SetPath(const QString &directories);
    void AddPath(const QString &directories);
    QString Directory() const { return GetPath(); }
    void SetDirectory(const QString &directories) { SetPath(directories); }

    // The masks joined by ";".
    QString GetMask() const;
    void SetMask(const QString &filter);
    // Adds masks without refreshing.
    void AddMask(const QString &filter);
    QString Mask() const { return GetMask(); }

    TFileTypes FileTypes() const { return m_fileTypes; }
    void SetFileTypes(TFileTypes types);
    bool DisplayDirectory() const { return m_displayDirectory; }
    void SetDisplayDir(bool display);
    bool DisplayParentDir() const { return m_displayParentDir; }
    void SetDisplayParentDir(bool display);

    const TFlInsertEvent &OnFileAdd() const { return m_onFileAdd; }
    void SetOnFileAdd(TFlInsertEvent handler) { m_onFileAdd = std::move(handler); }

    // Lists every directory anew, then sorts once. Pending window messages are handled after
    // every entry, so a refresh may start inside a running one.
    void UpdateFileList();
    // Adds one file or directory whatever the masks and filters; no re-sort. Returns null when
    // the path does not exist.
    TListItem *AddFile(const QString &path) override;
    // Appends the column texts of an entry to item, then raises OnFileAdd. The handler sees an
    // item the views already show: it has a valid model index and can be selected.
    void AddFileData(TListItem *item, const QString &directory, const platform::FindData &data);
    // Reads the facts of the file at path anew for every item that shows it, under whatever
    // spelling it was added (links followed), and rewrites their column texts; captions, icons
    // and the order stay. Raises no OnFileAdd. Returns the number of items rewritten. O(items).
    int RefreshFile(const QString &path);
    // True for an item whose size text is empty.
    static bool IsDirectory(const TListItem *item);
    // Whether attributes pass the filter types.
    static bool MatchFileTypes(quint32 attributes, TFileTypes types);

    // Sorts the items by the sort column and the shared direction, stably. Upper-cases each
    // item's texts once: O(n log n) comparisons of prepared keys. The header's arrow shows that
    // order from then on, as long as the rows stay in it: an item added, changed or moved out
    // of it removes the arrow, until the next sort.
    void SortItems();

    // Replaces the dispatch of pending messages during a refresh (null: the application's).
    void SetMessagePump(std::function<void()> pump) { m_pump = std::move(pump); }

protected:
    void ColClick(TListColumn *column) override;

private:
    // An entry's column texts, and the numbers that sort those whose texts do not.
    struct ColumnTexts
    {
        QStringList texts;
        QList<std::optional<qint64>> values;
    };
    void ScanDirectory(const QString &directory);
    ColumnTexts columnTexts(const TListItem *item, const QString &directory,
                            const platform::FindData &data) const;
    void pump();
    bool chosen(TFileInfo kind) const;
    // Removes the arrow when the rows first - 1 to last are not in its order. O(last - first).
    void checkSortArrow(int first, int last);
    void applyElasticColumns();

    TFileTypes m_fileTypes{ftArchive, ftReadonly};
    TPatternList m_patterns;
    platform::TStringList m_masks;
    bool m_displayDirectory = true;
    bool m_displayParentDir = true;
    TFileInfos m_viewColumns{fiName, fiSize, fiType, fiModified};
    TFileInfo m_sortColumn = fiName;
    TFlInsertEvent m_onFileAdd;
    std::function<void()> m_pump;
    bool m_fitColumns = false;
    std::shared_ptr<TFileColumns> m_columns;
    // The order the header's arrow shows: the column's position and whether it runs from the
    // largest key down; nothing while no arrow shows.
    struct SortArrow
    {
        int column;
        bool reversed;
    };
    std::optional<SortArrow> m_sortArrow;
    bool m_sorting = false; // inside SortItems
};
