// Check parts in the window: the sources checked against their checksum files without joining,
// on the join's bar with the join's Stop, each verdict in a box, bad ones first.

#include "WindowFixture.h"

#include <QAction>
#include <QSignalSpy>

#include <atomic>
#include <thread>

class tst_CheckParts : public QObject, public WindowFixture
{
    Q_OBJECT

    // Parts x.001 "ab", x.002 "cd", x.003 "e" with x.sha256 naming each and the whole; the
    // second part as given.
    QStringList parts(const QByteArray &second = "cd")
    {
        write(path("x.001"), "ab");
        write(path("x.002"), second);
        write(path("x.003"), "e");
        write(path("x.sha256"), (sha256("ab") + "  x.001\n" + sha256("cd") + "  x.002\n" + sha256("e") +
                                 "  x.003\n" + sha256("abcde") + "  x\n")
                                    .toUtf8());
        return {path("x.001"), path("x.002"), path("x.003")};
    }
    // Runs Check parts and waits for its end.
    void check(TFrmDidezo &w)
    {
        QSignalSpy ended(w.Check(), &CheckJob::Finished);
        child<QAction>(w, "MenCheckParts")->trigger();
        QVERIFY(ended.wait(60000));
    }

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void verdictsInABox_data();
    void verdictsInABox();
    void partsRightWholeWrongBlamesTheOrder_data();
    void partsRightWholeWrongBlamesTheOrder();
    void stopAndMergeEndACheck();
    void notDuringAJoin();
};

void tst_CheckParts::verdictsInABox_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("lines"); // %1: the folder
    QTest::newRow("all good") << QByteArray("cd") << int(platform::MsgDlgType::Information)
                              << QStringList{"%1/x.001: OK (SHA-256)", "%1/x.002: OK (SHA-256)",
                                             "%1/x.003: OK (SHA-256)",
                                             "%1/x (the parts joined): OK (SHA-256)",
                                             "4 OK, 0 BAD, 0 NO CHECKSUM, 0 MISSING OR UNREADABLE"};
    // The bad ones lead.
    QTest::newRow("a corrupted part")
        << QByteArray("cD") << int(platform::MsgDlgType::Error)
        << QStringList{"%1/x.002: BAD, SHA-256 expected " + sha256("cd") + ", computed " + sha256("cD") +
                           " (%1/x.sha256)",
                       "%1/x (the parts joined): BAD, SHA-256 expected " + sha256("abcde") + ", computed " +
                           sha256("abcDe") + " (%1/x.sha256)",
                       "%1/x.001: OK (SHA-256)", "%1/x.003: OK (SHA-256)",
                       "2 OK, 2 BAD, 0 NO CHECKSUM, 0 MISSING OR UNREADABLE"};
}

void tst_CheckParts::verdictsInABox()
{
    QFETCH(QByteArray, second);
    QFETCH(int, type);
    QFETCH(QStringList, lines);
    TFrmDidezo &w = window();
    choose(w, parts(second), path("out"));
    check(w);

    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(int(m_dialogs->boxes[0].type), type);
    QCOMPARE(m_dialogs->boxes[0].text, lines.join(u'\n').replace("%1", m_dir->path()));
    QCOMPARE(w.StatusLine(), lines.last()); // the counts stay on the bar
    QVERIFY(!QFile::exists(path("out")));   // nothing joined
    QVERIFY(child<QAction>(w, "MenCheckParts")->isEnabled());
}

void tst_CheckParts::partsRightWholeWrongBlamesTheOrder_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: number order") << true;
    QTest::newRow("No: as listed") << false;
}

// Every part matches and the parts joined do not: with the list out of number order, the order
// is named as the likely cause and number order offered, Yes being the default.
void tst_CheckParts::partsRightWholeWrongBlamesTheOrder()
{
    QFETCH(bool, yes);
    TFrmDidezo &w = window();
    const QStringList files = parts();
    choose(w, {files[0], files[2], files[1]}, path("out"));
    m_dialogs->askAnswers << yes;
    check(w);

    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(m_dialogs->choices.size(), 1);
    const platform::Question &question = m_dialogs->choices[0];
    QVERIFY(question.yesIsDefault);
    QVERIFY2(question.text.startsWith(m_dir->path() + "/x (the parts joined): BAD"),
             qPrintable(question.text));
    QVERIFY2(question.text.endsWith("the order is the likely cause.\nPut the parts in number order?"),
             qPrintable(question.text));
    QCOMPARE(w.SourceGrid().Paths(), yes ? files : (QStringList{files[0], files[2], files[1]}));

    // In number order, a whole that does not match is no question of order.
    write(path("x.sha256"), (sha256("ab") + "  x.001\n" + sha256("cd") + "  x.002\n" + sha256("e") +
                             "  x.003\n" + sha256("abcdE") + "  x\n")
                                .toUtf8());
    if (!yes) {
        w.BtnClearClick();
        m_dialogs->openAnswers << files;
        w.BtnAddClick();
    }
    check(w);
    QCOMPARE(m_dialogs->choices.size(), 1);
    QCOMPARE(m_dialogs->boxes.size(), 1);
    QCOMPARE(m_dialogs->boxes[0].type, platform::MsgDlgType::Error);
}

// Stop ends a check without a box; Merge ends it and joins.
void tst_CheckParts::stopAndMergeEndACheck()
{
    TFrmDidezo &w = window();
    choose(w, parts(), path("out"));
    // The check waits to be stopped and then for leave to end, then checks as far as the stop
    // lets it.
    std::atomic<int> started = 0;
    std::atomic<bool> leave = true;
    w.Check()->SetVerifier(
        [&](const QStringList &files, std::stop_token stop, const JobProgressFn &progress) {
            ++started;
            while (!stop.stop_requested() || !leave)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return VerifyFiles(files, stop, progress);
        });

    QSignalSpy ended(w.Check(), &CheckJob::Finished);
    child<QAction>(w, "MenCheckParts")->trigger();
    QTRY_COMPARE(started.load(), 1);
    QVERIFY(!child<QAction>(w, "MenCheckParts")->isEnabled()); // one check at a time
    w.BtnStopClick();
    QVERIFY(ended.wait(60000));
    QVERIFY(ended.at(0).at(0).value<VerifyResult>().stopped);
    QVERIFY(m_dialogs->boxes.isEmpty());
    QCOMPARE(w.StatusLine(), "Stopped: not every file was checked.");

    // The stopped check ends only after the join that Merge started in its place.
    leave = false;
    child<QAction>(w, "MenCheckParts")->trigger();
    QTRY_COMPARE(started.load(), 2);
    merge(w);
    leave = true;
    QVERIFY(ended.wait(60000));
    QCOMPARE(readAll(path("out")), QByteArray("abcde"));
    // The join's own verification against x.sha256 and its line; no box of the stopped check.
    QVERIFY(m_dialogs->boxes.isEmpty());
    QVERIFY2(w.StatusLine().startsWith("Joined 5 bytes in "), qPrintable(w.StatusLine()));
}

// While a join runs, Check parts waits for it.
void tst_CheckParts::notDuringAJoin()
{
    TFrmDidezo &w = window();
    choose(w, parts(), path("out"));
    bool enabledDuring = true, checkedDuring = true;
    mergeHeld(w, 1, 1, [&] {
        enabledDuring = child<QAction>(w, "MenCheckParts")->isEnabled();
        w.MenCheckPartsClick();
        checkedDuring = w.Check()->Running();
    });
    QVERIFY(!enabledDuring);
    QVERIFY(!checkedDuring);
    QCOMPARE(readAll(path("out")), QByteArray("abcde"));
    QVERIFY(child<QAction>(w, "MenCheckParts")->isEnabled());
}

QTEST_MAIN(tst_CheckParts)
#include "tst_checkparts.moc"
