#pragma once
// A list of files shown with the desktop's icons and names in one of four styles, which can
// accept files dropped from the desktop.

#include "FindFile.h"
#include "ListItems.h"
#include "PatternList.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractItemView;
class QDropEvent;
class QListView;
class QMenu;
class QStackedLayout;
class QTimer;
class QTreeView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// Receives the dropped paths, in the drop's order, and the drop point in the view's coordinates.
using TFileDropEvent = std::function<void(const QStringList &Files, int X, int Y)>;

// One item model shown by a details view (vsReport) or by one list view switched between large
// icons in a grid (vsIcon), small icons flowing left to right (vsSmallIcon) and small icons in
// top-to-bottom columns (vsList). Large and small icons are the same entry of the process-wide
// icon table.
class TFileListView : public QWidget
{
    Q_OBJECT
public:
    explicit TFileListView(QWidget *parent = nullptr);
    ~TFileListView() override;

    TListItems *Items() const { return m_items; }
    TListColumns *Columns() const { return m_items->Columns(); }

    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);

    bool AcceptFiles() const { return m_acceptFiles; }
    // Registers or unregisters the view as a drop target for files.
    void SetAcceptFiles(bool accept);
    const TFileDropEvent &OnFileDrop() const { return m_onFileDrop; }
    void SetOnFileDrop(TFileDropEvent handler) { m_onFileDrop = std::move(handler); }

    bool ReadOnly() const { return m_items->ReadOnly(); }
    // Whether users may rename an item's caption in place (the file itself is never renamed).
    void SetReadOnly(bool readOnly);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multiSelect);

    // Whether users may drag selected items to another place in the list, in every style.
    bool MovableItems() const { return m_movableItems; }
    void SetMovableItems(bool movable);
    // The rows of the selected items, in increasing order.
    std::vector<int> SelectedRows() const;
    // Moves the selected items one place up (step < 0) or down (step > 0); they stay selected.
    void MoveSelected(int step);
    // Moves the items at rows to the place before the item at row before (Count() or more: to
    // the end), keeping their order. What a drag of the items does.
    void MoveItems(const std::vector<int> &rows, int before);
    // Where a drop at pos, in the current view's viewport, puts dragged items: a row from 0 to
    // the number of items, by the order in which the style lays the items out.
    int DropRow(const QPoint &pos) const;

    // The menu shown on a right click on the items (or the menu key); not owned.
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }

    // Column fitting of the details view, off while no column is elastic. When on, every shown
    // column is as wide as its width and its texts; the elastic columns share what is left of
    // the view's width in proportion to their widths, and when the texts need more room they
    // give way, in the order given, down to the width of their captions. A column the user
    // resized keeps the user's width. Runs by itself when items, columns or the size change.
    void SetElasticColumns(const std::vector<int> &columns);
    void FitColumns();

    // The type-to-icon table the component offers its users; neither the view nor the program
    // reads it.
    TTypeIconList &TypeIcons() { return m_typeIcons; }

    // Called once the stored properties have been set: applies the drop registration.
    virtual void Loaded();

    // Appends an item with the desktop's icon and display name of path.
    virtual TListItem *AddFile(const QString &path);
    // Appends an item captioned "????" with the folder icon; the caller sets the caption.
    virtual TListItem *AddDir(const QString &path);

    // The two views on the items, for embedding code and tests.
    QTreeView *DetailsView() const { return m_details; }
    QListView *IconsView() const { return m_icons; }
    // The view of the current style.
    QWidget *CurrentView() const;

Q_SIGNALS:
    // A header was clicked; the column's position.
    void ColumnClick(int column);

protected:
    // AddFile for an entry already found, which spares the file system a second look-up.
    TListItem *AddShellItem(const QString &path, const platform::FindData *entry);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A header click, by position. The base only announces it.
    virtual void ColClick(TListColumn *column);

private:
    void setUpDetailsView();
    void setUpIconsView();
    void connectColumns();
    void setUpColumnFitting();
    void setUpPopupMenus();
    void columnResized(int section, int size);
    void dragOver(QObject *viewport, QDropEvent *drag, bool moved);
    void dropOn(QObject *viewport, QDropEvent *drop);
    void GetSystemImageList();
    void applyViewStyle();
    void applyColumnWidths(int first, int last);
    void applyDropRegistration();
    void applySelectionMode();
    QAbstractItemView *viewOf(QObject *viewport) const;
    int dropRow(const QAbstractItemView *view, const QPoint &pos) const;
    void showDropMark(QAbstractItemView *view, int row);
    void hideDropMark();
    void scheduleFit();

    TListItems *m_items;
    QTreeView *m_details;
    QListView *m_icons;
    QStackedLayout *m_stack;
    TTypeIconList m_typeIcons;
    TFileDropEvent m_onFileDrop;
    TViewStyle m_viewStyle = vsIcon;
    bool m_acceptFiles = false;
    bool m_multiSelect = false;
    bool m_movableItems = false;
    bool m_syncingWidths = false;
    QMenu *m_popupMenu = nullptr;
    QWidget *m_dropMark = nullptr;
    std::vector<int> m_elasticColumns;
    std::vector<bool> m_userSized; // by column: resized by the user
    QTimer *m_fitTimer = nullptr;
};

// A file list view whose columns are set by its user. The program uses none: it is part of the
// component's interface.
class TFileView : public TFileListView
{
    Q_OBJECT
public:
    using TFileListView::TFileListView;
};
