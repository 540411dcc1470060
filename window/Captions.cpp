#include "Captions.h"

#include "Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

bool SetCaptionOf(QObject *object, const QString &text)
{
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

QStringList ApplyCaptions(QWidget *form, const char *prefix, const KeptTexts &texts, class_init *store,
                          SettingsEncoding encoding)
{
    QStringList missing;
    for (std::span<const CaptionRow> table : CaptionTables) {
        for (const CaptionRow &row : table) {
            if (!QByteArrayView(row.key).startsWith(prefix))
                continue;
            const QString text = Translate(store, row.key, row.builtIn, encoding);
            bool found = false;
            if (!row.control) {
                QString *kept = texts(row.text);
                if ((found = kept != nullptr))
                    *kept = text;
            } else {
                const QString name = QString::fromLatin1(row.control);
                found =
                    SetCaptionOf(form->objectName() == name ? form : form->findChild<QObject *>(name), text);
            }
            if (!found)
                missing.append(QString::fromLatin1(row.key));
        }
    }
    return missing;
}
