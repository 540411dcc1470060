#include "UnitAbout.h"

#include "Application.h"
#include "Captions.h"
#include "Controls.h"
#include "Program.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

// A caption in plain text, so that runs of blanks stay.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
              const QFont &font, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

QLabel *picture(QWidget *parent, const char *name, const QRect &geometry, const QString &file)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(geometry);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap::fromImage(LoadPicture(file)));
    return picture;
}

// An address that looks like a blue link on the window's background; it can be selected and
// copied but not edited.
QLineEdit *linkEdit(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFont(ArialFont(12, false));
    edit->setTextMargins(0, 0, 0, 0);
    QPalette palette = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        palette.setColor(group, QPalette::Text, QColor(0, 0, 255));
    }
    edit->setPalette(palette);
    // After setReadOnly, which sets its own cursor.
    edit->setCursor(Qt::PointingHandCursor);
    edit->installEventFilter(parent);
    return edit;
}

} // namespace

TFrmAbout::TFrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(290, 310);
    QFont windowFont(QStringLiteral("Sans Serif"));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(11);
    setFont(windowFont);

    createCard();
    createOkButton();
    createAddresses();
    // The captions come from the caption table.
    ApplyLanguage(nullptr, SettingsEncoding::Utf8);
}

// The white card: the logo, the icon, the program's name and version, the notice of rights and
// the description.
void TFrmAbout::createCard()
{
    PnlAbout = new QFrame(this);
    PnlAbout->setObjectName(QStringLiteral("PnlAbout"));
    PnlAbout->setGeometry(4, 3, 281, 227);
    PnlAbout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PnlAbout->setLineWidth(1);
    PnlAbout->setAutoFillBackground(true);
    QPalette card = PnlAbout->palette();
    card.setColor(QPalette::Window, Qt::white);
    card.setColor(QPalette::WindowText, Qt::black);
    PnlAbout->setPalette(card);

    const QFont regular = ArialFont(12, false), bold = ArialFont(12, true);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    LblApplicationName = label(PnlAbout, "LblApplicationName", QLatin1String(ProgramName),
                               QRect(15, 122, 254, 15), bold, centred);
    LblVersion =
        label(PnlAbout, "LblVersion", QStringLiteral("see .h file"), QRect(5, 138, 273, 15), bold, centred);
    LblCopyright = label(PnlAbout, "LblCopyright", QString(), QRect(16, 153, 257, 32), regular, centred);
    LblCopyright->setWordWrap(true);
    // Below the notice, in the card's last free band; two blanks after the name belong to the text.
    LblComment = label(PnlAbout, "LblComment", QString(), QRect(16, 189, 257, 32), regular, centred);
    LblComment->setWordWrap(true);
    ImgLogo = picture(PnlAbout, "ImgLogo", QRect(55, 6, 172, 110), QStringLiteral("AboutLogo.png"));
    ImgIcon = picture(PnlAbout, "ImgIcon", QRect(8, 8, 32, 32), QStringLiteral("Didezo.png"));
}

void TFrmAbout::createOkButton()
{
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(104, 280, 81, 26);
    BtnOK->setFont(ArialFont(12, true));
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

// The maker's addresses below the card. Their titles reach up to the addresses, for the longer
// words of other languages.
void TFrmAbout::createAddresses()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    LblEMail = label(this, "LblEMail", QString(), QRect(8, 237, 55, 17), font(), left);
    LblWeb = label(this, "LblWeb", QString(), QRect(8, 257, 55, 17), font(), left);
    EdtMail = linkEdit(this, "EdtMail", QLatin1String(MakerMailAddress), QRect(64, 237, 217, 17));
    EdtWeb = linkEdit(this, "EdtWeb", QLatin1String(MakerWebAddress), QRect(64, 257, 217, 17));
}

void TFrmAbout::ApplyLanguage(class_init *store, SettingsEncoding encoding)
{
    WindowTexts texts;
    for (const QString &key : ApplyCaptions(this, "FrmAbout.", texts, store, encoding))
        qWarning("The caption table's %s sets nothing the About window has", qPrintable(key));
    m_aVersionLine = texts.aboutVersionLine;
    if (isVisible())
        FormShow();
}

int TFrmAbout::ShowModal()
{
    return exec();
}

// On the screen the main window is on, not over the main window where a dialog goes by itself.
void TFrmAbout::centreOnScreen()
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TFrmAbout::FormShow()
{
    LblVersion->setText(m_aVersionLine.arg(QLatin1String(ProgramVersionNumber)));
}

void TFrmAbout::EdtMailDblClick()
{
    platform::OpenUrl(QStringLiteral("mailto:") + QLatin1String(MakerMailAddress));
}

void TFrmAbout::EdtWebDblClick()
{
    platform::OpenUrl(QLatin1String(MakerWebAddress));
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored by the window manager is not a new show.
    if (!event->spontaneous()) {
        // Before the window is mapped, so that it appears there.
        centreOnScreen();
        FormShow();
        BtnOK->setFocus();
    }
}

bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == EdtMail)
            EdtMailDblClick();
        else if (watched == EdtWeb)
            EdtWebDblClick();
    }
    // The edit still selects the word it was double-clicked on.
    return QDialog::eventFilter(watched, event);
}
