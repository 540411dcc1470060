#include "Accessibility.h"

#include "Captions.h"
#include "Controls.h"
#include "Filelist.h"
#include "Program.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QTreeView>

namespace {

// A panel that shows a caption reads as that caption; without one it only holds controls.
class PanelAccessible : public QAccessibleWidget
{
public:
    explicit PanelAccessible(TPanel *panel) : QAccessibleWidget(panel, QAccessible::Client) {}

    QAccessible::Role role() const override
    {
        return caption().isEmpty() ? QAccessible::Client : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return caption();
        return QAccessibleWidget::text(t);
    }

private:
    // Drawn with a margin of blanks, which a screen reader need not hear.
    QString caption() const { return static_cast<const TPanel *>(widget())->Caption().trimmed(); }
};

// A picture that opens a page on a double-click: a link, named by where it leads (its tooltip)
// and followed by its press action.
class PictureLink : public QAccessibleWidget
{
public:
    explicit PictureLink(TImage *image) : QAccessibleWidget(image, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? widget()->toolTip() : own;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        const auto *image = static_cast<const TImage *>(widget());
        if (name == pressAction() && image->OnDblClick)
            image->OnDblClick();
    }
};

// A progress bar whose value reads as the line it shows ("256.0 MiB of 1.0 GiB · 28.6 MiB/s"),
// with the bar's figures for readers that announce a percentage.
class ProgressLine : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressLine(QProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // The window's bar draws its own line; any other shows the toolkit's text.
            if (const auto *own = dynamic_cast<const TProgressBar *>(bar()))
                return own->Line();
            return bar()->isTextVisible() ? bar()->text() : QString();
        }
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {} // shown, never set
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    const QProgressBar *bar() const { return static_cast<const QProgressBar *>(widget()); }
};

// Asked for each class of an object, the most derived first. The windows' own controls declare
// no class of their own, so they are asked for as "QWidget".
QAccessibleInterface *windowControls(const QString &className, QObject *object)
{
    if (className == u"QProgressBar")
        return new ProgressLine(static_cast<QProgressBar *>(object));
    if (className != u"QWidget")
        return nullptr;
    if (auto *panel = dynamic_cast<TPanel *>(object))
        return new PanelAccessible(panel);
    if (auto *image = dynamic_cast<TImage *>(object); image && image->OnDblClick)
        return new PictureLink(image);
    return nullptr;
}

// The About window's addresses are named by their titles, which follow the language; its
// pictures by what they show.
void nameAboutControls(QWidget *about)
{
    const auto child = [about](const char *name) { return about->findChild<QWidget *>(QLatin1String(name)); };
    for (auto [title, address] : {std::pair{"LblEMail", "EdtMail"}, std::pair{"LblWeb", "EdtWeb"}})
        if (auto *label = qobject_cast<QLabel *>(child(title)))
            label->setBuddy(child(address));
    if (QWidget *logo = child("ImgLogo"))
        logo->setAccessibleName(QStringLiteral("Corvane"));
    if (QWidget *icon = child("ImgIcon"))
        icon->setAccessibleName(QString::fromUtf8(ProgramName));
}

} // namespace

void MakeAccessible(QWidget *mainWindow)
{
    // Installed after the toolkit's own views, so asked first.
    static const bool installed = (QAccessible::installFactory(&windowControls), true);
    Q_UNUSED(installed);

    if (auto *about = mainWindow->findChild<QWidget *>(QStringLiteral("FrmAbout")))
        nameAboutControls(about);
}
