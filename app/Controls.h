#pragma once
// The small widgets the windows are built from: panels whose children stick to an edge or fill
// what is left, pictures, flat buttons with a glyph, and the hidden source list.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <vector>

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A panel whose children are placed by alignment: top and bottom bands first, then left and
// right strips, then the filling child. Unaligned children keep their place; anchored to the
// right or bottom, they keep their distance to that edge.
class TPanel : public QWidget
{
public:
    explicit TPanel(QWidget *parent = nullptr);

    // size is the height of a top or bottom child and the width of a left or right one.
    void Place(QWidget *child, TAlign align, int size = 0);
    // An unaligned child at (x, y, w, h) in a panel designed at designSize, tied to anchors.
    void PlaceAt(QWidget *child, const QRect &geometry, int anchors = akLeft | akTop,
                 const QSize &designSize = {});
    // An unaligned child at topLeft, sized to its content (its size hint) but never past the
    // panel's right edge. It is measured anew at every arrangement.
    void PlaceSized(QWidget *child, const QPoint &topLeft);
    // Like PlaceAt, but a child whose content (its size hint) is wider than geometry widens up
    // to maxWidth, measured anew at every arrangement: rightwards, or leftwards when it is
    // anchored to the right.
    void PlaceGrowing(QWidget *child, const QRect &geometry, int maxWidth, int anchors = akLeft | akTop,
                      const QSize &designSize = {});
    // Moves child right by as much as leader, an unaligned child placed before it, has grown
    // past its designed width, so that a caption grown longer pushes what stands beside it.
    void Follow(QWidget *child, QWidget *leader);
    // Arranges the children again, as a resize does. A child whose size hint changes asks for
    // it by itself once the panel is shown; this does it at once.
    void Realign();

    void SetColor(const QColor &color);
    void SetCaption(const QString &caption);
    QString Caption() const { return m_caption; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Child
    {
        QWidget *widget;
        TAlign align;
        int size;
        QRect geometry;
        int anchors;
        QSize designSize;
        bool sized = false;         // by its size hint
        int maxWidth = 0;           // grows to its size hint up to this width, when above 0
        QWidget *follows = nullptr; // moves with this child's growth
    };
    void arrange();
    void placeFreeChildren();

    QList<Child> m_children;
    QString m_caption;
};

// A picture, stretched to fill the control or centred in it.
class TImage : public QWidget
{
public:
    explicit TImage(QWidget *parent = nullptr);
    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return m_picture; }
    void SetStretch(bool stretch);

    // Run on a double-click; a single click does nothing.
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_stretch = false;
};

// A one-line caption in plain text, so that a path or a translated text shows exactly as it
// reads. With an elide mode, a caption wider than the label is shortened there with an
// ellipsis; text() and the size hint keep the whole caption.
class TLabel : public QLabel
{
public:
    explicit TLabel(const QString &caption = {}, QWidget *parent = nullptr);
    void SetElideMode(Qt::TextElideMode mode);
    // The caption as the label draws it at its present width.
    QString ShownText() const;
    // Wide enough for the whole caption.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

// A flat button showing a glyph beside its caption. Tab reaches it and Space presses it; a
// click leaves the focus where it was.
class TSpeedButton : public QToolButton
{
public:
    TSpeedButton(const QString &glyph, QWidget *parent = nullptr);
};

// The ordered source list. Row 0 is the header; rows 1 to RowCount() - 1 hold the number text
// in column 0 and the path in column 1. The empty list is two rows with an empty path in row 1.
class TStringGrid
{
public:
    TStringGrid();

    int RowCount() const { return int(m_rows.size()); }
    // Keeps rows 0 to n - 1; new rows are empty.
    void SetRowCount(int n);
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString &text);

    // The edits below keep the row rules: rows 1 to RowCount() - 1 numbered "1", "2", ..., and
    // the empty list as one row "1" with an empty path. Each is one change of Revision().

    // Appends a row with path: the empty list's row 1, else a new last row.
    void AppendRow(const QString &path);
    // Removes the given rows (1 to RowCount() - 1; others are ignored). Removing every row
    // leaves the empty list.
    void RemoveRows(const std::vector<int> &rows);
    // Puts the row that was row order[i] + 1 into row i + 1: order is a permutation of the
    // RowCount() - 1 rows below the header, counted from 0. Anything else changes nothing.
    void Reorder(const std::vector<int> &order);

    // Changes with every change of the rows, so a merge in progress knows when to look again.
    quint64 Revision() const { return m_revision; }

private:
    void renumber();

    QList<std::array<QString, 2>> m_rows;
    quint64 m_revision = 0;
};

// Loads a picture of the program's resources: JPEG through libjpeg, anything else through Qt.
QImage LoadPicture(const QString &name);
QFont ArialFont(int pixelSize, bool bold);
