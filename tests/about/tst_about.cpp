/*
 * Exercises the about dialog TFrmAbout as a user meets it: its fixed frame, its layout, the texts
 * it shows, the two address edits, how it closes and where it appears. init builds a fresh dialog
 * for each test function and installs a URL opener that only records the URLs it is handed, so a
 * double-click can be checked without launching anything; cleanup deletes the dialog and removes
 * the hook. Most checks show the window and wait until it is exposed before measuring sizes,
 * focus, cursors or positions.
 */
#include "Application.h"
#include "FindChild.h"
#include "UnitAbout.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestAbout : public QObject
{
    Q_OBJECT

private:
    // URLs handed to the opener hook, in call order; emptied by init so each test function starts
    // with none.
    QStringList m_opened;
    // Owned by the test: created in init, deleted and reset in cleanup.
    TFrmAbout *m_about = nullptr;

    // Finds the named line edit among the dialog's children; the test data carries names as
    // QString, hence the qPrintable conversion.
    QLineEdit *edit(const QString &name) { return child<QLineEdit>(*m_about, qPrintable(name)); }

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        // The lambda holds this, so cleanup must reset the hook before the test object goes away.
        platform::SetUrlOpener([this](const QString &url) { m_opened << url; });
        m_about = new TFrmAbout;
    }
    void cleanup()
    {
        delete m_about;
        m_about = nullptr;
        platform::SetUrlOpener(nullptr);
    }

    void windowIsFixedDialogWithCloseBoxOnly()
    {
        QCOMPARE(m_about->windowTitle(), QStringLiteral("About Corvane Didezo"));
        m_about->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_about));
        // Size, minimum and maximum all equal 290 by 310, which is what keeps the dialog from
        // being resized.
        QCOMPARE(m_about->size(), QSize(290, 310));
        QCOMPARE(m_about->minimumSize(), QSize(290, 310));
        QCOMPARE(m_about->maximumSize(), QSize(290, 310));
        const Qt::WindowFlags flags = m_about->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        // The OK button is both the default button, which Enter activates, and the widget that has
        // focus once the dialog shows.
        QVERIFY(child<QPushButton>(*m_about, "BtnOK")->isDefault());
        QCOMPARE(m_about->focusWidget(), child<QPushButton>(*m_about, "BtnOK"));
    }

    // Every control lies inside its parent, the card's texts do not overlap each other or the
    // pictures, and each text fits its label in the fonts the system supplies.
    void controlsFitWithoutOverlap()
    {
        m_about->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_about));
        const QList<QWidget *> children = m_about->findChildren<QWidget *>();
        for (QWidget *w : children) {
            // Unnamed widgets and the dialog itself, which has no parent widget, are skipped; each
            // named widget must lie wholly within its parent's rectangle.
            if (w->objectName().isEmpty() || !w->parentWidget())
                continue;
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
        const QList<QWidget *> card = {
            child<QLabel>(*m_about, "LblApplicationName"), child<QLabel>(*m_about, "LblVersion"),
            child<QLabel>(*m_about, "LblCopyright"), child<QLabel>(*m_about, "LblComment"),
            child<QLabel>(*m_about, "ImgLogo")};
        // Each pair is tested once, with j above i: the five card widgets give ten pairs, and a
        // failure names both.
        for (qsizetype i = 0; i < card.size(); ++i)
            for (qsizetype j = i + 1; j < card.size(); ++j)
                QVERIFY2(!card[i]->geometry().intersects(card[j]->geometry()),
                         qPrintable(card[i]->objectName() + u" overlaps " + card[j]->objectName()));
        for (QLabel *label : m_about->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            // The label's alignment plus word wrap when set; boundingRect within the label's width
            // and a 1000-pixel-tall box then gives the extent the text needs, which must not
            // exceed the label in either direction.
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect needed =
                label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName() + u" clips \"" + label->text() + u'"'));
        }
        QCOMPARE(child<QLabel>(*m_about, "ImgLogo")->pixmap().size(), QSize(160, 106));
        QCOMPARE(child<QLabel>(*m_about, "ImgIcon")->pixmap().size(), QSize(32, 32));
    }

    void versionIsSetOnEveryShow()
    {
        // Before the first show the label still holds its design-time text; putting a stale text
        // back before each of two shows proves the version is written at every show, not only the
        // first.
        QCOMPARE(child<QLabel>(*m_about, "LblVersion")->text(), QStringLiteral("see .h file"));
        for (int round = 0; round < 2; ++round) {
            child<QLabel>(*m_about, "LblVersion")->setText(QStringLiteral("stale"));
            m_about->show();
            QCOMPARE(child<QLabel>(*m_about, "LblVersion")->text(),
                     QStringLiteral("Version 1.606 (30.05.2008)"));
            m_about->hide();
        }
    }

    // Texts show as they read, and only the two addresses look like links.
    void plainTextsAndHandOnlyOnAddresses()
    {
        // Only labels with text are checked; PlainText keeps text that looks like markup from
        // being interpreted.
        for (const QLabel *label : m_about->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        QStringList hands;
        // WA_SetCursor is set only where a cursor was set on the widget itself, so children that
        // merely inherit the hand do not count; sorting makes the comparison independent of
        // findChildren order.
        for (const QWidget *w : m_about->findChildren<QWidget *>())
            if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
                hands << w->objectName();
        hands.sort();
        QCOMPARE(hands, (QStringList{"EdtMail", "EdtWeb"}));
    }

    void commentKeepsTwoBlanksAfterTheName()
    {
        const QString text = child<QLabel>(*m_about, "LblComment")->text();
        // Rich text would fold the two blanks into one, so the format is checked along with the
        // text.
        QVERIFY2(text.startsWith(QStringLiteral("Corvane Didezo  is member")), qPrintable(text));
        QCOMPARE(child<QLabel>(*m_about, "LblComment")->textFormat(), Qt::PlainText);
    }

    void addressEditsAreReadOnlyYetCopyable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("mail") << "EdtMail"
                              << "info@corvane.example";
        QTest::newRow("web") << "EdtWeb"
                             << "www.corvane.example";
    }
    void addressEditsAreReadOnlyYetCopyable()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        m_about->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_about));
        QLineEdit *e = edit(name);
        QVERIFY(e);
        QCOMPARE(e->text(), address);
        QVERIFY(!e->hasFrame());
        QCOMPARE(e->cursor().shape(), Qt::PointingHandCursor);
        // Blue text on the window's own colour makes the frameless edit read like a link rather
        // than an input field.
        QCOMPARE(e->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(e->palette().color(QPalette::Base), m_about->palette().color(QPalette::Window));

        e->setFocus();
        // The clipboard is loaded first so that a working paste would show; typing, Backspace,
        // Delete, paste and cut must all leave the address as it was.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(e, QStringLiteral("xyz"));
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClick(e, Qt::Key_Home);
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(e->text(), address);

        // Select all and copy still work, and none of this keyboard use may open anything.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(e->selectedText(), address);
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), address);
        QVERIFY(m_opened.isEmpty());
    }

    void doubleClickOpensTheFixedAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        // The mail row's URL gains a mailto: prefix; the web row's URL is the shown address
        // unchanged.
        QTest::newRow("mail") << "EdtMail"
                              << "mailto:info@corvane.example";
        QTest::newRow("web") << "EdtWeb"
                             << "www.corvane.example";
    }
    void doubleClickOpensTheFixedAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        m_about->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_about));
        QLineEdit *e = edit(name);

        QTest::mouseClick(e, Qt::LeftButton);
        QVERIFY2(m_opened.isEmpty(), "a single click opens nothing");

        // The link comes from the program, not from whatever the edit shows.
        e->setText(QStringLiteral("evil.example"));
        QTest::mouseDClick(e, Qt::LeftButton);
        // Exactly one URL is recorded: the double-click opens it, its first click does not add a
        // second.
        QCOMPARE(m_opened, QStringList{url});

        // The edit's own double-click behaviour (word selection) is kept.
        QVERIFY(e->hasSelectedText());
    }

    // OK and Enter give 1; Escape and the close box give 0.
    void closingGivesItsModalResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK clicked") << "click" << 1;
        QTest::newRow("Enter") << "enter" << 1;
        QTest::newRow("Escape") << "escape" << 0;
        QTest::newRow("close box") << "close" << 0;
    }
    // Declared here and defined after the class; QtTest pairs the test with its _data function by
    // name.
    void centredOnTheScreen_data();
    void centredOnTheScreen();

    void closingGivesItsModalResult()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        bool versionShown = false;
        // A zero timer runs inside the event loop that ShowModal starts, so it acts while the
        // dialog is modal; it records whether the version was already showing, since afterwards
        // the dialog is hidden. Keys go to the focus widget, or to the dialog when nothing has
        // focus.
        QTimer::singleShot(0, m_about, [&] {
            QWidget *target = m_about->focusWidget() ? m_about->focusWidget() : m_about;
            versionShown = m_about->isVisible() &&
                           child<QLabel>(*m_about, "LblVersion")->text().startsWith(u"Version 1.606");
            if (how == u"click")
                QTest::mouseClick(child<QPushButton>(*m_about, "BtnOK"), Qt::LeftButton);
            else if (how == u"enter")
                QTest::keyClick(target, Qt::Key_Return);
            else if (how == u"escape")
                QTest::keyClick(target, Qt::Key_Escape);
            else
                m_about->close();
        });
        // ShowModal returns only once the timer has closed the dialog, giving the result for the
        // way it was closed.
        QCOMPARE(m_about->ShowModal(), result);
        QVERIFY(versionShown);
        QVERIFY(!m_about->isVisible());
    }
};

// However it is shown, the window is centred on the screen, not over its parent in a corner.
void TestAbout::centredOnTheScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("exec, as the main window shows it") << "exec";
    QTest::newRow("ShowModal") << "ShowModal";
    QTest::newRow("show") << "show";
}

void TestAbout::centredOnTheScreen()
{
    QFETCH(QString, how);
    QWidget main;
    // A 600 by 400 main window at the top left corner: centring over it would put the dialog near
    // its middle, far from the screen's centre.
    main.setGeometry(0, 0, 600, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Parented to main, so it is deleted with main when the test function returns.
    auto *about = new TFrmAbout(&main);
    QRect shown;
    // Records where the dialog appeared and accepts it, which ends exec and ShowModal; with show
    // nothing blocks, so QTRY_VERIFY spins events until the timer has fired.
    QTimer::singleShot(0, about, [&] {
        shown = about->frameGeometry();
        about->accept();
    });
    if (how == u"exec")
        about->exec();
    else if (how == u"ShowModal")
        about->ShowModal();
    else
        about->show();
    QTRY_VERIFY(shown.isValid());
    const QPoint centre = main.screen()->availableGeometry().center();
    // A shift of at most 2 pixels, x and y summed, is accepted.
    QVERIFY2((shown.center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre at %1,%2, screen's at %3,%4")
                            .arg(shown.center().x())
                            .arg(shown.center().y())
                            .arg(centre.x())
                            .arg(centre.y())));
}

// QTEST_MAIN builds a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
