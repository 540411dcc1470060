// What the window does after a join: Remove parts after joining, and a folder's sets of parts
// offered one at a time.

#include "Filelist.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class tst_AfterJoin : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // Parts film.bin.001 "ab", .002 "cd", .003 "e", with film.bin.sha256 naming them and the
    // whole when the middle part's digest is given.
    QStringList filmParts(const QString &middle = {})
    {
        QStringList parts;
        for (const auto &[name, data] :
             {std::pair{"film.bin.001", "ab"}, {"film.bin.002", "cd"}, {"film.bin.003", "e"}}) {
            parts << path(QLatin1String(name));
            write(parts.last(), data);
        }
        if (!middle.isEmpty())
            write(path(u"film.bin.sha256"_s),
                  (sha256("ab") + "  film.bin.001\n" + middle + "  film.bin.002\n" + sha256("e") +
                   "  film.bin.003\n" + sha256("abcde") + "  film.bin\n")
                      .toUtf8());
        return parts;
    }
    // A new window with Remove parts after joining turned on from its menu.
    TFrmDidezo &removingWindow()
    {
        TFrmDidezo &w = window();
        QAction *item = child<QAction>(w, "MenRemoveParts");
        if (!item->isChecked())
            item->trigger();
        return w;
    }
    static void waitAfterJoin(const TFrmDidezo &w)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!w.PartsAfterJoin()->Busy(), 60000);
    }
    static bool allThere(const QStringList &files)
    {
        return std::all_of(files.cbegin(), files.cend(),
                           [](const QString &f) { return QFileInfo::exists(f); });
    }
    static bool noneThere(const QStringList &files)
    {
        return std::none_of(files.cbegin(), files.cend(),
                            [](const QString &f) { return QFileInfo::exists(f); });
    }
    // Parts name.001, name.002 ... of the given contents in folder.
    static QStringList numbered(const QString &folder, const QString &name, const QList<QByteArray> &contents)
    {
        QStringList parts;
        for (qsizetype i = 0; i < contents.size(); ++i) {
            parts << folder + u'/' + name + u".%1"_s.arg(int(i + 1), 3, 10, QChar(u'0'));
            write(parts.last(), contents[i]);
        }
        return parts;
    }

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void optionIsRemembered();
    void verifiedJoinRemovesItsParts();
    void partThatMustStayKeepsThemAll();
    void uncheckedJoinAsksFirst_data();
    void uncheckedJoinAsksFirst();
    void joinThatDidNotEndWellRemovesNothing_data();
    void joinThatDidNotEndWellRemovesNothing();
    void folderSetsOneAtATime_data();
    void folderSetsOneAtATime();
};

void tst_AfterJoin::optionIsRemembered()
{
    TFrmDidezo &w = window();
    QAction *item = child<QAction>(w, "MenRemoveParts");
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());
    QVERIFY(!w.PartsAfterJoin()->RemoveParts());
    item->trigger();
    QVERIFY(w.PartsAfterJoin()->RemoveParts());

    QVERIFY(child<QAction>(window(), "MenRemoveParts")->isChecked());
    QVERIFY(m_w->PartsAfterJoin()->RemoveParts());
    child<QAction>(*m_w, "MenRemoveParts")->trigger();
    QVERIFY(!child<QAction>(window(), "MenRemoveParts")->isChecked());
}

// A join its checksum file confirms loses its parts and that file, off the window's thread,
// without a question; the list lets them go and the line says so.
void tst_AfterJoin::verifiedJoinRemovesItsParts()
{
    TFrmDidezo &w = removingWindow();
    const QStringList parts = filmParts(sha256("cd"));
    choose(w, parts, path(u"film.bin"_s));
    QSignalSpy removed(w.PartsAfterJoin(), &AfterJoin::PartsRemoved);
    merge(w);
    waitAfterJoin(w);
    QCOMPARE(removed.count(), 1);

    QVERIFY(m_dialogs->questions.isEmpty());
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(readAll(path(u"film.bin"_s)), "abcde");
    QVERIFY(noneThere(QStringList(parts) << path(u"film.bin.sha256"_s)));
    QCOMPARE(w.SourceGrid().Paths(), QStringList());
    QCOMPARE(w.StatusLine(), u"Removed 3 parts and film.bin.sha256."_s);
}

// A part given by a symbolic link keeps every part; the box names it with its reason.
void tst_AfterJoin::partThatMustStayKeepsThemAll()
{
    TFrmDidezo &w = removingWindow();
    QStringList parts = filmParts(sha256("cd"));
    QVERIFY(QFile::rename(parts[1], path(u"elsewhere"_s)));
    QVERIFY(QFile::link(path(u"elsewhere"_s), parts[1]));
    choose(w, parts, path(u"film.bin"_s));
    merge(w);
    waitAfterJoin(w);

    QCOMPARE(readAll(path(u"film.bin"_s)), "abcde");
    QVERIFY(allThere(parts));
    QCOMPARE(w.SourceGrid().Paths(), parts);
    QCOMPARE(w.StatusLine(), u"No part was removed."_s);
    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
    QVERIFY2(m_dialogs->boxes[0].text.startsWith(parts[1] + u" was kept: "_s),
             qPrintable(m_dialogs->boxes[0].text));
}

void tst_AfterJoin::uncheckedJoinAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes removes") << true;
    QTest::newRow("no keeps") << false;
}

void tst_AfterJoin::uncheckedJoinAsksFirst()
{
    QFETCH(bool, yes);
    TFrmDidezo &w = removingWindow();
    const QStringList parts = filmParts();
    choose(w, parts, path(u"film.bin"_s));
    m_dialogs->askAnswers << yes;
    merge(w);
    waitAfterJoin(w);

    QCOMPARE(m_dialogs->questions, QStringList{u"The join is complete. Remove the 3 parts?"_s});
    QCOMPARE(readAll(path(u"film.bin"_s)), "abcde");
    if (yes) {
        QVERIFY(noneThere(parts));
        QCOMPARE(w.SourceGrid().Paths(), QStringList());
        QCOMPARE(w.StatusLine(), u"Removed 3 parts."_s);
    } else {
        QVERIFY(allThere(parts));
        QCOMPARE(w.SourceGrid().Paths(), parts);
        QVERIFY(!w.StatusLine().contains(u"Removed"_s));
    }
}

void tst_AfterJoin::joinThatDidNotEndWellRemovesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cannot write") << u"write"_s;
    QTest::newRow("part mismatch") << u"mismatch"_s;
    QTest::newRow("joined file mismatch, kept") << u"whole"_s;
    QTest::newRow("stopped") << u"stop"_s;
}

// Nothing is asked or removed, also with a Yes waiting, when the join was not written, was
// stopped, or it or a part does not match its checksum.
void tst_AfterJoin::joinThatDidNotEndWellRemovesNothing()
{
    QFETCH(QString, how);
    TFrmDidezo &w = removingWindow();
    const QStringList parts = filmParts(how == u"mismatch" ? sha256("cD") : QString());
    const QString destination = how == u"write" ? path(u"no such folder/film.bin"_s) : path(u"film.bin"_s);
    if (how == u"whole")
        write(path(u"film.bin.sha256"_s), (sha256("abcdE") + "  film.bin\n").toUtf8());
    choose(w, parts, destination);
    m_dialogs->askAnswers << true;
    if (how == u"stop")
        mergeHeld(w, 1, 1, [&w] { w.BtnStopClick(); });
    else
        merge(w);
    waitAfterJoin(w);

    QVERIFY(m_dialogs->questions.isEmpty());
    QVERIFY(allThere(parts));
    QCOMPARE(w.SourceGrid().Paths(), parts);
    QVERIFY(!w.StatusLine().contains(u"Removed"_s));
    QCOMPARE(QFileInfo::exists(path(u"film.bin"_s)), how == u"whole"); // kept for the user to judge
}

void tst_AfterJoin::folderSetsOneAtATime_data()
{
    QTest::addColumn<bool>("dropped"); // else Add folder
    QTest::addColumn<bool>("removing");
    QTest::newRow("dropped") << true << false;
    QTest::newRow("added, parts removed") << false << true;
}

// Two whole sets and one with a gap: the whole ones are offered in turn, each into its own name
// beside its parts, and the gap is named once.
void tst_AfterJoin::folderSetsOneAtATime()
{
    QFETCH(bool, dropped);
    QFETCH(bool, removing);
    TFrmDidezo &w = removing ? removingWindow() : window();
    const QString folder = path(u"sets"_s);
    QVERIFY(QDir().mkpath(folder));
    const QStringList a = numbered(folder, u"a.bin"_s, {"a1", "a2"});
    const QStringList b = numbered(folder, u"b.bin"_s, {"b1", "b2"});
    write(folder + u"/c.bin.001"_s, "c1");
    write(folder + u"/c.bin.003"_s, "c3");

    if (dropped) {
        w.FilViewFileDrop({folder});
    } else {
        m_dialogs->folderAnswers << folder;
        child<QAction>(w, "MenAddFolder")->trigger();
    }
    waitAfterJoin(w);
    QCOMPARE(w.SourceGrid().Paths(), a);
    QCOMPARE(w.SaveDialog().FileName, folder + u"/a.bin"_s);
    QCOMPARE(w.StatusLine(), u"Set 1 of 2: a.bin"_s);
    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Information);
    QCOMPARE(m_dialogs->boxes[0].text, u"Left out, parts missing:\nc.bin.###: 002"_s);

    m_dialogs->askAnswers << true;
    merge(w);
    waitAfterJoin(w);
    QCOMPARE(readAll(folder + u"/a.bin"_s), "a1a2");
    QCOMPARE(w.SourceGrid().Paths(), b);
    QCOMPARE(w.SaveDialog().FileName, folder + u"/b.bin"_s);
    QCOMPARE(allThere(a), !removing);
    QCOMPARE(m_dialogs->questions.size(), removing ? 1 : 0);
    QVERIFY2(w.StatusLine().endsWith(u" \u00b7 Set 2 of 2: b.bin"_s), qPrintable(w.StatusLine()));
    QCOMPARE(w.StatusLine().startsWith(u"Removed 2 parts."_s), removing);

    merge(w);
    waitAfterJoin(w);
    QCOMPARE(readAll(folder + u"/b.bin"_s), "b1b2");
    QCOMPARE(m_dialogs->boxes.size(), 1); // the gap was named once
    QVERIFY(QFileInfo::exists(folder + u"/c.bin.001"_s));
}

QTEST_MAIN(tst_AfterJoin)
#include "tst_afterjoin.moc"
