#pragma once
// The About window: the program's name, version, a short description, the notice of rights and
// the maker's addresses, which open the user's mail program or browser on a double-click.

#include <QDialog>
#include <QLatin1String>

class class_init;
enum class SettingsEncoding;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

class TFrmAbout : public QDialog
{
    Q_OBJECT

public:
    // The version number and date; the label's stored caption is only a placeholder until the
    // first show, which puts them into the version line of the language in force.
    static constexpr QLatin1String VersionNumber{"1.606 (30.05.2008)"};
    static constexpr QLatin1String MailAddress{"info@corvane.example"};
    static constexpr QLatin1String WebAddress{"www.corvane.example"};

    // Builds the window hidden, with every control in place and its texts in English.
    explicit TFrmAbout(QWidget *parent = nullptr);

    // The version line in English: "Version 1.606 (30.05.2008)".
    static QString Version();

    // Sets the window's texts from the caption table in the language store holds (English for
    // a null or empty store).
    void ApplyLanguage(class_init *store, SettingsEncoding encoding);

    // Shows the window modally, centred on the screen; returns 1 after OK or Enter, 0 after
    // the close box or Escape.
    int ShowModal();

    // Runs every time the window is shown: sets the version line.
    void FormShow();
    // Start a mail to the maker and open the maker's web site, from the fixed addresses above,
    // never from the edits' texts.
    void EdtMailDblClick();
    void EdtWebDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createCard();
    void createOkButton();
    void createAddresses();

    // The controls, reached from outside by their object names.
    QLabel *LblEMail;
    QLabel *LblWeb;
    QFrame *PnlAbout;
    QLabel *LblApplicationName;
    QLabel *LblVersion;
    QLabel *LblComment;
    QLabel *LblCopyright;
    QLabel *ImgLogo;
    QLabel *ImgIcon;
    QPushButton *BtnOK;
    QLineEdit *EdtMail;
    QLineEdit *EdtWeb;
    // The version line with %1 for VersionNumber.
    QString m_aVersionLine;
};
