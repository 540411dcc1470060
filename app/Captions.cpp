/*
 * Sets the text a user reads on a form's controls from the caption tables. ApplyCaptions walks the
 * tables in order and keeps the rows whose key starts with the prefix. It translates each row
 * through the store, then stores the text in the string that texts names for that target.
 * Otherwise it passes the target to SetCaptionTarget, which finds the object by name and either
 * sets its caption through SetCaptionOf or sets the property named after a colon. Targets that
 * reach nothing are returned.
 */
#include "Captions.h"

#include "Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

bool SetCaptionOf(QObject *object, const QString &text)
{
    // A menu is a popup, so it is also a window; it is tested before the window branch so that it
    // gets a title, not a window title.
    if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *panel = dynamic_cast<TPanel *>(object))
        panel->SetCaption(text);
    else if (auto *window = qobject_cast<QWidget *>(object); window && window->isWindow())
        window->setWindowTitle(text);
    else
        return false;
    return true;
}

namespace {

// The object of form that bears name, or form itself.
QObject *namedObject(QWidget *form, const QString &name)
{
    // A name that nothing bears yields null, and SetCaptionOf then returns false.
    return form->objectName() == name ? form : form->findChild<QObject *>(name);
}

} // namespace

bool SetCaptionTarget(QWidget *form, const QString &target, const QString &text)
{
    // A target such as "LblPath:toolTip" sets the property toolTip of the object LblPath; a target
    // without a colon sets the caption.
    const qsizetype colon = target.indexOf(u':');
    if (colon < 0)
        return SetCaptionOf(namedObject(form, target), text);
    QObject *object = namedObject(form, target.left(colon));
    const QByteArray property = target.mid(colon + 1).toLatin1();
    // The property must be declared; otherwise setProperty would add a dynamic property and return
    // false.
    return object && object->metaObject()->indexOfProperty(property.constData()) >= 0 &&
           object->setProperty(property.constData(), text);
}

QStringList ApplyCaptions(QWidget *form, const char *prefix, const TextTargets &texts, class_init *store,
                          SettingsEncoding encoding)
{
    QStringList missing;
    for (std::span<const CaptionRow> table : CaptionTables) {
        for (const CaptionRow &row : table) {
            if (!QByteArrayView(row.key).startsWith(prefix))
                continue;
            const QString text = Translate(store, row.key, row.builtIn, encoding);
            const QString target = QString::fromLatin1(row.target);
            // A target kept in texts is never searched for as a control.
            if (QString *kept = texts.value(QByteArray(row.target)))
                *kept = text;
            else if (!SetCaptionTarget(form, target, text))
                missing.append(target);
        }
    }
    return missing;
}
