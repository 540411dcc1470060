#include "Filelist.h"

#include "Application.h"
#include "Dialogs.h"
#include "Masksearch.h"
#include "Paths.h"
#include "ShellInfo.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTreeView>

#include <algorithm>

TFileColumns::TFileColumns()
{
    SetupFileColumnInfos();
    m_columnInfos[fiName].ColIndex = 0;
    m_columnInfos[fiSize].ColIndex = 1;
    m_infoColumn[0] = fiName;
    m_infoColumn[1] = fiSize;
}

void TFileColumns::SetupFileColumnInfos()
{
    struct Default
    {
        const char *caption;
        int width;
        TAlignment alignment;
    };
    static constexpr Default defaults[fiAll + 1] = {
        {"Name", 150, taLeftJustify},
        {"Size", 60, taRightJustify},
        {"Type", 130, taLeftJustify},
        {"Modified", 100, taLeftJustify},
        {"Created", 100, taLeftJustify},
        {"Last Access", 85, taLeftJustify},
        {"Attributes", 60, taLeftJustify},
        {"Dos Name", 130, taLeftJustify},
        {"Dos Ext", 60, taLeftJustify},
        {"Path", 200, taLeftJustify},
        {"", 0, taLeftJustify},
    };
    for (int kind = 0; kind <= fiAll; ++kind) {
        TColumnInfo &info = m_columnInfos[size_t(kind)];
        info.Caption = QString::fromLatin1(defaults[kind].caption);
        info.Width = defaults[kind].width;
        info.Alignment = defaults[kind].alignment;
    }
}

bool TFileColumns::IsTimeColumn(int position) const
{
    return position == m_columnInfos[fiCreated].ColIndex || position == m_columnInfos[fiModified].ColIndex ||
           position == m_columnInfos[fiLastAccess].ColIndex;
}

namespace {

// What an item is compared by at one column position, worked out once per item so that a sort
// upper-cases each text once instead of once per comparison.
struct SortKey
{
    bool directory;
    std::optional<qint64> value; // of sub-item column - 1, when the item has one
    QByteArray text;             // sub-item column - 1, upper-cased; unused for column < 1 or a value
    QString caption;             // compared in natural order
};

// The locale's upper case in UTF-8, whose byte order is the order of code points.
QByteArray upperKey(const QString &s)
{
    return platform::AnsiUpperCase(s).toUtf8();
}

SortKey sortKey(const TListItem &item, int column)
{
    const QStringList &sub = item.SubItems();
    SortKey key{!sub.isEmpty() && sub.first().isEmpty(), {}, {}, item.Caption()};
    if (column >= 1) {
        key.value = item.SortValues().value(column - 1);
        if (!key.value)
            key.text = upperKey(sub.value(column - 1));
    }
    return key;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The order of two prepared items; reversed is the direction at this column (descending,
// and once more for a time column). Sizes and times go by their numbers, whatever their texts
// say; an item without a number there (one added without its file's facts) goes first, as its
// empty text would.
int compareKeys(const SortKey &a, const SortKey &b, int column, bool reversed)
{
    if (a.directory != b.directory)
        return a.directory ? -1 : 1;
    int r = 0;
    if (column >= 1) {
        if (a.value && b.value)
            r = *a.value < *b.value ? -1 : (*a.value > *b.value ? 1 : 0);
        else if (a.value || b.value)
            r = a.value ? 1 : -1;
        else
            r = sign(a.text.compare(b.text));
    }
    // Names go in natural order, part2 before part10, as Add orders them: the join follows
    // the view, so a sort by name must not put part10 before part2.
    if (r == 0)
        r = sign(platform::CompareNaturally(a.caption, b.caption));
    return reversed ? -r : r;
}

// Restores the override cursor however the refresh ends.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

struct UpdateBlock
{
    explicit UpdateBlock(TListItems *items) : items(items) { items->BeginUpdate(); }
    ~UpdateBlock() { items->EndUpdate(); }
    UpdateBlock(const UpdateBlock &) = delete;
    UpdateBlock &operator=(const UpdateBlock &) = delete;
    TListItems *items;
};

bool isDirectoryEntry(const platform::FindData &data)
{
    return (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

int TFileColumns::CompareFileItems(const TListItem *item1, const TListItem *item2, int column) const
{
    return compareKeys(sortKey(*item1, column), sortKey(*item2, column), column, Reversed(column));
}

TFileList::TFileList(QWidget *parent) : TFileList(std::make_shared<TFileColumns>(), parent) {}

TFileList::TFileList(std::shared_ptr<TFileColumns> columns, QWidget *parent)
    : TFileListView(parent), m_columns(std::move(columns))
{
    Q_ASSERT(m_columns);
    m_patterns.setSorted(true);
    m_patterns.setDuplicates(platform::TStringList::Duplicates::Ignore);
    m_masks.setSorted(true);
    m_masks.setDuplicates(platform::TStringList::Duplicates::Ignore);
    m_masks.add(QStringLiteral("*.*"));
    // The arrow stays only while what changes in the rows keeps them in its order.
    connect(Items(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { checkSortArrow(first, last + 1); });
    connect(Items(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &top, const QModelIndex &bottom) {
                checkSortArrow(top.row(), bottom.row() + 1);
            });
    connect(Items(), &TListItems::ItemsReordered, this, [this] {
        if (!m_sorting)
            checkSortArrow(0, Items()->rowCount());
    });
}

TFileList::~TFileList() = default;

void TFileList::Loaded()
{
    TFileListView::Loaded();
    SetupFileColumns();
}

bool TFileList::chosen(TFileInfo kind) const
{
    return m_viewColumns.contains(kind) || m_viewColumns.contains(fiAll);
}

void TFileList::SetupFileColumns()
{
    Columns()->Clear();
    auto addColumn = [this](TFileInfo kind, int position, bool shown) {
        TColumnInfo &info = m_columns->m_columnInfos[kind];
        TListColumn *column = Columns()->Add();
        column->SetCaption(info.Caption);
        column->SetAlignment(info.Alignment);
        column->SetWidth(shown ? info.Width : 0);
        info.ColIndex = position;
        m_columns->m_infoColumn[size_t(position)] = kind;
    };
    // Name and Size keep their positions so that sub-item 0 is always the size text.
    addColumn(fiName, 0, chosen(fiName));
    addColumn(fiSize, 1, chosen(fiSize));
    int next = 2;
    for (int kind = fiType; kind <= fiPath; ++kind) {
        if (chosen(TFileInfo(kind)))
            addColumn(TFileInfo(kind), next++, true);
        else
            m_columns->m_columnInfos[size_t(kind)].ColIndex = -1;
    }
    applyElasticColumns();
}

void TFileList::SetFitColumnsToView(bool fit)
{
    m_fitColumns = fit;
    applyElasticColumns();
}

void TFileList::applyElasticColumns()
{
    std::vector<int> elastic;
    if (m_fitColumns)
        for (TFileInfo kind : {fiType, fiName})
            if (const int position = m_columns->ColumnInfos()[kind].ColIndex;
                position >= 0 && position < Columns()->Count())
                elastic.push_back(position);
    SetElasticColumns(elastic);
}

void TFileList::SetColCaption(TFileInfo kind, const QString &caption)
{
    if (m_columns->m_columnInfos[kind].Caption != caption)
        m_columns->m_columnInfos[kind].Caption = caption;
}

void TFileList::RenameColumns()
{
    for (const TColumnInfo &info : m_columns->ColumnInfos())
        if (info.ColIndex >= 0 && info.ColIndex < Columns()->Count())
            Columns()->Items(info.ColIndex)->SetCaption(info.Caption);
}

void TFileList::SetColWidth(TFileInfo kind, int width)
{
    if (m_columns->m_columnInfos[kind].Width == width)
        return;
    m_columns->m_columnInfos[kind].Width = width;
    SetupFileColumns();
}

void TFileList::SetViewColumns(TFileInfos columns)
{
    if (columns == m_viewColumns)
        return;
    m_viewColumns = columns;
    if (ViewStyle() == vsReport) {
        SetupFileColumns();
        UpdateFileList();
    }
}

void TFileList::SetSortColumn(TFileInfo kind)
{
    if (!chosen(kind) || kind == fiAll)
        return;
    if (kind == m_sortColumn)
        m_columns->SetSortDescending(!m_columns->SortDescending());
    else
        m_sortColumn = kind;
    if (ViewStyle() == vsReport)
        SortItems();
}

void TFileList::ColClick(TListColumn *column)
{
    const TInfoColumn &kinds = m_columns->InfoColumn();
    if (column && column->Index() < int(kinds.size()))
        SetSortColumn(kinds[size_t(column->Index())]);
    TFileListView::ColClick(column);
}

void TFileList::SortItems()
{
    const int column = m_columns->ColumnInfos()[m_sortColumn].ColIndex;
    const bool reversed = m_columns->Reversed(column);
    TListItems *items = Items();
    std::vector<SortKey> keys;
    keys.reserve(size_t(items->Count()));
    for (int i = 0; i < items->Count(); ++i)
        keys.push_back(sortKey(*items->Item(i), column));
    {
        const QScopedValueRollback sorting(m_sorting, true);
        items->Sort([&](int a, int b) {
            return compareKeys(keys[size_t(a)], keys[size_t(b)], column, reversed) < 0;
        });
    }

    // The arrow shows the order the user sees.
    QHeaderView *header = DetailsView()->header();
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, reversed ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_sortArrow = column >= 0 ? std::optional<SortArrow>({column, reversed}) : std::nullopt;
}

void TFileList::checkSortArrow(int first, int last)
{
    if (!m_sortArrow)
        return;
    const auto [column, reversed] = *m_sortArrow;
    const TListItems *items = Items();
    first = std::max(first, 1);
    last = std::min(last, items->rowCount() - 1);
    if (first > last)
        return;
    SortKey previous = sortKey(*items->Item(first - 1), column);
    for (int row = first; row <= last; ++row) {
        SortKey key = sortKey(*items->Item(row), column);
        if (compareKeys(previous, key, column, reversed) > 0) {
            m_sortArrow.reset();
            DetailsView()->header()->setSortIndicatorShown(false);
            return;
        }
        previous = std::move(key);
    }
}

QString TFileList::GetPath() const
{
    return m_patterns.items().join(u';');
}

void TFileList::SetPath(const QString &directories)
{
    m_patterns.clear();
    m_patterns.AddPatterns(directories);
    UpdateFileList();
}

void TFileList::AddPath(const QString &directories)
{
    m_patterns.AddPatterns(directories);
    UpdateFileList();
}

QString TFileList::GetMask() const
{
    return m_masks.items().join(u';');
}

void TFileList::SetMask(const QString &filter)
{
    setfilters(filter, m_masks, true, false);
    UpdateFileList();
}

void TFileList::AddMask(const QString &filter)
{
    setfilters(GetMask() + u';' + filter, m_masks, true, false);
}

void TFileList::SetFileTypes(TFileTypes types)
{
    if (types == m_fileTypes)
        return;
    m_fileTypes = types;
    UpdateFileList();
}

void TFileList::SetDisplayDir(bool display)
{
    if (display == m_displayDirectory)
        return;
    m_displayDirectory = display;
    UpdateFileList();
}

void TFileList::SetDisplayParentDir(bool display)
{
    if (display == m_displayParentDir)
        return;
    m_displayParentDir = display;
    if (m_displayDirectory)
        UpdateFileList();
}

void TFileList::pump()
{
    if (m_pump)
        m_pump();
    else
        platform::ProcessMessages();
}

void TFileList::UpdateFileList()
{
    // The pumps below may paint; the old picture stays on screen until the refresh ends rather
    // than an empty pane in the style of the fill. A refresh started inside this one leaves the
    // outermost to show the result.
    const bool repaint = updatesEnabled();
    setUpdatesEnabled(false);
    const auto showAtEnd = qScopeGuard([this, repaint] {
        if (repaint)
            setUpdatesEnabled(true);
    });
    // Undone in reverse order however the scan ends: sort, view style, update block, cursor.
    WaitCursor cursor;
    UpdateBlock block(Items());
    const TViewStyle style = ViewStyle();
    Items()->Clear();
    const auto restoreStyle = qScopeGuard([this, style] { SetViewStyle(style); });
    SetViewStyle(vsIcon);
    const auto sortAtEnd = qScopeGuard([this] { SortItems(); });

    // A copy: a refresh started by the pump may replace the directories.
    const QStringList directories = m_patterns.items();
    for (const QString &directory : directories) {
        ScanDirectory(directory);
        pump();
    }
}

void TFileList::ScanDirectory(const QString &directory)
{
    platform::DirSearch search(directory + u'*');
    if (!search.valid())
        return;
    do {
        // A copy: handlers and the pump run while it is in use.
        const platform::FindData entry = search.data();
        const QString &name = entry.longName;
        if (!MatchFileTypes(entry.attributes, m_fileTypes)) {
            // Filtered out.
        } else if (isDirectoryEntry(entry)) {
            const bool parent = name == QLatin1String("..");
            const bool listed =
                name != QLatin1String(".") && m_displayDirectory && (!parent || m_displayParentDir);
            if (listed) {
                TListItem *item = AddDir(directory + name);
                AddFileData(item, directory, entry);
                item->SetCaption(name);
            }
        } else if (cmpmask(name, &m_masks, true, false)) {
            // cmpmask folds the name exactly as setfilters folded the masks. Upper-casing it
            // first would not round-trip ("ß" becomes "SS", a Turkish "i" a dotted capital).
            // For ASCII names both ways give the same lower case.
            TListItem *item = AddShellItem(directory + name, &entry);
            AddFileData(item, directory, entry);
        }
        pump();
    } while (search.next());
}

bool TFileList::MatchFileTypes(quint32 attributes, TFileTypes types)
{
    if (types.contains(ftAll))
        return true;
    static constexpr struct
    {
        quint32 attribute;
        TFileType kind;
    } kinds[] = {
        {platform::FILE_ATTRIBUTE_ARCHIVE, ftArchive},     {platform::FILE_ATTRIBUTE_READONLY, ftReadonly},
        {platform::FILE_ATTRIBUTE_HIDDEN, ftHidden},       {platform::FILE_ATTRIBUTE_SYSTEM, ftSystem},
        {platform::FILE_ATTRIBUTE_TEMPORARY, ftTemporary},
    };
    return std::all_of(std::begin(kinds), std::end(kinds), [&](const auto &k) {
        return (attributes & k.attribute) == 0 || types.contains(k.kind);
    });
}

namespace {

// The directory part of a path, with a trailing separator.
QString directoryOf(const QString &path)
{
    const QString folder = platform::SplitPath(path).folder;
    if (!folder.isEmpty())
        return folder;
    // A bare name lives in the current directory.
    QString current = QDir::toNativeSeparators(QDir::currentPath());
    if (!current.endsWith(QDir::separator()))
        current += QDir::separator();
    return current;
}

} // namespace

TListItem *TFileList::AddFile(const QString &path)
{
    platform::FindData data;
    if (!platform::FindFirstFile(path, data))
        return nullptr;
    const QString directory = directoryOf(path);

    // The views learn of the item once its texts are complete.
    UpdateBlock block(Items());
    TListItem *item = isDirectoryEntry(data) || data.longName == QLatin1String("..")
                          ? AddDir(path)
                          : AddShellItem(path, &data);
    AddFileData(item, directory, data);
    // A handler may have emptied the list meanwhile.
    return item->Owner() == Items() ? item : nullptr;
}

void TFileList::AddFileData(TListItem *item, const QString &directory, const platform::FindData &data)
{
    QList<std::optional<qint64>> values = item->SortValues();
    values.resize(item->SubItems().size());
    const ColumnTexts columns = columnTexts(item, directory, data);
    item->SetSortValues(values + columns.values);
    item->SetSubItems(item->SubItems() + columns.texts);

    if (m_onFileAdd) {
        // The handler may select or scroll to the item, so the views must know it by now,
        // even in the middle of a refresh.
        if (item->Owner() == Items())
            Items()->ShowAdded();
        const TFlInsertEvent handler = m_onFileAdd;
        const platform::FindData copy = data;
        handler(this, item, directory, copy);
    }
}

int TFileList::RefreshFile(const QString &path)
{
    const std::optional<platform::FileId> file = platform::FileIdOf(path);
    if (!file)
        return 0;
    int rewritten = 0;
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem *item = Items()->Item(i);
        platform::FindData data;
        if (item->FileName().isEmpty() || platform::FileIdOf(item->FileName()) != file ||
            !platform::FindFirstFile(item->FileName(), data))
            continue;
        const ColumnTexts columns = columnTexts(item, directoryOf(item->FileName()), data);
        item->SetSortValues(columns.values);
        item->SetSubItems(columns.texts);
        ++rewritten;
    }
    return rewritten;
}

TFileList::ColumnTexts TFileList::columnTexts(const TListItem *item, const QString &directory,
                                              const platform::FindData &data) const
{
    const bool isDir = isDirectoryEntry(data);
    ColumnTexts columns;
    const auto add = [&columns](const QString &text, std::optional<qint64> value = std::nullopt) {
        columns.texts.append(text);
        columns.values.append(value);
    };
    // A time sorts by itself, not by its text in the locale's words; an unknown one by its text.
    const auto addTime = [&add](const platform::FileTime &time) {
        add(GetTimeModified(time),
            time.toDateTime().isValid() ? std::optional<qint64>(time.ticks) : std::nullopt);
    };
    add(SizeStr(qint64(data.fileSize), data.attributes),
        isDir ? std::nullopt : std::optional<qint64>(qint64(data.fileSize)));
    if (chosen(fiType)) {
        if (isDir || item->Caption() == QLatin1String(".."))
            add(platform::DirectoryInfo().typeName);
        else
            add(platform::GetShellInfo(directory + data.longName, platform::ShellTypeName, data).typeName);
    }
    if (chosen(fiModified))
        addTime(data.lastWriteTime);
    if (chosen(fiCreated))
        addTime(data.creationTime);
    if (chosen(fiLastAccess))
        addTime(data.lastAccessTime);
    if (chosen(fiAttributes))
        add(AttrStr(data.attributes));
    const QString shortName = data.shortName.isEmpty() ? data.longName : data.shortName;
    if (chosen(fiDosName))
        add(shortName);
    if (chosen(fiDosExt)) {
        const qsizetype dot = shortName.lastIndexOf(u'.');
        add(dot < 0 ? QString() : shortName.mid(dot));
    }
    if (chosen(fiPath))
        add(directory);
    return columns;
}

bool TFileList::IsDirectory(const TListItem *item)
{
    return item && !item->SubItems().isEmpty() && item->SubItems().first().isEmpty();
}
