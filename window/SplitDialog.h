#pragma once
// File > Split...: the dialog that asks what to split, into which sizes, how the parts are named,
// which checksum file goes beside them and where they go. What it asks for is a SplitChoice; the
// split itself is the SplitPresenter's.

#include "SplitChoice.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class class_init;
struct WindowTexts;
enum class SettingsEncoding;
namespace platform {
class IDialogs;
}

class TFrmSplit : public QDialog
{
    Q_OBJECT

public:
    // texts are the window's, which outlive the dialog; the dialog reads its words there.
    TFrmSplit(QWidget *parent, platform::IDialogs *dialogs, const WindowTexts &texts);

    // The fields as the user left them.
    SplitChoice Choice() const;
    // Fills the fields; a folder left empty follows the file.
    void SetChoice(const SplitChoice &choice);

    // Sets every caption from store (the rows of DIDEZO_SPLIT_CAPTIONS; the kept ones go to
    // texts) and names the controls that show no text of their own.
    void ApplyLanguage(WindowTexts &texts, class_init *store, SettingsEncoding encoding);

    // Browse...: the file to split, then the folder for the parts.
    void BtnSplitFileClick();
    void BtnSplitFolderClick();

    // OK: closes only when the fields make a split; otherwise says what is missing.
    void accept() override;

private:
    void createControls();
    void layOut(QWidget *buttons);
    void fileEdited(const QString &file);
    void sizeKindChanged();
    void fillLists();

    platform::IDialogs *m_dialogs;
    const WindowTexts &m_texts;
    QLabel *LblSplitFile;
    QLineEdit *EdtSplitFile;
    QPushButton *BtnSplitFile;
    QLabel *LblSplitSize;
    QRadioButton *RadSplitPreset;
    QComboBox *CmbSplitPreset;
    QRadioButton *RadSplitCustom;
    QLineEdit *EdtSplitSize;
    QComboBox *CmbSplitUnit;
    QRadioButton *RadSplitCount;
    QSpinBox *SpnSplitCount;
    QLabel *LblSplitNaming;
    QComboBox *CmbSplitNaming;
    QLabel *LblSplitChecksum;
    QComboBox *CmbSplitChecksum;
    QLabel *LblSplitFolder;
    QLineEdit *EdtSplitFolder;
    QPushButton *BtnSplitFolder;
    QPushButton *BtnSplitOK;
    QPushButton *BtnSplitCancel;
    // The user chose the folder: it no longer follows the file.
    bool m_folderChosen = false;
};
