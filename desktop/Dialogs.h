#pragma once
// Message boxes and the open and save dialogs, behind one small interface so that tests can
// script the user's answers and read what was shown.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace platform {

enum class MsgDlgType { Warning, Error, Information, Confirmation };

// The answer to a question with Yes, No and Cancel.
enum class Answer { Yes, No, Cancel };

// The words the dialogs show around the program's own texts, in the language in force. The
// defaults are the English ones.
struct DialogWords
{
    // The titles of the boxes, by their type.
    QString warning = QStringLiteral("Warning");
    QString error = QStringLiteral("Error");
    QString information = QStringLiteral("Information");
    QString confirmation = QStringLiteral("Confirm");
    QString ok = QStringLiteral("OK");              // the boxes' button
    QString allFiles = QStringLiteral("All files"); // the save dialog's one filter
    // The questions' buttons.
    QString yes = QStringLiteral("Yes");
    QString no = QStringLiteral("No");
    QString cancel = QStringLiteral("Cancel");
};

// A question with two answers. The buttons' captions are the words' Yes and No unless given;
// Escape and the close box always answer no, Enter the default button.
struct Question
{
    QString text;
    QString yes; // the button that answers true
    QString no;
    bool yesIsDefault = false;
};

class IDialogs
{
public:
    virtual ~IDialogs() = default;

    // A modal box with one OK button, titled by its type.
    virtual void MessageDlg(QWidget *parent, const QString &text, MsgDlgType type) = 0;
    // A modal question with Yes and No (the default); true for Yes.
    virtual bool Ask(QWidget *parent, const QString &text) = 0;
    // A modal question with its own buttons and default; true for its yes.
    virtual bool AskChoice(QWidget *parent, const Question &question) = 0;
    // A modal question with Yes, No and Cancel (the default, and what Escape and the close box
    // answer).
    virtual Answer AskYesNoCancel(QWidget *parent, const QString &text) = 0;
    // A modal multi-select open dialog accepting existing files only. True when confirmed;
    // files then holds the full paths in natural name order.
    virtual bool ExecuteOpen(QWidget *parent, QStringList &files) = 0;
    // A modal save dialog listing all files, with no overwrite prompt, showing folder (empty:
    // the current folder) with fileName, a name or a full path, as its current name on entry.
    // True when confirmed; fileName then holds the full path.
    virtual bool ExecuteSave(QWidget *parent, const QString &folder, QString &fileName) = 0;
    // A modal dialog choosing one existing folder. True when confirmed; folder then holds its
    // full path.
    virtual bool ExecuteFolder(QWidget *parent, QString &folder) = 0;
    // Shows a window modally; returns its result.
    virtual int ShowModal(QDialog *dialog) = 0;
    // The words of every box and dialog shown from now on.
    virtual void SetWords(const DialogWords &words) = 0;
};

// The real dialogs: Qt's own, never the desktop's, so that they speak the language of Qt's
// translation (UseQtTranslation) on every desktop.
class QtDialogs : public IDialogs
{
public:
    void MessageDlg(QWidget *parent, const QString &text, MsgDlgType type) override;
    bool Ask(QWidget *parent, const QString &text) override;
    bool AskChoice(QWidget *parent, const Question &question) override;
    Answer AskYesNoCancel(QWidget *parent, const QString &text) override;
    bool ExecuteOpen(QWidget *parent, QStringList &files) override;
    bool ExecuteSave(QWidget *parent, const QString &folder, QString &fileName) override;
    bool ExecuteFolder(QWidget *parent, QString &folder) override;
    int ShowModal(QDialog *dialog) override;
    void SetWords(const DialogWords &words) override { m_words = words; }

private:
    DialogWords m_words;
};

// Sorts paths as people number their files: part2 before part10.
void SortNaturally(QStringList &paths);
// The order SortNaturally sorts by: negative when a comes first. Text runs are compared by the
// locale without case, digit runs by their value.
int CompareNaturally(const QString &a, const QString &b);

// The title of boxes of this type.
QString MsgDlgCaption(MsgDlgType type, const DialogWords &words);

} // namespace platform
