/*
 * Implements the window's small widgets. TPanel keeps each child with its placement rule in
 * m_children and lays them all out in arrange, which runs after every Place call, on resize, on a
 * child's layout request and on Realign. Aligned children are cut from the panel's rectangle in
 * the fixed order top, bottom, left, right, client. Unaligned children are then placed by
 * placeFreeChildren from their anchors, size hints and the growth of a followed child. TLabel and
 * TProgressBar shorten their text to their present width, and TStringGrid reads the shared file
 * list each time it is asked.
 */
#include "Controls.h"

#include "Jpeg.h"
#include "ListItems.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

TPanel::TPanel(QWidget *parent) : QWidget(parent) {}

void TPanel::Place(QWidget *child, TAlign align, int size)
{
    child->setParent(this);
    m_children.append({child, align, size, {}, akLeft | akTop, {}});
    arrange();
}

void TPanel::PlaceAt(QWidget *child, const QRect &geometry, int anchors, const QSize &designSize)
{
    child->setParent(this);
    m_children.append({child, TAlign::alNone, 0, geometry, anchors, designSize});
    arrange();
}

void TPanel::PlaceSized(QWidget *child, const QPoint &topLeft)
{
    child->setParent(this);
    // The empty size is replaced by the size hint at each arrangement, and the empty designSize
    // means anchors never move this child.
    Child c{child, TAlign::alNone, 0, QRect(topLeft, QSize()), akLeft | akTop, {}};
    c.sized = true;
    m_children.append(c);
    arrange();
}

void TPanel::PlaceGrowing(QWidget *child, const QRect &geometry, int maxWidth, int anchors,
                          const QSize &designSize)
{
    child->setParent(this);
    Child c{child, TAlign::alNone, 0, geometry, anchors, designSize};
    c.maxWidth = maxWidth;
    m_children.append(c);
    arrange();
}

void TPanel::Follow(QWidget *child, QWidget *leader)
{
    // Only entries of child get the leader; a widget never placed is ignored. The leader must have
    // been placed earlier, because placeFreeChildren records growth in placement order; a later
    // leader reads as no growth.
    for (Child &c : m_children)
        if (c.widget == child)
            c.follows = leader;
    arrange();
}

void TPanel::Realign()
{
    arrange();
}

void TPanel::SetColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    // Without auto-fill the Window colour set in the palette is never painted.
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

bool TPanel::event(QEvent *event)
{
    // Posted when a child's size hint changes, for instance a label given a new caption.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void TPanel::resizeEvent(QResizeEvent *)
{
    arrange();
}

void TPanel::paintEvent(QPaintEvent *)
{
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

void TPanel::arrange()
{
    // free shrinks as each aligned child takes its band. In a 400x300 panel, a top child of size
    // 30 gets (0,0,400,30) and leaves (0,30,400,270); a left child of 100 then gets
    // (0,30,100,270), and the client child gets (100,30,300,270).
    QRect free = rect();
    const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                            TAlign::alClient};
    // Within one alignment, children go in placement order, so two top children stack downward in
    // the order they were placed.
    for (TAlign align : order) {
        for (const Child &c : m_children) {
            if (c.align != align)
                continue;
            QRect g;
            switch (align) {
            case TAlign::alTop:
                g = QRect(free.left(), free.top(), free.width(), c.size);
                free.setTop(free.top() + c.size);
                break;
            case TAlign::alBottom:
                // QRect::bottom is top + height - 1, hence the +1. With free (0,0,400,300) and
                // size 40, bottom() is 299, the child spans 260 to 299, and free ends at 259.
                g = QRect(free.left(), free.bottom() + 1 - c.size, free.width(), c.size);
                free.setBottom(free.bottom() - c.size);
                break;
            case TAlign::alLeft:
                g = QRect(free.left(), free.top(), c.size, free.height());
                free.setLeft(free.left() + c.size);
                break;
            case TAlign::alRight:
                g = QRect(free.right() + 1 - c.size, free.top(), c.size, free.height());
                free.setRight(free.right() - c.size);
                break;
            default:
                g = free;
                break;
            }
            c.widget->setGeometry(g.normalized().isValid() ? g : QRect(g.topLeft(), QSize(0, 0)));
        }
    }
    // Free children are placed against the whole panel, not against what the aligned ones left.
    placeFreeChildren();
}

// Children without an alignment keep their designed place, moved by their anchors and by the
// growth of the child they follow.
void TPanel::placeFreeChildren()
{
    // How far each child grew past its designed width, for those that follow it.
    QHash<const QWidget *, int> growth;
    // A child's growth is recorded before later children are handled, so only followers placed
    // after their leader see it.
    for (const Child &c : m_children) {
        if (c.align != TAlign::alNone)
            continue;
        QRect g = c.geometry;
        if (c.follows)
            g.translate(growth.value(c.follows), 0);
        if (c.designSize.isValid()) {
            // Tied to both sides, a child takes the width the panel gains or loses.
            if (c.anchors & akRight) {
                // This keeps the designed gap to the right edge. For a design width of 400, a
                // right() of 389 and a panel now 500 wide, right is 489. Anchored on both sides,
                // the child widens by 100, and std::max stops its right edge from passing its
                // left. Otherwise the child moves 100 to the right.
                const int right = width() - (c.designSize.width() - g.right());
                if (c.anchors & akLeft)
                    g.setRight(std::max(right, g.left()));
                else
                    g.moveRight(right);
            }
            if (c.anchors & akBottom)
                g.moveTop(height() - (c.designSize.height() - g.top()));
        }
        const QSize hint = c.widget->sizeHint();
        if (c.sized) {
            // The height is the hint's, and the width is the hint's cut at the panel's right edge,
            // with a negative hint counting as 0. For a hint of 120 at left 450 in a 500-wide
            // panel, the width is 50.
            g.setSize(QSize(std::clamp(width() - g.left(), 0, std::max(hint.width(), 0)), hint.height()));
        } else if (c.maxWidth > 0) {
            // The width never falls below the designed width and never exceeds maxWidth, unless
            // maxWidth is itself smaller. With a designed width of 80 and a maxWidth of 200, a
            // hint of 150 gives 150, 260 gives 200, and 50 gives 80.
            const int wanted = std::clamp(hint.width(), g.width(), std::max(c.maxWidth, g.width()));
            if (c.anchors & akRight)
                g.setLeft(g.right() + 1 - wanted);
            else
                g.setWidth(wanted);
            // Growth is measured from the designed width, not from the moved rectangle. In the
            // example above, a grown width of 150 shifts followers by 70.
            growth.insert(c.widget, wanted - c.geometry.width());
        }
        c.widget->setGeometry(g);
        // Raising each in turn keeps free children above the aligned ones, and later ones above
        // earlier ones.
        c.widget->raise();
    }
}

// ---------------------------------------------------------------------------------------------

TImage::TImage(QWidget *parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TImage::SetStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    if (m_stretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched, the picture is scaled with smoothing into the whole widget. Otherwise it is
        // drawn at its own size from the top-left corner and clipped by the widget.
        painter.drawImage(rect(), m_picture);
    } else {
        painter.drawImage(QPoint(0, 0), m_picture);
    }
}

void TImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a left double-click runs OnDblClick, and only when a handler is set.
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

// ---------------------------------------------------------------------------------------------

TLabel::TLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
}

void TLabel::SetElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

QString TLabel::ShownText() const
{
    if (m_elide == Qt::ElideNone)
        return text();
    // The width is that of contentsRect, so frame and margins are left out.
    return fontMetrics().elidedText(text(), m_elide, contentsRect().width());
}

QSize TLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // The hint is never narrower than the whole caption plus its horizontal margins.
    hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(text()) + m.left() + m.right()));
    return hint;
}

void TLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = ShownText();
    // An unshortened caption is painted by QLabel itself. A shortened one is drawn here with the
    // frame and with the alignment mirrored for right-to-left layouts.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, contentsRect(), int(align | Qt::TextSingleLine), palette(), isEnabled(),
                          shown, foregroundRole());
}

// ---------------------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(const QString &glyph, QWidget *parent) : QToolButton(parent)
{
    const QImage image = LoadPicture(glyph);
    setIcon(QIcon(QPixmap::fromImage(image)));
    setIconSize(image.size());
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    // Tab focus only, so a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

// ---------------------------------------------------------------------------------------------

TStringGrid::TStringGrid(const TListItems &items) : m_items(items) {}

int TStringGrid::RowCount() const
{
    // There is always one row below the header: 3 items give 4 rows, and 0 items give 2.
    return std::max(2, m_items.Count() + 1);
}

QString TStringGrid::Cell(int column, int row) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column > 1)
        return {};
    if (row == 0)
        return column == 0 ? QStringLiteral("No.") : QStringLiteral("Filename");
    if (column == 0)
        return QString::number(row);
    // Row r shows item r - 1. Row 1 of the empty list passes Count, so it gets an empty path.
    return row <= m_items.Count() ? m_items.Item(row - 1)->FileName() : QString();
}

QStringList TStringGrid::Paths() const
{
    QStringList paths;
    paths.reserve(m_items.Count());
    for (int i = 0; i < m_items.Count(); ++i)
        paths.append(m_items.Item(i)->FileName());
    return paths;
}

// ---------------------------------------------------------------------------------------------

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent)
{
    // The bar's own percent text is hidden; paintEvent draws m_line in its place.
    QProgressBar::setTextVisible(false);
}

void TProgressBar::SetLine(const QString &line)
{
    // An unchanged line costs no tooltip update or repaint.
    if (line == m_line)
        return;
    m_line = line;
    updateToolTip();
    update();
}

QString TProgressBar::ShownLine() const
{
    return fontMetrics().elidedText(m_line, Qt::ElideRight, lineRect().width());
}

QRect TProgressBar::lineRect() const
{
    return rect().adjusted(4, 0, -4, 0);
}

void TProgressBar::updateToolTip()
{
    // The tooltip is set only when the line is shortened. It is recomputed on SetLine and on
    // resize, since either can change the shortening.
    setToolTip(ShownLine() == m_line ? QString() : m_line);
}

void TProgressBar::paintEvent(QPaintEvent *event)
{
    QProgressBar::paintEvent(event);
    if (m_line.isEmpty())
        return;
    // Light on the filled part, dark on the rest, as the bar's own text would be.
    const QString shown = ShownLine();
    const int span = maximum() - minimum();
    // Widening to qint64 keeps width times value from overflowing. For width 200, range 0 to 1000
    // and value 250, filled is 50 pixels; an empty range gives 0.
    const int filled = span > 0 ? int(qint64(width()) * (value() - minimum()) / span) : 0;
    QPainter painter(this);
    const QRect done(0, 0, filled, height());
    // The line is drawn twice, each time clipped: over the filled part in HighlightedText, over
    // the rest in Text.
    for (const auto &[clip, role] : {std::pair{done, QPalette::HighlightedText},
                                     std::pair{rect().adjusted(filled, 0, 0, 0), QPalette::Text}}) {
        painter.setClipRect(clip);
        painter.setPen(palette().color(role));
        painter.drawText(lineRect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}

void TProgressBar::resizeEvent(QResizeEvent *event)
{
    QProgressBar::resizeEvent(event);
    updateToolTip();
}

// ---------------------------------------------------------------------------------------------

QImage LoadPicture(const QString &name)
{
    // Names are taken relative to the :/images/ resource prefix, and the extension is matched
    // regardless of case.
    const QString path = QStringLiteral(":/images/") + name;
    if (name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        return platform::LoadJpeg(path);
    // A named format is read by Qt's own reader; unnamed, Qt loads every image plugin there is
    // (the vector one with its library) to ask each whether it knows the file.
    const bool png = name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    return QImage(path, png ? "PNG" : nullptr);
}

QFont ArialFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // The style hint chooses a sans-serif substitute where Arial is missing; the size is in
    // pixels, not points.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
