#pragma once
// The small widgets the windows are built from: panels whose children stick to an edge or fill
// what is left, pictures, flat buttons with a glyph, and the hidden source list.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <vector>

class TListItems;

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
    // An unaligned child at (x, y, w, h) in a panel designed at designSize, tied to anchors;
    // tied to the left and the right, it stretches with the panel.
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

// The source list as a two-column grid: row 0 is the header ("No.", "Filename"), rows 1 to
// RowCount() - 1 the number text and the path of each item of the file list, in its order. The
// empty list is two rows with "1" and an empty path in row 1. It keeps nothing of its own: the
// file list's items are the one record of the sources and their order.
class TStringGrid
{
public:
    explicit TStringGrid(const TListItems &items);

    int RowCount() const;
    QString Cell(int column, int row) const;
    // The paths of rows 1 to RowCount() - 1, none for the empty list.
    QStringList Paths() const;

private:
    const TListItems &m_items;
};

// A progress bar with a line of text on it, drawn as it reads (no placeholders) and shortened
// at its end where the bar is too narrow, with the whole line as the tooltip then.
class TProgressBar : public QProgressBar
{
public:
    explicit TProgressBar(QWidget *parent = nullptr);
    void SetLine(const QString &line);
    const QString &Line() const { return m_line; }
    // The line as the bar draws it at its present width.
    QString ShownLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect lineRect() const;
    void updateToolTip();

    QString m_line;
};

// Loads a picture of the program's resources: JPEG through libjpeg, PNG through Qt's own reader
// (no image plugin is loaded for either), anything else through Qt.
QImage LoadPicture(const QString &name);
QFont ArialFont(int pixelSize, bool bold);
