#include "UnitDidezo.h"

#include "Filelist.h"
#include "Program.h"
#include "UnitDidezoShared.h"

#include <QListView>
#include <QTreeView>

namespace {

const QColor kBandColor(154, 158, 175); // 11509402

// A picture of the program's resources; file is the control's name with ".jpg" unless given.
TImage *picture(const char *name, const char *file = nullptr, bool stretch = true)
{
    auto *image = new TImage;
    image->setObjectName(QLatin1String(name));
    image->SetPicture(LoadPicture(file ? QString::fromLatin1(file) : QString::fromLatin1(name) + u".jpg"));
    image->SetStretch(stretch);
    return image;
}

// A panel, in the bands' colour when one is given.
TPanel *panel(const char *name, const QColor &color = {})
{
    auto *p = new TPanel;
    p->setObjectName(QLatin1String(name));
    if (color.isValid())
        p->SetColor(color);
    return p;
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::Text, color);
    w->setPalette(pal);
}

// A caption that shows its text exactly as it reads.
TLabel *label(const char *name, const QString &caption, const QFont &font, const QColor &color)
{
    auto *l = new TLabel(caption);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    setTextColor(l, color);
    return l;
}

// Flat buttons: white captions on the frame's pictures, black ones on a band; a soft highlight
// on hover, and a dotted frame on the button that has the keyboard focus.
const char *const kFrameButtonStyle =
    "QToolButton { color: white; border: 1px solid transparent; border-radius: 3px;"
    " padding: 1px 4px; background: transparent; }"
    "QToolButton:hover { background: rgba(255,255,255,40);"
    " border-color: rgba(255,255,255,70); }"
    "QToolButton:pressed { background: rgba(0,0,0,50); }"
    "QToolButton:focus { border: 1px dotted white; }";
const char *const kBandButtonStyle =
    "QToolButton { color: black; border: 1px solid transparent; border-radius: 3px;"
    " padding: 1px 4px; background: transparent; }"
    "QToolButton:hover { background: rgba(255,255,255,70);"
    " border-color: rgba(255,255,255,110); }"
    "QToolButton:pressed { background: rgba(0,0,0,30); }"
    "QToolButton:focus { border: 1px dotted black; }";

} // namespace

TSpeedButton *TFrmDidezo::speedButton(const char *name, const char *glyph, const QString &caption,
                                      Ground ground, Command command)
{
    auto *button = new TSpeedButton(QLatin1String(glyph));
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setFont(ArialFont(12, true));
    button->setStyleSheet(QLatin1String(ground == Ground::Frame ? kFrameButtonStyle : kBandButtonStyle));
    connect(button, &QToolButton::clicked, this, command);
    return button;
}

// The window as it stands: a band at the top and at the bottom, a strip of the frame at either
// side, and the list with its title and destination in the centre.
void TFrmDidezo::createControls()
{
    auto *client = panel("ClientArea");
    setCentralWidget(client);
    client->Place(createTopBand(), TAlign::alTop, 43);
    client->Place(createBottomBand(), TAlign::alBottom, 46);
    client->Place(createLeftStrip(), TAlign::alLeft, 21);
    client->Place(createRightStrip(), TAlign::alRight, 79);
    client->Place(createCentre(), TAlign::alClient);

    // Tab goes through the window as the eye does: Add, Clear, the list, Browse, Merge, Stop.
    QWidget *const order[] = {BtnAdd,   BtnClear, FilView->DetailsView(), FilView->IconsView(), BtnBrowse,
                              BtnMerge, BtnStop};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Add, Clear and the logo on the frame's pictures.
TPanel *TFrmDidezo::createTopBand()
{
    Panel1 = panel("Panel1");
    ImgTopLeft = picture("ImgTopLeft");
    ImgTop = picture("ImgTop");
    Image1 = picture("Image1");
    ImgLogo = picture("ImgLogo", "Logo.png", false);
    ImgLogo->setToolTip(QLatin1String(MakerWebAddress));
    ImgLogo->setCursor(Qt::PointingHandCursor);
    ImgLogo->OnDblClick = [this] { ImgLogoDblClick(); };
    Panel1->Place(ImgTopLeft, TAlign::alLeft, 20);
    Panel1->Place(ImgLogo, TAlign::alRight, ImgLogo->Picture().isNull() ? 80 : ImgLogo->Picture().width());
    Panel1->Place(Image1, TAlign::alRight, 24);
    Panel1->Place(ImgTop, TAlign::alClient);

    // Add and Clear may grow to twice their widths for longer captions; both still end well
    // before the band's pictures on the right.
    BtnAdd =
        speedButton("BtnAdd", "GlyphAdd.png", QStringLiteral("Add"), Ground::Frame, &TFrmDidezo::BtnAddClick);
    Panel1->PlaceGrowing(BtnAdd, QRect(23, 3, 98, 27), 2 * 98);
    BtnClear = speedButton("BtnClear", "GlyphClear.png", QStringLiteral("Clear"), Ground::Frame,
                           &TFrmDidezo::BtnClearClick);
    Panel1->PlaceGrowing(BtnClear, QRect(123, 3, 102, 27), 2 * 102);
    Panel1->Follow(BtnClear, BtnAdd);
    return Panel1;
}

// Merge, the progress bar and Stop on the frame's pictures. Merge and Stop may grow towards the
// bar between them, up to a few pixels from it; Stop keeps to the right edge, and the bar
// stretches between them.
TPanel *TFrmDidezo::createBottomBand()
{
    Panel2 = panel("Panel2");
    ImgBotLeft = picture("ImgBotLeft");
    ImgBot = picture("ImgBot");
    ImgBotRight = picture("ImgBotRight");
    Panel2->Place(ImgBotLeft, TAlign::alLeft, 20);
    Panel2->Place(ImgBotRight, TAlign::alRight, 77);
    Panel2->Place(ImgBot, TAlign::alClient);

    const QSize band(kClientSize.width(), 46);
    const QRect mergeRect(24, 15, 126, 25), barRect(165, 16, 308, 23), stopRect(503, 13, 73, 27);
    constexpr int kBarGap = 4;
    BtnMerge = speedButton("BtnMerge", "GlyphMerge.png", QStringLiteral("Merge"), Ground::Frame,
                           &TFrmDidezo::BtnMergeClick);
    Panel2->PlaceGrowing(BtnMerge, mergeRect, barRect.left() - kBarGap - mergeRect.left());
    BtnStop = speedButton("BtnStop", "GlyphStop.png", QStringLiteral("Stop"), Ground::Frame,
                          &TFrmDidezo::BtnStopClick);
    Panel2->PlaceGrowing(BtnStop, stopRect, stopRect.right() - barRect.right() - kBarGap, akRight | akBottom,
                         band);
    PrbStatus = new TProgressBar;
    PrbStatus->setObjectName(QStringLiteral("PrbStatus"));
    // Thousandths of the join's bytes.
    PrbStatus->setRange(0, 1000);
    PrbStatus->setValue(0);
    // The bar takes what the band gains as the window grows, so that its line shows whole.
    Panel2->PlaceAt(PrbStatus, barRect, akLeft | akRight | akTop, band);
    return Panel2;
}

TPanel *TFrmDidezo::createLeftStrip()
{
    PnlLeft = panel("PnlLeft");
    ImgLeft = picture("ImgLeft");
    PnlLeft->Place(ImgLeft, TAlign::alClient);
    return PnlLeft;
}

TPanel *TFrmDidezo::createRightStrip()
{
    PnlRight = panel("PnlRight");
    ImgTopRight = picture("ImgTopRight");
    ImgRight = picture("ImgRight");
    PnlRight->Place(ImgTopRight, TAlign::alTop, 24);
    PnlRight->Place(ImgRight, TAlign::alClient);
    return PnlRight;
}

// The list with its title above and the destination below, and a coloured margin on the right.
TPanel *TFrmDidezo::createCentre()
{
    PnlBack = panel("PnlBack");
    PnlSpace = panel("PnlSpace", kBandColor);
    ImgBotSpare2 = picture("ImgBotSpare2");
    PnlSpace->PlaceAt(ImgBotSpare2, QRect(1, 0, 27, 23));
    PnlBack->Place(PnlSpace, TAlign::alRight, 23);

    PnlMain = panel("PnlMain");
    PnlTop = panel("PnlTop", kBandColor);
    PnlTop->setFont(ArialFont(12, true));
    setTextColor(PnlTop, Qt::white);
    PnlTop->SetCaption(QStringLiteral("  Source files"));
    PnlMain->Place(PnlTop, TAlign::alTop, 20);
    PnlMain->Place(createDestinationBar(), TAlign::alBottom, 50);
    PnlMain->Place(createFileList(), TAlign::alClient);
    PnlBack->Place(PnlMain, TAlign::alClient);
    return PnlBack;
}

// Its title, Browse and the chosen path. The labels take the width of their text, up to the
// panel's edge, at every arrangement.
TPanel *TFrmDidezo::createDestinationBar()
{
    PnlBottom = panel("PnlBottom", kBandColor);
    LblDestinationFile =
        label("LblDestinationFile", QStringLiteral("Destination File:"), ArialFont(13, true), Qt::white);
    LblDestinationFile->SetElideMode(Qt::ElideRight);
    PnlBottom->PlaceSized(LblDestinationFile, QPoint(1, 3));
    // Browse may grow to twice its width for a longer caption, pushing the path beside it.
    BtnBrowse = speedButton("BtnBrowse", "GlyphBrowse.png", QStringLiteral("Browse"), Ground::Band,
                            &TFrmDidezo::BtnBrowseClick);
    PnlBottom->PlaceGrowing(BtnBrowse, QRect(3, 21, 126, 25), 2 * 126);
    LblDestination =
        label("LblDestination", QStringLiteral("Not selected"), ArialFont(12, false), Qt::yellow);
    // A long path keeps its start and its file name.
    LblDestination->SetElideMode(Qt::ElideMiddle);
    PnlBottom->PlaceSized(LblDestination, QPoint(145, 26));
    PnlBottom->Follow(LblDestination, BtnBrowse);
    return PnlBottom;
}

// The sources in the details view, each picked alone or several at once, and moved.
TFileList *TFrmDidezo::createFileList()
{
    FilView = new TFileList;
    FilView->setObjectName(QStringLiteral("FilView"));
    FilView->setFont(ArialFont(12, false));
    FilView->SetViewStyle(vsReport);
    FilView->SetViewColumns({fiName, fiSize, fiType, fiModified});
    FilView->SetMask(QStringLiteral("*.*"));
    FilView->SetFileTypes({ftArchive, ftReadonly, ftSystem, ftHidden, ftTemporary, ftAll});
    FilView->SetDisplayParentDir(false);
    // Files dropped from the desktop are added like those of Add.
    FilView->SetAcceptFiles(true);
    FilView->SetOnFileDrop([this](const QStringList &files, int, int) { FilViewFileDrop(files); });
    // Renaming an item in place would show a name that is neither the file nor what is joined.
    FilView->SetReadOnly(true);
    FilView->SetMultiSelect(true);
    FilView->SetMovableItems(true);
    FilView->SetFitColumnsToView(true);
    return FilView;
}
