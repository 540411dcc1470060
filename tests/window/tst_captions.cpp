// The windows in each shipped language: every text from the caption table, Qt's own texts from
// Qt's translations, and captions that fit their controls.

#include "Captions.h"
#include "Filelist.h"
#include "Program.h"
#include "UnitAbout.h"
#include "WindowFixture.h"
#include "class_init.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

const QString LanguagesDir = QStringLiteral(DIDEZO_LANGUAGES_DIR);

// What the user reads on a control that the caption table names.
QString captionOf(const QObject *object)
{
    if (auto *menu = qobject_cast<const QMenu *>(object))
        return menu->title();
    if (auto *action = qobject_cast<const QAction *>(object))
        return action->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(object))
        return label->text();
    if (auto *panel = dynamic_cast<const TPanel *>(object))
        return panel->Caption();
    if (auto *window = qobject_cast<const QWidget *>(object); window && window->isWindow())
        return window->windowTitle();
    return u"<no caption>"_s;
}

// A button box with Qt's own Cancel button, as Qt's dialogs show it.
QString qtCancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
}

// The header text of a details column.
QString columnHeader(TFrmDidezo &w, TFileInfo kind)
{
    auto *list = child<TFileList>(w, "FilView");
    return list->Items()
        ->headerData(list->FileColumns().ColumnInfos()[kind].ColIndex, Qt::Horizontal)
        .toString();
}

} // namespace

class tst_Captions : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    TFrmAbout *m_about = nullptr;

    // The main window, shown, in the catalogue's default language, and its About window.
    TFrmDidezo &window()
    {
        TFrmDidezo &w = WindowFixture::window();
        m_about = w.FrmAbout();
        return w;
    }
    // Picks a language from the Language menu, as the user does.
    void choose(const QString &language)
    {
        for (QAction *item : child<QMenu>(*m_w, "MenLanguage")->actions()) {
            if (item->isVisible() && item->text() == language) {
                item->trigger();
                return;
            }
        }
        QFAIL(qPrintable(u"no language " + language));
    }
    // Runs a join whose only source is gone, and returns the error box it shows.
    ScriptedDialogs::Box failedJoinBox(const QString &missing)
    {
        write(missing, "x");
        WindowFixture::choose(*m_w, {missing}, path("out.bin"));
        QFile::remove(missing);
        m_dialogs->boxes.clear();
        merge(*m_w);
        return m_dialogs->boxes.value(0);
    }

private Q_SLOTS:
    void init()
    {
        setUpWindow();
        // The program's folder holds the shipped catalogue and languages, as after installation.
        for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt", "Francais.txt"})
            QVERIFY(QFile::copy(LanguagesDir + QLatin1String(name), path(QLatin1String(name))));
        // A caption the table names but no window has would stay English.
        QTest::failOnWarning(QRegularExpression(u"caption table's"_s));
    }
    void cleanup()
    {
        tearDownWindow();
        platform::UseQtTranslation(QString());
    }

    void everyTextFollowsTheLanguage_data();
    void everyTextFollowsTheLanguage();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
    void languageFileWithoutTheNewKeys();
    void qtTextsFollowTheLanguage();
    void errorTextsShowPathsAsTheyAre_data();
    void errorTextsShowPathsAsTheyAre();
    void longCaptionsStopAtTheirBand();
    void headerKeepsItsSortArrow();
    void shippedTranslations_data();
    void shippedTranslations();
    void everyTextHasAPlaceOfItsOwn();
};

void tst_Captions::everyTextFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("file");
    // Size header, error title, error text start, done end, the error's reason
    QTest::addColumn<QStringList>("expected");
    // The About window is built when first asked for: before the choice, or only after it.
    QTest::addColumn<bool>("aboutAfter");
    const QStringList german{u"Größe"_s, u"Fehler"_s, u"Die Datei kann nicht geöffnet werden: "_s,
                             u" verbunden"_s, u"Die Datei existiert nicht."_s};
    QTest::newRow("English") << u"English"_s << u"English.txt"_s
                             << QStringList{u"Size"_s, u"Error"_s, u"Cannot open file: "_s, u" in "_s,
                                            u"The file does not exist."_s}
                             << false;
    QTest::newRow("Deutsch") << u"Deutsch"_s << u"Deutsch.txt"_s << german << false;
    QTest::newRow("Français") << u"Français"_s << u"Francais.txt"_s
                              << QStringList{u"Taille"_s, u"Erreur"_s, u"Impossible d'ouvrir le fichier : "_s,
                                             u" fusionnés en "_s, u"Le fichier n'existe pas."_s}
                              << false;
    QTest::newRow("Deutsch, About built after") << u"Deutsch"_s << u"Deutsch.txt"_s << german << true;
}

void tst_Captions::everyTextFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(bool, aboutAfter);
    TFrmDidezo &w = aboutAfter ? WindowFixture::window() : window();
    choose(language);
    if (aboutAfter)
        m_about = w.FrmAbout();

    // Every control the table names shows the language file's text.
    class_init store;
    QVERIFY(store.Load(path(file)));
    for (const CaptionRow &row : CaptionTable) {
        if (!row.control)
            continue;
        const bool about = QByteArrayView(row.key).startsWith("FrmAbout.");
        QWidget *form = about ? static_cast<QWidget *>(m_about) : &w;
        const QString target = QString::fromLatin1(row.control);
        const QObject *control = form->objectName() == target ? form : form->findChild<QObject *>(target);
        QVERIFY2(control, row.key);
        QCOMPARE(captionOf(control), Translate(&store, row.key, row.builtIn));
    }

    // The texts kept for later show where they are used.
    QCOMPARE(columnHeader(w, fiSize), expected[0]);
    const QString missing = path("part1.bin");
    const ScriptedDialogs::Box box = failedJoinBox(missing);
    QCOMPARE(box.caption, expected[1]);
    QCOMPARE(box.text, expected[2] + missing + u".\n" + expected[4]);
    write(missing, "abc");
    merge(w);
    QVERIFY2(w.StatusLine().contains(expected[3]), qPrintable(w.StatusLine()));
    m_dialogs->boxes.clear();
    w.MenHowToUseClick();
    QCOMPARE(m_dialogs->boxes.value(0).caption, Translate(&store, "FrmMain.MsgDlg.Confirmation", ""));
    // A set of parts with a gap is asked about in the language too; No joins nothing.
    write(path("set.001"), "1");
    write(path("set.003"), "3");
    w.BtnClearClick();
    m_dialogs->openAnswers << QStringList{path("set.001"), path("set.003")};
    w.BtnAddClick();
    m_dialogs->askAnswers << false;
    w.BtnMergeClick();
    QVERIFY2(m_dialogs->questions.value(0).endsWith(Translate(&store, "FrmMain.ContinueAnyway", "")),
             qPrintable(m_dialogs->questions.value(0)));
    m_about->show();
    QCOMPARE(child<QLabel>(*m_about, "LblVersion")->text(),
             Translate(&store, "FrmAbout.LblVersion", "").arg(QLatin1String(ProgramVersionNumber)));
}

void tst_Captions::captionsFitTheirControls_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << u"English"_s;
    QTest::newRow("Deutsch") << u"Deutsch"_s;
    QTest::newRow("Français") << u"Français"_s;
}

// At the designed window size, no caption is cut: the bands' buttons, the list's title, the
// destination labels and the About window's texts.
void tst_Captions::captionsFitTheirControls()
{
    QFETCH(QString, language);
    TFrmDidezo &w = window();
    auto *btnAdd = child<TSpeedButton>(w, "BtnAdd");
    auto *btnBrowse = child<TSpeedButton>(w, "BtnBrowse");
    auto *btnMerge = child<TSpeedButton>(w, "BtnMerge");
    auto *btnStop = child<TSpeedButton>(w, "BtnStop");
    auto *pnlTop = child<TPanel>(w, "PnlTop");
    auto *lblDestinationFile = child<TLabel>(w, "LblDestinationFile");
    auto *bar = child<QProgressBar>(w, "PrbStatus");
    auto *btnClear = child<TSpeedButton>(w, "BtnClear");
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    choose(language);

    for (TSpeedButton *button : {btnAdd, btnClear, btnBrowse, btnMerge, btnStop})
        QVERIFY2(button->sizeHint().width() <= button->width(),
                 qPrintable(button->objectName() + u" cuts \"" + button->text() + u'"'));
    const auto fits = [](const QWidget *control, const QString &text) {
        QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= control->contentsRect().width(),
                 qPrintable(control->objectName() + u" cuts \"" + text + u'"'));
    };
    fits(pnlTop, pnlTop->Caption());
    fits(lblDestinationFile, lblDestinationFile->text());
    fits(lblDestination, lblDestination->text());
    // What grew keeps clear of its neighbours.
    QVERIFY(btnAdd->geometry().right() < btnClear->geometry().left());
    QVERIFY(btnClear->geometry().right() < child<TImage>(w, "Image1")->geometry().left());
    QVERIFY(btnMerge->geometry().right() < bar->geometry().left());
    QVERIFY(bar->geometry().right() < btnStop->geometry().left());
    QVERIFY(btnBrowse->geometry().right() < lblDestination->geometry().left());

    m_about->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_about));
    for (const QLabel *label : m_about->findChildren<QLabel *>()) {
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(label->objectName() + u" cuts \"" + label->text() + u'"'));
    }
    const QPushButton *ok = child<QPushButton>(*m_about, "BtnOK");
    QVERIFY(ok->sizeHint().width() <= ok->width());
}

// A language file written before the newer texts existed: those texts stay English, also after
// another language had them translated, and Qt's texts go back to English.
void tst_Captions::languageFileWithoutTheNewKeys()
{
    write(path("Old.txt"), "  FrmMain.BtnAdd=\"Hinzuf\xc3\xbcgen\"\n  FrmMain.BtnStop=\"Stopp\"\n");
    TFrmDidezo &w = window();
    choose(u"Deutsch"_s);
    QCOMPARE(qtCancelText(), u"Abbrechen"_s);
    w.ApplyLanguage(u"Old.txt"_s);

    QCOMPARE(child<TSpeedButton>(w, "BtnAdd")->text(), u"Hinzufügen"_s);
    QCOMPARE(child<QAction>(w, "MenInfo")->text(), u"Info"_s);
    QCOMPARE(child<QAction>(w, "MenRemove")->text(), u"Remove\tDel"_s);
    QCOMPARE(columnHeader(w, fiModified), u"Modified"_s);
    QCOMPARE(m_about->windowTitle(), u"About Corvane Didezo"_s);
    QCOMPARE(child<QLabel>(*m_about, "LblEMail")->text(), u"E-Mail:"_s);
    QCOMPARE(child<QPushButton>(*m_about, "BtnOK")->text(), u"OK"_s);
    m_about->show();
    QCOMPARE(child<QLabel>(*m_about, "LblVersion")->text(), u"Version 1.606 (30.05.2008)"_s);
    QCOMPARE(qtCancelText(), u"Cancel"_s);

    const ScriptedDialogs::Box box = failedJoinBox(path("gone.bin"));
    QCOMPARE(box.caption, u"Error"_s);
    QCOMPARE(box.text, "Cannot open file: " + path("gone.bin") + u".\nThe file does not exist.");
    QCOMPARE(m_dialogs->words.ok, u"OK"_s);
    QCOMPARE(m_dialogs->words.allFiles, u"All files"_s);
}

// Qt's own buttons and dialogs take the language of the file's locale, and lose it again.
void tst_Captions::qtTextsFollowTheLanguage()
{
    window();
    QCOMPARE(qtCancelText(), u"Cancel"_s);
    // A box already open follows as soon as it gets the news.
    QDialogButtonBox open(QDialogButtonBox::Cancel);
    const auto openCancelText = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        return open.button(QDialogButtonBox::Cancel)->text().remove(u'&');
    };
    choose(u"Deutsch"_s);
    QCOMPARE(qtCancelText(), u"Abbrechen"_s);
    QCOMPARE(openCancelText(), u"Abbrechen"_s);
    choose(u"Français"_s);
    QCOMPARE(qtCancelText(), u"Annuler"_s);
    choose(u"English"_s);
    QCOMPARE(qtCancelText(), u"Cancel"_s);
    QCOMPARE(openCancelText(), u"Cancel"_s);
    choose(u"Deutsch"_s);
    child<QAction>(*m_w, "MenEnglish")->trigger(); // the built-in English
    QCOMPARE(qtCancelText(), u"Cancel"_s);
}

void tst_Captions::errorTextsShowPathsAsTheyAre_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("placeholders in the path")
        << u"English"_s << u"/tmp/a%2b%1c.bin"_s << u"Cannot write file: /tmp/a%2b%1c.bin."_s;
    QTest::newRow("percent signs") << u"Deutsch"_s << u"/tmp/100%%/%L1.bin"_s
                                   << u"Die Datei kann nicht geschrieben werden: /tmp/100%%/%L1.bin."_s;
    QTest::newRow("before the first language")
        << QString() << u"/tmp/%1.bin"_s << u"Cannot write file: /tmp/%1.bin."_s;
}

void tst_Captions::errorTextsShowPathsAsTheyAre()
{
    QFETCH(QString, language);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    if (language.isEmpty()) {
        m_w = std::make_unique<TFrmDidezo>(nullptr, m_dialogs.get()); // never shown
    } else {
        window();
        choose(language);
    }
    QCOMPARE(m_w->MergeErrorText(MergeError::CannotWrite, path), expected);
}

// Buttons grow to a long caption only as far as their band has room, and shrink back.
void tst_Captions::longCaptionsStopAtTheirBand()
{
    const QByteArray longText = QByteArray("Arrr").repeated(20);
    QByteArray text;
    for (const char *key :
         {"FrmMain.BtnAdd", "FrmMain.BtnClear", "FrmMain.BtnBrowse", "FrmMain.BtnMerge", "FrmMain.BtnStop"})
        text += "  " + QByteArray(key) + "=\"" + longText + "\"\n";
    write(path("Pirate.txt"), text);
    TFrmDidezo &w = window();
    auto *btnAdd = child<TSpeedButton>(w, "BtnAdd");
    auto *btnClear = child<TSpeedButton>(w, "BtnClear");
    auto *btnBrowse = child<TSpeedButton>(w, "BtnBrowse");
    auto *lblDestination = child<TLabel>(w, "LblDestination");
    auto *btnMerge = child<TSpeedButton>(w, "BtnMerge");
    auto *btnStop = child<TSpeedButton>(w, "BtnStop");
    const auto geometries = [&] {
        QList<QRect> g;
        for (QWidget *c : {static_cast<QWidget *>(btnAdd), static_cast<QWidget *>(btnClear),
                           static_cast<QWidget *>(btnBrowse), static_cast<QWidget *>(lblDestination),
                           static_cast<QWidget *>(btnMerge), static_cast<QWidget *>(btnStop)})
            g << c->geometry();
        return g;
    };
    const QList<QRect> english = geometries();
    w.ApplyLanguage(u"Pirate.txt"_s);

    QCOMPARE(btnAdd->geometry(), QRect(23, 3, 196, 27));
    QCOMPARE(btnClear->geometry(), QRect(123 + 98, 3, 204, 27)); // pushed by Add
    QCOMPARE(btnBrowse->geometry(), QRect(3, 21, 252, 25));
    QCOMPARE(lblDestination->x(), 145 + 126);
    // Merge and Stop stop four pixels short of the progress bar; Stop keeps its right edge.
    QCOMPARE(btnMerge->geometry(), QRect(24, 15, 165 - 4 - 24, 25));
    QCOMPARE(btnStop->geometry(), QRect(165 + 308 + 4, 13, 576 - 477, 27));
    QCOMPARE(child<QProgressBar>(w, "PrbStatus")->geometry(), QRect(165, 16, 308, 23));

    child<QAction>(w, "MenEnglish")->trigger();
    QCOMPARE(geometries(), english);
}

// A language change rebuilds the columns with their new headers; the order the list shows, and
// its arrow, stay.
void tst_Captions::headerKeepsItsSortArrow()
{
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    QStringList files;
    for (const char *name : {"b.txt", "a.txt"}) {
        files << path(QLatin1String(name));
        write(files.last(), name);
    }
    m_dialogs->openAnswers << files;
    w.BtnAddClick();
    list->SetSortColumn(fiName); // the current column: descending
    list->SetSortColumn(fiName); // ascending again, now with its arrow
    QCOMPARE(list->Items()->Item(0)->Caption(), u"a.txt"_s);
    const QHeaderView *header = list->DetailsView()->header();
    QVERIFY(header->isSortIndicatorShown());
    const int section = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();

    choose(u"Deutsch"_s);
    QCOMPARE(columnHeader(w, fiName), u"Name"_s);
    QCOMPARE(columnHeader(w, fiType), u"Typ"_s);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), section);
    QCOMPARE(header->sortIndicatorOrder(), order);
    QCOMPARE(list->Items()->Item(0)->Caption(), u"a.txt"_s);
    QCOMPARE(w.SourceGrid().Cell(1, 1), files[1]);
}

void tst_Captions::shippedTranslations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << u"English.txt"_s << u"en"_s;
    QTest::newRow("Deutsch") << u"Deutsch.txt"_s << u"de"_s;
    QTest::newRow("Francais") << u"Francais.txt"_s << u"fr"_s;
}

// Every shipped language is complete, and keeps what the program fills into its texts.
void tst_Captions::shippedTranslations()
{
    QFETCH(QString, file);
    QFETCH(QString, locale);
    const bool english = file == u"English.txt";
    // Words that other languages write as English does.
    const QSet<QByteArray> mayReadAsEnglish{"FrmMain.MenHelp",
                                            "FrmMain.MenInfo",
                                            "FrmMain.FilView.Name",
                                            "FrmMain.FilView.Type",
                                            "FrmMain.MsgDlg.Information",
                                            "FrmMain.MsgDlg.OK",
                                            "FrmMain.PrbStatus.Speed",
                                            "FrmMain.Verify.Ok",
                                            "FrmAbout.LblEMail",
                                            "FrmAbout.LblVersion",
                                            "FrmAbout.BtnOK",
                                            "FrmSplit.PresetCd"};
    const QRegularExpression placeholder(u"%\\d"_s);
    class_init store;
    QVERIFY(store.Load(LanguagesDir + file));
    for (const TextRow &row : TextTable) {
        const QByteArray value = store.ReadString(row.key);
        const QString builtIn = QString::fromUtf8(row.builtIn);
        QVERIFY2(!value.isEmpty(), row.key);
        const QString text = DecodeSettingsText(value);
        QVERIFY2(text == QString::fromUtf8(value) && !text.contains(QChar::ReplacementCharacter), row.key);
        // Menu captions keep their shortcut text after a tab.
        QVERIFY2(text.contains(u'\t') == builtIn.contains(u'\t'), row.key);
        QCOMPARE(text.count(u'\n'), builtIn.count(u'\n'));
        QCOMPARE(text.count(placeholder), builtIn.count(placeholder));
        if (english)
            QCOMPARE(text, QString(builtIn).remove(u'\r'));
        else if (!mayReadAsEnglish.contains(row.key))
            QVERIFY2(text != builtIn, row.key);
    }
    QCOMPARE(QString::fromUtf8(store.ReadString(LocaleKey)), locale);
}

// A row bound to the place of another would leave one of the two in English, whatever the file
// says; a row bound to two places, or none, could not be applied.
void tst_Captions::everyTextHasAPlaceOfItsOwn()
{
    WindowTexts texts;
    QSet<const QString *> fields;
    QSet<QByteArray> controls;
    for (const TextRow &row : TextTable) {
        QVERIFY2((row.control == nullptr) != (row.field == nullptr), row.key);
        if (row.field) {
            const QString *place = &row.field(texts);
            QVERIFY2(!fields.contains(place), row.key);
            fields.insert(place);
        } else {
            // The window's name, then the control's.
            const QByteArray place = QByteArray(row.key).split('.').first() + '.' + row.control;
            QVERIFY2(!controls.contains(place), row.key);
            controls.insert(place);
        }
    }
    // A name finds its own row, also across the two lists.
    QCOMPARE(RowOf(Text::BtnAdd).key, "FrmMain.BtnAdd");
    QCOMPARE(RowOf(Text::ProgressSpeed).key, "FrmMain.PrbStatus.Speed");
}

QTEST_MAIN(tst_Captions)
#include "tst_captions.moc"
