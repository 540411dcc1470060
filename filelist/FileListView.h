#pragma once
// A list of files shown with the desktop's icons and names in one of four styles, which can
// accept files dropped from the desktop.

#include "FindFile.h"
#include "ListItems.h"
#include "PatternList.h"

#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;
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

    // The type-to-icon table the component offers its users; the view itself does not read it.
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
    void GetSystemImageList();
    void applyViewStyle();
    void applyColumnWidths(int first, int last);
    void applyDropRegistration();
    void applySelectionMode();

    TListItems *m_items;
    QTreeView *m_details;
    QListView *m_icons;
    QStackedLayout *m_stack;
    TTypeIconList m_typeIcons;
    TFileDropEvent m_onFileDrop;
    TViewStyle m_viewStyle = vsIcon;
    bool m_acceptFiles = false;
    bool m_multiSelect = false;
    bool m_syncingWidths = false;
};

// A file list view whose columns are set by its user.
class TFileView : public TFileListView
{
    Q_OBJECT
public:
    using TFileListView::TFileListView;
};
