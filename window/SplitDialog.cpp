/*
 * Builds the Split dialog and converts between its widgets and a SplitChoice. The constructor
 * creates and lays out the controls, fills the lists from the window's texts, then enables only
 * the size control whose kind is checked. m_folderChosen is the one piece of state the handlers
 * share: while it is false, the folder field is rewritten from the file field on every change. OK
 * runs the choice through SplitRequestOf, the same check the presenter uses, and keeps the dialog
 * open while that check reports a problem. ApplyLanguage re-fills the lists without losing their
 * selections and names the controls from the new captions.
 */
#include "SplitDialog.h"

#include "Captions.h"
#include "Dialogs.h"
#include "Paths.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <limits>

namespace {

// The widget is created with parent as its Qt parent, which owns and deletes it; the dialog's
// pointer members own nothing.
template <class T> T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The names of the parts, shown as their ends; the same in every language.
constexpr std::array<const char *, 3> kNamings{".001, .002, \u2026", ".part1, .part2, \u2026",
                                               "aa, ab, \u2026 (xaa)"};
// Index i of CmbSplitNaming stands for kSuffixes[i], so this order must match kNamings.
constexpr std::array<SplitSuffix, 3> kSuffixes{SplitSuffix::Numbered, SplitSuffix::PartNumber,
                                               SplitSuffix::Letters};
// Must keep the order of the items fillLists puts in CmbSplitChecksum: SHA-256, MD5, SFV, then the
// translated "None".
constexpr std::array<SplitChecksum, 4> kChecksums{SplitChecksum::Sha256, SplitChecksum::Md5,
                                                  SplitChecksum::Sfv, SplitChecksum::None};

// A caption less the colon that ends it: the name of the control beside it.
QString nameOf(const QString &caption)
{
    // Trims before looking for the colon so a trailing blank cannot hide it, and trims again for a
    // blank before the colon: " Taille : " becomes "Taille :", then "Taille ", then "Taille".
    QString name = caption.trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

// A value not in the array maps to index 0, so an unknown suffix or checksum shows the list's
// first item.
template <class T, size_t N> int indexOf(const std::array<T, N> &values, T value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? 0 : int(found - values.begin());
}

} // namespace

// The order matters: fillLists needs the combo boxes that createControls makes, and
// sizeKindChanged must run last so only the preset list starts enabled.
TFrmSplit::TFrmSplit(QWidget *parent, platform::IDialogs *dialogs, const WindowTexts &texts)
    : QDialog(parent), m_dialogs(dialogs), m_texts(texts)
{
    setObjectName(QStringLiteral("FrmSplit"));
    setWindowTitle(QStringLiteral("Split a file"));
    createControls();
    fillLists();
    sizeKindChanged();
}

void TFrmSplit::createControls()
{
    LblSplitFile = named<QLabel>(this, "LblSplitFile");
    EdtSplitFile = named<QLineEdit>(this, "EdtSplitFile");
    BtnSplitFile = named<QPushButton>(this, "BtnSplitFile");
    LblSplitSize = named<QLabel>(this, "LblSplitSize");
    RadSplitPreset = named<QRadioButton>(this, "RadSplitPreset");
    CmbSplitPreset = named<QComboBox>(this, "CmbSplitPreset");
    RadSplitCustom = named<QRadioButton>(this, "RadSplitCustom");
    EdtSplitSize = named<QLineEdit>(this, "EdtSplitSize");
    CmbSplitUnit = named<QComboBox>(this, "CmbSplitUnit");
    RadSplitCount = named<QRadioButton>(this, "RadSplitCount");
    SpnSplitCount = named<QSpinBox>(this, "SpnSplitCount");
    LblSplitNaming = named<QLabel>(this, "LblSplitNaming");
    CmbSplitNaming = named<QComboBox>(this, "CmbSplitNaming");
    LblSplitChecksum = named<QLabel>(this, "LblSplitChecksum");
    CmbSplitChecksum = named<QComboBox>(this, "CmbSplitChecksum");
    LblSplitFolder = named<QLabel>(this, "LblSplitFolder");
    EdtSplitFolder = named<QLineEdit>(this, "EdtSplitFolder");
    BtnSplitFolder = named<QPushButton>(this, "BtnSplitFolder");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnSplitOK = buttons->button(QDialogButtonBox::Ok);
    BtnSplitOK->setObjectName(QStringLiteral("BtnSplitOK"));
    BtnSplitCancel = buttons->button(QDialogButtonBox::Cancel);
    BtnSplitCancel->setObjectName(QStringLiteral("BtnSplitCancel"));

    EdtSplitFile->setMinimumWidth(320);
    // Accepts only 0 to 19 digits, with no sign or unit. 19 is the digit count of qint64's largest
    // value. An empty field is allowed, and SplitRequestOf reports it.
    EdtSplitSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,19}")), EdtSplitSize));
    // SetChoice clamps a larger count to this maximum.
    SpnSplitCount->setRange(1, std::numeric_limits<int>::max());
    SpnSplitCount->setValue(2);
    RadSplitPreset->setChecked(true);
    LblSplitFile->setBuddy(EdtSplitFile);
    LblSplitNaming->setBuddy(CmbSplitNaming);
    LblSplitChecksum->setBuddy(CmbSplitChecksum);
    LblSplitFolder->setBuddy(EdtSplitFolder);

    layOut(buttons);

    connect(BtnSplitFile, &QPushButton::clicked, this, &TFrmSplit::BtnSplitFileClick);
    connect(BtnSplitFolder, &QPushButton::clicked, this, &TFrmSplit::BtnSplitFolderClick);
    connect(EdtSplitFile, &QLineEdit::textChanged, this, &TFrmSplit::fileEdited);
    // textEdited fires only on the user's typing, not on setText, so fileEdited's own updates
    // never mark the folder as chosen. Clearing the field makes the folder follow the file again.
    connect(EdtSplitFolder, &QLineEdit::textEdited, this,
            [this](const QString &folder) { m_folderChosen = !folder.isEmpty(); });
    // toggled fires for the button that is unchecked as well as the one that is checked, so
    // sizeKindChanged runs twice per switch; each run gives the same result.
    for (QRadioButton *kind : {RadSplitPreset, RadSplitCustom, RadSplitCount})
        connect(kind, &QRadioButton::toggled, this, &TFrmSplit::sizeKindChanged);
    // accepted reaches the overridden accept, which can refuse to close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFrmSplit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFrmSplit::reject);
}

void TFrmSplit::layOut(QWidget *buttons)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(LblSplitFile, 0, 0);
    grid->addWidget(EdtSplitFile, 0, 1, 1, 2);
    grid->addWidget(BtnSplitFile, 0, 3);
    grid->addWidget(LblSplitSize, 1, 0, 1, 4);
    grid->addWidget(RadSplitPreset, 2, 0);
    grid->addWidget(CmbSplitPreset, 2, 1, 1, 2);
    grid->addWidget(RadSplitCustom, 3, 0);
    grid->addWidget(EdtSplitSize, 3, 1);
    grid->addWidget(CmbSplitUnit, 3, 2);
    grid->addWidget(RadSplitCount, 4, 0);
    grid->addWidget(SpnSplitCount, 4, 1);
    grid->addWidget(LblSplitNaming, 5, 0);
    grid->addWidget(CmbSplitNaming, 5, 1, 1, 2);
    grid->addWidget(LblSplitChecksum, 6, 0);
    grid->addWidget(CmbSplitChecksum, 6, 1, 1, 2);
    grid->addWidget(LblSplitFolder, 7, 0);
    grid->addWidget(EdtSplitFolder, 7, 1, 1, 2);
    grid->addWidget(BtnSplitFolder, 7, 3);
    grid->addWidget(buttons, 8, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    // The dialog takes its layout's size and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// The lists in the language in force, each keeping the item chosen.
void TFrmSplit::fillLists()
{
    // The index is read before clear, which resets it. On the first fill (count 0) the list gets
    // first. Later it keeps its current index, or 0 when nothing is selected. Example: a user who
    // picked GiB (6) still has index 6 after a change of language.
    const auto refill = [](QComboBox *list, const QStringList &items, int first = 0) {
        const int chosen = list->count() == 0 ? first : std::max(list->currentIndex(), 0);
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(chosen);
    };
    const SplitTexts &words = m_texts.split;
    refill(CmbSplitPreset, QStringList(words.presets.begin(), words.presets.end()));
    // The unit list's indexes match SplitUnits. The empty entry 0 is shown as the translated
    // "bytes", and the rest are shown as written.
    QStringList units{words.bytes};
    for (size_t i = 1; i < SplitUnits.size(); ++i)
        units << QLatin1String(SplitUnits[i]);
    refill(CmbSplitUnit, units, 2); // MB
    QStringList namings;
    for (const char *naming : kNamings)
        namings << QString::fromUtf8(naming);
    refill(CmbSplitNaming, namings);
    // Kept in the order of kChecksums, which Choice maps these indexes to.
    refill(CmbSplitChecksum, {QStringLiteral("SHA-256"), QStringLiteral("MD5"), QStringLiteral("SFV (CRC32)"),
                              words.noChecksum});
}

SplitChoice TFrmSplit::Choice() const
{
    SplitChoice choice;
    choice.file = EdtSplitFile->text();
    choice.size = RadSplitCustom->isChecked()  ? SplitChoice::Size::Custom
                  : RadSplitCount->isChecked() ? SplitChoice::Size::Count
                                               : SplitChoice::Size::Preset;
    // Preset and unit pass the combo indexes as they are, and count comes straight from the spin
    // box.
    choice.preset = CmbSplitPreset->currentIndex();
    choice.amount = EdtSplitSize->text();
    choice.unit = CmbSplitUnit->currentIndex();
    choice.count = SpnSplitCount->value();
    // std::max turns the -1 of an empty list into 0, so at() reads a valid entry.
    choice.suffix = kSuffixes.at(size_t(std::max(CmbSplitNaming->currentIndex(), 0)));
    choice.checksum = kChecksums.at(size_t(std::max(CmbSplitChecksum->currentIndex(), 0)));
    choice.folder = EdtSplitFolder->text();
    return choice;
}

// The flag is set before either setText because the file's textChanged calls fileEdited, which
// would otherwise overwrite a given folder. fileEdited is then called directly, since textChanged
// does not fire when the file text is unchanged.
void TFrmSplit::SetChoice(const SplitChoice &choice)
{
    m_folderChosen = !choice.folder.isEmpty();
    EdtSplitFolder->setText(choice.folder);
    EdtSplitFile->setText(choice.file);
    fileEdited(choice.file);
    (choice.size == SplitChoice::Size::Custom  ? RadSplitCustom
     : choice.size == SplitChoice::Size::Count ? RadSplitCount
                                               : RadSplitPreset)
        ->setChecked(true);
    CmbSplitPreset->setCurrentIndex(choice.preset);
    EdtSplitSize->setText(choice.amount);
    CmbSplitUnit->setCurrentIndex(choice.unit);
    // choice.count is a qint64; it is clamped to the spin box's int maximum before the cast.
    SpnSplitCount->setValue(int(std::min<qint64>(choice.count, SpnSplitCount->maximum())));
    CmbSplitNaming->setCurrentIndex(indexOf(kSuffixes, choice.suffix));
    CmbSplitChecksum->setCurrentIndex(indexOf(kChecksums, choice.checksum));
}

// The folder follows the file until the user chooses another.
void TFrmSplit::fileEdited(const QString &file)
{
    if (m_folderChosen)
        return;
    EdtSplitFolder->setText(file.trimmed().isEmpty() ? QString() : QFileInfo(file.trimmed()).absolutePath());
}

// The fields of the other kinds are only disabled, so their values survive a switch and are still
// read by Choice.
void TFrmSplit::sizeKindChanged()
{
    CmbSplitPreset->setEnabled(RadSplitPreset->isChecked());
    EdtSplitSize->setEnabled(RadSplitCustom->isChecked());
    CmbSplitUnit->setEnabled(RadSplitCustom->isChecked());
    SpnSplitCount->setEnabled(RadSplitCount->isChecked());
}

// Only the first selected file is used. setText triggers fileEdited through textChanged.
void TFrmSplit::BtnSplitFileClick()
{
    QStringList files;
    if (m_dialogs->ExecuteOpen(this, files) && !files.isEmpty())
        EdtSplitFile->setText(files.first());
}

void TFrmSplit::BtnSplitFolderClick()
{
    // The folder browser starts at the current folder. setText does not fire textEdited, so the
    // flag has to be set here.
    QString folder = EdtSplitFolder->text();
    if (m_dialogs->ExecuteFolder(this, folder)) {
        m_folderChosen = true;
        EdtSplitFolder->setText(folder);
    }
}

void TFrmSplit::accept()
{
    // Only the problem is used here; the job is dropped. The caller reads Choice() again after the
    // dialog closes.
    const SplitRequest request = SplitRequestOf(Choice(), m_texts.split);
    if (!request.problem.isEmpty()) {
        m_dialogs->MessageDlg(this, request.problem, platform::MsgDlgType::Error);
        return;
    }
    QDialog::accept();
}

void TFrmSplit::ApplyLanguage(WindowTexts &texts, class_init *store, SettingsEncoding encoding)
{
    // Each key returned is a caption row that matched no control in this dialog; it is logged and
    // skipped.
    for (const QString &key : ApplyCaptions(this, "FrmSplit.", texts, store, encoding))
        qWarning("The caption table's %s sets nothing the Split dialog has", qPrintable(key));
    BtnSplitOK->setText(texts.dialog.ok);
    BtnSplitCancel->setText(texts.dialog.cancel);
    // Keeps the items chosen; the words come from m_texts, not from the texts argument.
    fillLists();
    // The controls beside a caption are named by it; the second Browse... by its folder.
    EdtSplitFile->setAccessibleName(nameOf(LblSplitFile->text()));
    CmbSplitPreset->setAccessibleName(nameOf(RadSplitPreset->text()));
    EdtSplitSize->setAccessibleName(nameOf(RadSplitCustom->text()));
    CmbSplitUnit->setAccessibleName(nameOf(RadSplitCustom->text()));
    SpnSplitCount->setAccessibleName(nameOf(RadSplitCount->text()));
    CmbSplitNaming->setAccessibleName(nameOf(LblSplitNaming->text()));
    CmbSplitChecksum->setAccessibleName(nameOf(LblSplitChecksum->text()));
    EdtSplitFolder->setAccessibleName(nameOf(LblSplitFolder->text()));
    BtnSplitFile->setAccessibleName(nameOf(BtnSplitFile->text()));
    // Both Browse... buttons carry the same text, so each one's description, taken from its row's
    // caption, tells them apart.
    BtnSplitFile->setAccessibleDescription(nameOf(LblSplitFile->text()));
    BtnSplitFolder->setAccessibleName(nameOf(BtnSplitFolder->text()));
    BtnSplitFolder->setAccessibleDescription(nameOf(LblSplitFolder->text()));
}
