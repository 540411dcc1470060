#include "FileListView.h"

#include "NativePath.h"
#include "Paths.h"
#include "ShellInfo.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

// Draws names in the icon grid so that a name too long for its cell loses its middle, not its
// end: "Holiday video Part 1" and "... Part 2" stay apart. Wrapped text is otherwise cut at the
// end of its last visible line, whatever the view's elide mode.
class IconTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->features & QStyleOptionViewItem::WrapText) || option->text.isEmpty() ||
            !option->rect.isValid())
            return;
        const QWidget *widget = option->widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        // The text's room as the style lays the item out, less the margins it keeps.
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QSize size(room.width() - 2 * margin, room.height());
        const QString &text = option->text;
        if (size.isEmpty() || fits(text, option->font, size))
            return;
        // The most characters that fit with an ellipsis in their middle.
        qsizetype low = 0, high = text.size() - 1;
        while (low < high) {
            const qsizetype keep = (low + high + 1) / 2;
            if (fits(middleCut(text, keep), option->font, size))
                low = keep;
            else
                high = keep - 1;
        }
        option->text = middleCut(text, low);
    }

private:
    static QString middleCut(const QString &text, qsizetype keep)
    {
        return text.left((keep + 1) / 2) + QChar(0x2026) + text.right(keep / 2);
    }
    // Whether text, wrapped at words to width, takes no more than the height.
    static bool fits(const QString &text, const QFont &font, const QSize &size)
    {
        QTextLayout layout(text, font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrap);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(size.width());
            if (line.naturalTextWidth() > size.width())
                return false;
            height += line.height();
        }
        layout.endLayout();
        return height <= size.height();
    }
};

// Header labels of right-aligned columns end as far before the separator line on their right
// as left-aligned ones start after the line on their left. The style's margin counts from the
// section's edges, and the line takes the last pixel of a section, so a right-aligned label
// alone would stand close against it and the next column's label ("Größe|Typ").
class HeaderStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_HeaderLabel && rightAligned(option)) {
            QStyleOptionHeader label = *static_cast<const QStyleOptionHeader *>(option);
            label.rect.setRight(label.rect.right() - kExtraMargin);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_HeaderSection && rightAligned(option))
            result.rwidth() += kExtraMargin;
        return result;
    }

private:
    // The line's pixel, and one more, so that the text keeps the whole margin clear of the line
    // however its last glyph is rounded.
    static constexpr int kExtraMargin = 2;

    static bool rightAligned(const QStyleOption *option)
    {
        const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        return header && (header->textAlignment & Qt::AlignRight) && header->orientation == Qt::Horizontal;
    }
};

// The local paths of a drop, in its order.
QStringList droppedFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files.append(QDir::toNativeSeparators(platform::LocalPathOfUrl(url)));
    return files;
}

// The details view, with its measure of a column's texts open to the list.
class DetailsTree : public QTreeView
{
public:
    using QTreeView::QTreeView;
    using QTreeView::sizeHintForColumn;
};

// The widths a fit gives the shown columns of the details view.
struct ColumnFit
{
    std::vector<int> want;     // the width each column gets
    std::vector<int> smallest; // how far an elastic column may give way
    std::vector<bool> elastic; // shown columns that grow with the view and give way first
};

// Shares spare pixels among the elastic columns, in proportion to their widths.
void growElastic(ColumnFit &fit, int spare)
{
    int shares = 0;
    for (size_t i = 0; i < fit.want.size(); ++i)
        if (fit.elastic[i])
            shares += fit.want[i];
    for (size_t i = 0; i < fit.want.size() && shares > 0; ++i) {
        if (!fit.elastic[i])
            continue;
        const int grow = int(qint64(spare) * fit.want[i] / shares);
        shares -= fit.want[i];
        spare -= grow;
        fit.want[i] += grow;
    }
}

// Takes the pixels the texts need beyond the view from the elastic columns, in the order given,
// each down to its smallest.
void shrinkElastic(ColumnFit &fit, const std::vector<int> &order, int over)
{
    for (int column : order) {
        if (over <= 0 || column < 0 || size_t(column) >= fit.want.size() || !fit.elastic[size_t(column)])
            continue;
        int &want = fit.want[size_t(column)];
        const int give = std::min(over, std::max(0, want - fit.smallest[size_t(column)]));
        want -= give;
        over -= give;
    }
}

// Whether an item at r comes before pos where items fill lines across the view, one under the
// other: the lines above pos, then the items to its left in its own line.
bool beforeInLines(const QRect &r, const QPoint &pos)
{
    if (r.bottom() < pos.y())
        return true;
    if (r.top() > pos.y())
        return false;
    return r.center().x() < pos.x();
}

// Scrolls view a step when a drag comes near an edge of its viewport.
void scrollNearEdge(QAbstractItemView *view, const QPoint &pos)
{
    const QRect area = view->viewport()->rect();
    const int margin = std::min(16, area.height() / 4);
    if (pos.y() < area.top() + margin)
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pos.y() > area.bottom() - margin)
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (pos.x() < area.left() + margin)
        view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pos.x() > area.right() - margin)
        view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}
} // namespace

TFileListView::TFileListView(QWidget *parent)
    : QWidget(parent), m_items(new TListItems(this)), m_details(new DetailsTree(this)),
      m_icons(new QListView(this)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    setUpDetailsView();
    setUpIconsView();
    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_details);
    connectColumns();
    setUpColumnFitting();
    setUpPopupMenus();
    for (QWidget *target : {m_details->viewport(), m_icons->viewport(), m_details->header()->viewport()})
        target->installEventFilter(this);

    GetSystemImageList();
    SetReadOnly(false);
    applySelectionMode();
    applyViewStyle();
}

void TFileListView::setUpDetailsView()
{
    auto *headerStyle = new HeaderStyle;
    headerStyle->setParent(m_details->header());
    m_details->header()->setStyle(headerStyle);
    m_details->setModel(m_items);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSortingEnabled(false);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setMinimumSectionSize(0);
}

void TFileListView::setUpIconsView()
{
    m_icons->setModel(m_items);
    m_icons->setSelectionModel(m_details->selectionModel());
    // Each item is measured by its own name: uniform sizes would give every item the size of
    // the first, and a long name would show nothing but an ellipsis.
    m_icons->setUniformItemSizes(false);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setLayoutMode(QListView::Batched);
    m_icons->setBatchSize(1000);
    // Items stay where the sort puts them.
    m_icons->setMovement(QListView::Static);
    // Names that differ only at their end ("Holiday video Part 1", "... Part 2") stay apart
    // when a cell of the grid or a column cuts them.
    m_icons->setTextElideMode(Qt::ElideMiddle);
    m_icons->setItemDelegate(new IconTextDelegate(m_icons));
}

// Header clicks and resizes reach the columns, and changed columns reach the header.
void TFileListView::connectColumns()
{
    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        ColClick(section < Columns()->Count() ? Columns()->Items(section) : nullptr);
    });
    connect(m_details->header(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { columnResized(section, size); });
    connect(m_items, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first, int last) { applyColumnWidths(first, last); });
    connect(m_items, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation, int first, int last) { applyColumnWidths(first, last); });
}

void TFileListView::columnResized(int section, int size)
{
    if (m_syncingWidths || section >= Columns()->Count())
        return;
    m_syncingWidths = true;
    if (size_t(section) < m_userSized.size())
        m_userSized[size_t(section)] = true;
    Columns()->Items(section)->SetWidth(size);
    m_syncingWidths = false;
    scheduleFit();
}

// Fitting waits until the event loop is idle, so a thousand items added in one go are measured
// once.
void TFileListView::setUpColumnFitting()
{
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &TFileListView::FitColumns);
    connect(m_items, &QAbstractItemModel::rowsInserted, this, &TFileListView::scheduleFit);
    connect(m_items, &QAbstractItemModel::rowsRemoved, this, &TFileListView::scheduleFit);
    connect(m_items, &QAbstractItemModel::modelReset, this, &TFileListView::scheduleFit);
    connect(m_items, &QAbstractItemModel::dataChanged, this, &TFileListView::scheduleFit);
    connect(m_items, &QAbstractItemModel::columnsRemoved, this, [this] { m_userSized.clear(); });
}

void TFileListView::setUpPopupMenus()
{
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            if (m_popupMenu)
                m_popupMenu->popup(view->viewport()->mapToGlobal(pos));
        });
    }
}

TFileListView::~TFileListView() = default;

void TFileListView::GetSystemImageList()
{
    // Both sizes draw from the one process-wide icon table by the same index, so the only
    // thing a view chooses is the size it asks for.
    platform::SystemImageList::instance();
}

QWidget *TFileListView::CurrentView() const
{
    return m_viewStyle == vsReport ? static_cast<QWidget *>(m_details) : m_icons;
}

void TFileListView::SetViewStyle(TViewStyle viewStyle)
{
    if (viewStyle == m_viewStyle)
        return;
    m_viewStyle = viewStyle;
    applyViewStyle();
}

void TFileListView::applyViewStyle()
{
    const TViewStyle viewStyle = m_viewStyle;
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    switch (viewStyle) {
    case vsIcon:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setIconSize(QSize(large, large));
        m_icons->setGridSize(QSize(large * 3, large * 2 + fontMetrics().height() * 2));
        m_icons->setWordWrap(true);
        break;
    case vsSmallIcon:
    case vsList:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(viewStyle == vsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
        m_icons->setIconSize(QSize(small, small));
        m_icons->setGridSize(QSize());
        m_icons->setWordWrap(false);
        break;
    case vsReport:
        m_details->setIconSize(QSize(small, small));
        break;
    }
    if (viewStyle != vsReport) {
        m_icons->setMovement(QListView::Static);
        m_icons->setWrapping(true);
    }
    // The list keeps the keyboard focus when it changes style.
    const bool hadFocus = m_stack->currentWidget() && m_stack->currentWidget()->hasFocus();
    m_stack->setCurrentWidget(CurrentView());
    if (hadFocus)
        CurrentView()->setFocus();
    // Changing the list's mode resets its drop registration and its dragging.
    applyDropRegistration();
}

void TFileListView::SetAcceptFiles(bool accept)
{
    m_acceptFiles = accept;
    applyDropRegistration();
}

void TFileListView::applyDropRegistration()
{
    for (QWidget *target : {m_details->viewport(), m_icons->viewport()})
        target->setAcceptDrops(m_acceptFiles || m_movableItems);
    m_details->header()->viewport()->setAcceptDrops(m_acceptFiles);
    m_details->setDragEnabled(m_movableItems);
    m_icons->setDragEnabled(m_movableItems);
}

void TFileListView::SetMovableItems(bool movable)
{
    m_movableItems = movable;
    applyDropRegistration();
}

std::vector<int> TFileListView::SelectedRows() const
{
    std::vector<int> rows;
    // The list styles select one column of a row, the details style every column.
    for (const QModelIndex &index : m_details->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TFileListView::MoveSelected(int step)
{
    const std::vector<int> order = OrderSteppingRows(m_items->Count(), SelectedRows(), step);
    if (std::is_sorted(order.begin(), order.end()) || !m_items->Reorder(order))
        return;
    if (const QModelIndex current = m_details->selectionModel()->currentIndex(); current.isValid())
        static_cast<QAbstractItemView *>(CurrentView())->scrollTo(current);
}

void TFileListView::MoveItems(const std::vector<int> &rows, int before)
{
    const std::vector<int> order = OrderMovingRows(m_items->Count(), rows, before);
    // An order made for these very rows, which Reorder always takes.
    if (!std::is_sorted(order.begin(), order.end()))
        static_cast<void>(m_items->Reorder(order));
}

int TFileListView::DropRow(const QPoint &pos) const
{
    return dropRow(static_cast<QAbstractItemView *>(CurrentView()), pos);
}

int TFileListView::dropRow(const QAbstractItemView *view, const QPoint &pos) const
{
    // Whether the item at row lies before pos in the order in which view lays out the rows:
    // top to bottom in details, line by line or column by column in the list styles. The
    // answer falls from true to false once along the rows, so a binary search finds the place.
    auto before = [&](int row) {
        const QRect r = view->visualRect(m_items->index(row, 0));
        if (view != m_icons)
            return r.center().y() < pos.y();
        if (m_icons->flow() == QListView::LeftToRight)
            return beforeInLines(r, pos);
        // Columns are lines turned on their side.
        return beforeInLines(QRect(r.y(), r.x(), r.height(), r.width()), pos.transposed());
    };
    int low = 0, high = m_items->rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (before(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QAbstractItemView *TFileListView::viewOf(QObject *viewport) const
{
    if (viewport == m_details->viewport())
        return m_details;
    if (viewport == m_icons->viewport())
        return m_icons;
    return nullptr;
}

// A line where dragged items would land: between two rows in details and in the list style,
// between two items of a line in the icon styles.
void TFileListView::showDropMark(QAbstractItemView *view, int row)
{
    if (!m_dropMark) {
        m_dropMark = new QWidget;
        m_dropMark->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropMark->setAutoFillBackground(true);
    }
    if (m_dropMark->parentWidget() != view->viewport())
        m_dropMark->setParent(view->viewport());
    QPalette pal = m_dropMark->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    m_dropMark->setPalette(pal);

    const int count = m_items->rowCount();
    const bool across = view == m_details || m_icons->flow() == QListView::TopToBottom;
    QRect mark;
    if (count > 0) {
        const bool after = row >= count;
        const QRect r = view->visualRect(m_items->index(after ? count - 1 : row, 0));
        if (view == m_details)
            mark = QRect(0, (after ? r.bottom() + 1 : r.top()) - 1, view->viewport()->width(), 2);
        else if (across)
            mark = QRect(r.left(), (after ? r.bottom() + 1 : r.top()) - 1, r.width(), 2);
        else
            mark = QRect((after ? r.right() + 1 : r.left()) - 1, r.top(), 2, r.height());
    }
    m_dropMark->setGeometry(mark);
    m_dropMark->setVisible(mark.isValid());
    m_dropMark->raise();
}

void TFileListView::hideDropMark()
{
    if (m_dropMark)
        m_dropMark->hide();
}

void TFileListView::SetReadOnly(bool readOnly)
{
    m_items->SetReadOnly(readOnly);
    const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
    m_details->setEditTriggers(triggers);
    m_icons->setEditTriggers(triggers);
}

void TFileListView::SetMultiSelect(bool multiSelect)
{
    m_multiSelect = multiSelect;
    applySelectionMode();
}

void TFileListView::applySelectionMode()
{
    const auto mode =
        m_multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_details->setSelectionMode(mode);
    m_icons->setSelectionMode(mode);
}

void TFileListView::Loaded()
{
    applyDropRegistration();
}

void TFileListView::applyColumnWidths(int first, int last)
{
    // A width the header itself reported: a column the user narrowed to nothing stays where
    // the user can widen it again. Only a width given by code hides a column.
    if (m_syncingWidths)
        return;
    QHeaderView *header = m_details->header();
    m_syncingWidths = true;
    for (int i = first; i <= last && i < Columns()->Count(); ++i) {
        const int width = Columns()->Items(i)->Width();
        header->setSectionHidden(i, width == 0);
        if (width > 0)
            header->resizeSection(i, width);
    }
    m_userSized.resize(size_t(Columns()->Count()), false);
    m_syncingWidths = false;
    scheduleFit();
}

void TFileListView::SetElasticColumns(const std::vector<int> &columns)
{
    const bool wasFitting = !m_elasticColumns.empty();
    m_elasticColumns = columns;
    if (wasFitting && columns.empty())
        applyColumnWidths(0, Columns()->Count() - 1); // back to the columns' own widths
    scheduleFit();
}

void TFileListView::scheduleFit()
{
    if (!m_elasticColumns.empty())
        m_fitTimer->start();
}

void TFileListView::FitColumns()
{
    m_fitTimer->stop();
    QHeaderView *header = m_details->header();
    const int count = std::min(Columns()->Count(), header->count());
    if (m_elasticColumns.empty() || count == 0)
        return;
    m_userSized.resize(size_t(Columns()->Count()), false);

    ColumnFit fit;
    fit.want.assign(size_t(count), 0);
    fit.smallest.assign(size_t(count), 0);
    fit.elastic.assign(size_t(count), false);
    for (int column : m_elasticColumns)
        if (column >= 0 && column < count && !m_userSized[size_t(column)] && !header->isSectionHidden(column))
            fit.elastic[size_t(column)] = true;
    int total = 0;
    for (int i = 0; i < count; ++i) {
        if (header->isSectionHidden(i))
            continue;
        const int width = Columns()->Items(i)->Width();
        const int caption = header->sectionSizeHint(i);
        int &want = fit.want[size_t(i)];
        if (m_userSized[size_t(i)])
            want = header->sectionSize(i);
        else if (fit.elastic[size_t(i)])
            want = width;
        else
            want = std::max({width, caption, static_cast<DetailsTree *>(m_details)->sizeHintForColumn(i)});
        fit.smallest[size_t(i)] = std::min(width, caption);
        total += want;
    }

    const int room = m_details->viewport()->width();
    if (total < room)
        growElastic(fit, room - total);
    else
        shrinkElastic(fit, m_elasticColumns, total - room);

    m_syncingWidths = true;
    for (int i = 0; i < count; ++i)
        if (!header->isSectionHidden(i) && header->sectionSize(i) != fit.want[size_t(i)])
            header->resizeSection(i, fit.want[size_t(i)]);
    m_syncingWidths = false;
}

void TFileListView::ColClick(TListColumn *column)
{
    if (column)
        Q_EMIT ColumnClick(column->Index());
}

TListItem *TFileListView::AddFile(const QString &path)
{
    return AddShellItem(path, nullptr);
}

TListItem *TFileListView::AddShellItem(const QString &path, const platform::FindData *entry)
{
    TListItem *item = m_items->Add();
    const int flags = platform::ShellIconIndex | platform::ShellDisplayName;
    const platform::ShellFileInfo info =
        entry ? platform::GetShellInfo(path, flags, *entry) : platform::GetShellInfo(path, flags);
    // A path the desktop cannot describe still shows its name.
    item->SetCaption(info.displayName.isEmpty() ? platform::FileNameOf(path) : info.displayName);
    item->SetImageIndex(info.iconIndex);
    item->SetFileName(path);
    return item;
}

TListItem *TFileListView::AddDir(const QString &path)
{
    TListItem *item = m_items->Add();
    item->SetCaption(QStringLiteral("????"));
    item->SetImageIndex(platform::DirectoryInfo().iconIndex);
    item->SetFileName(path);
    return item;
}

bool TFileListView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_details->viewport())
            scheduleFit();
        break;
    case QEvent::DragLeave:
        hideDropMark();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragOver(watched, static_cast<QDropEvent *>(event), event->type() == QEvent::DragMove);
        return true;
    case QEvent::Drop:
        dropOn(watched, static_cast<QDropEvent *>(event));
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFileListView::dragOver(QObject *viewport, QDropEvent *drag, bool moved)
{
    // Items dragged inside the list move; they are never taken for dropped files.
    if (m_items->IsOwnDrag(drag->mimeData())) {
        QAbstractItemView *view = viewOf(viewport);
        if (!m_movableItems || !view || view != CurrentView()) {
            drag->ignore();
            return;
        }
        const QPoint pos = drag->position().toPoint();
        if (moved)
            scrollNearEdge(view, pos);
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        showDropMark(view, dropRow(view, pos));
        return;
    }
    if (m_acceptFiles && !droppedFiles(drag->mimeData()).isEmpty()) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
    } else {
        drag->ignore();
    }
}

void TFileListView::dropOn(QObject *viewport, QDropEvent *drop)
{
    if (m_items->IsOwnDrag(drop->mimeData())) {
        hideDropMark();
        QAbstractItemView *view = viewOf(viewport);
        if (!m_movableItems || !view || view != CurrentView()) {
            drop->ignore();
            return;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        MoveItems(SelectedRows(), dropRow(view, drop->position().toPoint()));
        return;
    }
    const QStringList files = droppedFiles(drop->mimeData());
    if (!m_acceptFiles || files.isEmpty()) {
        drop->ignore();
        return;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    const QPoint at = static_cast<QWidget *>(viewport)->mapTo(this, drop->position().toPoint());
    // A copy, so a handler that replaces itself does not pull the ground from under its call.
    if (const TFileDropEvent handler = m_onFileDrop)
        handler(files, at.x(), at.y());
}
