#pragma once
// The About window: the program's name, version, a short description, the notice of rights and
// the maker's addresses, which open the user's mail program or browser on a double-click.

#include <QDialog>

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
    // Builds the window hidden, with every control in place and its texts in English.
    explicit TFrmAbout(QWidget *parent = nullptr);

    // Sets the window's texts from the caption table in the language store holds (English for
    // a null or empty store).
    void ApplyLanguage(class_init *store, SettingsEncoding encoding);

    // Shows the window modally; returns 1 after OK or Enter, 0 after the close box or Escape.
    // However it is shown, it shows centred on the screen of its parent (else the primary one).
    int ShowModal();

    // Runs every time the window is shown: puts the version number into the version line of
    // the language in force (the label's stored caption is only a placeholder until then).
    void FormShow();
    // Start a mail to the maker and open the maker's web site, from the program's fixed
    // addresses, never from the edits' texts.
    void EdtMailDblClick();
    void EdtWebDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createCard();
    void createOkButton();
    void createAddresses();
    void centreOnScreen();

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
    // The version line with %1 for the version number.
    QString m_aVersionLine;
};
