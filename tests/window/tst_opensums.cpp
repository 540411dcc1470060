// A checksum list opened from the command line ("didezo SHA256SUMS", or "Open with" in a file
// manager): the window lists the files it names, in its order, and the join is checked
// against it.

#include "WindowFixture.h"

#include <QProgressBar>
#include <QTest>

namespace {

QByteArray sha256Line(const QByteArray &data, const QString &name)
{
    return sha256(data).toLatin1() + "  " + name.toUtf8() + '\n';
}

} // namespace

class tst_OpenSums : public QObject, private WindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void listsItsFilesAndChecksTheJoin_data();
    void listsItsFilesAndChecksTheJoin();
};

void tst_OpenSums::listsItsFilesAndChecksTheJoin_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("wholeIn"); // where the joined file's line is written, if anywhere
    QTest::addColumn<bool>("damaged");    // a part differs from its sum
    QTest::addColumn<QString>("verified");
    QTest::newRow("the parts' sums") << "film.sha256" << QString() << false << "3 parts verified (SHA-256)";
    // Every part has its line beside the whole's: those say it all.
    QTest::newRow("the whole's sum in the same list")
        << "SHA256SUMS"
        << "SHA256SUMS" << false << "3 parts verified (SHA-256)";
    QTest::newRow("the whole's sum in a file of its own")
        << "film.sha256"
        << "film.mkv.sha256" << false << "3 parts verified (SHA-256) · verified (SHA-256)";
    QTest::newRow("a damaged part") << "SHA256SUMS"
                                    << "SHA256SUMS" << true << QString();
}

void tst_OpenSums::listsItsFilesAndChecksTheJoin()
{
    QFETCH(QString, listName);
    QFETCH(QString, wholeIn);
    QFETCH(bool, damaged);
    QFETCH(QString, verified);
    QByteArray whole, list;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray part = pattern(5000 + i, i);
        const QString name = QStringLiteral("film.mkv.%1").arg(i, 3, 10, QLatin1Char('0'));
        write(path(name), part);
        whole += part;
        list += sha256Line(part, name);
    }
    const QByteArray wholeLine = sha256Line(whole, QStringLiteral("film.mkv"));
    if (wholeIn == listName)
        list = wholeLine + list;
    else if (!wholeIn.isEmpty())
        write(path(wholeIn), wholeLine);
    write(path(listName), list);
    if (damaged)
        write(path("film.mkv.002"), "not what it was");

    TFrmDidezo &w = window(false);
    w.OpenFiles({path(listName)});
    QCOMPARE(w.SourceGrid().RowCount(), 4);
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(w.SourceGrid().Cell(1, row),
                 path(QStringLiteral("film.mkv.%1").arg(row, 3, 10, QLatin1Char('0'))));
    w.show();
    QTest::qWait(0); // what the window asks or reports once shown
    QVERIFY(m_dialogs->questions.isEmpty() && m_dialogs->boxes.isEmpty());

    m_dialogs->saveAnswers << path("film.mkv");
    w.BtnBrowseClick();
    merge(w);
    const QString line = w.StatusLine();
    if (damaged) {
        QCOMPARE(m_dialogs->boxes.size(), 1);
        QVERIFY2(m_dialogs->boxes[0].text.startsWith("A part does not match its checksum file") &&
                     m_dialogs->boxes[0].text.contains(path("film.mkv.002")),
                 qPrintable(m_dialogs->boxes[0].text));
        QVERIFY(!QFile::exists(path("film.mkv")));
        return;
    }
    QVERIFY2(line.endsWith(verified), qPrintable(line));
    QCOMPARE(readAll(path("film.mkv")), whole);
    QVERIFY(m_dialogs->boxes.isEmpty());
}

QTEST_MAIN(tst_OpenSums)
#include "tst_opensums.moc"
