/*
 * Shows the program's boxes and file dialogs through Qt's widgets, with captions and button texts
 * taken from m_words rather than Qt's defaults, and sorts file names in natural order. Every box
 * shows its text as plain text, and each file dialog is Qt's non-native one. A box's type picks
 * its title and icon from one table. The question boxes share askWith, except AskChoice, whose
 * button texts come from the question. The natural order is a single comparison, used by
 * SortNaturally for whole lists and by CompareNaturally for single pairs.
 */
#include "Dialogs.h"

#include <QAbstractButton>
#include <QCollator>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

namespace platform {

namespace {

// What a box of one type shows, by type.
struct BoxKind
{
    // A pointer to the member of DialogWords that holds the title, read against whichever words
    // are in force.
    QString DialogWords::*title;
    QMessageBox::Icon icon;
};

const BoxKind &kindOf(MsgDlgType type)
{
    static const BoxKind kinds[] = {
        {&DialogWords::warning, QMessageBox::Warning},
        {&DialogWords::error, QMessageBox::Critical},
        {&DialogWords::information, QMessageBox::Information},
        {&DialogWords::confirmation, QMessageBox::Question},
    };
    // The table is indexed by the enum's value, so the enum's order must stay the table's order.
    static_assert(int(MsgDlgType::Warning) == 0 && int(MsgDlgType::Error) == 1 &&
                  int(MsgDlgType::Information) == 2 && int(MsgDlgType::Confirmation) == 3);
    return kinds[size_t(type)];
}

} // namespace

QString MsgDlgCaption(MsgDlgType type, const DialogWords &words)
{
    return words.*kindOf(type).title;
}

void QtDialogs::MessageDlg(QWidget *parent, const QString &text, MsgDlgType type)
{
    // Texts from the built-in table break lines with CR LF, those from language files with LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(kindOf(type).icon, MsgDlgCaption(type, m_words), shown, QMessageBox::Ok, parent);
    // Plain text, so a file name with "<" or "&" shows as it is rather than as markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(m_words.ok);
    box.exec();
}

namespace {

// A question box with the given buttons in the words in force; the default button is also the
// one Escape and the close box press.
int askWith(QWidget *parent, const QString &text, const DialogWords &words,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton answerOnEscape)
{
    QMessageBox box(QMessageBox::Question, MsgDlgCaption(MsgDlgType::Confirmation, words), text, buttons,
                    parent);
    box.setTextFormat(Qt::PlainText);
    const std::pair<QMessageBox::StandardButton, const QString *> texts[] = {
        {QMessageBox::Yes, &words.yes}, {QMessageBox::No, &words.no}, {QMessageBox::Cancel, &words.cancel}};
    // Ask has no Cancel button, so box.button returns null for it and its text is skipped.
    for (const auto &[button, word] : texts)
        if (QAbstractButton *shown = box.button(button))
            shown->setText(*word);
    box.setDefaultButton(answerOnEscape);
    box.setEscapeButton(answerOnEscape);
    // exec returns the pressed StandardButton, which the callers compare with Yes, No and Cancel.
    return box.exec();
}

} // namespace

bool QtDialogs::Ask(QWidget *parent, const QString &text)
{
    return askWith(parent, text, m_words, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool QtDialogs::AskChoice(QWidget *parent, const Question &question)
{
    QMessageBox box(QMessageBox::Question, MsgDlgCaption(MsgDlgType::Confirmation, m_words), question.text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(question.yes.isEmpty() ? m_words.yes : question.yes);
    box.button(QMessageBox::No)->setText(question.no.isEmpty() ? m_words.no : question.no);
    box.setDefaultButton(question.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape answers No even when Yes is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer QtDialogs::AskYesNoCancel(QWidget *parent, const QString &text)
{
    switch (askWith(parent, text, m_words, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Escape and the close box already answer Cancel; any other value also lands here.
    default:
        return Answer::Cancel;
    }
}

bool QtDialogs::ExecuteOpen(QWidget *parent, QStringList &files)
{
    QFileDialog dialog(parent);
    // Qt's own dialog, so its texts follow the Qt translation in force.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    SortNaturally(files);
    // An accepted dialog with nothing selected still counts as not confirmed.
    return !files.isEmpty();
}

bool QtDialogs::ExecuteFolder(QWidget *parent, QString &folder)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    folder = dialog.selectedFiles().first();
    return true;
}

bool QtDialogs::ExecuteSave(QWidget *parent, const QString &folder, QString &fileName)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(m_words.allFiles + QStringLiteral(" (*)"));
    // The merge replaces an existing destination without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

int QtDialogs::ShowModal(QDialog *dialog)
{
    // A null dialog answers 0, which is the value of QDialog::Rejected.
    return dialog ? dialog->exec() : 0;
}

namespace {

// Compares text runs by the locale and digit runs by their numeric value, so that part2 comes
// before part10 whatever collation the system offers.
int compareNaturally(const QCollator &collator, const QString &a, const QString &b)
{
    // i walks a and j walks b; each round compares one run of digits, or of non-digits, from each
    // side.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit(), digitB = b.at(j).isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a.at(endA).isDigit() == digitA)
            ++endA;
        while (endB < b.size() && b.at(endB).isDigit() == digitB)
            ++endB;
        const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        int r;
        if (digitA && digitB) {
            QStringView na = runA, nb = runB;
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            // Leading zeros are dropped, keeping one digit, so "007" and "7" tie and "0010" beats
            // "9". After stripping, the longer number is the larger, and numbers of equal length
            // compare digit by digit, so "12" comes before "19".
            r = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
        } else {
            // Two text runs go to the collator, as do a text run and a digit run facing each
            // other. For "part2" against "part10", "part" ties with "part" here, then "2" meets
            // "10" above: one digit against two, so the result is -1.
            r = collator.compare(runA, runB);
        }
        if (r != 0)
            return r;
        i = endA;
        j = endB;
    }
    // The string with runs left over comes after, so "part" comes before "part2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Runs that all tie, as in "part07" and "part7", fall back on the collator over the whole
    // strings, so such names are still told apart where the collator can.
    return collator.compare(a, b);
}

} // namespace

namespace {

QCollator naturalCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

int CompareNaturally(const QString &a, const QString &b)
{
    // A collator is costly to make; one per thread serves every comparison.
    thread_local const QCollator collator = naturalCollator();
    return compareNaturally(collator, a, b);
}

void SortNaturally(QStringList &paths)
{
    // One collator serves the whole sort: it is made once per call rather than once per
    // comparison.
    const QCollator collator = naturalCollator();
    std::stable_sort(paths.begin(), paths.end(), [&](const QString &a, const QString &b) {
        return compareNaturally(collator, a, b) < 0;
    });
}

} // namespace platform
