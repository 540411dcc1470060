/*
 * Builds the About dialog in code at a fixed 290 x 310 size: a sunken white card with the name,
 * version, notice, comment and two pictures, two read-only address edits below it, and an OK
 * button that accepts. The constructor ends by applying the built-in English captions, which also
 * fill m_aVersionLine. The version label gets its real text only in FormShow, which runs on each
 * non-spontaneous show and after a language change while visible. The dialog filters its own
 * address edits' events, so a left double-click on either opens the fixed mail or web address.
 */
#include "UnitAbout.h"

#include "Application.h"
#include "Captions.h"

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

// The card's labels, the OK button and the address edits share this 12-pixel Arial; the SansSerif
// hint lets the font system pick a substitute where Arial is missing.
QFont ArialFont(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

// The label is owned by parent and freed with it, so callers keep only the raw pointer.
QLabel *MakeLabel(QWidget *parent, const QString &text, const QRect &geometry, const QFont &font,
                  Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // keeps runs of blanks
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

// An address that looks like a blue link on the window's background; it can be selected and
// copied but not edited.
QLineEdit *MakeLinkEdit(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFont(ArialFont(false));
    edit->setTextMargins(0, 0, 0, 0);
    QPalette palette = edit->palette();
    // Base takes the window colour in every colour group, so the edit keeps its link look while
    // the dialog is inactive or disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        palette.setColor(group, QPalette::Text, QColor(0, 0, 255));
    }
    edit->setPalette(palette);
    // After setReadOnly, which sets its own cursor.
    edit->setCursor(Qt::PointingHandCursor);
    // The parent's eventFilter receives the edit's events; it must be a TFrmAbout, whose filter
    // compares the watched object with EdtMail and EdtWeb.
    edit->installEventFilter(parent);
    return edit;
}

} // namespace

TFrmAbout::TFrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    // Only the title and close hints are set, so no minimise or maximise button appears;
    // setFixedSize then stops resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(290, 310);

    // The address titles use this window font; the card's labels get Arial explicitly.
    QFont windowFont(QStringLiteral("Sans Serif"));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(11);
    setFont(windowFont);

    const QFont regular = ArialFont(false);
    const QFont bold = ArialFont(true);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;

    // The captions come from the caption table at the end. The address titles reach up to the
    // addresses, for the longer words of other languages.
    LblEMail =
        MakeLabel(this, QString(), QRect(8, 237, 55, 17), windowFont, Qt::AlignLeft | Qt::AlignVCenter);
    LblWeb = MakeLabel(this, QString(), QRect(8, 257, 55, 17), windowFont, Qt::AlignLeft | Qt::AlignVCenter);

    PnlAbout = new QFrame(this);
    PnlAbout->setGeometry(4, 3, 281, 227);
    PnlAbout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PnlAbout->setLineWidth(1);
    // Without auto-fill the frame's white Window colour is not painted and the card shows the
    // dialog's background.
    PnlAbout->setAutoFillBackground(true);
    QPalette card = PnlAbout->palette();
    card.setColor(QPalette::Window, Qt::white);
    card.setColor(QPalette::WindowText, Qt::black);
    PnlAbout->setPalette(card);

    LblApplicationName =
        MakeLabel(PnlAbout, QStringLiteral("Corvane Didezo"), QRect(15, 122, 254, 15), bold, centred);
    LblVersion = MakeLabel(PnlAbout, QStringLiteral("see .h file"), QRect(5, 138, 273, 15), bold, centred);
    LblCopyright = MakeLabel(PnlAbout, QString(), QRect(16, 153, 257, 32), regular, centred);
    LblCopyright->setWordWrap(true);
    // Below the notice, in the card's last free band; two blanks after the name belong to the text.
    LblComment = MakeLabel(PnlAbout, QString(), QRect(16, 189, 257, 32), regular, centred);
    LblComment->setWordWrap(true);

    ImgLogo = new QLabel(PnlAbout);
    ImgLogo->setGeometry(55, 6, 172, 110);
    ImgLogo->setAlignment(Qt::AlignCenter);
    // A resource that fails to load gives a null pixmap, and the label stays empty.
    ImgLogo->setPixmap(QPixmap(QStringLiteral(":/images/AboutLogo.png")));
    ImgIcon = new QLabel(PnlAbout);
    ImgIcon->setGeometry(8, 8, 32, 32);
    ImgIcon->setAlignment(Qt::AlignCenter);
    ImgIcon->setPixmap(QPixmap(QStringLiteral(":/images/Didezo.png")));

    BtnOK = new QPushButton(this);
    BtnOK->setGeometry(104, 280, 81, 26);
    BtnOK->setFont(bold);
    // Enter presses OK, and accept makes exec return 1; the close box or Escape reject and give 0.
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    EdtMail = MakeLinkEdit(this, QString(MailAddress), QRect(64, 237, 217, 17));
    EdtWeb = MakeLinkEdit(this, QString(WebAddress), QRect(64, 257, 217, 17));

    // ApplyCaptions reaches the controls by these names under the "FrmAbout." prefix; a renamed
    // control no longer matches its caption entry.
    LblEMail->setObjectName(QStringLiteral("LblEMail"));
    LblWeb->setObjectName(QStringLiteral("LblWeb"));
    PnlAbout->setObjectName(QStringLiteral("PnlAbout"));
    LblApplicationName->setObjectName(QStringLiteral("LblApplicationName"));
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblComment->setObjectName(QStringLiteral("LblComment"));
    LblCopyright->setObjectName(QStringLiteral("LblCopyright"));
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    EdtMail->setObjectName(QStringLiteral("EdtMail"));
    EdtWeb->setObjectName(QStringLiteral("EdtWeb"));

    // The window is still hidden here, so ApplyLanguage sets the captions without running
    // FormShow.
    ApplyLanguage(nullptr, SettingsEncoding::Utf8);
}

QString TFrmAbout::Version()
{
    // Built from the English caption whatever language is in force, with %1 replaced by
    // VersionNumber.
    return BuiltInCaption("FrmAbout.LblVersion").arg(VersionNumber);
}

void TFrmAbout::ApplyLanguage(class_init *store, SettingsEncoding encoding)
{
    // The extra target lets each language supply its own version-line pattern; names the window
    // lacks are only warned about, not fatal.
    for (const QString &target :
         ApplyCaptions(this, "FrmAbout.", {{"m_aVersionLine", &m_aVersionLine}}, store, encoding))
        qWarning("The caption table names %s, which the About window lacks", qPrintable(target));
    // showEvent will not run again while the window is up, so the version label is refreshed here.
    if (isVisible())
        FormShow();
}

int TFrmAbout::ShowModal()
{
    // With a 290 x 310 window the top-left lands 145 left of and 155 above the screen's centre;
    // with no primary screen the position stays.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    return exec();
}

void TFrmAbout::FormShow()
{
    // A language whose line has no %1 leaves the text unchanged, and QString::arg warns.
    LblVersion->setText(m_aVersionLine.arg(VersionNumber));
}

void TFrmAbout::EdtMailDblClick()
{
    // The mailto: scheme makes the desktop open a new mail to the address.
    platform::OpenUrl(QStringLiteral("mailto:") + QString(MailAddress));
}

void TFrmAbout::EdtWebDblClick()
{
    platform::OpenUrl(QString(WebAddress));
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored by the window manager is not a new show.
    if (!event->spontaneous()) {
        FormShow();
        BtnOK->setFocus();
    }
}

bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The type is checked first, so the cast only ever applies to a double-click mouse event.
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
