#pragma once
// Dialogs whose answers a test scripts in advance and whose boxes it reads afterwards.

#include "Dialogs.h"

#include <QQueue>

#include <functional>

class ScriptedDialogs : public platform::IDialogs
{
public:
    struct Box
    {
        QString text;
        platform::MsgDlgType type;
        QString caption; // the title it had, in the language in force
    };
    QList<Box> boxes;
    // Each Add takes the next answer: a list of paths, or an empty list for Cancel.
    QQueue<QStringList> openAnswers;
    // Each Browse takes the next answer: a path, or an empty text for Cancel.
    QQueue<QString> saveAnswers;
    // Each folder chooser takes the next answer: a path, or an empty text for Cancel.
    QQueue<QString> folderAnswers;
    // Each question takes the next answer; none left means No.
    QQueue<bool> askAnswers;
    // Each question with Yes, No and Cancel takes the next answer; none left means Cancel.
    QQueue<platform::Answer> choiceAnswers;
    QStringList questions; // of every kind, in their order
    // The questions with their own buttons, as asked; they take their answers from askAnswers.
    QList<platform::Question> choices;
    // Each Browse shows a folder and a name.
    QStringList saveFolders;
    QStringList saveNames;
    int openCalls = 0;
    int saveCalls = 0;
    QList<QDialog *> modals;
    std::function<void()> onBox; // runs while a box is "shown"
    platform::DialogWords words; // as the window last set them

    void MessageDlg(QWidget *, const QString &text, platform::MsgDlgType type) override
    {
        boxes.append({text, type, platform::MsgDlgCaption(type, words)});
        if (onBox)
            onBox();
    }
    bool Ask(QWidget *, const QString &text) override
    {
        questions << text;
        return !askAnswers.isEmpty() && askAnswers.dequeue();
    }
    bool AskChoice(QWidget *, const platform::Question &question) override
    {
        questions << question.text;
        choices << question;
        return !askAnswers.isEmpty() && askAnswers.dequeue();
    }
    platform::Answer AskYesNoCancel(QWidget *, const QString &text) override
    {
        questions << text;
        return choiceAnswers.isEmpty() ? platform::Answer::Cancel : choiceAnswers.dequeue();
    }
    bool ExecuteOpen(QWidget *, QStringList &files) override
    {
        ++openCalls;
        const QStringList answer = openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
        if (answer.isEmpty())
            return false;
        files = answer;
        return true;
    }
    bool ExecuteFolder(QWidget *, QString &folder) override
    {
        const QString answer = folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
        if (answer.isEmpty())
            return false;
        folder = answer;
        return true;
    }
    bool ExecuteSave(QWidget *, const QString &folder, QString &fileName) override
    {
        ++saveCalls;
        saveFolders << folder;
        saveNames << fileName;
        const QString answer = saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
        if (answer.isEmpty())
            return false;
        fileName = answer;
        return true;
    }
    int ShowModal(QDialog *dialog) override
    {
        modals.append(dialog);
        return 1;
    }
    void SetWords(const platform::DialogWords &newWords) override { words = newWords; }
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }
};
