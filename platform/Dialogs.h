#pragma once
// Message boxes and the open and save dialogs, behind one small interface so that tests can
// script the user's answers and read what was shown.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace platform {

enum class MsgDlgType { Warning, Error, Information, Confirmation };

class IDialogs
{
public:
    virtual ~IDialogs() = default;

    // A modal box with one OK button.
    virtual void MessageDlg(QWidget *parent, const QString &text, MsgDlgType type) = 0;
    // A modal question with Yes and No (the default); true for Yes.
    virtual bool Ask(QWidget *parent, const QString &text) = 0;
    // A modal multi-select open dialog accepting existing files only. True when confirmed;
    // files then holds the full paths in natural name order.
    virtual bool ExecuteOpen(QWidget *parent, QStringList &files) = 0;
    // A modal save dialog listing all files, with no overwrite prompt. True when confirmed;
    // fileName then holds the full path. fileName is the dialog's current name on entry.
    virtual bool ExecuteSave(QWidget *parent, QString &fileName) = 0;
    // Shows a window modally; returns its result.
    virtual int ShowModal(QDialog *dialog) = 0;
};

// The real Qt dialogs.
class QtDialogs : public IDialogs
{
public:
    void MessageDlg(QWidget *parent, const QString &text, MsgDlgType type) override;
    bool Ask(QWidget *parent, const QString &text) override;
    bool ExecuteOpen(QWidget *parent, QStringList &files) override;
    bool ExecuteSave(QWidget *parent, QString &fileName) override;
    int ShowModal(QDialog *dialog) override;
};

// Sorts paths as people number their files: part2 before part10.
void SortNaturally(QStringList &paths);

// The title the platform gives boxes of this type.
QString MsgDlgCaption(MsgDlgType type);

} // namespace platform
