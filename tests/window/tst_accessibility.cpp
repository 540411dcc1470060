// What a screen reader finds in the windows: every control it can reach or read has a name,
// names follow the language, the progress bar reads as its line, and the logo is a link.

#include "Filelist.h"
#include "UnitAbout.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

namespace {

// Roles that hold other controls, or mark a place, and need no name of their own: the menu bar
// holds the named menus, a border frames the About window's card.
bool isContainer(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::MenuBar:
    case QAccessible::Border:
    case QAccessible::Separator:
    case QAccessible::ScrollBar: // a part of the list, with the list's name around it
    case QAccessible::Whitespace:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *node)
{
    const QObject *object = node->object();
    return QStringLiteral("role 0x%1 %2 \"%3\"")
        .arg(int(node->role()), 0, 16)
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName()
                    : QStringLiteral("(item)"),
             node->text(QAccessible::Text::Value));
}

// The shown elements under node that a user can reach or read but that have no name.
void findUnnamed(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    if (!node || !node->isValid() || node->state().invisible || depth > 30)
        return;
    const bool interactive = node->state().focusable ||
                             (node->actionInterface() && !node->actionInterface()->actionNames().isEmpty());
    if ((interactive || !isContainer(node->role())) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(node);
    for (int i = 0; i < node->childCount(); ++i)
        findUnnamed(node->child(i), unnamed, depth + 1);
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class tst_Accessibility : public QObject, private WindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void everyControlHasAName_data();
    void everyControlHasAName();
    void namesFollowTheLanguage();
    void progressReadsAsItsLine();
    void logoIsALink();
};

void tst_Accessibility::everyControlHasAName_data()
{
    QTest::addColumn<QString>("view"); // the View menu's item
    QTest::newRow("details") << "MenReport";
    QTest::newRow("large icons") << "MenLarge";
}

// The main window with files listed and a join done, its menus, the list's own menu and the
// About window.
void tst_Accessibility::everyControlHasAName()
{
    QFETCH(QString, view);
    TFrmDidezo &w = window();
    choose(w, sources({"first", "second"}), path("out.bin"));
    w.BtnMergeClick();
    child<QAction>(w, qPrintable(view))->trigger();
    w.FrmAbout()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.FrmAbout()));

    QStringList unnamed;
    for (QObject *root : {static_cast<QObject *>(&w), static_cast<QObject *>(child<QMenu>(w, "PopSources")),
                          static_cast<QObject *>(w.FrmAbout())})
        findUnnamed(accessible(root), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));

    // Pictures that show something are named by it.
    QCOMPARE(accessible(child<QLabel>(*w.FrmAbout(), "ImgIcon"))->text(QAccessible::Name),
             QStringLiteral("Corvane Didezo"));
    QCOMPARE(accessible(child<QLabel>(*w.FrmAbout(), "ImgIcon"))->role(), QAccessible::Graphic);
}

// Names that are captions change with the language, also the names of controls that show none.
void tst_Accessibility::namesFollowTheLanguage()
{
    for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt"})
        QVERIFY(QFile::copy(QStringLiteral(DIDEZO_LANGUAGES_DIR) + QLatin1String(name),
                            path(QLatin1String(name))));
    TFrmDidezo &w = window();
    auto *list = child<TFileList>(w, "FilView");
    const auto names = [&] {
        return QStringList{accessible(child<QProgressBar>(w, "PrbStatus"))->text(QAccessible::Name),
                           accessible(list->DetailsView())->text(QAccessible::Name),
                           accessible(list->IconsView())->text(QAccessible::Name),
                           accessible(child<TPanel>(w, "PnlTop"))->text(QAccessible::Name),
                           accessible(child<TSpeedButton>(w, "BtnAdd"))->text(QAccessible::Name),
                           accessible(child<QWidget>(*w.FrmAbout(), "EdtWeb"))->text(QAccessible::Name)};
    };
    QCOMPARE(names(),
             (QStringList{"Progress", "Source files", "Source files", "Source files", "Add", "Website:"}));
    for (QAction *item : child<QMenu>(w, "MenLanguage")->actions())
        if (item->text() == QStringLiteral("Deutsch"))
            item->trigger();
    QCOMPARE(names(), (QStringList{"Fortschritt", "Quelldateien", "Quelldateien", "Quelldateien",
                                   "Hinzufügen", "Webseite:"}));
}

// The bar's value is the line on it, and its figures are there for a percentage.
void tst_Accessibility::progressReadsAsItsLine()
{
    TFrmDidezo &w = window();
    auto *bar = child<QProgressBar>(w, "PrbStatus");
    QAccessibleInterface *node = accessible(bar);
    QCOMPARE(node->role(), QAccessible::ProgressBar);
    QCOMPARE(node->text(QAccessible::Value), QString()); // nothing shown yet

    choose(w, sources({"abc", "def"}), path("out.bin"));
    merge(w);
    QVERIFY2(w.StatusLine().startsWith(QStringLiteral("Joined ")), qPrintable(w.StatusLine()));
    QCOMPARE(node->text(QAccessible::Value), w.StatusLine());

    bar->setValue(250);
    QAccessibleValueInterface *value = node->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 250);
    QCOMPARE(value->maximumValue().toInt(), 1000);
}

// The logo opens the maker's site on a double-click; a screen reader finds a link to it that
// its press action follows.
void tst_Accessibility::logoIsALink()
{
    QStringList opened;
    platform::SetUrlOpener([&](const QString &url) { opened << url; });
    TFrmDidezo &w = window();
    QAccessibleInterface *logo = accessible(child<TImage>(w, "ImgLogo"));
    QCOMPARE(logo->role(), QAccessible::Link);
    QCOMPARE(logo->text(QAccessible::Name), QStringLiteral("www.corvane.example"));
    QVERIFY(logo->actionInterface());
    logo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened, QStringList{"www.corvane.example"});
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
