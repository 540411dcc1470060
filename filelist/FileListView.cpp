#include "FileListView.h"

#include "ShellInfo.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeView>
#include <QUrl>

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

// The local paths of a drop, in its order.
QStringList droppedFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files.append(QDir::toNativeSeparators(url.toLocalFile()));
    return files;
}
} // namespace

TFileListView::TFileListView(QWidget *parent)
    : QWidget(parent), m_items(new TListItems(this)), m_details(new QTreeView(this)),
      m_icons(new QListView(this)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_details->setModel(m_items);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSortingEnabled(false);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setMinimumSectionSize(0);

    m_icons->setModel(m_items);
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setLayoutMode(QListView::Batched);
    m_icons->setBatchSize(1000);
    // Items stay where the sort puts them.
    m_icons->setMovement(QListView::Static);
    // Names that differ only at their end ("Holiday video Part 1", "... Part 2") stay apart
    // when a cell of the grid or a column cuts them.
    m_icons->setTextElideMode(Qt::ElideMiddle);
    m_icons->setItemDelegate(new IconTextDelegate(m_icons));

    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_details);

    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        ColClick(section < Columns()->Count() ? Columns()->Items(section) : nullptr);
    });
    connect(m_details->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_syncingWidths || section >= Columns()->Count())
            return;
        m_syncingWidths = true;
        Columns()->Items(section)->SetWidth(size);
        m_syncingWidths = false;
    });
    connect(m_items, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first, int last) { applyColumnWidths(first, last); });
    connect(m_items, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation, int first, int last) { applyColumnWidths(first, last); });

    for (QWidget *target : {m_details->viewport(), m_icons->viewport(), m_details->header()->viewport()})
        target->installEventFilter(this);

    GetSystemImageList();
    SetReadOnly(false);
    applySelectionMode();
    applyViewStyle();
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
    m_stack->setCurrentWidget(CurrentView());
    // Changing the list's mode resets its drop registration.
    applyDropRegistration();
}

void TFileListView::SetAcceptFiles(bool accept)
{
    m_acceptFiles = accept;
    applyDropRegistration();
}

void TFileListView::applyDropRegistration()
{
    for (QWidget *target : {m_details->viewport(), m_icons->viewport(), m_details->header()->viewport()})
        target->setAcceptDrops(m_acceptFiles);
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
    QHeaderView *header = m_details->header();
    m_syncingWidths = true;
    for (int i = first; i <= last && i < Columns()->Count(); ++i) {
        const int width = Columns()->Items(i)->Width();
        header->setSectionHidden(i, width == 0);
        if (width > 0)
            header->resizeSection(i, width);
    }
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
    item->SetCaption(info.displayName.isEmpty() ? QFileInfo(path).fileName() : info.displayName);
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
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (m_acceptFiles && !droppedFiles(drag->mimeData()).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = droppedFiles(drop->mimeData());
        if (!m_acceptFiles || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const QPoint at = static_cast<QWidget *>(watched)->mapTo(this, drop->position().toPoint());
        // A copy, so a handler that replaces itself does not pull the ground from under its call.
        if (const TFileDropEvent handler = m_onFileDrop)
            handler(files, at.x(), at.y());
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
