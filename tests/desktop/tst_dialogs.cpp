// The order in which picked files reach the source list, and the real question box.

#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Lets the two enums serve as QTest data columns and pass through QFETCH. Without this
// declaration, addColumn<platform::MsgDlgType> and addColumn<platform::Answer> would not compile.
Q_DECLARE_METATYPE(platform::MsgDlgType)
Q_DECLARE_METATYPE(platform::Answer)

class tst_Dialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each slot once per row that its _data slot of the same name adds. It runs the
    // slots in this order.
    void sortsNaturally_data();
    void sortsNaturally();
    void askAnswersYesOrNo_data();
    void askAnswersYesOrNo();
    void askChoiceHasItsButtonsAndDefault_data();
    void askChoiceHasItsButtonsAndDefault();
    void saveDialogOpensWithFolderAndName();
    void askYesNoCancel_data();
    void askYesNoCancel();
    void messageBoxShowsItsType_data();
    void messageBoxShowsItsType();
};

void tst_Dialogs::sortsNaturally_data()
{
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QStringList>("expected");
    // Runs of digits compare by value, so part2 comes before part10 although '1' sorts below '2'
    // character by character.
    QTest::newRow("numbered parts") << QStringList{"/d/part10", "/d/part2", "/d/part1"}
                                    << QStringList{"/d/part1", "/d/part2", "/d/part10"};
    QTest::newRow("numbers inside") << QStringList{"/d/a.r10.bin", "/d/a.r9.bin", "/d/a.r100.bin"}
                                    << QStringList{"/d/a.r9.bin", "/d/a.r10.bin", "/d/a.r100.bin"};
    // Leading zeros do not count: x001 is 1, x9 is 9 and x010 is 10, which gives that order.
    QTest::newRow("leading zeros") << QStringList{"/d/x010", "/d/x9", "/d/x001"}
                                   << QStringList{"/d/x001", "/d/x9", "/d/x010"};
    QTest::newRow("letters ignore case")
        << QStringList{"/d/b", "/d/A", "/d/c"} << QStringList{"/d/A", "/d/b", "/d/c"};
    // A name that is the start of another comes first (v.part before v.part1), and a digit sorts
    // before a letter (v.part1b before v.partb).
    QTest::newRow("digits against letters, a name inside another")
        << QStringList{"/d/v.part1b", "/d/v.partb", "/d/v.part1", "/d/v.part"}
        << QStringList{"/d/v.part", "/d/v.part1", "/d/v.part1b", "/d/v.partb"};
    // Each digit run has more digits than a 64-bit integer holds, so the order cannot come from
    // converting the runs to numbers. The run with more digits is the larger one.
    QTest::newRow("longer than 64 bits")
        << QStringList{"/d/f99999999999999999999999", "/d/f100000000000000000000000"}
        << QStringList{"/d/f99999999999999999999999", "/d/f100000000000000000000000"};
}

void tst_Dialogs::sortsNaturally()
{
    QFETCH(QStringList, picked);
    QFETCH(QStringList, expected);
    // SortNaturally reorders the list in place, and picked is then compared as it stands.
    platform::SortNaturally(picked);
    QCOMPARE(picked, expected);
}

void tst_Dialogs::askAnswersYesOrNo_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << "yes" << true;
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Enter takes the default, No") << "enter" << false;
    QTest::newRow("Escape") << "escape" << false;
}

void tst_Dialogs::askAnswersYesOrNo()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QString shown, title;
    QStringList buttons;
    // The zero-delay timer fires inside the event loop of the modal box that Ask opens. The lambda
    // reads the box and answers it, so Ask can return. Without it, Ask would wait forever. QVERIFY
    // inside the lambda only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        title = box->windowTitle();
        // The texts are read before any click, because a click closes the box.
        buttons = {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text()};
        if (action == "yes")
            box->button(QMessageBox::Yes)->click();
        else if (action == "no")
            box->button(QMessageBox::No)->click();
        else
            QTest::keyClick(box, action == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    });
    platform::QtDialogs dialogs;
    platform::DialogWords words;
    words.confirmation = QStringLiteral("Bestätigen");
    words.yes = QStringLiteral("Ja");
    words.no = QStringLiteral("Nein");
    // The words are set before Ask, so the title and the button labels must come from them.
    dialogs.SetWords(words);
    QCOMPARE(dialogs.Ask(nullptr, QStringLiteral("Add <b>these</b>?\nx.001")), answer);
    // The box gets the text exactly as given, with the markup and the line break kept.
    QCOMPARE(shown, QStringLiteral("Add <b>these</b>?\nx.001"));
    QCOMPARE(title, words.confirmation); // the words in force, like every other box
    QCOMPARE(buttons, (QStringList{"Ja", "Nein"}));
}

void tst_Dialogs::askChoiceHasItsButtonsAndDefault_data()
{
    QTest::addColumn<bool>("yesIsDefault");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter, no by default") << false << "enter" << false;
    QTest::newRow("Enter, yes by default") << true << "enter" << true;
    // The answer is No although Yes is the default, so Escape maps to No whatever the default is.
    QTest::newRow("Escape is no, whatever the default") << true << "escape" << false;
    QTest::newRow("yes clicked") << false << "yes" << true;
}

void tst_Dialogs::askChoiceHasItsButtonsAndDefault()
{
    QFETCH(bool, yesIsDefault);
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QStringList buttons;
    // This uses the same zero-delay trick as in askAnswersYesOrNo, so that AskChoice's modal box
    // gets answered.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        buttons = {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text()};
        if (action == "yes")
            box->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box, action == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    });
    platform::QtDialogs dialogs;
    platform::Question question;
    question.text = QStringLiteral("A join is running (40 %). Start again?");
    question.yes = QStringLiteral("Start again");
    question.no = QStringLiteral("Keep joining");
    // Decides which of the two buttons Return presses. The Enter rows expect the answer to follow
    // this flag.
    question.yesIsDefault = yesIsDefault;
    QCOMPARE(dialogs.AskChoice(nullptr, question), answer);
    QCOMPARE(buttons, (QStringList{"Start again", "Keep joining"}));
}

// The save dialog opens in the folder given with the name filled in, so that Return takes it.
void tst_Dialogs::saveDialogOpensWithFolderAndName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder, name;
    bool selected = false;
    // Reads the open file dialog from inside its own event loop. The name field is found by its
    // object name, so the test needs a dialog built from Qt widgets.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        folder = dialog->directory().absolutePath();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        name = edit->text();
        selected = edit->hasSelectedText(); // a name typed replaces it
        // Return accepts the name that is already filled in.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    platform::QtDialogs dialogs;
    QString fileName = QStringLiteral("movie.mkv");
    // On success, ExecuteSave writes the chosen full path back into fileName: movie.mkv goes in
    // and dir/movie.mkv comes out.
    QVERIFY(dialogs.ExecuteSave(nullptr, dir.path(), fileName));
    QCOMPARE(folder, dir.path());
    QCOMPARE(name, QStringLiteral("movie.mkv"));
    QVERIFY(selected);
    QCOMPARE(fileName, dir.filePath(QStringLiteral("movie.mkv")));
}

void tst_Dialogs::askYesNoCancel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<platform::Answer>("answer");
    // The action is either a button text, matched against the words set below, or a keyword for a
    // key or for closing the box.
    QTest::newRow("Yes") << "Oui" << platform::Answer::Yes;
    QTest::newRow("No") << "Non" << platform::Answer::No;
    QTest::newRow("Cancel") << "Annuler" << platform::Answer::Cancel;
    QTest::newRow("Enter takes the default, Cancel") << "enter" << platform::Answer::Cancel;
    QTest::newRow("Escape") << "escape" << platform::Answer::Cancel;
    QTest::newRow("close box") << "close" << platform::Answer::Cancel;
}

// The three buttons in the words in force; anything but Yes or No writes nothing, so it is the
// default.
void tst_Dialogs::askYesNoCancel()
{
    QFETCH(QString, action);
    QFETCH(platform::Answer, answer);
    QString shown, title;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        title = box->windowTitle();
        QCOMPARE(box->buttons().size(), 3);
        // Clicks the button whose label equals the action. For the keywords no label matches, so
        // nothing is clicked here.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == action)
                button->click();
        if (action == "enter" || action == "escape")
            QTest::keyClick(box, action == "enter" ? Qt::Key_Return : Qt::Key_Escape);
        else if (action == "close")
            box->close();
    });
    platform::QtDialogs dialogs;
    platform::DialogWords words;
    words.confirmation = QStringLiteral("Confirmation");
    words.yes = QStringLiteral("Oui");
    words.no = QStringLiteral("Non");
    words.cancel = QStringLiteral("Annuler");
    dialogs.SetWords(words);
    QCOMPARE(dialogs.AskYesNoCancel(nullptr, QStringLiteral("Joindre <b>dans l'ordre</b> ?")), answer);
    QCOMPARE(shown, QStringLiteral("Joindre <b>dans l'ordre</b> ?"));
    QCOMPARE(title, words.confirmation);
}

void tst_Dialogs::messageBoxShowsItsType_data()
{
    QTest::addColumn<platform::MsgDlgType>("type");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::newRow("warning") << platform::MsgDlgType::Warning << int(QMessageBox::Warning) << "Achtung";
    QTest::newRow("error") << platform::MsgDlgType::Error << int(QMessageBox::Critical) << "Fehler";
    QTest::newRow("information") << platform::MsgDlgType::Information << int(QMessageBox::Information)
                                 << "Hinweis";
    QTest::newRow("confirmation") << platform::MsgDlgType::Confirmation << int(QMessageBox::Question)
                                  << "Bestätigen";
}

void tst_Dialogs::messageBoxShowsItsType()
{
    QFETCH(platform::MsgDlgType, type);
    QFETCH(int, icon);
    QFETCH(QString, title);
    // The titles the data rows expect for each type, followed by the word for the Ok button and
    // one more word, given in the struct's member order.
    platform::DialogWords words{"Achtung", "Fehler", "Hinweis", "Bestätigen", "Gut", "Alle Dateien"};
    // Starts at NoIcon, so a box that never appeared cannot match any expected icon.
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString shownTitle, shownText, button;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shownIcon = box->icon();
        shownTitle = box->windowTitle();
        shownText = box->text();
        button = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    platform::QtDialogs dialogs;
    dialogs.SetWords(words);
    // The text has a CRLF line end, and the box is expected to show it as a single LF. The angle
    // brackets stay literal text.
    dialogs.MessageDlg(nullptr, QStringLiteral("Line one\r\nline <two>"), type);
    QCOMPARE(int(shownIcon), icon);
    QCOMPARE(shownTitle, title);
    // The scripted dialogs record their captions through MsgDlgCaption, so it must give the same
    // title that the real box shows.
    QCOMPARE(platform::MsgDlgCaption(type, words), title);
    QCOMPARE(shownText, QStringLiteral("Line one\nline <two>"));
    QCOMPARE(button, QStringLiteral("Gut"));
}

// QTEST_MAIN creates a full QApplication, which the widget dialogs need.
QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
