// File > Split...: the dialog filled as the user fills it (Browse through the scripted dialogs),
// the split on the window's bar, its end line, Stop, the errors, and the parts joined back.

#include "Captions.h"
#include "Filelist.h"
#include "SplitDialog.h"
#include "WindowFixture.h"
#include "class_init.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

const QString LanguagesDir = QStringLiteral(DIDEZO_LANGUAGES_DIR);

// How a row fills the size: a preset's index, a number and a unit's index, or a count.
struct SizeChoice
{
    QString kind; // "preset", "custom", "count"
    int index = 0;
    QString amount;
};

} // namespace

Q_DECLARE_METATYPE(SizeChoice)

class tst_SplitDialog : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // The dialog with the file chosen through Browse, the size, naming and checksum as given.
    TFrmSplit &fill(TFrmDidezo &w, const QString &file, const SizeChoice &size, int naming = 0,
                    int checksum = 0)
    {
        TFrmSplit &dialog = *w.FrmSplit();
        m_dialogs->openAnswers << QStringList{file};
        child<QAbstractButton>(dialog, "BtnSplitFile")->click();
        if (size.kind == u"preset") {
            child<QRadioButton>(dialog, "RadSplitPreset")->setChecked(true);
            child<QComboBox>(dialog, "CmbSplitPreset")->setCurrentIndex(size.index);
        } else if (size.kind == u"custom") {
            child<QRadioButton>(dialog, "RadSplitCustom")->setChecked(true);
            auto *amount = child<QLineEdit>(dialog, "EdtSplitSize");
            amount->clear();
            QTest::keyClicks(amount, size.amount);
            child<QComboBox>(dialog, "CmbSplitUnit")->setCurrentIndex(size.index);
        } else {
            child<QRadioButton>(dialog, "RadSplitCount")->setChecked(true);
            child<QSpinBox>(dialog, "SpnSplitCount")->setValue(size.index);
        }
        child<QComboBox>(dialog, "CmbSplitNaming")->setCurrentIndex(naming);
        child<QComboBox>(dialog, "CmbSplitChecksum")->setCurrentIndex(checksum);
        return dialog;
    }
    // Split... with the dialog as it is, OK at once, and the wait for the split's end.
    static void split(TFrmDidezo &w)
    {
        w.MenSplitClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Splitting()->Running(), 120000);
    }
    // The parts joined by the window's own join into joined.
    QByteArray joinBack(TFrmDidezo &w, const QStringList &parts)
    {
        w.BtnClearClick();
        WindowFixture::choose(w, parts, path("joined"));
        merge(w);
        return readAll(path("joined"));
    }

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void splitsAsChosen_data();
    void splitsAsChosen();
    void folderOfOnesOwn();
    void selectedSourceIsOffered();
    void whatMustBePutRight();
    void stopKeepsCompleteParts();
    void earlierPartsRemovedWhenAsked();
    void captionsAndNames();
};

void tst_SplitDialog::splitsAsChosen_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<SizeChoice>("size");
    QTest::addColumn<int>("naming");   // .001, .part1, xaa
    QTest::addColumn<int>("checksum"); // SHA-256, MD5, SFV, none
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("sums");

    // 25,000,000 bytes for mail: a sparse file just above it gives two parts.
    QTest::newRow("preset for mail") << qint64(25'000'100) << SizeChoice{u"preset"_s, 0, {}} << 0 << 0
                                     << QStringList{"f.001", "f.002"} << "f.sha256";
    // 3 KiB: 3072, 3072, 3072 and the rest.
    QTest::newRow("3 KiB, .part1") << qint64(10'000) << SizeChoice{u"custom"_s, 4, u"3"_s} << 1 << 1
                                   << QStringList{"f.part1", "f.part2", "f.part3", "f.part4"} << "f.md5";
    QTest::newRow("2 KB in bytes' unit") << qint64(4'500) << SizeChoice{u"custom"_s, 1, u"2"_s} << 0 << 3
                                         << QStringList{"f.001", "f.002", "f.003"} << QString();
    QTest::newRow("one part for a DVD")
        << qint64(3'000) << SizeChoice{u"preset"_s, 2, {}} << 0 << 0 << QStringList{"f.001"} << "f.sha256";
    // Three parts of whole 4 KiB blocks: 4096, 4096 and 1808.
    QTest::newRow("3 parts, xaa") << qint64(10'000) << SizeChoice{u"count"_s, 3, {}} << 2 << 2
                                  << QStringList{"f.aa", "f.ab", "f.ac"} << "f.sfv";
}

// The parts named as chosen beside the file, the end line naming the first and last part, their
// count and the checksum file, and the window's own join giving the file back byte-exact.
void tst_SplitDialog::splitsAsChosen()
{
    QFETCH(qint64, fileSize);
    QFETCH(SizeChoice, size);
    QFETCH(int, naming);
    QFETCH(int, checksum);
    QFETCH(QStringList, parts);
    QFETCH(QString, sums);

    const QString file = path("f");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.resize(fileSize)); // sparse: holes but for the pattern at both ends
        out.write(pattern(1000, 3));
        out.seek(fileSize - 1000);
        out.write(pattern(1000, 4));
    }
    const QByteArray original = readAll(file);
    TFrmDidezo &w = window();
    fill(w, file, size, naming, checksum);
    QCOMPARE(child<QLineEdit>(*w.FrmSplit(), "EdtSplitFolder")->text(), m_dir->path());
    split(w);

    QCOMPARE(m_dialogs->texts(), QStringList());
    QStringList expected = parts;
    expected << "f";
    if (!sums.isEmpty())
        expected << sums;
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), expected);
    const QString line = w.StatusLine();
    const QString start =
        parts.size() == 1
            ? u"Split into one part: "_s + parts.first() + u" in "_s
            : u"Split into %1 parts: %2 \u2026 %3 in "_s.arg(parts.size()).arg(parts.first(), parts.last());
    QVERIFY2(line.startsWith(start), qPrintable(line));
    QCOMPARE(line.endsWith(u"checksums in "_s + sums), !sums.isEmpty());
    QStringList paths;
    for (const QString &part : parts)
        paths << path(part);
    QCOMPARE(joinBack(w, paths), original);
}

// A folder chosen through Browse takes the parts; choosing another file keeps it.
void tst_SplitDialog::folderOfOnesOwn()
{
    write(path("a"), "0123456789");
    write(path("b"), "abcdefghij");
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    TFrmDidezo &w = window();
    TFrmSplit &dialog = fill(w, path("a"), {u"custom"_s, 0, u"4"_s});
    m_dialogs->folderAnswers << path("out");
    child<QAbstractButton>(dialog, "BtnSplitFolder")->click();
    fill(w, path("b"), {u"custom"_s, 0, u"4"_s});
    QCOMPARE(child<QLineEdit>(dialog, "EdtSplitFolder")->text(), path("out"));
    split(w);
    QCOMPARE(QDir(path("out")).entryList(QDir::Files, QDir::Name),
             (QStringList{"b.001", "b.002", "b.003", "b.sha256"}));
    QCOMPARE(joinBack(w, {path("out/b.001"), path("out/b.002"), path("out/b.003")}),
             QByteArray("abcdefghij"));
}

// With no file chosen yet, Split... offers the source selected in the list; a file chosen stays.
void tst_SplitDialog::selectedSourceIsOffered()
{
    write(path("a"), "aaa");
    write(path("b"), "bbb");
    TFrmDidezo &w = window();
    w.AppendSources({path("a"), path("b")});
    const TFileList *list = child<TFileList>(w, "FilView");
    list->DetailsView()->selectionModel()->select(list->Items()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    split(w);
    QCOMPARE(child<QLineEdit>(*w.FrmSplit(), "EdtSplitFile")->text(), path("b"));
    QCOMPARE(readAll(path("b.001")), QByteArray("bbb"));
    list->DetailsView()->selectionModel()->clearSelection();
    list->DetailsView()->selectionModel()->select(list->Items()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(QFile::remove(path("b.001")) && QFile::remove(path("b.sha256")));
    split(w);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"a", "b", "b.001", "b.sha256"}));
}

// What the dialog cannot split says so in a box, and nothing is written: no file, a size that is
// no whole number above 0, more parts than one size gives the file, a folder that is not there
// (with the join's reason).
void tst_SplitDialog::whatMustBePutRight()
{
    write(path("f"), "0123456789");
    TFrmDidezo &w = window();
    TFrmSplit &dialog = *w.FrmSplit();
    const auto boxAfterSplit = [&] {
        m_dialogs->boxes.clear();
        split(w);
        return m_dialogs->texts().join(u'|');
    };
    QCOMPARE(boxAfterSplit(), u"Please choose the file to split."_s);

    fill(w, path("f"), {u"custom"_s, 0, u"0"_s});
    QCOMPARE(boxAfterSplit(), u"Please give the size of each part as a whole number above 0."_s);
    // OK in the real dialog keeps it open and says the same.
    m_dialogs->boxes.clear();
    dialog.accept();
    QCOMPARE(m_dialogs->texts(),
             QStringList{u"Please give the size of each part as a whole number above 0."_s});

    child<QRadioButton>(dialog, "RadSplitCount")->setChecked(true);
    child<QSpinBox>(dialog, "SpnSplitCount")->setValue(11);
    QCOMPARE(boxAfterSplit(),
             path("f") + u" holds 10 bytes: it cannot be split into 11 parts of one size."_s);

    child<QSpinBox>(dialog, "SpnSplitCount")->setValue(2);
    child<QLineEdit>(dialog, "EdtSplitFolder")->setText(path("nowhere"));
    QCOMPARE(boxAfterSplit(), u"Cannot write file: "_s + path("nowhere/f.001") +
                                  u".\nThe folder does not exist.\nNo part was written."_s);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"f"});
}

// Stop while a part is being written: the split ends, the parts complete stay, the part being
// written and the checksum file are not there, and the line says how many are complete. The
// split is held inside its second part until the stop comes.
void tst_SplitDialog::stopKeepsCompleteParts()
{
    write(path("f"), pattern(10'000, 5));
    TFrmDidezo &w = window();
    std::atomic<bool> held{false};
    w.Splitting()->SetSplitter([&](const SplitJob &job, std::stop_token stop, const JobProgressFn &progress) {
        return SplitFile(job, stop, [&, stop](const JobProgress &p) {
            progress(p);
            if (!p.file.endsWith(u".002"))
                return;
            held = true;
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            stopped.wait(lock, stop, [] { return false; });
        });
    });
    fill(w, path("f"), {u"custom"_s, 0, u"1000"_s});
    w.MenSplitClick();
    QTRY_VERIFY_WITH_TIMEOUT(held, 60000);
    // While it runs, nothing else takes the bar.
    QVERIFY(!child<QAction>(w, "MenMerge")->isEnabled());
    QVERIFY(!child<QAction>(w, "MenSplit")->isEnabled());
    w.BtnStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Splitting()->Running(), 60000);

    QCOMPARE(w.StatusLine(), u"Stopped: 1 of 10 parts are complete."_s);
    QCOMPARE(m_dialogs->texts(), QStringList());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), (QStringList{"f", "f.001"}));
    QCOMPARE(readAll(path("f.001")), pattern(10'000, 5).left(1000));
    QVERIFY(child<QAction>(w, "MenMerge")->isEnabled());
    QVERIFY(child<QAction>(w, "MenSplit")->isEnabled());
}

// Parts of an earlier, longer split of the name are named in a question; No leaves everything as
// it was, Yes splits and removes them.
void tst_SplitDialog::earlierPartsRemovedWhenAsked()
{
    write(path("f"), pattern(5000, 2));
    TFrmDidezo &w = window();
    fill(w, path("f"), {u"custom"_s, 0, u"1000"_s}, 1);
    split(w);
    child<QLineEdit>(*w.FrmSplit(), "EdtSplitSize")->setText(u"2500"_s);
    split(w);
    QCOMPARE(m_dialogs->questions.size(), 1);
    QVERIFY2(m_dialogs->questions[0].contains(path("f.part3") + u", "_s + path("f.part4") + u", "_s +
                                              path("f.part5")),
             qPrintable(m_dialogs->questions[0]));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 7);

    m_dialogs->askAnswers << true;
    split(w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Splitting()->Running(), 60000);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"f", "f.part1", "f.part2", "f.sha256"}));
    QCOMPARE(joinBack(w, {path("f.part1"), path("f.part2")}), pattern(5000, 2));
}

// Every caption of the dialog comes from the language file, also after a change of language, and
// every control that shows no caption of its own has a name for a screen reader.
void tst_SplitDialog::captionsAndNames()
{
    for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt", "Francais.txt"})
        QVERIFY(QFile::copy(LanguagesDir + QLatin1String(name), path(QLatin1String(name))));
    TFrmDidezo &w = window();
    TFrmSplit &dialog = *w.FrmSplit();
    w.ApplyLanguage(u"Deutsch.txt"_s);
    class_init store;
    QVERIFY(store.Load(path("Deutsch.txt")));
    for (const TextRow &row : TextTable) {
        if (!row.control || !QByteArrayView(row.key).startsWith("FrmSplit."))
            continue;
        const QString name = QString::fromLatin1(row.control);
        QObject *control = dialog.objectName() == name ? &dialog : dialog.findChild<QObject *>(name);
        QVERIFY2(control, row.key);
        const QString shown = control == &dialog ? dialog.windowTitle()
                              : qobject_cast<QLabel *>(control)
                                  ? qobject_cast<QLabel *>(control)->text()
                                  : qobject_cast<QAbstractButton *>(control)->text();
        QCOMPARE(shown, Translate(&store, row.key, row.builtIn));
    }
    QCOMPARE(child<QAction>(w, "MenSplit")->text(), u"Aufteilen..."_s);
    QCOMPARE(child<QComboBox>(dialog, "CmbSplitPreset")->itemText(0), u"25 MB (E-Mail)"_s);
    QCOMPARE(child<QComboBox>(dialog, "CmbSplitUnit")->itemText(0), u"Byte"_s);
    for (const QWidget *control : dialog.findChildren<QWidget *>()) {
        if (!qobject_cast<const QLineEdit *>(control) && !qobject_cast<const QComboBox *>(control) &&
            !qobject_cast<const QSpinBox *>(control) && !qobject_cast<const QAbstractButton *>(control))
            continue;
        if (control->parent() != &dialog && !qobject_cast<const QAbstractButton *>(control))
            continue; // the parts of a spin box or a list
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        QVERIFY2(!control->accessibleName().isEmpty() || (button && !button->text().isEmpty()),
                 qPrintable(control->objectName()));
    }
    QCOMPARE(child<QLineEdit>(dialog, "EdtSplitFile")->accessibleName(), u"Aufzuteilende Datei"_s);
}

QTEST_MAIN(tst_SplitDialog)
#include "tst_splitdialog.moc"
